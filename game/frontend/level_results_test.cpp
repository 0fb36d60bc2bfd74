// The level results screen: the second code map, the best-time record's copy (onto itself
// and from an unterminated name), the insertions into a level's three best times, the time
// stored and shown with its ceilings, the slide-in and the title's fade, the input from
// 2000 ms with its three requests, the start with and without the display, and the drawing.

#include "game/frontend/level_results.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/string_functions.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::level_results_test {
namespace {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// Its row of best times starts at entry 3 * (5 - 1) = 12.
constexpr u8 kLevel = 5;

// Puts a screen, an actor and a world in guest memory and replaces the engine calls with fakes
// that write to one log, so a test can check both which calls were made and their order.
class LevelResultsTest : public testing::FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    PlantLevelResultsValues();
    PlantTextAt(kAllStagesName, "OPENALL");
    screen = Allocate(LevelResultsScreen::kSize);
    // DrawLevelResults draws nothing while the state is 0, so the screen starts out active.
    R().base().state() = 1;
    actor = Allocate(ActorRecord::kSize);
    env()[kActorPointer] = Guest<ActorRecord>{actor};
    world = Allocate(WorldRoot::kSize);
    env()[kWorldRootPointer] = Guest<WorldRoot>{world};
    SetLevel(kLevel);
    // 30 levels with three entries each: every row starts empty, so what a test finds there was
    // written by that test.
    for (u32 i = 0; i < 90; ++i) SetEntry(i, "", 0, 0, 0);
    SetName("ANNA");

