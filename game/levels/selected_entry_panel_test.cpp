// The selected-entry panel: the switch that stops it after the first steps, the title of
// entries 2, 5, 6, 28 and 30, the three panel kinds, and the layout's sums under both
// precision settings, the steps kept without the front-end object; the forwarders and the
// two-sprite record.

#include "game/levels/selected_entry_panel.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/records/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game::selected_entry_panel_test {
namespace {

using testing::Fake;
using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// The two control words differ only in the x87 precision field, bits 8 and 9: binary 10 rounds
// results to double, 00 to single.
constexpr u16 kDoublePrecision = 0x027F;
constexpr u16 kSinglePrecision = 0x007F;

// The log holds float arguments as their bits, so expected floats are turned into bits too, and
// the comparison is exact with no tolerance.
u32 W(f32 v) {
  return std::bit_cast<u32>(v);
}

// Puts logging fakes in place of the guest functions the panel calls, and plants a front-end
// object, name tables and layout constants. A test can then compare the order of calls, their
// arguments and the texts drawn without anything being rendered.
class SelectedEntryPanelTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    Env g = env();
    for (const u32 entry :
         {sym::game::OptionsApplyValues.address, sym::game::OptionsSetDefaults.address,
          sym::game::OptionsSelectByMode.address}) {
      Heard<kPlain>(entry);
    }
    // Heard is used for calls that give nothing back; Logged also takes a lambda that supplies the
    // result.
    Heard<kThis, u32>(sym::game::FrontEndDrawPanels.address);
    // The panel does not read what the draw gives.
    Logged<kThis, u32, u32>(sym::game::WidgetDraw.address, [](Env&, u32) { return 1u; });
    Logged<kThis, u32, u32>(sym::game::WidgetResetScale.address, [](Env&, u32 w) { return w; });
    Logged<kThis, u32, u32, u8, u8, u8, u8>(sym::game::WidgetSetCornerColours.address,
                                            [](Env&, u32 w, u8, u8, u8, u8) { return w; });
    Heard<kPlain, u32, u32, f32>(sym::game::DrawWidgetGraphics.address);
    Logged<kPlain, u32, f32>(sym::game::SetPositiveFloatParam.address,
                             [](Env&, f32) { return 0u; });
    Heard<kPlain, u32, u32, u32, u32>(sym::game::SetDrawColour.address);
    Logged<kPlain, f64, s32>(sym::game::SetSharedInt.address,
                             [](Env&, s32 v) { return static_cast<f64>(v); });
    Heard<kPlain, f32, f32>(sym::game::DrawFrameScaled.address);
    Heard<kPlain, f32, f32>(sym::game::DrawFrameDefault.address);
    Heard<kPlain, u32, u32>(sym::game::SetGlobalPair.address);
    Logged<kThis, u32, u32, u32, u32>(sym::game::SetMemberPair.address,
                                      [](Env&, u32, u32, u32) { return 0u; });
    // The text is read during the call, because the panel reuses its buffers: the one for the row
    // number holds "1", "2" and "3" in turn, so reading the addresses after the draw would lose
    // the earlier ones.
    Logged<kPlain, void, u32, f32, f32, f32, f32, u8>(
        sym::game::TextPrintBox.address,
        [this](Env& e, u32 text, f32, f32, f32, f32, u8) { texts.push_back(ReadText(e, text)); });
    // The engine's string words: copy, append and the row number's print.
    fakes.push_back(std::make_shared<Fake<u32(u32, u32)>>([this](Env& e, u32 to, u32 from) {
      log.push_back({"copy", {}});
      WriteText(e, to, ReadText(e, from));
      return to;
    }));
    // The panel finds its string functions through this table, so the fakes are planted as
    // addresses: format at +0, copy at +8 and append at +16.
    g.Store<u32>(kStringFunctions + 8, Last<u32(u32, u32)>());
    fakes.push_back(std::make_shared<Fake<u32(u32, u32)>>([this](Env& e, u32 to, u32 from) {
      log.push_back({"append", {}});
      WriteText(e, to, ReadText(e, to) + ReadText(e, from));
      return to;
    }));
    g.Store<u32>(kStringFunctions + 16, Last<u32(u32, u32)>());
    fakes.push_back(
        std::make_shared<Fake<s32(u32, u32, u32)>>([this](Env& e, u32 to, u32 format, u32 n) {
          // The fake prints the plain number whatever the format says, so the format's address is
          // logged for a test to check by itself.
          log.push_back({"format", {format, n}});
          WriteText(e, to, std::to_string(n));
          return 1;
        }));
    g.Store<u32>(kStringFunctions, Last<s32(u32, u32, u32)>());
    // The front-end object and its slot 5.
    object = Allocate(1464);
    fakes.push_back(std::make_shared<Fake<void(u32), kThis>>([this](Env&, u32 self) {
      log.push_back({"slot5", {self}});
    }));
    // Only slot 5 holds a function; the other five words are zero, so a call through a wrong slot
    // would not reach the fake.
    g.Store<u32>(object, PlantVtable({0, 0, 0, 0, 0, Last<void(u32), kThis>()}));
    g[kFrontEndObjectPointer] = object;
    g[kPanelSwitch] = 1;
    // 132 bytes are just enough for the scale, the float at +128.
    g[kViewCamera] = Allocate(132);
    g.Store<f32>(g[kViewCamera] + 128, 0.7f);
    // Each name carries its own index, so a wrong stride or a wrong row shows up in the title:
    // group 1 with place 0 must read "G1p0".
    for (u32 r = 0; r < 8; ++r) WriteText(g, kEntryGroupNames + 15 * r, "G" + std::to_string(r));
    for (u32 p = 0; p < 4; ++p) WriteText(g, kEntryPlaceNames + 10 * p, "p" + std::to_string(p));
    for (u32 i = 0; i < 3; ++i) {
      WriteText(g, kPanelRows + 128 * i, "L" + std::to_string(i));
      WriteText(g, kPanelRows + 64 + 128 * i, "R" + std::to_string(i));
    }
    WriteText(g, g[CurrentShell(g)].state().text().Address(), "T");
    // The planted values all differ, so taking one constant for another changes a sum. They also
    // suit working by hand: the title's x for group 1 is 0.05 + 0.3 = 0.35.
    PlantF32At(kPanelOriginY.address, 0.1f);
    PlantF32At(kPanelTextSize.address, 0.03f);
    PlantF32At(kPvsVisibleArea.address, 0.01f);
    PlantF32At(kPatchFactorThree.address, 1.5f);
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kPanelRowTextY.address, 0.02f);
    PlantF32At(kPanelRowDrawableY.address, 0.04f);
    PlantF32At(kPanelRowStep.address, 0.07f);
    PlantF32At(kPanelFrameY.address, 0.2f);
    PlantF32At(kPanelTitleX.address, 0.3f);
    PlantF32At(kPanelTitleScale.address, 0.25f);
    PlantF32At(kPanelBackdropScale.address, 0.15f);
  }

  // Gives the guest address of the fake pushed last, so it must be called before another is
  // pushed. The signature and convention have to repeat those of the push, because the static_cast
  // does not check them.
  template <class Signature, Convention C = kPlain>
  u32 Last() {
    return static_cast<Fake<Signature, C>*>(fakes.back().get())->address();
  }
  static std::string ReadText(Env& g, u32 at) { return ReadGuestCString(g.mem, at, 256); }
  static void WriteText(Env& g, u32 at, const std::string& text) { WriteGuestCString(g, at, text); }
  // The log and texts are emptied just before the call, so afterwards they describe this one draw,
  // even when a test draws several times.
  void Draw(s8 entry, u8 kind) {
    env()[kSelectedEntry] = entry;
    env()[kHubEntryMode] = kind;
    ClearLog();
    texts.clear();
    CallCdecl<void>(sym::game::DrawSelectedEntryPanel.address);
  }
  // Drops the arguments, for tests that care only about the order of calls.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const SceneCall& c : log) out.push_back(c.name);
    return out;
  }

  u32 object = 0;
  std::vector<std::string> texts;
};

