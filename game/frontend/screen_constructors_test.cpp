// The screen classes' constructors as one table (the order of their steps, the virtual
// table each step runs under, where the block goes and the extra step), each drawable
// block's groups, the movie player's delete and the forwarders.

#include "game/frontend/screen_constructors.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/image_data.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::screen_constructors_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
// The tests fill an allocation with this before the call, so a word that still reads as this was
// not written. It also differs from the 0 and 1 that the extra steps store, which is what makes a
// stored 0 visible.
constexpr u32 kFill = 0xCDCDCDCD;

// Each fake appends one line to `lines`, giving the address it got as an offset from `object`. A
// test therefore calls Filled first, which sets `object`, then the entry under test, then Take,
// which reads the log and empties it.
class ScreenConstructorsTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The base stores its own table, as the real one does.
    Add<u32(u32, u32, u32)>(sym::game::OpenQuitMenu.address,
                            [this](Env& g, u32 self, u32 a, u32 b) {
                              // From here until the constructor stores its own class's table,
                              // Table() gives "(base)". That is how the log shows on which side of
                              // that store a step ran.
                              g.Store<u32>(self, kScreenBaseVtable);
                              Log("base " + std::to_string(a) + "," + std::to_string(b));
                              return self;
                            });
    Add<u32(u32)>(sym::game::InitSpritePair.address, [this](Env&, u32 self) {
      Log("panels +" + std::to_string(self - object) + Table());
      return self;
    });
    Add<u32(u32)>(sym::game::InitSpriteDefaults.address, [this](Env&, u32 self) {
      Log("one +" + std::to_string(self - object) + Table());
      return self;
    });
    Add<void(u32, u32, u32, u32), Convention::kCdecl>(
        sym::game::ConstructArray.address, [this](Env&, u32 first, u32 size, u32 n, u32 routine) {
          // The element routine is named in the log but not run, so an array gives a single line
          // and no "one" lines for its elements. An unexpected routine shows as "?", which no
          // expected list holds.
          const std::string what = routine == sym::game::InitSpriteDefaults.address ? "sprites"
                                   : routine == sym::game::InitSaveRecord.address   ? "saves"
                                                                                    : "?";
          Log("array +" + std::to_string(first - object) + " " + std::to_string(n) + "x" +
              std::to_string(size) + " " + what + Table());
        });
    Add<u32(u32)>(sym::game::InitTwoSprites.address, [this](Env&, u32 self) {
      // This line has no table tag, so the expected lists give just the offset, as in "two +2984".
      Log("two +" + std::to_string(self - object));
      return self;
    });
    // These names must match the `name` of the options cases below, because the test builds the
    // expected last line from it, such as "enter page 5 +0".
    for (const auto& [entry, name] : {std::pair{sym::game::OptionsMenuEnter.address, "options"},
                                      {sym::game::ControllerSettingsEnter.address, "page 5"},
                                      {sym::game::SoundSettingsEnter.address, "page 6"},
                                      {sym::game::ScreenOffsetEnter.address, "page 7"}}) {
      Add<void(u32)>(entry, [this, n = std::string(name)](Env&, u32 self) {
        Log("enter " + n + " +" + std::to_string(self - object));
      });
    }
  }
  template <class Signature, Convention C = kThis, class F>
  void Add(u32 entry, F body) {
    // Held as shared_ptr<void>, so that fakes of different signatures fit in one vector while each
    // is still destroyed as its own type.
    fakes.push_back(std::make_shared<Fake<Signature, C>>(entry, body));
  }
  void Log(std::string line) { lines.push_back(std::move(line)); }
  // Which table +0 holds while a step runs.
  std::string Table() {
    const u32 word = env().Load<u32>(object);
    // Any word but the base's table and the fill counts as the class's, so the exact table is
    // compared separately once a constructor has returned. In the block tests nothing writes +0
    // and the tag is "(fill)".
    return word == kScreenBaseVtable ? " (base)" : word == kFill ? " (fill)" : " (class)";
  }
  // Writes whole words, so `size` has to be a multiple of 4. It also moves `object`: offsets
  // logged afterwards count from the newest allocation.
  u32 Filled(u32 size) {
    object = Allocate(size);
    for (u32 i = 0; i < size; i += 4) env().Store<u32>(object + i, kFill);
    return object;
  }
  // The log with each run of single drawables under one table as one line.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    u32 run = 0;
    std::string tag;
    for (const std::string& line : lines) {
      const bool one = line.rfind("one ", 0) == 0;
      const std::string line_tag = one ? line.substr(line.find(" (")) : "";
      // A run grows only while the tag stays the same. "one +1464 (base)" followed by "one +1544
      // (class)" stays two lines of x1, which shows that the class's table was stored between the
      // two drawables. The line keeps the offset of the run's first drawable.
      if (one && run > 0 && line_tag == tag) {
        // Cuts the old count off at the last " x" and appends the new one: a second drawable turns
        // "one +0 (fill) x1" into "one +0 (fill) x2".
        out.back() = out.back().substr(0, out.back().rfind(" x")) + " x" + std::to_string(++run);
        continue;
      }
      // A line of another kind sets the run to 0, so drawables after an array open a new line even
      // under the same table, as in the device screen's x13, array, x2.
      run = one ? 1 : 0;
      tag = line_tag;
      out.push_back(one ? line + " x1" : line);
    }
    lines.clear();
    return out;
  }

  u32 object = 0;
  std::vector<std::string> lines;
  // Declared last and so destroyed first, while the log and `object` that the bodies use still
  // exist.
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(ScreenConstructorsTest, EachConstructorBuildsItsClassInTheStepsOrder) {
  // Faked in this test alone, so the main menu's whole block is one step here. The block test
  // below calls the real entry to see its groups.
  Add<u32(u32)>(sym::game::ConstructMainMenuSprites.address, [this](Env&, u32 self) {
    Log("menu sprites +" + std::to_string(self - object) + Table());
    return self;
  });
  // `steps` may list just the opening groups of a block, since the block test checks them in full.
  // An `extra_offset` of 0 can mean "none" because +0 is the virtual table's place.
  struct Case {
    const char* name;
    u32 entry;
    u32 size;
    bool takes_value;
    u32 vtable;
    std::vector<std::string> steps;  // after the base and the panel stack
    u32 extra_offset;                // a word the constructor sets, or 0
    u32 extra_value;
  };
  // clang-format off
  const Case cases[] = {
      {"storage check", sym::game::ConstructStorageCheckScreen.address, 1940, false,
       kStorageCheckScreenVtable, {}, 0, 0},
      {"name entry", sym::game::ConstructNameEntryScreen.address, 2816, false,
       kNameEntryScreenVtable, {"one +1464 (class) x8"}, 0, 0},
      {"main menu", sym::game::ConstructMainMenu.address, 3884, false, kMainMenuVtable,
       {"menu sprites +1464 (class)"}, 0, 0},
      {"four-item menu", sym::game::ConstructFourItemMenu.address, 3068, false,
       kFourItemMenuVtable, {"one +1464 (class) x1", "array +1544 6x80 sprites (class)"}, 0, 0},
      {"device", sym::game::ConstructDeviceScreen.address, 24124, false, kDeviceScreenVtable,
       {"one +1464 (class) x13", "array +2504 4x80 sprites (class)", "one +2824 (class) x2",
        "two +2984", "array +3688 5x1628 saves (class)"}, 0, 0},
      {"shop", sym::game::ConstructShopScreen.address, 2820, false, kShopScreenVtable,
       {"one +1464 (class) x2"}, 0, 0},
      {"pause", sym::game::ConstructPauseScreen.address, 2120, false, kPauseScreenVtable,
       {"array +1464 3x80 sprites (class)"}, 0, 0},
      {"world select", sym::game::ConstructWorldSelect.address, 3088, false, kWorldSelectVtable,
       {"one +1464 (class) x1"}, 3084, 1},
      {"timed prompt", sym::game::ConstructTimedPrompt.address, 2988, false, kTimedPromptVtable,
       {"array +1464 8x80 sprites (class)"}, 2984, 0},
      {"options", sym::game::ConstructOptionsScreen.address, 2424, true, kOptionsScreenVtable,
       {"one +1464 (base) x1", "one +1544 (class) x1"}, 0, 0},
      {"page 5", sym::game::ConstructOptionsPage5.address, 2588, true, kOptionsPage5Vtable,
       {"one +1464 (base) x1", "one +1544 (class) x1"}, 0, 0},
      {"page 6", sym::game::ConstructOptionsPage6.address, 2828, true, kOptionsPage6Vtable,
       {"one +1464 (base) x1", "one +1544 (class) x2"}, 0, 0},
      {"page 7", sym::game::ConstructOptionsPage7.address, 2512, true, kOptionsPage7Vtable,
       {"one +1464 (base) x1", "one +1544 (class) x2"}, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 self = Filled(c.size);
    // The 7 has to come back as the base's first argument, "base 7,0". The classes that take no
    // value must pass 0 there.
    const u32 result =
        c.takes_value ? CallThiscall(c.entry, self, 7u) : CallThiscall(c.entry, self);
    EXPECT_EQ(result, self);
    EXPECT_EQ(env().Load<u32>(self), c.vtable);
    const std::vector<std::string> seen = Take();
    // A lower bound, because `steps` may stop early. It is an ASSERT because the loop below
    // indexes seen[2 + i], which a shorter log would not hold.
    ASSERT_GE(seen.size(), 2 + c.steps.size());
    EXPECT_EQ(seen[0], c.takes_value ? "base 7,0" : "base 0,0");
    EXPECT_EQ(seen[1], "panels +656 (base)");
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(seen[2 + i], c.steps[i]) << i;
    if (c.takes_value) {
      // The enter step has to be the very last line, so it runs once all the drawables are built.
      EXPECT_EQ(seen.back(), "enter " + std::string(c.name) + " +0");
    } else if (c.steps.empty()) {
      EXPECT_EQ(seen.size(), 2u);
    }
    if (c.extra_offset != 0) {
      EXPECT_EQ(env().Load<u32>(self + c.extra_offset), c.extra_value);
    }
    // Bytes no step writes keep the allocation's fill.
    EXPECT_EQ(env().Load<u32>(self + 4), kFill);
    // For two classes the last word is the extra one: 3088 - 4 = 3084 holds 1 in the world select,
    // and 2988 - 4 = 2984 holds 0 in the timed prompt. For the others it must still be the fill.
    EXPECT_EQ(env().Load<u32>(self + c.size - 4),
              c.extra_offset == c.size - 4 ? c.extra_value : kFill);
  }
}

TEST_F(ScreenConstructorsTest, TheLevelResultsAndLaunchScreensHaveNoPanelStack) {
  const u32 results = Filled(2188);
  EXPECT_EQ(CallThiscall(sym::game::ConstructLevelResults.address, results), results);
  EXPECT_EQ(env().Load<u32>(results), kLevelResultsVtable);
  // The whole log is compared, so a "panels" line would fail here. The block starts at 656 where
  // the base ends; 8 drawables of 80 bytes put the single ones at 1296, and eleven of those end at
  // 2176, the offset of level_value.
  EXPECT_EQ(Take(), (std::vector<std::string>{"base 0,0", "array +656 8x80 sprites (class)",
                                              "one +1296 (class) x11"}));
  EXPECT_EQ(env().Load<u32>(results + 2184), 0u);

  const u32 launch = Filled(656);
  EXPECT_EQ(CallThiscall(sym::game::ConstructLevelLaunchScreen.address, launch), launch);
  EXPECT_EQ(env().Load<u32>(launch), kLevelLaunchScreenVtable);
  EXPECT_EQ(Take(), (std::vector<std::string>{"base 0,0"}));
  EXPECT_EQ(env().Load<u32>(launch + 652), kFill);
}

// Each initialiser runs on a bare block, so the offsets count from the block. Adding the block's
// place gives the screen's own: 1464 + 1200 = 2664, the world select's left_arrow. The full log is
// compared, so a missing, extra or reordered group fails.
TEST_F(ScreenConstructorsTest, EachBlockInitialiserLaysItsGroupsOutInDeclarationOrder) {
  struct Case {
    u32 entry;
    std::vector<std::string> groups;
  };
  // clang-format off
  const Case cases[] = {
      {sym::game::InitNameEntryWidgets.address,
       {"one +0 (fill) x8", "array +640 2x80 sprites (fill)", "two +800", "two +1036"}},
      {sym::game::InitDeviceScreenWidgets.address,
       {"one +0 (fill) x13", "array +1040 4x80 sprites (fill)", "one +1360 (fill) x2",
        "two +1520"}},
      {sym::game::InitShopScreenWidgets.address,
       {"one +0 (fill) x2", "array +160 4x80 sprites (fill)", "one +480 (fill) x1",
        "array +560 2x80 sprites (fill)", "array +720 2x80 sprites (fill)", "two +880",
        "two +1116"}},
      {sym::game::InitPauseScreenWidgets.address,
       {"array +0 3x80 sprites (fill)", "array +240 3x80 sprites (fill)",
        "one +480 (fill) x2"}},
      {sym::game::InitWorldSelectWidgets.address,
       {"one +0 (fill) x1", "array +80 6x80 sprites (fill)", "array +560 8x80 sprites (fill)",
        "one +1200 (fill) x5"}},
      {sym::game::InitLevelResultsWidgets.address,
       {"array +0 8x80 sprites (fill)", "one +640 (fill) x11"}},
      {sym::game::InitOptionsWidgets.address,
       {"one +0 (fill) x1", "array +80 7x80 sprites (fill)", "array +640 3x80 sprites (fill)"}},
      {sym::game::InitOptionsPage5Widgets.address,
       {"one +0 (fill) x1", "array +80 2x80 sprites (fill)", "array +240 2x80 sprites (fill)",
        "one +400 (fill) x3", "array +640 2x80 sprites (fill)", "one +800 (fill) x3"}},
      {sym::game::InitOptionsPage6Widgets.address,
       {"one +0 (fill) x2", "array +160 3x80 sprites (fill)", "array +400 2x80 sprites (fill)",
        "one +560 (fill) x1", "array +640 2x80 sprites (fill)", "array +800 3x80 sprites (fill)",
        "array +1040 3x80 sprites (fill)"}},
      {sym::game::InitOptionsPage7Widgets.address,
       {"one +0 (fill) x2", "array +160 4x80 sprites (fill)", "array +480 3x80 sprites (fill)",
        "array +720 3x80 sprites (fill)"}},
      {sym::game::ConstructMainMenuSprites.address,
       {"one +0 (fill) x3", "array +240 6x80 sprites (fill)", "one +720 (fill) x1",
        "array +800 6x80 sprites (fill)", "array +1280 4x80 sprites (fill)",
        "array +1600 9x80 sprites (fill)", "one +2320 (fill) x1"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Just enough for the main menu's thirty drawables, the last of which starts at 2320 and ends
    // at 2400.
    const u32 block = Filled(2400);
    EXPECT_EQ(CallThiscall(c.entry, block), block);
    EXPECT_EQ(Take(), c.groups);
  }
}

TEST_F(ScreenConstructorsTest, DeleteMoviePlayerFreesTheBlockOnlyWithFlagBitZero) {
  Add<void(u32)>(sym::game::MoviePlayerShutdown.address,
                 [this](Env&, u32 self) { Log("shutdown +" + std::to_string(self - object)); });
  Add<void(u32), Convention::kCdecl>(sym::game::CrtOperatorDelete.address, [this](Env&, u32 p) {
    Log("delete +" + std::to_string(p - object));
  });
  // Flags 2 and 3 show that bit 1 changes nothing: 2 acts like 0, and 3 like 1. Where both lines
  // appear, the shutdown must come before the delete.
  for (const auto& [flags, seen] : {std::pair{0u, std::vector<std::string>{"shutdown +0"}},
                                    {1u, std::vector<std::string>{"shutdown +0", "delete +0"}},
                                    {2u, std::vector<std::string>{"shutdown +0"}},
                                    {3u, std::vector<std::string>{"shutdown +0", "delete +0"}}}) {
    SCOPED_TRACE(flags);
    const u32 player = Filled(1160);
    EXPECT_EQ(CallThiscall(sym::game::DeleteMoviePlayer.address, player, flags), player);
    EXPECT_EQ(Take(), seen);
  }
}

TEST_F(ScreenConstructorsTest, ConstructPlainSpriteAndTheForwardersReachTheirTargets) {
  const u32 sprite = Filled(80);
  EXPECT_EQ(CallThiscall(sym::game::ConstructPlainSprite.address, sprite), sprite);
  EXPECT_EQ(Take(), (std::vector<std::string>{"one +0 (fill) x1"}));

  u32 resets = 0;
  // Reads the state through the `this` it is given, so the 5 stored below comes back only if the
  // forwarder passes on both the object and the result.
  Add<u32(u32)>(sym::game::ScreenGetState.address,
                [](Env& g, u32 self) { return g.Load<u32>(self + 652); });
  Add<u32(u32)>(sym::game::ScreenResetState.address, [&resets](Env&, u32) {
    ++resets;
    return 0x77u;
  });
  const u32 screen = Filled(656);
  env().Store<u32>(screen + 652, 5);
  EXPECT_EQ(CallThiscall(sym::game::ScreenGetStateFwdG.address, screen), 5u);
  EXPECT_EQ(CallThiscall(sym::game::ScreenResetStateFwdF.address, screen), 0x77u);
  EXPECT_EQ(CallThiscall(sym::game::ScreenResetStateFwdE.address, screen), 0x77u);
  // One call through each of the two reset forwarders, F and E, both ending at the same target.
  EXPECT_EQ(resets, 2u);
}

}  // namespace
}  // namespace qv::game::screen_constructors_test