    // The code reaches compare and copy through the engine's table of string functions, not
    // through a symbol. Each fake therefore gets an address of its own, which is then stored in
    // its slot of the table.
    Add<s32(u32, u32), kPlain>(0, [](Env& g, u32 a, u32 b) { return GuestStrcmp(g, a, b); });
    env().Store<u32>(kStringFunctions + 0x24, last_fake);
    // Logged, so a test can tell whether the engine's copy or the cut copy handled a name.
    Add<u32(u32, u32), kPlain>(0, [this](Env& g, u32 to, u32 from) {
      log.push_back("Copy");
      return GuestStrcpy(g, to, from);
    });
    env().Store<u32>(kStringFunctions + 0x08, last_fake);
    // Gives 127 for numbers past the levels, the case in which StartLevelResults must find no flag
    // to write.
    Add<u32(u8), kPlain>(sym::game::MapCodeToValue.address,
                         [](Env&, u8 code) { return u32{code > 30 ? u8{127} : code}; });
    Add<void(), kPlain>(sym::game::ResetAudio.address, [this](Env&) { log.push_back("Reset"); });
    Add<void(), kPlain>(sym::game::ResetAudioForLevel.address,
                        [this](Env&) { log.push_back("Restart"); });
    Add<void(), kPlain>(sym::game::FrontEndSyncMode.address,
                        [this](Env&) { log.push_back("Sync"); });
    Add<u32(u32, u32)>(sym::game::LoadLevel.address, [this](Env&, u32, u32 level) {
      log.push_back("LoadLevel:" + std::to_string(level));
      return 1u;
    });
    // The two fades are logged under different names, since the start uses one and leaving the
    // screen the other.
    Add<void(u32, s32)>(sym::game::ScreenStartFadeMode2.address,
                        [this](Env&, u32, s32 d) { log.push_back("FadeIn:" + std::to_string(d)); });
    Add<void(u32, s32)>(sym::game::ScreenStartFadeMode1.address, [this](Env&, u32, s32 d) {
      log.push_back("FadeOut:" + std::to_string(d));
    });
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](Env&, u32 self, s32 v) {
      log.push_back("Value " + Name(self) + " " + std::to_string(v));
      return self;
    });
    // Logs the widget by name with its position, sheet cell and size, so that a single string
    // comparison covers a whole layout.
    Add<void(u32, f32, f32, f32, f32, f32, f32)>(
        sym::game::WidgetPlaceSprite.address,
        [this](Env&, u32 self, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
          log.push_back("Frame " + Name(self) + " " + D(x) + "," + D(y) + "," + D(u) + "," + D(v) +
                        "," + D(w) + "," + D(h));
        });
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env&, u32 self) {
      log.push_back("Draw " + Name(self));
      return 0u;
    });
  }
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    // Entry 0 lets the fake choose its address; any other value puts it at that function's
    // address. The address is kept in last_fake for the table slots in SetUp.
    std::shared_ptr<Fake<Signature, Conv>> fake =
        entry == 0 ? std::make_shared<Fake<Signature, Conv>>(body)
                   : std::make_shared<Fake<Signature, Conv>>(entry, body);
    last_fake = fake->address();
    // The fake has to outlive this call, because guest code may call its address at any time
    // during the test.
    fakes.push_back(fake);
  }
  static std::string D(f32 value) { return testing::DrawnNumber(value); }
  std::string Name(u32 at) {
    const LevelResultsScreen r = R();
    const std::pair<u32, const char*> names[] = {
        {r.backdrop().Address(), "backdrop"},     {r.title().Address(), "title"},
        {r.against_label().Address(), "against"}, {r.with_label().Address(), "with"},
        {r.time_digit().Address(), "time"},       {r.counter_digit().Address(), "counter"},
    };
    // Compares addresses; an unknown widget shows as "?" and so fails the log comparison rather
    // than passing unnoticed.
    for (const auto& [address, name] : names) {
      if (address == at) return name;
    }
    return "?";
  }
  // Builds the view afresh on each use from the guest address, so it reads what the code under
  // test has just written.
  LevelResultsScreen R() { return env()[Guest<LevelResultsScreen>{screen}]; }
  ShellState Progress() { return env()[CurrentShell(env())].state(); }
  void SetName(const char* name) { WriteGuestCString(env(), Progress().text().Address(), name); }
  // The index runs through the whole table, not within a level's row.
  void SetEntry(u32 i, const char* name, u8 hours, u8 minutes, u8 seconds) {
    const ShellStateEntry e = Progress().entries()[i];
    e.word326() = 0;
    e.collected() = 0;
    e.hours() = hours;
    e.minutes() = minutes;
    e.seconds() = seconds;
    WriteGuestCString(env(), e.text().Address(), name);
  }
  // The level's row: each entry as "name h:m:s", or "-" when empty.
  std::string Row(u8 level) {
    std::string out;
    for (u32 k = 0; k < 3; ++k) {
      const ShellStateEntry e = Progress().entries()[3 * (level - 1u) + k];
      // Reads at most the 11 bytes of the name field, so an unterminated name cannot run into the
      // next entry.
      const std::string name = ReadGuestCString(mem, e.text().Address(), 11);
      out += (k == 0 ? "" : " ");
      out += name.empty() ? "-"
                          : name + " " + std::to_string(e.hours()) + ":" +
                                std::to_string(e.minutes()) + ":" + std::to_string(e.seconds());
    }
    return out;
  }
  void SetTime(u32 ms) {
    // The start clock is not zero, so code that used the end clock alone would be a second out.
    env()[kLevelStartClock] = 1000;
    env()[kLevelEndClock] = 1000 + ms;
  }
  // Runs one frame of the given length through the registered address, which also checks the row
  // that binds it.
  void Record(u32 ms = 16) {
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::RecordBestTime.address, screen);
  }
  void Update(u32 edges, u32 ms) {
    SetEdges(edges);
    SetFrameTime(ms);
    CallThiscall<void>(sym::game::UpdateLevelResults.address, screen);
  }
  // Calls the function directly, unlike the helpers above, which go through the registered
  // address.
  void Start(s32 mode) {
    Env g = env();
    StartLevelResults(g, Guest<LevelResultsScreen>{screen}, mode);
  }

  u32 screen = 0;
  u32 actor = 0;
  u32 world = 0;
  u32 last_fake = 0;
  // Shared pointers to void keep fakes of different signatures in one list and still destroy each
  // as its own type.
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(LevelResultsTest, MapCodeToValueAltGivesTheLevelsThemselves) {
  // Takes both sides of the upper limit, 30 and 31, as well as 0 and the largest byte.
  const std::pair<u8, u8> cases[] = {{0, 0},   {1, 1},   {2, 2},    {9, 9},
                                     {29, 29}, {30, 30}, {31, 127}, {255, 127}};
  for (const auto& [code, value] : cases) {
    EXPECT_EQ(CallCdecl<u8>(sym::game::MapCodeToValueAlt.address, u32{code}), value) << int{code};
  }
}

