// The front end's and the options' image values in the game ledger: the names of the files
// the front end opens (the texture registry's pictures, the texture and font folders, the
// four font files) and the extensions that pick a picture's reader, the main menu's layout
// with the 2-D layer's constants it is drawn with, the device screen's slot panel texts, the
// prompt's labels and layout with the panel strip's pictures, and the debug menu's font ink,
// first label and scales.
// No text gives any of them: all are ours or inferred, and the synthetic disc carries files
// under these names.

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/image_data.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/shell/image_data.h"
#include "game/testing/game_ledger_parts.h"
#include "symbols/game/frontend.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kOurs = LedgerSource::kOurs;
constexpr LedgerSource kInferred = LedgerSource::kInferred;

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

Bytes Signed(std::initializer_list<int8_t> values) {
  Bytes b(values.size());
  std::memcpy(b.data(), std::data(values), b.size());
  return b;
}

// The slot panel's layout: its 28-byte text entries, as many as its copy's bytes hold whole.
constexpr uint32_t kSlotPanelEntry = 28;
constexpr uint32_t kSlotPanelEntries = game::kSlotPanelLayoutBytes / kSlotPanelEntry;
constexpr uint32_t kSlotPanelTextBytes = kSlotPanelEntries * kSlotPanelEntry;
static_assert(kSlotPanelEntries == 22 && game::kSlotPanelLayoutBytes - kSlotPanelTextBytes == 24);