TEST_F(SelectedEntryPanelTest, DrawSelectedEntryPanelWithTheSwitchOffDoesTheFirstFourSteps) {
  env()[kPanelSwitch] = 0;
  // Kind 2 would draw the most, so a log of just four calls shows that the switch alone ended the
  // routine.
  Draw(6, 2);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"OptionsApplyValues", {}},
                                         {"slot5", {object}},
                                         {"FrontEndDrawPanels", {object + 656}},
                                         {"OptionsSetDefaults", {}}}));
  EXPECT_TRUE(KeepsEax());
}

TEST_F(SelectedEntryPanelTest, DrawSelectedEntryPanelWithoutTheFrontEndObjectKeepsItsOtherSteps) {
  // Both draws from one stack, so that their locals are at the same addresses.
  const u32 stack = ctx.esp;
  Draw(6, 2);
  // The expected log is taken from a full draw with the two calls on the object removed, so the
  // remaining steps must match in order and in arguments.
  std::vector<SceneCall> expected;
  for (const SceneCall& c : log) {
    if (c.name != "slot5" && c.name != "FrontEndDrawPanels") expected.push_back(c);
  }
  const std::vector<std::string> drawn = texts;
  Env g = env();
  g[kFrontEndObjectPointer] = 0;
  // The rebuild is made to fail its allocation, and the assertion below confirms that the pointer
  // is still zero, so the next draw runs in the state such a failure leaves.
  FailAllocation(1);
  CallCdecl<void>(sym::game::RecreateFrontEndObject.address, 0u);
  ASSERT_EQ(g[kFrontEndObjectPointer], 0u);
  // The corner buffer's address is among the logged arguments, so a shifted stack would by itself
  // make the two logs differ.
  ctx.esp = stack;
  Draw(6, 2);
  EXPECT_EQ(log, expected);
  EXPECT_EQ(texts, drawn);
  // With neither object nor switch, just the first pair of option calls is left.
  g[kPanelSwitch] = 0;
  Draw(6, 2);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"OptionsApplyValues", {}}, {"OptionsSetDefaults", {}}}));
}