TEST_F(LevelResultsTest, CopyBestTimeRecordSkipsItselfAndCutsAnUnterminatedName) {
  const u32 a = Progress().entries()[0].Address();
  const u32 b = Progress().entries()[1].Address();
  SetEntry(0, "BEN", 1, 2, 3);
  EXPECT_EQ(CallThiscall<u32>(sym::game::CopyBestTimeRecord.address, a, a), a);
  EXPECT_EQ(Row(1), "BEN 1:2:3 - -");
  CallThiscall<u32>(sym::game::CopyBestTimeRecord.address, b, a);
  EXPECT_EQ(Row(1), "BEN 1:2:3 BEN 1:2:3 -");
  // Eleven letters and the next record's first bytes: only ten letters arrive, terminated,
  // and the record after the destination is untouched.
  for (u32 i = 0; i < 11; ++i) env().Store<u8>(a + 5 + i, 'X');
  // Byte 16 past b is the first of the third entry: a copy that ran on would overwrite this mark.
  env().Store<u8>(b + 16, 0x77);
  CallThiscall<u32>(sym::game::CopyBestTimeRecord.address, b, a);
  EXPECT_EQ(ReadGuestCString(mem, b + 5, 16), "XXXXXXXXXX");
  EXPECT_EQ(env().Load<u8>(b + 16), 0x77);
}

TEST_F(LevelResultsTest, RecordBestTimeInsertsAmongTheThreeBest) {
  struct Case {
    const char* name;
    std::vector<u32> stored;  // seconds of the row's entries, 0 empty
    const char* row;
  };
  // The new time is 100 seconds throughout. Together the cases cover place 0 with an empty and an
  // equal entry, place 1 with and without displacement, and place 3, where nothing is written.
  const Case cases[] = {
      {"an empty row", {0, 0, 0}, "ANNA 0:1:40 - -"},
      {"an equal time placed first", {100, 0, 0}, "ANNA 0:1:40 A 0:1:40 -"},
      {"a full row of better times kept", {10, 20, 30}, "A 0:0:10 B 0:0:20 C 0:0:30"},
      {"a displaced record carried to the last place",
       {10, 200, 300},
       "A 0:0:10 ANNA 0:1:40 B 0:3:20"},
      {"a slower record after the stored ones", {10, 0, 0}, "A 0:0:10 ANNA 0:1:40 -"},
  };
  env()[kHubEntryMode] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* names[] = {"A", "B", "C"};
    for (u32 k = 0; k < 3; ++k) {
      const u32 s = c.stored[k];
      // A stored 0 stands for an empty name; 200 seconds becomes 3 minutes and 20 seconds.
      SetEntry(3 * (kLevel - 1) + k, s == 0 ? "" : names[k], 0, u8(s / 60), u8(s % 60));
    }
    // The half second is dropped by the whole division, which makes this equal to a stored time of
    // 100 seconds.
    SetTime(100500);
    R().level_value() = kLevel;
    // Sets the step by hand, so recording is tested without a start before it.
    R().base().step() = 1;
    Record();
    EXPECT_EQ(R().base().step(), 2);
    EXPECT_EQ(Row(kLevel), c.row);
  }
}