// Entry n the text "Level n".
Bytes SlotPanelTexts() {
  Bytes b(kSlotPanelTextBytes, 0);
  for (size_t n = 0; n < kSlotPanelEntries; ++n) {
    const Bytes text = Field("Level " + std::to_string(n), kSlotPanelEntry);
    std::memcpy(b.data() + kSlotPanelEntry * n, text.data(), text.size());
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
  // The angles the front end's camera is placed with (its orbit at the default yaw and
  // distance): degrees in a full and a half turn and the pitch's lower limit, radians in a
  // half turn, the quadrant limits in radians and the orbit root's bias (doubles).
  l.push_back({"kYawFullTurn", game::kYawFullTurn.address, "f32", Floats({360}), kOurs});
  l.push_back({"kCameraHalfTurn", game::kCameraHalfTurn.address, "f32", Floats({180}), kOurs});
  l.push_back({"kCameraRadiansPerHalfTurn", game::kCameraRadiansPerHalfTurn.address, "f32",
               Floats({3.14159265f}), kOurs});
  l.push_back({"kCameraPitchLower", game::kCameraPitchLower.address, "f32", Floats({-90}), kOurs});
  l.push_back({"kCameraQuarterTurn", game::kCameraQuarterTurn.address, "f64",
               Doubles({1.5707963267948966}), kOurs});
  l.push_back({"kCameraThreeQuarterTurn", game::kCameraThreeQuarterTurn.address, "f64",
               Doubles({4.71238898038469}), kOurs});
  l.push_back(
      {"kCameraOrbitRootBias", game::kCameraOrbitRootBias.address, "f64", Doubles({1}), kOurs});

  // The 2-D layer: the view window's vertical factor Ky and divisor Kd, which take the
  // camera's window of (1, 1) to the screen's fractions, and the line factor K2. Ky keeps the
  // fractions running upward from the bottom left: a widget's corner 0 is its bottom left and
  // the paint puts it at the lowest y, with the picture's top row (v = 0, corners 2 and 3) at
  // the highest, and the fill's strip is then counter-clockwise on screen, which the device's
  // clockwise culling keeps.
  l.push_back({"kView2DVertical", game::kView2DVertical.address, "f32", Floats({1}), kInferred});
  l.push_back({"kView2DDivisor", game::kView2DDivisor.address, "f32", Floats({2}), kOurs});
  l.push_back({"kQuadLineFactor", game::kQuadLineFactor.address, "f32", Floats({1}), kOurs});
  // The sizes: a sheet unit is 8 texels, and a texel count is a fraction of the console's
  // 640 x 480 screen, snapped to hundredths.
  l.push_back({"kPvsPercentScale", game::kPvsPercentScale.address, "f32", Floats({100}), kOurs});
  l.push_back({"kAtlasScale", game::kAtlasScale.address, "f32", Floats({8}), kOurs});
  l.push_back(
      {"kScreenWidthDivisor", game::kScreenWidthDivisor.address, "f32", Floats({640}), kOurs});
  l.push_back(
      {"kScreenHeightDivisor", game::kScreenHeightDivisor.address, "f32", Floats({480}), kOurs});
  l.push_back({"kBodyColourFade", game::kBodyColourFade.address, "f32", Floats({1}), kOurs});
  l.push_back({"kMenuPanelLift", game::kMenuPanelLift.address, "f32", Floats({0}), kOurs});
  // The widgets' zooms (the main menu's highlighted item is drawn in one): the unit factor C
  // and the centring D and divisor G that keep a zoom "about the centre", a step S of a
  // twentieth a mode, and the pulses' triangle-wave offsets P1 and P2 that meet at the
  // wave's turns and swing it about zero.
  l.push_back({"kZoomUnit", game::kZoomUnit.address, "f32", Floats({1}), kInferred});
  l.push_back({"kZoomCentring", game::kZoomCentring.address, "f32", Floats({0.5f}), kInferred});
  l.push_back({"kEffectDivisor", game::kEffectDivisor.address, "f32", Floats({2}), kInferred});
  // The blink's numerator B: a widget in mode 5 at rate r shows in the later half of every
  // trunc(B / r) div 2 milliseconds. The text gives no value; with 1000 the press-START line,
  // at its rate of 0.5, is lit for half a second of every second.
  l.push_back({"kBlinkNumerator", game::kBlinkNumerator.address, "f32", Floats({1000}), kOurs});
  l.push_back({"kZoomStep", game::kZoomStep.address, "f32", Floats({0.05f}), kOurs});
  l.push_back(
      {"kPulseOffsetRise", game::kPulseOffsetRise.address, "f32", Floats({0.25f}), kInferred});
  l.push_back(
      {"kPulseOffsetFall", game::kPulseOffsetFall.address, "f32", Floats({0.75f}), kInferred});

  // The main menu, in fractions from the bottom left: the six items' positions (the
  // press-START line at the first's height), and their rectangles of sheet 1 below the logo's
  // letters; the four decorations' rectangles and positions along the lower screen, which do
  // not drift (a step of 0); the seven letters along the upper third with the logo backdrop
  // behind them.
  l.push_back(
      {"kMenuItemPositions", game::kMenuItemPositions, "f32[6][2]",
       Floats({0.2f, 0.3f, 0.55f, 0.3f, 0.3f, 0.42f, 0.3f, 0.35f, 0.3f, 0.28f, 0.3f, 0.21f}),
       kOurs});
  l.push_back({"kMenuItemRects", game::kMenuItemRects, "s8[6][4]",
               Signed({0,  16, 12, 2, 12, 16, 12, 2, 24, 16, 12, 2,
                       36, 16, 12, 2, 48, 16, 12, 2, 0,  18, 12, 2}),
               kOurs});
  l.push_back({"kMenuDecorationRects", game::kMenuDecorationRects, "s8[4][4]",
               Signed({40, 0, 4, 4, 44, 0, 4, 4, 48, 0, 4, 4, 52, 0, 4, 4}), kOurs});
  l.push_back({"kMenuDecorationPositions", game::kMenuDecorationPositions, "f32[4][2]",
               Floats({0.05f, 0.22f, 0.5f, 0.3f, 0.65f, 0.22f, 0.88f, 0.3f}), kOurs});
  l.push_back({"kMenuLogoPositions", game::kMenuLogoPositions, "f32[8][2]",
               Floats({0.2f, 0.75f, 0.29f, 0.75f, 0.38f, 0.75f, 0.47f, 0.75f, 0.56f, 0.75f, 0.65f,
                       0.75f, 0.74f, 0.75f, 0.33f, 0.5f}),
               kOurs});
  l.push_back({"kMenuDriftSteps", game::kMenuDriftSteps, "f32[4]", Floats({0, 0, 0, 0}), kOurs});
  l.push_back(
      {"kMenuDriftRestartX", game::kMenuDriftRestartX, "f32[4]", Floats({0, 0, 0, 0}), kOurs});

  // The device screen's slot panel: its level text is entry n of the layout table's copy,
  // 28 bytes an entry, and the copy is 640 bytes. How many entries the table holds no text
  // says: the copy holds 22 whole ones, which is as far as the panel draws, while the levels
  // map to entries up to 30. The texts are ours. That the 24 bytes after the last whole entry
  // hold no entry is inferred from the copy's size; they are 0.
  l.push_back(
      {"kSlotPanelLayout", game::kSlotPanelLayout, "text[22][28]", SlotPanelTexts(), kOurs});
  l.push_back({"kSlotPanelLayout+616", game::kSlotPanelLayout + kSlotPanelTextBytes, "u8[24]",
               Bytes(game::kSlotPanelLayoutBytes - kSlotPanelTextBytes, 0), kInferred});

  // The level launch screen's class: the controller calls its start method by name, and its
  // per-frame method waits out a running fade itself, which only the step before the request
  // pass (slot 2) can meet: the one after the input (slot 4) never runs during a fade.
  constexpr uint32_t kLaunch = game::kLevelLaunchScreenVtable;
  AddScreenTable(l, "kLevelLaunchScreenVtable", kLaunch, 22,
                 {Slot("kLevelLaunchScreenVtable[2] UpdateLevelLaunch", kLaunch, 2,
                       sym::game::UpdateLevelLaunch.address, kInferred)});

  // The pause screen's class: its entry is the one method that takes a word, which the
  // request from play passes (slot 0); the controller's input (3), per-frame step (4) and draw
  // (5) take the other three "reached through the screen's table of virtual operations".
  constexpr uint32_t kPause = game::kPauseScreenVtable;
  AddScreenTable(l, "kPauseScreenVtable", kPause, 13,
                 {Slot("kPauseScreenVtable[0] PauseScreenEnter", kPause, 0,
                       sym::game::PauseScreenEnter.address, kInferred),
                  Slot("kPauseScreenVtable[3] PauseScreenInput", kPause, 3,
                       sym::game::PauseScreenInput.address, kInferred),
                  Slot("kPauseScreenVtable[4] PauseScreenUpdate", kPause, 4,
                       sym::game::PauseScreenUpdate.address, kInferred),
                  Slot("kPauseScreenVtable[5] PauseScreenDraw", kPause, 5,
                       sym::game::PauseScreenDraw.address, kInferred)});
  // Its slides: the title and the two items start at their offsets and are held at the limit
  // (kFloatZero) once they reach it, and the opening ends after 400 ms, when the title is set
  // opaque. The items start at k2DFarCorner's -0.5. The closing moves the title and the items
  // by one and the same divisor's share of the time left, so that they leave together only
  // from one start: the title's start is the items', -0.5. Each slide is taken to reach the
  // limit as the 400 ms end: 400 / 0.5 = 800 for the three divisors. The image keeps the
  // three at separate addresses, so its divisors may differ. The ribbon's first profile
  // offset reads the title's start too.
  l.push_back(
      {"kPauseTitleStart", game::kPauseTitleStart.address, "f32", Floats({-0.5f}), kInferred});
  for (const auto& [roles, at] : {std::pair{"kPauseTitleOpenDivisor", game::kPauseTitleOpenDivisor},
                                  std::pair{"kPauseItemOpenDivisor", game::kPauseItemOpenDivisor},
                                  std::pair{"kPauseCloseDivisor", game::kPauseCloseDivisor}})
    l.push_back({roles, at.address, "f32", Floats({800.0f}), kInferred});
  // The slides' words. The title's and the two items' base x: 0, so that all three stand at
  // kPathMarkerHalfSize's 0.4 across once opened, inside the screen (ours). The opening
  // offsets as an opening leaves them, held at the limit, 0, and the closing ones as a closing
  // sets them at its end, -1.0 (inferred): each slide computes its own before reading them.
  l.push_back(
      {"kPauseSlideWords", game::kPauseSlideWords, "f32[3]", Floats({0.0f, 0.0f, 0.0f}), kOurs});
  l.push_back({"kPauseSlideWords open_offsets", game::kPauseSlideWords + 12, "f32[3]",
               Floats({0.0f, 0.0f, 0.0f}), kInferred});
  l.push_back({"kPauseSlideWords close_offsets", game::kPauseSlideWords + 24, "f32[3]",
               Floats({-1.0f, -1.0f, -1.0f}), kInferred});
  // Chosen within two roles' bounds, derived from neither. The title's alpha byte is the
  // opening's time over this divisor until the text sets it to 255 at 400 ms, and the
  // closing's rest over it: above 400 / 255 the byte never wraps (2 fades the title in to 200
  // before it is set opaque). The group controller reads the same constant as its carried
  // pieces' placing extent, which must lie above their taking extent (kFloatHalf, 0.5).
  l.push_back({"kGroupPlaceC", game::kGroupPlaceC.address, "f32", Floats({2.0f}), kOurs});
  // "The level at which the bar is full": the level's load draws the loading screen at 3, 20,
  // 95 and 100, the last when it is done, and the loaders' bars end at 100 too. The widgets'
  // flip and the streaks' spread read the same constant.
  l.push_back({"kSizeQuantum", game::kSizeQuantum.address, "f32", Floats({100.0f}), kInferred});
  // The debug menu's colour blend works in 16.16 fixed point: the channel scale turns a unit
  // channel into it, so that the grey threshold of 3276 is a twentieth of a unit; the
  // fixed-point scale turns 16.16 values back into units, and the hue scale maps the six
  // sixths, 0 to 0x60000, onto 0 to 1, which the hue sectors turn into six sectors again.
  l.push_back({"kColourChannelScale", game::kColourChannelScale.address, "f32", Floats({65536.0f}),
               kInferred});
  l.push_back({"kColourFixedToUnit", game::kColourFixedToUnit.address, "f32",
               Floats({1.0f / 65536.0f}), kInferred});
  l.push_back({"kColourHueScale", game::kColourHueScale.address, "f32", Floats({1.0f / 393216.0f}),
               kInferred});

  // The prompt's default item labels: item 1's field ends 4 bytes on at item 0's, and item 0's
  // at the shadow's lift, so each holds three letters at the most. Item 1, on which a
  // two-item prompt opens, is the one that leaves the question unanswered. Item 2's one use
  // the runs show is the storage check's last item, which sends the check back to look at the
  // devices again; its field ends 8 bytes on, at the next text.
  l.push_back({"kDefaultLabel0", game::kDefaultLabel0, "text[4]", Field("YES", 4), kOurs});
  l.push_back({"kDefaultLabel1", game::kDefaultLabel1, "text[4]", Field("NO", 4), kOurs});
  l.push_back({"kDefaultLabel2", game::kDefaultLabel2, "text[8]", Field("RETRY", 8), kOurs});
  // The panel box's fill covers its inner size, the box less two sheet units each way, so it
  // starts one unit inside the box: one unit of 8 texels over the screen's 640 x 480. The
  // prompt's text and item rows and the entry panel's row texts take the x inset as theirs.
  l.push_back(
      {"kPanelRowTextY", game::kPanelRowTextY.address, "f32", Floats({8.0f / 640.0f}), kInferred});
  l.push_back({"kPanelBoxFillInsetY", game::kPanelBoxFillInsetY.address, "f32",
               Floats({8.0f / 480.0f}), kInferred});
  // The prompt box: KH is added to the title's height and the lines, and the text rectangle,
  // which starts KX (0.0125) above the box's bottom, is KT less high than the box: with KT =
  // KH the title keeps the height the rule by its length gives it, its top 0.0375 below the
  // box's. The highlight bar is KH narrower than the box and starts KP + 0.01 / 4 (the
  // bar's offset over the box's divisor) inside it: KP = KH / 2 - 0.0025 centres it. It is a
  // line high and KB more. A label's shadow is drawn 0.005 of the width to its right and KS
  // below it, the same 3.2 of 640 pixels: 3.2 / 480. The panel strip steps left by KT from a
  // pair's box to its element, which its 4 sheet units (0.05) fill, and by KH between pairs,
  // so that five pairs of the widest boxes (0.075) fit in the strip's 0.92.
  l.push_back(
      {"kPromptHeightMargin", game::kPromptHeightMargin.address, "f32", Floats({0.05f}), kOurs});
  l.push_back({"kPromptTextInset", game::kPromptTextInset.address, "f32", Floats({0.05f}), kOurs});
  l.push_back({"kPromptBarInset", game::kPromptBarInset.address, "f32", Floats({0.0225f}), kOurs});
  l.push_back({"kPromptBarExtra", game::kPromptBarExtra.address, "f32", Floats({0.01f}), kOurs});
  l.push_back({"kPromptShadowLift", game::kPromptShadowLift.address, "f32", Floats({3.2f / 480.0f}),
               kOurs});
  // The panel strip's pictures on sheet 7, (u, v, width, height) in sheet units: pair i's
  // element the 4 x 4 square at u = 4 i on the sheet's first row, box j the 6 x 4 one below
  // them at v = 4 + 4 j (the callers pass j up to 5; the table has room for 7). The registry
  // above names no picture for slot 7, so the strip lays its pairs out unseen.
  Bytes elements, boxes;
  for (uint8_t i = 0; i < 5; ++i) elements.insert(elements.end(), {uint8_t(4 * i), 0, 4, 4});
  for (uint8_t j = 0; j < 7; ++j) boxes.insert(boxes.end(), {0, uint8_t(4 + 4 * j), 6, 4});
  l.push_back({"kPanelColoursA", game::kPanelColoursA, "u8[5][4]", elements, kOurs});
  l.push_back({"kPanelColoursB", game::kPanelColoursB, "u8[7][4]", boxes, kOurs});
  // One constant of five roles, chosen within the bounds of each: the prompt's width threshold
  // at or below its narrowest box (0.6), so that a title of 61 to 80 widths never leaves the
  // box without a title's height; the debug menu's saturation factor within 0 to 1, where the
  // blend's channels stay in 0 to 1; a positive shrink of both body rings; a scale of the
  // level's render state 17; and a positive clip value of the group's carrier past which it
  // takes its carried object, below the one past which it drops it.
  l.push_back({"kBodyRingShrink", game::kBodyRingShrink.address, "f32", Floats({0.5f}), kOurs});
  // The name entry's key cursor x offset, which centres the cursor (3 sheet units, snapped to
  // 0.03 of the width) in a key's 0.075; as the debug menu's drag scale it makes 44 units of
  // the pointer's motion the whole range, positive so that the value follows the motion.
  l.push_back(
      {"kDebugMenuDragScale", game::kDebugMenuDragScale.address, "f32", Floats({0.0225f}), kOurs});
  // The debug font's ink, opaque white (its paper is the zeroed state word), and the label of
  // the debug menu's first entry, the debug toggle.
  l.push_back({"kDebugFontForeground", game::kDebugFontForeground, "u8[4]",
               Bytes{255, 255, 255, 255}, kOurs});
  l.push_back({"kDebugToggleLabel", game::kDebugToggleLabel, "text[8]", Field("Debug", 8), kOurs});

  // The debug menu before its first entry: the list is empty (no head, no entries), the
  // widest entry only grows from there, and the text page has no lines before set-up loads it.
  l.push_back({"kDebugMenuHead", game::kDebugMenuHead, "u32", Words({0}), kInferred});
  l.push_back({"kDebugMenuWidest", game::kDebugMenuWidest, "s32", Words({0}), kInferred});
  l.push_back({"kDebugMenuCount", game::kDebugMenuCount, "s32", Words({0}), kInferred});
  l.push_back({"kDebugMenuLineCount", game::kDebugMenuLineCount, "s32", Words({0}), kInferred});
}

}  // namespace qv::testing
