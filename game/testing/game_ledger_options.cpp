// The options layer's image values that the front end's part does not hold: the HUD's item
// row and its style, the text box both the HUD and the message panel print in, the left
// stick's direction test and the attract mode's default demo names. No text gives any of
// them: each is ours, chosen so that every routine reading it behaves sanely.

#include <cstring>
#include <string_view>

#include "game/options/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;
constexpr LedgerSource kInferred = LedgerSource::kInferred;

// Texts in fields of `size` bytes each, zero-padded.
Bytes Fields(std::initializer_list<std::string_view> texts, size_t size) {
  Bytes b(size * texts.size(), 0);
  size_t at = 0;
  for (std::string_view text : texts) {
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), size - 1));
    at += size;
  }
  return b;
}

}  // namespace

void AddOptionsEntries(std::vector<LedgerEntry>& l) {
  // The item row's style: of the two styles the HUD knows (1 the item row, 2 the level
  // timer), the one under which the items the row draws can also be cycled and used; 0 would
  // draw the row but never let an item be used.
  l.push_back({"kHudStyle", game::kHudStyle.address, "u8", Bytes{1}, kOurs});
  // The count beside an item, above 1 and at most 255: three digits and the end, within the
  // 16-byte text the row prints it from.
  l.push_back({"kItemCountFormat", game::kItemCountFormat, "text[16]", Fields({"%d"}, 16), kOurs});
  // The item row in screen fractions, drawn from the anchor last set: none at the title,
  // where the anchor is the state's (0, 0) and the title picture shows the counts at the bottom
  // left, 0.035 + 0.07 i across; (0.55, 0.4) once the message panel slides in, (0.65, 0.07)
  // once the HUD's mode is chosen. The three items 0.07 apart, so that from the farthest of
  // them the row ends inside the screen (0.65 + 2 x 0.07 plus an item); each count at the
  // item's right (0.035 along) and 0.02 off it in y, inside the item's place and short of the
  // next one.
  l.push_back({"kItemSpacing", game::kItemSpacing.address, "f32", Float(0.07f), kOurs});
  l.push_back({"kCountOffsetX", game::kCountOffsetX.address, "f32", Float(0.035f), kOurs});
  l.push_back({"kCountOffsetY", game::kCountOffsetY.address, "f32", Float(0.02f), kOurs});
  // The text box's height, base + factor x the font's size factor (its height on the screen,
  // a few hundredths): 0.1 + 4 x 0.04 = 0.26 holds a few lines of the message panel's page,
  // which starts at 0.166, and stays positive and on the screen (0.166 + h at most 1) for
  // every font of less than a fifth of the screen's height.
  l.push_back({"kTextBoxBase", game::kTextBoxBase.address, "f32", Float(0.1f), kOurs});
  l.push_back({"kTextBoxFactor", game::kTextBoxFactor.address, "f32", Float(4.0f), kOurs});
  // The stick's direction test n = (c + axis) / s against c and t: s = 32768 takes the
  // signed 16-bit axis to about -1..1 (s must not be 0); 0 < c < 1 and -1 < t < 0, so a
  // centred stick (n near 0) gives no direction and one pushed past half way gives its own.
  l.push_back({"kNavStickOffset", game::kNavStickOffset.address, "f32", Float(0.5f), kOurs});
  l.push_back({"kNavStickDivisor", game::kNavStickDivisor.address, "f32", Float(32768.0f), kOurs});
  l.push_back({"kNavStickLow", game::kNavStickLow.address, "f32", Float(-0.5f), kOurs});
  // The demos' files by player count (2, 3, 4), names under the game's base folder in the
  // 40 bytes each that the attract copies. The synthetic disc carries none: a demo the
  // attract asks for opens no file, which the loader answers with 0, and play stays live.
  l.push_back({"kDemoDefaultNames", game::kDemoDefaultNames, "text[40][3]",
               Fields({"demo2.dem", "demo3.dem", "demo4.dem"}, 40), kOurs});
  // The fonts' size factors with no font loaded: an empty slot's factor is 0.0.
  l.push_back({"kFontSizes", game::kFontSizes, "f32[10]", Floats(std::vector<float>(10, 0.0f)),
               LedgerSource::kInferred});
  // The frame statistics' sums as the end of a window resets them, 0, for the first window to
  // add its frames' counters to.
  l.push_back({"kStatSums", game::kStatSums, "f32[25]",
               Floats(std::vector<float>(game::kStatCount, 0.0f)), LedgerSource::kInferred});
  // The streaks' word is 1 while the effect exists, and it exists only once made: 0 before.
  l.push_back({"kStreaksOn", game::kStreaksOn.address, "s32", Words({0}), kInferred});
}

}  // namespace qv::testing