TEST_F(LevelResultsTest, RecordBestTimeStoresTheTimeWithItsCeilingAndNoRowOutsideTheLevels) {
  env()[kHubEntryMode] = 2;
  // 4230 seconds lies below the two-hour limit and keeps its minutes and seconds. 7200 and 10805
  // reach it, so both store 59:59 but keep their own hours, 2 and 3.
  const std::pair<u32, const char*> cases[] = {
      {(3600 + 600 + 30) * 1000u, "ANNA 1:10:30 - -"},
      {7200 * 1000u, "ANNA 2:59:59 - -"},
      {(3 * 3600 + 5) * 1000u, "ANNA 3:59:59 - -"},
  };
  for (const auto& [ms, row] : cases) {
    SCOPED_TRACE(ms);
    // Empties the row again, or the times of the earlier cases would move the new one from its
    // place.
    for (u32 k = 0; k < 3; ++k) SetEntry(3 * (kLevel - 1) + k, "", 0, 0, 0);
    SetTime(ms);
    R().level_value() = kLevel;
    R().base().step() = 1;
    Record();
    EXPECT_EQ(Row(kLevel), row);
  }
  // A value outside 1 to 30 has no row: nothing beyond the table is written.
  const u32 past = Progress().entries()[89].Address() + 16;
  env().Store<u32>(past, 0x12345678);
  for (const u8 value : {u8{0}, u8{127}}) {
    R().level_value() = value;
    R().base().step() = 1;
    Record();
    // The step still moves on: a value without a row skips the insertion, not the rest of the
    // screen.
    EXPECT_EQ(R().base().step(), 2);
  }
  EXPECT_EQ(env().Load<u32>(past), 0x12345678u);
  // Value 0's row would lie over the last stage flags.
  EXPECT_EQ(Progress().stage_flags()[25], 0u);
}

TEST_F(LevelResultsTest,
       RecordBestTimeCutsAnUnterminatedNameAndRefreshesThePointsOutsideWorldSelect) {
  env()[kHubEntryMode] = 2;
  // Fills all 11 bytes of the field, which leaves the player's name without a terminator.
  for (u32 i = 0; i < 11; ++i) Progress().text()[i] = 'N';
  SetTime(5000);
  R().level_value() = kLevel;
  R().base().step() = 1;
  TakeLog();
  Record();
  EXPECT_EQ(Row(kLevel), "NNNNNNNNNN 0:0:5 - -");
  EXPECT_EQ(TakeLog(), "");  // the engine's copy is not given the unbounded name
  SetName("ANNA");
  // In story mode the record is still built, hence the "Copy" in the log, but the row must stay as
  // it was and the progress counts are refreshed.
  env()[kHubEntryMode] = 1;
  const ActorRecord hero = env()[Guest<ActorRecord>{actor}];
  // Both numbers need more than a byte, which shows that the progress keeps them whole although
  // the record takes the low byte.
  hero.collected() = 0x1234;
  hero.word326() = 0x0567;
  R().base().step() = 1;
  Record();
  EXPECT_EQ(TakeLog(), "Copy");
  EXPECT_EQ(Row(kLevel), "NNNNNNNNNN 0:0:5 - -");
  EXPECT_EQ(Progress().points(), 0x1234u);
  EXPECT_EQ(Progress().restarts(), 0x567u);
}

TEST_F(LevelResultsTest, RecordBestTimeSlidesInEvery15MsAndFadesInTheTitle) {
  R().base().step() = 2;
  R().slide() = -0.5f;
  SetEdges(0x10);
  // 10 ms is short of the 15 ms tick: the slide stands still, but the buttons are cleared all the
  // same.
  Record(10);
  EXPECT_EQ(Edges(), 0u);
  EXPECT_EQ(R().slide(), -0.5f);
  SetEdges(0x10);
  // Together with the 10 ms before, this makes 15: one tick moves the slide from -0.5 to 0 and
  // clears the timer.
  Record(5);
  EXPECT_EQ(Edges(), 0u);
  EXPECT_EQ(R().slide(), 0.0f);
  EXPECT_EQ(R().base().elapsed(), 0u);
  // The next tick passes the limit, and the slide settles at 0.4 instead of the sum.
  Record(15);
  EXPECT_EQ(R().base().step(), 3);
  EXPECT_EQ(R().slide(), 0.4f);
  // One millisecond before the fade starts.
  Record(999);
  EXPECT_EQ(R().title().colour()[3], 0);
  // 1400 ms in all, so alpha is (1400 - 1000) / 4 = 100.
  Record(401);
  EXPECT_EQ(R().title().colour()[3], 100);
  // Reaches exactly 2000 ms, where alpha jumps to 255 instead of the computed 250.
  Record(600);
  EXPECT_EQ(R().base().step(), 0);
  EXPECT_EQ(R().title().colour()[3], 255);
  EXPECT_EQ(R().title().mode(), 5);
  EXPECT_EQ(R().base().elapsed(), 0u);
  // Idle, or started without results: nothing.
  R().slide() = 0.0f;
  Record(100);
  // A step that would slide, but in the mode without results: neither the slide nor the timer may
  // move.
  R().base().step() = 2;
  R().mode() = 1;
  Record(100);
  EXPECT_EQ(R().slide(), 0.0f);
  EXPECT_EQ(R().base().elapsed(), 0u);
}

