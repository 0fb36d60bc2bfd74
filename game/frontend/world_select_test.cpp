// The world select screen: its start on the current world (whatever the argument) with the
// ends' arrows, the input tests in their order (the ends, down on button 2, confirm on the
// current world and on another, a confirm on a button playing cue 1 twice, the prompt's
// step over test 1's, the quit prompt's items, the blink at 1001 ms), each animation's ticks
// and end state with the requests that leave the screen, the drawing and the frame placement.

#include "game/frontend/world_select.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/common/shared_settings.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/hub_level.h"
#include "game/levels/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game::world_select_test {
namespace {

using testing::Fake;

// Calling conventions for the fakes; kPlain here has nothing to do with a widget's mode 0.
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Sets up one screen in guest memory with known tables and factors, and replaces the functions it
// calls with fakes that write a line to the log. The tests then compare record fields and log
// text, so the order of calls is checked along with their arguments.
class WorldSelectTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FakeBatch batch(*this);
    screen = Allocate(WorldSelectScreen::kSize);
    // A non-zero state lets DrawWorldSelect past its first test.
    W().base().state() = 1;
    // No item chosen yet, so the prompt's answer does not disturb the tests that are not about it.
    W().base().prompt_result() = 0xFF;
    Env g = env();
    world = Allocate(WorldRoot::kSize);
    // Shows up as 17472 in the log line expected when leaving by the quit button.
    g[Guest<WorldRoot>{world}].world_holder() = Guest<WorldHolder>{0x4440};
    g[kWorldRootPointer] = Guest<WorldRoot>{world};
    for (u32 i = 0; i < 8; ++i) {
      g.Store<f32>(kWorldFramePositions + 8 * i, 0.125f * static_cast<f32>(i));
      g.Store<f32>(kWorldFramePositions + 8 * i + 4, 0.5f);
      // The low byte comes first in guest memory, so frame i has the rectangle i, 2, 3, 4, and
      // colour entry i below reads i, 6, 7, 8.
      g.Store<u32>(kWorldFrameRects + 4 * i, 0x04030200u + i);
      g.Store<u32>(kWorldColourRects + 4 * i, 0x08070600u + i);
      // World 5 gets the pair 905 and 5, which tells both the entry and the order of its two words
      // apart.
      g.Store<u32>(kWorldAnchors + 8 * i, 900 + i);
      g.Store<u32>(kWorldAnchors + 8 * i + 4, i);
    }
    // Data for a fourth button is planted too, so placing it by mistake would show in the log.
    for (u32 k = 0; k < 4; ++k) {
      g.Store<f32>(kWorldButtonPositions + 8 * k, 0.25f * static_cast<f32>(k));
      g.Store<f32>(kWorldButtonPositions + 8 * k + 4, 0.75f);
      g.Store<u32>(kWorldButtonRects + 4 * k, 0x0C0B0A00u + k);
    }
    // The factors differ, so a rate shows which formula made it: Grown(1) is 1.25, Stepped(1) is
    // 0.5 and one shrink step is 0.125. These are exact in binary, which is why the tests can
    // compare with EXPECT_EQ.
    g[kFloatOne] = 1.0f;
    g[kOverlayWidthFraction] = 0.25f;
    g[kRenderStatesMode8Second] = 0.5f;
    g[kBodyCueTimerLimit] = 3.0f;
    g[kPathMarkerHalfSize] = 0.125f;
    g[kAtlasScale] = 2.0f;
    g[kRenderStatesColourScale] = 1.5f;
    const char* names[] = {"W0", "W1", "W2", "W3", "W4", "W5", "W6", "W7"};
    const u32 at[] = {kWorldName0, kWorldName1, kWorldName2, kWorldName3,
                      kWorldName4, kWorldName5, kWorldName6, kWorldName7};
    for (u32 i = 0; i < 8; ++i) PlantTextAt(at[i], names[i]);