TEST_F(SelectedEntryPanelTest, DrawSelectedEntryPanelTitlesByGroupsOfFour) {
  // Entry 5 is 3 past the first, so group 0 and place 3; 28 is 26 past it, and 26 = 6 x 4 + 2; 30
  // is 28 past it, which starts group 7, the one without place names.
  for (const auto& [entry, title] : std::vector<std::pair<s8, std::string>>{
           {2, "G0p0"}, {5, "G0p3"}, {6, "G1p0"}, {28, "G6p2"}, {30, "G7"}}) {
    Draw(entry, 0);
    EXPECT_EQ(texts, (std::vector<std::string>{title})) << int{entry};
  }
  // The log is that of the loop's last draw, entry 30, which is why no append stands between the
  // copy and the print.
  EXPECT_EQ(Names(), (std::vector<std::string>{"OptionsApplyValues",
                                               "slot5",
                                               "FrontEndDrawPanels",
                                               "OptionsSetDefaults",
                                               "OptionsApplyValues",
                                               "WidgetSetCornerColours",
                                               "DrawWidgetGraphics",
                                               "WidgetResetScale",
                                               "SetPositiveFloatParam",
                                               "WidgetDraw",
                                               "SetPositiveFloatParam",
                                               "SetDrawColour",
                                               "SetSharedInt",
                                               "SetSharedInt",
                                               "copy",
                                               "TextPrintBox",
                                               "SetDrawColour",
                                               "SetSharedInt",
                                               "SetDrawColour",
                                               "SetPositiveFloatParam",
                                               "SetSharedInt",
                                               "OptionsSetDefaults"}))
      << "kind 0: the title and nothing else";
  const std::vector<SceneCall> corners = CallsOf("WidgetSetCornerColours");
  ASSERT_EQ(corners.size(), 1u);
  // The first word is the buffer's address on the guest stack, so it is left out of the fixed
  // values and used below to check that the same buffer is handed to the draw.
  EXPECT_EQ(std::vector<u32>(corners[0].words.begin() + 1, corners[0].words.end()),
            (std::vector<u32>{150, 160, 180, 100}));
  EXPECT_EQ(CallsOf("DrawWidgetGraphics")[0].words,
            (std::vector<u32>{kPanelWidget, corners[0].words[0], 0}));
  EXPECT_EQ(CallsOf("WidgetResetScale")[0].words, (std::vector<u32>{kPanelWidgetScale}));
}

TEST_F(SelectedEntryPanelTest, DrawSelectedEntryPanelKindOneDrawsTheFrames) {
  Draw(6, 1);
  EXPECT_EQ(CallsOf("OptionsSelectByMode").size(), 1u);
  // The frame's offset plus the panel's origin; both frames share this height and differ in x.
  const u32 frame_y = W(0.2f + 0.1f);
  EXPECT_EQ(CallsOf("DrawFrameScaled")[0].words, (std::vector<u32>{W(0.66f), frame_y}));
  EXPECT_EQ(CallsOf("DrawFrameDefault")[0].words, (std::vector<u32>{W(0.41f), frame_y}));
  EXPECT_EQ(CallsOf("SetGlobalPair")[0].words,
            (std::vector<u32>{W(0.5f), W(static_cast<f32>(0.07f + 0.1f))}));
  // The row drawables are placed through SetMemberPair, so an empty list means that no table row
  // was drawn.
  EXPECT_TRUE(CallsOf("SetMemberPair").empty());
}

