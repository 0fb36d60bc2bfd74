// The front end's files on the synthetic disc, under the names the ledger gives: the texture
// registry's pictures in the texture folder and the four font files with their picture in the
// font folder, both under the base folder's common folder. Pictures are BMP files (the
// engine's BMP reader reads them); each sheet unit of a picture has a colour of its own
// (FrontEndSheetColour), so that a widget's picture rectangle shows on screen as the colours
// of its units.

#include <cstring>
#include <string>

#include "engine/core/image_data.h"
#include "engine/testing/bmp_bytes.h"
#include "engine/testing/image_ledger.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/testing/game_ledger.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

// The zero-terminated text of a ledger entry at `address` + `offset`.
std::string LedgerText(uint32_t address, size_t offset = 0) {
  const std::vector<uint8_t>& v = testing::FullLedgerAt(address).value;
  std::string text;
  for (size_t i = offset; i < v.size() && v[i] != 0; ++i) text.push_back(static_cast<char>(v[i]));
  return text;
}

// The common folder below the disc's root: the base folder "D:\" is the root.
std::string CommonFolder() {
  return LedgerText(game::kCommonFolderPrefix);
}

// The texel unit of the front end's picture sheets (the ledger's sprite scale), and the
// sheets' width in units.
const int32_t kUnit = static_cast<int32_t>(FrontEndSheetUnit());
constexpr int32_t kSheetUnits = 64;

std::vector<uint8_t> Sheet(uint32_t sheet) {
  return testing::Bmp24(kUnit * kSheetUnits, kUnit * kSheetUnits / 2, [&](int32_t x, int32_t y) {
    return FrontEndSheetColour(sheet, x / kUnit, y / kUnit);
  });
}

// The font picture: a glyph a cell of 8 x 8 pixels in 16 columns, from the space on; each
// glyph a white box open at its top, so that the text's letters show as blocks, and a mask of
// the same picture gives the glyphs' surroundings no alpha.
constexpr int32_t kCell = 8;
constexpr int32_t kColumns = 16;
constexpr int32_t kFirstGlyph = 32;
constexpr int32_t kLastGlyph = 126;

std::vector<uint8_t> FontPicture() {
  return testing::Bmp24(kCell * kColumns, kCell * 8, [](int32_t x, int32_t y) -> uint32_t {
    const int32_t c = kFirstGlyph + (y / kCell) * kColumns + x / kCell;
    const int32_t cx = x % kCell, cy = y % kCell;
    if (c == ' ' || c > kLastGlyph || cx == 0 || cx == kCell - 1 || cy == kCell - 1) return 0;
    const bool edge = cx == 1 || cx == kCell - 2 || cy == kCell - 2 || (c + cy) % 3 == 0;
    return edge ? 0xFFFFFF : 0;
  });
}

// A picture-list font file: the marker, the picture, the baseline and a line a glyph.
std::string FontFile(const std::string& picture) {
  std::string text = LedgerText(game::kFontMarkerPictureList);
  text += picture + "\n";
  text += std::to_string(kCell - 1) + "\n";
  for (int32_t c = kFirstGlyph; c <= kLastGlyph; ++c) {
    const int32_t left = ((c - kFirstGlyph) % kColumns) * kCell;
    const int32_t top = ((c - kFirstGlyph) / kColumns) * kCell;
    text += std::to_string(c) + " " + std::to_string(left) + " " + std::to_string(top) + " " +
            std::to_string(left + kCell) + " " + std::to_string(top + kCell) + "\n";
  }
  return text;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

uint32_t FrontEndSheetColour(uint32_t slot, int32_t u, int32_t v) {
  const uint32_t red = 32 + 3 * static_cast<uint32_t>(u);
  const uint32_t green = 32 + 6 * static_cast<uint32_t>(v);
  const uint32_t blue = 40 + 40 * slot;
  return (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

float FrontEndSheetUnit() {
  float unit = 0;
  std::memcpy(&unit, testing::FullLedgerAt(game::kAtlasScale.address).value.data(), 4);
  return unit;
}

std::vector<DiscFile> FrontEndDiscFiles() {
  std::vector<DiscFile> files;
  const std::string textures = CommonFolder() + LedgerText(game::kTextureFolderName);
  const uint32_t registry = game::kTexSlotRegistry;
  for (uint32_t i = 0; i < game::kTexSlotRegistrySize; ++i) {
    const size_t at = game::TextureRegistryEntry::kSize * i;
    const std::vector<uint8_t>& r = testing::FullLedgerAt(registry).value;
    uint32_t slot = 0;
    std::memcpy(&slot, r.data() + at, 4);
    if (slot == 0) continue;
    files.push_back(
        {textures + LedgerText(registry, at + 12) + "." + LedgerText(game::kBmpExtension),
         Sheet(slot)});
  }
  const std::string fonts = CommonFolder() + LedgerText(game::kFontFolderName);
  const std::string picture = "font." + LedgerText(game::kBmpExtension);
  for (uint32_t i = 0; i < 4; ++i) {
    files.push_back(
        {fonts + LedgerText(game::kFontFiles, 32 * i) + LedgerText(game::kFontFileExtension),
         Bytes(FontFile(picture))});
  }
  files.push_back({fonts + picture, FontPicture()});
  // The mask the loader names from the picture's name.
  std::string mask = LedgerText(game::kMaskNameFormat);
  mask.replace(mask.find("%s"), 2, picture);
  files.push_back({fonts + mask, FontPicture()});
  return files;
}

}  // namespace qv::game_start