    FakeScreenSurroundings(screen);
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value " + Name(self) + " " + std::to_string(v));
      return self;
    });
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          log.push_back("Frame " + Name(self) + " " + Line({x, y, u, v, w, h}));
        });
    Add<void(u32, f32, f32, f32, f32)>(
        sym::game::FrontEndComputeLayout.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 w, f32 h) {
          log.push_back("Layout " + Name(self) + " " + Line({x, y, w, h}));
        });
    Add<void(u32, f32, f32, f32, f32, s32)>(
        sym::game::BuildFrameGeometry.address,
        [this](Env&, u32 self, f32 u, f32 v, f32 w, f32 h, s32 flag) {
          // The flag is printed as the last number of the line.
          log.push_back("Geometry " + Name(self) + " " + Line({u, v, w, h, f32(flag)}));
        });
    Add<void(u32, f32, f32, f32, f32, s32)>(
        sym::game::BuildFrameGeometryScaled.address,
        [this](Env&, u32 self, f32 u, f32 v, f32 w, f32 h, s32 flag) {
          log.push_back("Scaled " + Name(self) + " " + Line({u, v, w, h, f32(flag)}));
        });
    Add<u32(u32, u32, u32)>(sym::game::PlaceActorAtChildPoint.address,
                            [this](Env&, u32 self, u32 id, u32 node) {
                              // Logs 1 when the actor placed is the fixture's player, rather than
                              // an address that could vary.
                              log.push_back("Place:" + std::to_string(self == player) + "," +
                                            std::to_string(id) + "," + std::to_string(node));
                              return 0u;
                            });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw " + Name(self));
      return 0u;
    });
    Add<void(u32, u32, u32, u32), kPlain>(
        sym::game::SetDrawColour.address, [this](Env&, u32 r, u32, u32, u32 a) {
          // Red and alpha are enough to tell the dark copy from the white one; green and blue are
          // not checked.
          log.push_back("Colour " + std::to_string(r) + "," + std::to_string(a));
        });
    Add<void(u32), kPlain>(sym::game::TextPrint.address, [this](Env& e, u32 text) {
      // Reads at most one name slot.
      log.push_back("Print " + ReadGuestCString(e.mem, text, 20));
    });
    Add<void(f32, f32, f32, f32), kPlain>(sym::game::SetSharedFloatQuad.address,
                                          [this](Env&, f32 x, f32 y, f32 w, f32 h) {
                                            log.push_back("Quad " + Line({x, y, w, h}));
                                          });
    // Leaves kSelectedFont alone, so the height printed follows the font the test stored there.
    Add<u32(u8), kPlain>(sym::game::SelectSlotIfPresent.address, [](Env&, u8) { return 1u; });
  }
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    // The fakes have different types, so they are held as shared_ptr<void>, which still destroys
    // each one correctly. They stay in place as long as the fixture holds them.
    fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  static std::string Line(std::vector<f32> values) {
    std::string out;
    for (const f32 v : values) out += (out.empty() ? "" : ",") + testing::DrawnNumber(v);
    return out;
  }
  // Turns a widget's address into a short name for the log; an address outside the screen's
  // widgets gives a question mark.
  std::string Name(u32 at) {
    const WorldSelectScreen w = W();
    if (at == w.left_arrow().Address()) return "left";
    if (at == w.right_arrow().Address()) return "right";
    if (at == w.decoration_a().Address()) return "a";
    if (at == w.decoration_b().Address()) return "b";
    if (at == w.colour_frame().Address()) return "colour";
    for (u32 i = 0; i < 8; ++i) {
      if (at == w.frames()[i].Address()) return "f" + std::to_string(i);
    }
    for (u32 k = 0; k < 4; ++k) {
      if (at == w.buttons()[k].Address()) return "k" + std::to_string(k);
    }
    return "?";
  }
  // The result is a view onto guest memory, so a copy kept by a test shows what later calls write.
  WorldSelectScreen W() { return env()[Guest<WorldSelectScreen>{screen}]; }
  // Input on at rest on the world and row given, the current world 2.
  void Ready(s32 cursor, s32 row) {
    W().base().first() = cursor;
    W().base().second() = row;
    W().base().step() = 0;
    W().base().ready() = 1;
    W().blink_time() = 0;
    env()[kSelectedWorld] = 2;
    TakeLog();
  }
  // The default frame time is short enough to keep the blink time well below its limit.
  void Input(u32 edges, u32 ms = 16) {
    SetEdges(edges);
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::HandleWorldSelectInput.address, screen);
  }
  // One call with 21 ms is exactly one tick, because the timer restarts from 0 after each.
  void Animate(u32 ms) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::AnimateWorldSelect.address, screen);
  }
  // The log without the prompt's step and the highlight's geometry.
  std::string Own() {
    std::string out;
    for (const std::string& line : log) {
      if (line == "Step" || line.starts_with("Scaled")) continue;
      out += (out.empty() ? "" : " ") + line;
    }
    log.clear();
    return out;
  }

  u32 screen = 0;
  u32 world = 0;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(WorldSelectTest, StartWorldSelectTakesTheCurrentWorldAndHidesTheArrowsAtTheEnds) {
  struct Case {
    u8 current;
    u8 left_alpha;
    u8 right_alpha;
  };
  // Both ends and one world between them.
  for (const Case c : {Case{0, 0, 255}, Case{3, 255, 255}, Case{7, 255, 0}}) {
    SCOPED_TRACE(c.current);
    env()[kSelectedWorld] = c.current;
    // Starting only lowers the arrows' alpha, so both are made visible beforehand; ready and the
    // prompt flag are likewise set so that clearing them can be seen.
    W().left_arrow().colour()[3] = 255;
    W().right_arrow().colour()[3] = 255;
    W().base().ready() = 1;
    env()[kWorldSelectPromptOpen] = 1;
    // The argument 5 matches none of the three current worlds, so using it would fail the cursor
    // check.
    CallThiscall<void>(sym::game::StartWorldSelect.address, screen, u8{5});
    const WorldSelectScreen w = W();
    EXPECT_EQ(w.base().first(), c.current);
    EXPECT_EQ(w.base().second(), -1);
    EXPECT_EQ(w.base().step(), 1);
    EXPECT_EQ(w.base().ready(), 0u);
    EXPECT_EQ(env()[kWorldSelectPromptOpen], 0u);
    EXPECT_EQ(w.byte3064(), 14);
    EXPECT_EQ(w.word3068(), 140u);
    EXPECT_EQ(w.left_arrow().colour()[3], c.left_alpha);
    EXPECT_EQ(w.right_arrow().colour()[3], c.right_alpha);
    for (u32 i = 0; i < 8; ++i) {
      EXPECT_EQ(w.frames()[i].rate(), 0.25f);
      EXPECT_EQ(w.frames()[i].mode(), 23);
    }
    for (const Drawable d : {w.left_arrow(), w.right_arrow(), w.decoration_a(), w.decoration_b()}) {
      EXPECT_EQ(d.mode(), 200);
    }
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(w.buttons()[k].mode(), 0);
    const std::string log_text = TakeLog();
    const std::string n = std::to_string(c.current);
    // Each part has to appear unbroken in the log, which checks the order of the calls inside it;
    // what lies between the parts is left open.
    for (const std::string& part : std::vector<std::string>{
             "Value f1 27 Frame f1 0.125,0.5,1,2,3,4 Value f2 27",
             "Value left 27 Frame left 0.2625,0.37,0,13,2,4 Value right 27 Frame right "
             "0.6875,0.37,17,13,2,4 Value b 27 Frame b 0.3125,0.37,2,13,15,4 Value a 27 Frame a "
             "0.3,0.51,0,17,16,3 Value colour 27",
             // The colour frame: world c's rectangle, its sizes and the picture scaled by 2.
             "Layout colour 0.3125,0.355,14,16 Geometry colour " + std::to_string(2 * c.current) +
                 ",12,14,16,1",
             "Value k0 27 Frame k0 0,0.75,0,10,11,12 Value k1 27 Frame k1 0.25,0.75,1,10,11,12 "
             "Value k2 27 Frame k2 0.5,0.75,2,10,11,12",
         }) {
      EXPECT_NE(log_text.find(part), std::string::npos) << part << "\n" << log_text;
    }
    // The fourth button gets its mode but no value or place.
    EXPECT_EQ(log_text.find("k3 27"), std::string::npos) << n;
  }
  // Decoration frame A's sizes are scaled by the image's factor before it is placed.
  W().decoration_a().x_scale() = 2.0f;
  W().decoration_a().y_scale() = 4.0f;
  // With the factor 1.5, the planted 2 and 4 become 3 and 6.
  CallThiscall<void>(sym::game::StartWorldSelect.address, screen, u8{0});
  EXPECT_EQ(W().decoration_a().x_scale(), 3.0f);
  EXPECT_EQ(W().decoration_a().y_scale(), 6.0f);
}