TEST_F(LevelResultsTest, UpdateLevelResultsTakesAButtonFrom2000MsWithItsRequest) {
  struct Case {
    u8 hub;
    u8 value;
    std::vector<s32> request;
  };
  // Hub mode, level value and expected request: from screen, action, to screen, parameter. Level
  // 30 leads to the main menu in story mode but not in world select, and hub mode 0 asks for
  // nothing.
  const Case cases[] = {
      {2, 30, {20, 105, 22, 33}},
      {1, 29, {20, 105, 22, 33}},
      {1, 30, {20, 107, 1, 0}},
      {0, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hub) + " " + std::to_string(c.value));
    env()[kHubEntryMode] = c.hub;
    R().level_value() = c.value;
    R().input_time() = 0;
    // One millisecond short of the delay, so the button is ignored.
    Update(0x2000, 1999);
    EXPECT_TRUE(TakeRequest().empty());
    // A running fade holds the button back, yet the timer goes on and reaches 2000.
    fade_running = 1;
    Update(0x2000, 1);
    EXPECT_EQ(R().input_time(), 2000u);
    EXPECT_TRUE(TakeRequest().empty());
    fade_running = 0;
    Update(0x4000, 1);  // not a button
    EXPECT_TRUE(TakeRequest().empty());
    TakeLog();
    Update(0x0800, 1);
    // The sound and the fade come in all four cases, even where no request follows.
    EXPECT_EQ(TakeLog(), "Sequence FadeOut:500");
    EXPECT_EQ(R().input_time(), 0u);
    EXPECT_EQ(TakeRequest(), c.request);
  }
}

TEST_F(LevelResultsTest, StartLevelResultsWithMode1EndsTheLevelAndAsksForTheNextScreen) {
  env()[kHubEntryMode] = 1;
  env()[Guest<WorldRoot>{world}].time() = 9000;
  env()[Guest<ActorRecord>{actor}].collected() = 42;
  env()[Guest<ActorRecord>{actor}].word326() = 7;
  // The special name makes the finished level's own flag 1; with another name it would be 0.
  SetName("OPENALL");
  Start(1);
  // The log ends at the camera: no display group is loaded, no fade started and no widget touched.
  EXPECT_EQ(TakeLog(),
            "Reset GroupRelease:5 EndLevel:" + std::to_string(kShellObject.address) + " Camera:0");
  EXPECT_EQ(TakeRequest(), (std::vector<s32>{20, 105, 22, 33}));
  EXPECT_EQ(R().mode(), 1);
  EXPECT_EQ(R().level_value(), kLevel);
  EXPECT_EQ(env()[kLevelEndClock], 9000u);
  EXPECT_EQ(env()[kResultsCounter], 42u);
  EXPECT_EQ(Progress().points(), 42u);
  EXPECT_EQ(Progress().restarts(), 7u);
  EXPECT_EQ(Progress().last_stage_code(), kLevel);
  EXPECT_EQ(env()[kLevelEnded], 1u);
  // The finished level's flag says the special name; the next level is opened.
  EXPECT_EQ(Progress().stage_flags()[kLevel], 1u);
  EXPECT_EQ(Progress().stage_flags()[kLevel + 1], 1u);
  // The step is left alone, so RecordBestTime has nothing to do after this start.
  EXPECT_EQ(R().base().step(), 0);
}