TEST_F(SelectedEntryPanelTest, DrawSelectedEntryPanelKindTwoDrawsThreeRowsUnderBothPrecisions) {
  for (const u16 control : {kDoublePrecision, kSinglePrecision}) {
    const bool single = control == kSinglePrecision;
    // Imitates the precision setting: under single each intermediate result is rounded to float,
    // under double it is left alone. It wraps every operation, because rounding only the final sum
    // could give other last bits than the panel gets.
    const auto step = [single](double v) {
      return single ? static_cast<double>(static_cast<f32>(v)) : v;
    };
    ctx.fpu_control = control;
    Draw(6, 2);
    // The title comes first, then four texts for each row: its number, left text, right text and
    // the shell's text, 13 in all.
    EXPECT_EQ(texts, (std::vector<std::string>{"G1p0", "1", "L0", "R0", "T", "2", "L1", "R1", "T",
                                               "3", "L2", "R2", "T"}));
    // The third call belongs to the row with index 2, so the number passed is 3.
    EXPECT_EQ(CallsOf("format")[2].words, (std::vector<u32>{kBaselineFormat, 3}));
    const std::vector<SceneCall> refresh = CallsOf("TextPrintBox");
    // The title at T[1] + 0.3 and 0.032 + (Y + 1.5 S), sized S + 0.01.
    const f64 y = 0.1f, s = 0.03f;
    const f32 title_y = static_cast<f32>(step(step(y + step(1.5 * s)) + 0.032));
    EXPECT_EQ(refresh[0].words,
              (std::vector<u32>{refresh[0].words[0], W(static_cast<f32>(step(0.05f + f64{0.3f}))),
                                W(title_y), W(0.5f), W(static_cast<f32>(step(s + f64{0.01f}))), 4}))
        << control;
    // Row 0 sits two steps up: R = Y + 2 (0.07 + S).
    const f64 row = step(y + step(2.0 * step(f64{0.07f} + s)));
    // Print 0 is the title, so prints 1 to 4 belong to row 0: number, left text, right text and,
    // at the title's height, the shell's text.
    EXPECT_EQ(refresh[1].words[1], W(0.43f));
    EXPECT_EQ(refresh[1].words[2], W(static_cast<f32>(step(f64{0.02f} + row)))) << control;
    EXPECT_EQ(refresh[1].words[3], W(0.05f));
    EXPECT_EQ(refresh[4].words[2], W(title_y));
    EXPECT_EQ(refresh[4].words[3], W(0.4f));
    const std::vector<SceneCall> pairs = CallsOf("SetMemberPair");
    // Two drawables are placed in each of the three rows, left before right, so even indexes are
    // left ones and odd indexes right ones.
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0].words, (std::vector<u32>{kPanelRowLeft, W(0.5f),
                                                W(static_cast<f32>(step(f64{0.04f} + row)))}));
    EXPECT_EQ(pairs[1].words[0], kPanelRowRight);
    EXPECT_EQ(pairs[1].words[1], W(0.72f));
  }
}

// Derives from the plain levels fixture and not from the panel's, so the member setters are not
// faked here and the effects can be read from memory.
class PanelForwardersTest : public testing::LevelsFixture {};

TEST_F(PanelForwardersTest, ForwardersAndSetMember1BSetTheMembersAndInitTwoSpritesKeepsItsOrder) {
  const u32 record = Allocate(240);
  Env g = env();
  CallThiscall(sym::game::ForwardSetValues.address, record, 7u, 8u);
  EXPECT_EQ(g.Load<u32>(record), 7u);
  EXPECT_EQ(g.Load<u32>(record + 4), 8u);
  CallThiscall(sym::game::ForwardSetQuad.address, record, 1u, 2u, 3u, 4u);
  EXPECT_EQ(g.Load<u32>(record + 12), 4u);
  EXPECT_EQ(CallThiscall(sym::game::SetMember1B.address, record, 9u), record);
  // +4 held 2 from the quad and now holds 9, while +0 still holds the quad's 1, so the setter did
  // not touch the word before its own.
  EXPECT_EQ(g.Load<u32>(record + 4), 9u);
  EXPECT_EQ(g.Load<u32>(record), 1u);

  {
    FakeBatch batch(*this);
    // This fake writes nothing to the sprites, so the bytes found cleared below are those
    // InitTwoSprites clears itself.
    Logged<kThis, u32, u32>(sym::game::InitSpriteDefaults.address, [](Env&, u32 s) { return s; });
  }
  // The fill comes after the setter checks, which left zero bytes in the first words that would
  // otherwise pass for cleared ones.
  for (u32 i = 0; i < 240; ++i) g.Store<u8>(record + i, 0xCD);
  EXPECT_EQ(CallThiscall(sym::game::InitTwoSprites.address, record), record);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"InitSpriteDefaults", {record + 52}},
                                         {"InitSpriteDefaults", {record + 156}}}));
  for (u32 i = 0; i < 240; ++i) {
    // 18 is four words and two flag bytes; 132 to 153 is five words and two flag bytes. The loop
    // also covers the four bytes past the 236-byte record, which must keep the fill.
    const bool cleared = i < 18 || (i >= 132 && i < 154);
    EXPECT_EQ(g.Load<u8>(record + i), cleared ? 0u : 0xCDu) << i;
  }
}

}  // namespace
}  // namespace qv::game::selected_entry_panel_test