TEST_F(WorldSelectTest, HandleWorldSelectInputTakesTheEdgesInTheirOrder) {
  // The edges are raw pad bits: 1 up, 2 down, 4 left, 8 right, 0x80 back, and either 0x10 or
  // 0x1000 for confirm. The step is the number of the Step value expected afterwards.
  struct Case {
    const char* name;
    s32 cursor, row;
    u32 edges;
    u8 step;
    s32 row_after;
    u32 ready;
    const char* calls;
  };
  // Two cues in a row mean that two tests acted on one press. On button 1 the general confirm test
  // plays the first cue and sets step 10, then the quit test opens the prompt, sets the step back
  // to 0 and plays the second.
  const Case cases[] = {
      {"left at world 0", 0, -1, 0x4, 0, -1, 1, ""},
      {"right at world 7", 7, -1, 0x8, 0, -1, 1, ""},
      {"left", 3, -1, 0x4, 3, -1, 0, "Cue0:0"},
      {"right", 3, -1, 0x8, 4, -1, 0, "Cue0:0"},
      {"down from the world row", 3, -1, 0x2, 6, -1, 0, "Cue0:0"},
      {"down on button 2", 3, 2, 0x2, 0, 2, 1, "Cue0:0"},
      {"down on button 0", 3, 0, 0x2, 0, 1, 1, "Cue0:0"},
      {"up from button 0", 3, 0, 0x1, 5, 0, 0, "Cue0:0"},
      {"up from button 2", 3, 2, 0x1, 0, 1, 1, "Cue0:0"},
      {"up on the world row", 3, -1, 0x1, 0, -1, 1, ""},
      {"confirm on the current world", 2, -1, 0x10, 20, -1, 0, "Cue1:0"},
      {"confirm on another world", 5, -1, 0x1000, 10, -1, 0, "Cue1:0"},
      {"confirm on button 0", 3, 0, 0x10, 10, 0, 0, "Cue1:0 Cue1:0"},
      {"confirm on button 1", 3, 1, 0x10, 0, 1, 0, "Cue1:0 Prompt:2,quit Row Cue1:0"},
      {"confirm on button 2", 3, 2, 0x10, 20, -1, 0, "Cue1:0 Cue1:0"},
      {"back", 3, 1, 0x80, 20, -1, 0, "Cue2"},
      {"up and down on button 1", 3, 1, 0x3, 0, 1, 1, "Cue0:0 Cue0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ready(c.cursor, c.row);
    Input(c.edges);
    EXPECT_EQ(W().base().step(), c.step);
    EXPECT_EQ(W().base().second(), c.row_after);
    EXPECT_EQ(W().base().ready(), c.ready);
    // Input never moves the world cursor; that happens on the slide's last tick.
    EXPECT_EQ(W().base().first(), c.cursor);
    EXPECT_EQ(Own(), c.calls);
  }
  // Nothing is taken while the screen is not ready.
  Ready(3, -1);
  // Ready() has just turned input on, so it is turned off again; otherwise this confirm on world 3
  // would set step 10.
  W().base().ready() = 0;
  Input(0x10);
  EXPECT_EQ(W().base().step(), 0);
  EXPECT_EQ(Own(), "");
}

TEST_F(WorldSelectTest, HandleWorldSelectInputHighlightsTheRowAndBlinksTheChosenWorld) {
  Ready(3, 1);
  Input(0);
  const WorldSelectScreen w = W();
  EXPECT_EQ(w.buttons()[1].mode(), 16);
  EXPECT_EQ(w.buttons()[0].mode(), 0);
  EXPECT_EQ(w.left_arrow().colour()[3], 0);
  EXPECT_EQ(w.colour_frame().mode(), 200);
  EXPECT_EQ(w.frames()[3].mode(), 0);
  EXPECT_EQ(w.frames()[3].colour()[3], 255);
  // Time does not count towards the blink while a button is selected, though the frame took 16 ms.
  EXPECT_EQ(w.blink_time(), 0u);
  // On the world row the chosen frame grows until 1001 ms, then blinks.
  Ready(3, -1);
  Input(0, 1000);
  EXPECT_EQ(w.frames()[3].mode(), 23);
  EXPECT_EQ(w.frames()[2].mode(), 0);
  EXPECT_EQ(w.colour_frame().mode(), 0);
  EXPECT_EQ(w.left_arrow().colour()[3], 255);
  EXPECT_EQ(w.right_arrow().colour()[3], 255);
  EXPECT_EQ(w.decoration_a().mode(), 0);
  EXPECT_NE(TakeLog().find("Scaled colour 3,6,7,8,1"), std::string::npos) << "world 3's rectangle";
  // One more millisecond brings the total from 1000 to 1001, where the mode switches.
  Input(0, 1);
  EXPECT_EQ(w.frames()[3].mode(), 7);
  EXPECT_EQ(w.blink_time(), 1001u);
  // The arrows are shown only away from the ends.
  Ready(7, -1);
  Input(0);
  EXPECT_EQ(w.left_arrow().colour()[3], 255);
  EXPECT_EQ(w.right_arrow().colour()[3], 0);
}

TEST_F(WorldSelectTest, HandleWorldSelectInputActsOnTheQuitPromptsItemsWhateverItsReadiness) {
  for (const u8 item : {u8{0}, u8{1}, u8{2}}) {
    SCOPED_TRACE(item);
    Ready(3, 1);
    // The first confirm opens the prompt and clears ready, so the second one below can only act
    // through the prompt's answer.
    Input(0x10);
    EXPECT_EQ(env()[kWorldSelectPromptOpen], 1u);
    TakeLog();
    W().base().prompt_result() = item;
    Input(0x10);
    // Item 2 is no answer: the prompt stays open and nothing is logged.
    if (item == 2) {
      EXPECT_EQ(Own(), "");
      EXPECT_EQ(env()[kWorldSelectPromptOpen], 1u);
      continue;
    }
    EXPECT_EQ(Own(), "Prompt:-1 Hide Cue1:0");
    EXPECT_EQ(env()[kWorldSelectPromptOpen], 0u);
    // Item 0 starts leaving with input off; item 1 closes the prompt and gives input back.
    EXPECT_EQ(W().base().step(), item == 0 ? 10 : 0);
    EXPECT_EQ(W().base().ready(), item == 0 ? 0u : 1u);
  }
}

TEST_F(WorldSelectTest, AnimateWorldSelectBuildsUpInEightTicksAndTakesInput) {
  CallThiscall<void>(sym::game::StartWorldSelect.address, screen, u8{0});
  env()[kSelectedWorld] = 4;
  // Moves the cursor after the start, so the chosen frame is one with neighbours on both sides.
  W().base().first() = 4;
  W().animation_step() = 1;
  W().base().elapsed() = 0;
  const WorldSelectScreen w = W();
  // Clears the arrow's rate, so the final 6 can only come from the ticks.
  w.left_arrow().rate() = 0.0f;
  Animate(20);
  EXPECT_EQ(w.animation_step(), 1u) << "20 ms is no tick";
  // Added to the 20 ms already counted this makes 21, the first tick, with n = 1.
  Animate(1);
  EXPECT_EQ(w.animation_step(), 2u);
  EXPECT_EQ(w.frames()[0].rate(), 0.5f);
  EXPECT_EQ(w.colour_frame().rate(), 0.5f);
  EXPECT_EQ(w.decoration_b().mode(), 23);
  // Ticks n = 2, 3 and 4 finish the common growth at Stepped(4).
  for (u32 i = 0; i < 3; ++i) Animate(21);
  EXPECT_EQ(w.frames()[1].rate(), 2.0f) << "step(4)";
  Animate(21);  // n = 5: only the chosen frame grows
  EXPECT_EQ(w.frames()[4].rate(), 1.25f);
  EXPECT_EQ(w.frames()[1].rate(), 2.0f);
  EXPECT_EQ(w.colour_frame().mode(), 0);
  // Ticks n = 6 and 7, after which the build-up is still running.
  for (u32 i = 0; i < 2; ++i) Animate(21);
  EXPECT_EQ(w.base().step(), 1);
  Animate(21);  // n = 8 reaches 9: the arrows restart and input is on in the same call
  EXPECT_EQ(w.frames()[4].rate(), 2.0f);
  EXPECT_EQ(w.animation_step(), 1u);
  EXPECT_EQ(w.frames()[4].mode(), 7);
  EXPECT_EQ(w.frames()[4].restart(), 1);
  EXPECT_EQ(w.left_arrow().mode(), 1);
  EXPECT_EQ(w.right_arrow().mode(), 2);
  EXPECT_EQ(w.left_arrow().restart(), 1);
  EXPECT_EQ(w.left_arrow().rate(), 6.0f) << "step(4) times 3";
  EXPECT_EQ(w.base().step(), 0);
  EXPECT_EQ(w.settled(), 1u);
  EXPECT_EQ(w.base().ready(), 1u);
}

TEST_F(WorldSelectTest, AnimateWorldSelectSlidesAndMovesBetweenTheRowsInFourTicks) {
  // Every case starts at world 3. The blink time of 50 survives only step 6, which ends without
  // Settle.
  struct Case {
    u8 step;
    s32 row;
    s32 cursor_after;
    s32 row_after;
    u32 blink_after;
  };
  for (const Case c : {Case{3, -1, 2, -1, 0}, Case{4, -1, 4, -1, 0}, Case{5, 0, 3, -1, 0},
                       Case{6, -1, 3, 0, 50}}) {
    SCOPED_TRACE(c.step);
    Ready(3, c.row);
    const WorldSelectScreen w = W();
    w.blink_time() = 50;
    w.animation_step() = 1;
    w.base().step() = c.step;
    w.base().ready() = 0;
    // Cleared so that the check at the end sees only a restart made by this animation.
    for (u32 i = 0; i < 8; ++i) w.frames()[i].restart() = 0;
    Animate(21);
    if (c.step == 3 || c.step == 4) {
      EXPECT_EQ(w.frames()[3].rate(), 1.75f) << "grown(3)";
      EXPECT_EQ(w.frames()[static_cast<u32>(c.cursor_after)].rate(), 1.25f) << "grown(1)";
    } else {
      // Moving up uses k = 1 on the first tick, moving down k = 3: hence 1.25 against 1.75 here
      // and 0.5 against 1.5 below.
      EXPECT_EQ(w.frames()[3].rate(), c.step == 5 ? 1.25f : 1.75f);
      EXPECT_EQ(w.decoration_a().rate(), c.step == 5 ? 0.5f : 1.5f);
    }
    // Ticks n = 2 and 3 must not end the animation; the fourth one does.
    for (u32 i = 0; i < 2; ++i) Animate(21);
    EXPECT_EQ(w.base().step(), c.step);
    Animate(21);
    EXPECT_EQ(w.base().step(), 0);
    EXPECT_EQ(w.base().ready(), 1u);
    EXPECT_EQ(w.animation_step(), 1u);
    EXPECT_EQ(w.base().first(), c.cursor_after);
    EXPECT_EQ(w.base().second(), c.row_after);
    EXPECT_EQ(w.blink_time(), c.blink_after);
    EXPECT_EQ(w.frames()[static_cast<u32>(c.cursor_after)].restart(), c.step == 6 ? 0 : 1);
  }
}

TEST_F(WorldSelectTest, AnimateWorldSelectLeavesByTheRowCursor) {
  // A request lists from, action, to and parameter. An empty one means that nothing was posted.
  struct Case {
    s32 row;
    std::vector<s32> request;
    const char* calls;
  };
  // Step 10 is set by hand, so row 2 can be tried here even though a press on that button backs
  // out instead.
  const Case cases[] = {
      {-1, {15, 102, 0, 0}, "Place:1,905,5"},
      {0, {15, 1, 14, 0}, ""},
      {1, {100, 1, 1, 3}, "Member1:17472 Slots:1911 Sequence Fade:1,500"},
      {2, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Ready(5, c.row);
    const WorldSelectScreen w = W();
    w.animation_step() = 1;
    w.base().step() = 10;
    w.base().ready() = 1;
    // Too short for a tick, yet the buttons are already hidden and ready is cleared.
    Animate(5);
    EXPECT_EQ(w.base().ready(), 0u);
    EXPECT_EQ(w.buttons()[2].mode(), 200);
    // The 5 ms still count, so the first of these reaches 26 ms; each call is one tick, up to n =
    // 3.
    for (u32 i = 0; i < 3; ++i) Animate(21);
    EXPECT_EQ(w.frames()[0].rate(), 0.5f) << "step(1)";
    EXPECT_EQ(w.frames()[5].rate(), 0.125f) << "1 x the shrink step";
    EXPECT_TRUE(TakeRequest().empty());
    Animate(21);
    EXPECT_EQ(w.base().step(), 0);
    EXPECT_EQ(w.settled(), 1u);
    EXPECT_EQ(TakeRequest(), c.request);
    EXPECT_EQ(Own(), c.calls);
    // Only leaving by the world row stores the cursor; the other rows keep world 2.
    EXPECT_EQ(env()[kSelectedWorld], c.row == -1 ? 5 : 2);
  }
}

TEST_F(WorldSelectTest, AnimateWorldSelectBacksOutAndClosesTheScreen) {
  // The cursor stands on the current world, so the confirm backs out instead of leaving.
  Ready(2, -1);
  Input(0x10);
  const WorldSelectScreen w = W();
  EXPECT_EQ(w.base().step(), 20);
  w.animation_step() = 1;
  // Step 20 needs no tick, so 5 ms are enough to hide the widgets and reach step 21.
  Animate(5);
  EXPECT_EQ(w.base().step(), 21);
  EXPECT_EQ(w.colour_frame().mode(), 200);
  EXPECT_EQ(w.buttons()[0].mode(), 200);
  for (u32 i = 0; i < 3; ++i) Animate(21);
  EXPECT_EQ(w.base().step(), 21);
  EXPECT_TRUE(TakeRequest().empty());
  // The fourth tick ends the shrink, and the request follows in the same call.
  Animate(21);
  EXPECT_EQ(w.base().step(), 0);
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{15, 102, 0, 0}));
  EXPECT_EQ(Own().find("Place"), std::string::npos) << "the player is not moved";
  EXPECT_EQ(env()[kSelectedWorld], 2);
}