TEST_F(LevelResultsTest, StartLevelResultsBuildsTheDisplayAndWritesNoFlagPastTheLevels) {
  env()[kHubEntryMode] = 1;
  SetLevel(30);
  // Any value but 0 or 1 will do, so that the 0 found later proves the flag was written.
  Progress().stage_flags()[30] = 9;
  Start(0);
  EXPECT_EQ(Progress().stage_flags()[30], 0u);  // the name is not the special one
  EXPECT_EQ(Progress().stage_flags()[31], 0u);  // no level after the last
  EXPECT_TRUE(TakeRequest().empty());
  // Checks the whole order: the old level is released and ended before group 32 is loaded, and
  // each widget gets its value before its frame.
  EXPECT_EQ(TakeLog(),
            "Reset GroupRelease:30 EndLevel:" + std::to_string(kShellObject.address) +
                " Camera:0 LoadLevel:32 Camera:0 GroupLoad:32,0 Sync FadeIn:500 "
                "Value backdrop 9 Frame backdrop 0.1,0.65,0,0,32,5 "
                "Value title 9 Frame title 0.18,0.15,0,10,26,4 "
                "Value against 9 Frame against -0.2,0.3,22,7.7,8,2 "
                "Value with 9 Frame with 0.1,0.4,22,5.3,8,2 Value time 9 Value counter 9 Restart");
  EXPECT_EQ(R().title().rate(), 1.0f);
  EXPECT_EQ(R().title().colour()[3], 0);
  EXPECT_EQ(R().slide(), -0.5f);
  EXPECT_EQ(R().base().step(), 1);
  // A level number past the levels maps to 127: no flag beyond the 32 is written.
  const u32 past = Progress().stage_flags().Address() + 4 * 127;
  env().Store<u32>(past, 0x55);
  SetLevel(40);
  Start(1);
  EXPECT_EQ(env().Load<u32>(past), 0x55u);
  EXPECT_EQ(R().level_value(), 127);
}

TEST_F(LevelResultsTest, DrawLevelResultsShowsTheTimeWithItsHourCeilingAndTheCounter) {
  R().slide() = 0.25f;
  // The zero in the middle shows that an inner zero is drawn as a digit of its own.
  env()[kResultsCounter] = 407;
  // 1:10:30 is over an hour, so the display shows 59:59: digits 5 and 9 at cells 10 and 18.
  SetTime((3600 + 600 + 30) * 1000u);
  CallThiscall<void>(sym::game::DrawLevelResults.address, screen);
  EXPECT_EQ(TakeLog(),
            "Draw backdrop Draw title Draw with "
            "Frame time 0.81,0.4,10,5.3,2,2 Draw time Frame time 0.85,0.4,18,5.3,2,2 Draw time "
            "Frame time 0.93,0.4,10,5.3,2,2 Draw time Frame time 0.97,0.4,18,5.3,2,2 Draw time "
            "Frame time 0.875,0.4,20,5.3,2,2 Draw time "
            "Frame counter 0.5,0.3,8,7.7,2,2 Draw counter "
            "Frame counter 0.5625,0.3,0,7.7,2,2 Draw counter "
            "Frame counter 0.625,0.3,14,7.7,2,2 Draw counter Draw against");
  // The labels move against each other: this one gains with the slide, 0.25 - 0.125, while the
  // other loses by it, 1 - 0.25.
  EXPECT_EQ(R().with_label().x(), 0.125f);
  EXPECT_EQ(R().against_label().x(), 0.75f);
  // 83 seconds is 01:23; the leading zero is at cell 0 and the 1 at cell 2.
  SetTime(83000);
  CallThiscall<void>(sym::game::DrawLevelResults.address, screen);
  EXPECT_NE(TakeLog().find("Frame time 0.81,0.4,0,5.3,2,2 Draw time Frame time 0.85,0.4,2,"),
            std::string::npos);
  // Not while inactive, nor without results.
  R().mode() = 1;
  CallThiscall<void>(sym::game::DrawLevelResults.address, screen);
  R().mode() = 0;
  R().base().state() = 0;
  CallThiscall<void>(sym::game::DrawLevelResults.address, screen);
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
}  // namespace qv::game::level_results_test
