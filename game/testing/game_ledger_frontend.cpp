// The front end's and the options' image values in the game ledger: the names of the files
// the front end opens (the texture registry's pictures, the texture and font folders, the
// four font files) and the extensions that pick a picture's reader. No text gives any of them:
// all are ours, and the synthetic disc carries files under these names.

#include <cstring>
#include <string_view>

#include "game/common/image_data.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;

// A text in a field of `size` bytes, zero-padded.
Bytes Field(std::string_view text, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), text.data(), std::min(text.size(), size - 1));
  return b;
}

void PutWord(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// The registry's pictures, named without an extension (the texture reader tries those of the
// registered readers): the main menu's two sheets, which the screen's set-up names by
// slot (1 and 2), and the splash screen's three pictures (slots 16 to 18), each in a group of
// its own so that no group release takes another's. Group 0, which the splash brings in,
// holds the menu's sheets; nothing of ours is in group 31.
struct RegistryPicture {
  uint32_t slot;
  uint8_t group;
  std::string_view file;
};
constexpr RegistryPicture kPictures[] = {
    {1, 0, "menu_sheet"},  {2, 0, "menu_frames"},   {16, 3, "splash_one"},
    {17, 3, "splash_two"}, {18, 3, "splash_three"},
};

Bytes Registry() {
  constexpr size_t kEntry = game::TextureRegistryEntry::kSize;
  Bytes b(kEntry * game::kTexSlotRegistrySize, 0);
  for (size_t i = 0; i < std::size(kPictures); ++i) {
    const RegistryPicture& p = kPictures[i];
    PutWord(b, kEntry * i, p.slot);
    b[kEntry * i + 4] = p.group;
    const Bytes name = Field(p.file, 28);
    std::memcpy(b.data() + kEntry * i + 12, name.data(), name.size());
  }
  return b;
}

// The four font files of slots 0, 2, 4 and 6, 32 bytes each, named without the font layer's
// extension.
Bytes FontFiles() {
  Bytes b;
  for (std::string_view name : {"font_0", "font_2", "font_4", "font_6"}) {
    const Bytes field = Field(name, 32);
    b.insert(b.end(), field.begin(), field.end());
  }
  return b;
}

}  // namespace

void AddFrontEndEntries(std::vector<LedgerEntry>& l) {
  // The picture readers the start registers, by extension: the BMP reader's is the one the
  // front end's pictures and its fonts' pictures are read with.
  l.push_back({"kPngExtension", game::kPngExtension, "text[4]", Field("png", 4), kOurs});
  l.push_back({"kBmpExtension", game::kBmpExtension, "text[4]", Field("bmp", 4), kOurs});
  // The slot loader's own extension, whose files go to the DDS reader; ours are BMP files.
  l.push_back(
      {"kImageFileExtension", game::kImageFileExtension, "text[4]", Field("dds", 4), kOurs});
  l.push_back({"kTexSlotRegistry", game::kTexSlotRegistry, "registry[32]", Registry(), kOurs});
  // The folders under the base folder's common folder, with their separators.
  l.push_back(
      {"kTextureFolderName", game::kTextureFolderName, "text[32]", Field("textures\\", 32), kOurs});
  l.push_back({"kFontFiles", game::kFontFiles, "text[4][32]", FontFiles(), kOurs});
  l.push_back({"kFontFolderName", game::kFontFolderName, "text[32]", Field("fonts\\", 32), kOurs});
}

}  // namespace qv::testing