TEST_F(WorldSelectTest, DrawWorldSelectPrintsTheChosenNameOnlyOnTheWorldRow) {
  // With state 0 not even the backdrop is drawn.
  W().base().state() = 0;
  CallThiscall<void>(sym::game::DrawWorldSelect.address, screen);
  EXPECT_EQ(TakeLog(), "");
  W().base().state() = 1;
  W().base().first() = 6;
  W().colour_frame().mode() = 0;
  // Font 2 reads its height 8 bytes into the table, where the next line stores 0.03.
  env()[kSelectedFont] = 2;
  env().Store<f32>(kFontHeights + 8, 0.03f);
  CallThiscall<void>(sym::game::DrawWorldSelect.address, screen);
  const std::string frames = "Draw f0 Draw f1 Draw f2 Draw f3 Draw f4 Draw f5 Draw f6 Draw f7";
  const std::string ends = "Draw k0 Draw k1 Draw k2 Draw k3 Prompt Panels";
  // The chosen frame f6 appears a second time after the row, and its name is printed twice, dark
  // and then white.
  EXPECT_EQ(TakeLog(), "Black 100 Draw left Draw right Draw a Draw b " + frames +
                           " Draw f6 Quad 0,0.415,1,0.03 Colour 55,128 Print W6 Quad "
                           "0.005,0.42,1,0.03 Colour 255,255 Print W6 " +
                           ends);
  // An undrawn colour frame removes only the text; the widgets and their order stay the same.
  W().colour_frame().mode() = 200;
  CallThiscall<void>(sym::game::DrawWorldSelect.address, screen);
  EXPECT_EQ(TakeLog(),
            "Black 100 Draw left Draw right Draw a Draw b " + frames + " Draw f6 " + ends);
}

TEST_F(WorldSelectTest, PlaceWorldSelectFrameScalesTheSizesAndThePicture) {
  // With a scale of 2 the position stays 0.5, 0.25 while the other four numbers double; the flag 7
  // passes through.
  CallThiscall<void>(sym::game::PlaceWorldSelectFrame.address, W().colour_frame().Address(), 0.5f,
                     0.25f, 1.0f, 2.0f, 3.0f, 4.0f, s32{7});
  EXPECT_EQ(TakeLog(), "Layout colour 0.5,0.25,6,8 Geometry colour 2,4,6,8,7");
}

}  // namespace
}  // namespace qv::game::world_select_test
