/*
 * Runs the menu through Dear ImGui frames with made-up keys, pad states and clicks, and calls the
 * value helpers directly on small hand-built entries. What a frame drew is read back from Dear
 * ImGui's internals, its windows, ids, tables and vertex colours, so renaming a widget or changing
 * a colour in the menu can break tests here. The game info and the netplay flag outlive a test, so
 * tests that change them put them back before they end.
 */
#include "menu/menu_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/game/game_info.h"
#include "base/hooks/menu_shell.h"
#include "base/log.h"
#include "base/pad_state.h"
#include "base/paths.h"
#include "base/settings/reader.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/writer.h"
#include "base/testing/log_capture.h"
#include "menu/controller.h"
#include "menu/imgui_compat.h"
#include "menu/menu.h"
#include "menu/testing/menu_frames.h"
#include "netplay/netplay.h"
#include "platform/process.h"
#include "platform/window_system.h"

namespace qv::menu::menu_window_test {
namespace {

using app::testing::LogCapture;

// Returns by value, so the caller's entry has an address of its own, and the originals stay with
// the fixture, which destroys them. An unknown name fails the test and gives an empty entry, which
// is why callers assert the target before writing through it.
settings::Entry Find(std::vector<settings::Entry>& schema, const std::string& name) {
  for (const settings::Entry& e : schema)
    if (std::string(e.section) + "." + e.key == name) return e;
  ADD_FAILURE() << name;
  return {};
}

class MenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { settings::BuildSchema(schema_); }
  void TearDown() override {
    for (settings::Entry& e : schema_) settings::DestroyEntry(e);
  }

  // Declared before the frames, so the capture is made first and destroyed last and covers what
  // the frames log at both ends.
  LogCapture log_{1};
  testing::MenuFrames frames_;
  std::vector<settings::Entry> schema_;
};

// There are no achievements here, so page 3 is absent: down from 2 passes it and wraps to 0, and
// up from 0 passes it and arrives at 2.
TEST_F(MenuWindowTest, ThisGameHasThreePagesAndThePageKeysSkipAchievements) {
  OpenAtStart();
  frames_.Frame();
  EXPECT_EQ(CurrentPage(), 0);
  // Held down for several frames, Page Down still moves one page.
  ImGuiIO& io = ImGui::GetIO();
  // Set by hand because the key has to stay down across four frames; the move from 0 to 1 shows
  // that one press counts once.
  io.KeysDown[io.KeyMap[ImGuiKey_PageDown]] = true;
  for (int i = 0; i < 4; ++i) frames_.Frame();
  io.KeysDown[io.KeyMap[ImGuiKey_PageDown]] = false;
  frames_.Frame();
  EXPECT_EQ(CurrentPage(), 1);
  frames_.PressKey(ImGuiKey_PageDown);
  EXPECT_EQ(CurrentPage(), 2);
  frames_.PressKey(ImGuiKey_PageDown);
  EXPECT_EQ(CurrentPage(), 0);
  frames_.PressKey(ImGuiKey_PageUp);
  EXPECT_EQ(CurrentPage(), 2);
}

// The pad reader below captures nothing, so the test hands it the state through this global.
input::PadState g_pad;

TEST_F(MenuWindowTest, WhiteAndBlackTurnOnePagePerPressWithTheCursorShown) {
  g_pad = input::PadState();
  g_pad.present = true;
  // Port 0 gives the test's pad, every other port a default state.
  SetPadReaderForTest(
      [](input::PadState* out, uint32_t port) { *out = port == 0 ? g_pad : input::PadState(); });
  OpenAtStart();
  PadStep();  // the baseline
  frames_.Frame();
  EXPECT_TRUE(NavCursorVisible());
  EXPECT_EQ(CurrentPage(), 0);
  // Held for three frames, it steps back once: from 0 past the absent Achievements page to 2.
  g_pad.analog[input::kWhite] = 255;
  for (int frame = 0; frame < 3; ++frame) {
    PadStep();
    frames_.Frame();
  }
  EXPECT_EQ(CurrentPage(), 2);
  g_pad.analog[input::kWhite] = 0;
  PadStep();
  frames_.Frame();
  // A single step forward from 2, again past page 3, so the wrap is checked in both directions.
  g_pad.analog[input::kBlack] = 255;
  PadStep();
  frames_.Frame();
  EXPECT_EQ(CurrentPage(), 0);
}

TEST_F(MenuWindowTest, LiveSettingsAndTheirPages) {
  struct Case {
    const char* section;
    const char* key;
    bool live_alone;
    bool live_online;
    int page;
  };
  // The rows that are live alone but not online come from the game's own quick settings. The last
  // two are in neither list, yet SectionPage still gives them a page, since it does not ask
  // whether a setting is live.
  const Case cases[] = {
      {"display", "show_fps", true, true, 0},
      {"graphics", "colour_look", true, true, 0},
      {"graphics", "fps_cap", true, false, 0},
      {"graphics", "widescreen", true, false, 0},
      {"graphics", "hdr", true, false, 0},
      {"game", "skip_intro", true, false, 2},
      {"keyboard", "player", true, true, 1},
      {"window", "background_input", true, true, 1},
      {"system", "fast_forward_speed", true, true, 2},
      {"display", "screen", false, false, 0},
      {"network", "online_coop", false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "." + c.key);
    netplay::SetPlayingForTest(false);
    EXPECT_EQ(IsLiveSetting(c.section, c.key), c.live_alone);
    netplay::SetPlayingForTest(true);
    EXPECT_EQ(IsLiveSetting(c.section, c.key), c.live_online);
    EXPECT_EQ(SectionPage(c.section), c.page);
  }
  // Put back so that later tests do not run as if online.
  netplay::SetPlayingForTest(false);
  EXPECT_EQ(SectionPage("textures"), 0);
  EXPECT_EQ(SectionPage("controls"), 1);
  EXPECT_EQ(SectionPage("input"), 1);
}

// A bare entry made of literals. The test adds the target and limits from its own locals, so these
// entries are not given to DestroyEntry.
settings::Entry Row(uint32_t type, const char* key = "k") {
  settings::Entry e;
  e.section = "t";
  e.key = key;
  e.type = type;
  return e;
}

TEST_F(MenuWindowTest, DecimalsRoundToTwoPlacesAndIntegersStayInTheirLimits) {
  float decimal = 0;
  settings::Entry d = Row(settings::kFloat);
  // In hundredths, so the range is -2.00 to 2.00 and 7.0 ends at 2.0.
  d.lower = -200;
  d.upper = 200;
  d.float_target = &decimal;
  // -0.125 is exact in binary, which makes it a true half: it must go away from zero to -0.13.
  const float cases[][2] = {
      {0.456f, 0.46f}, {-0.456f, -0.46f}, {0.444f, 0.44f}, {-0.125f, -0.13f}, {7.0f, 2.0f}};
  for (const auto& [in, out] : cases) {
    StoreDecimal(d, in);
    EXPECT_FLOAT_EQ(decimal, out) << in;
  }
  int32_t integer = 0;
  settings::Entry i = Row(settings::kInt);
  i.int_target = &integer;
  i.lower = 10;
  i.upper = 1000;
  // Two to the power of 40 has only zeros in its low 32 bits. Narrowed before the clamp it would
  // become 0 and then 10; 1000 shows that the clamp comes first.
  for (const auto& [in, out] :
       {std::pair<int64_t, int32_t>{5000, 1000}, {-3, 10}, {int64_t{1} << 40, 1000}, {500, 500}}) {
    StoreInteger(i, in);
    EXPECT_EQ(integer, out) << in;
  }
}

TEST_F(MenuWindowTest, ChoiceRows) {
  bool flag = false;
  settings::Entry b = Row(settings::kChoice);
  b.bool_target = &flag;
  // Three choices on a bool: the third stores true just as the second does. The loop ends with
  // position 0, so the flag has to go back to false as well.
  b.choices = {"off", "on", "loud"};
  b.choice_labels = {"Off", "On"};
  EXPECT_EQ(ChoicePreview(b), "Off");
  for (size_t position : {1u, 2u, 0u}) {
    StoreChoice(b, position);
    EXPECT_EQ(flag, position != 0) << position;
  }
  flag = true;
  EXPECT_EQ(ChoicePreview(b), "On");

  // The choices are numbers, so the target holds the number: position 2 stores 0, not 2. A value
  // of 45 matches none, which empties the preview but not the value line.
  int32_t cap = 30;
  settings::Entry n = Row(settings::kChoice);
  n.int_target = &cap;
  n.choices = {"30", "60", "0"};
  n.choice_labels = {"30 frames", "60 frames"};
  EXPECT_EQ(ChoicePreview(n), "30 frames");
  StoreChoice(n, 2);
  EXPECT_EQ(cap, 0);
  EXPECT_EQ(ChoicePreview(n), "0");  // no label at that position: the value
  cap = 45;
  EXPECT_FALSE(ChoiceIndex(n).has_value());
  EXPECT_EQ(ChoicePreview(n), "");
  EXPECT_EQ(ValueLine(n), "Now: 45");

  // With words as choices the target holds the position: 1 reads as "high", and 5 lies past the
  // end and has no preview.
  int32_t index = 1;
  settings::Entry p = Row(settings::kChoice);
  p.int_target = &index;
  p.choices = {"low", "high"};
  EXPECT_EQ(ChoicePreview(p), "high");
  StoreChoice(p, 0);
  EXPECT_EQ(index, 0);
  index = 5;
  EXPECT_EQ(ChoicePreview(p), "");
}

TEST_F(MenuWindowTest, TheValueLine) {
  bool on = true;
  int32_t number = 60;
  settings::Text text = "medium";
  settings::Entry toggle = Row(settings::kBool);
  toggle.bool_target = &on;
  settings::Entry labelled = Row(settings::kChoice);
  labelled.int_target = &number;
  // 60 matches the second choice and takes its label, though the target holds neither a position
  // nor a label.
  labelled.choices = {"30", "60"};
  labelled.choice_labels = {"Half", "Full"};
  settings::Entry quoted = Row(settings::kString);
  quoted.text_target = &text;
  quoted.choices = {"low", "medium"};
  // One label for two choices: "medium" at position 1 has none and is shown as itself, without the
  // quotes.
  quoted.choice_labels = {"Low"};
  settings::Entry bare = Row(settings::kString);
  bare.text_target = &text;
  const std::pair<const settings::Entry*, const char*> cases[] = {{&toggle, "Now: On"},
                                                                  {&labelled, "Now: Full"},
                                                                  {&quoted, "Now: medium"},
                                                                  {&bare, "Now: medium"}};
  for (const auto& [entry, line] : cases) EXPECT_EQ(ValueLine(*entry), line) << line;
  on = false;
  EXPECT_EQ(ValueLine(toggle), "Now: Off");
  // Now "medium" is at position 0, where the label is "Low". The lookup goes by position and does
  // not compare label and value.
  quoted.choices = {"medium"};
  EXPECT_EQ(ValueLine(quoted), "Now: Low");
}

TEST_F(MenuWindowTest, AChangeLogsAtOnceAndTheLogLevelWaitsForTheClose) {
  settings::Entry level = Find(schema_, "log.level");
  ASSERT_NE(level.int_target, nullptr);
  // Read before the change, so the later comparison shows that SettingChanged writes its line
  // without applying the new level.
  const log::Level before = log::GetLevel();
  *level.int_target = 2;
  SettingChanged(level);
  EXPECT_TRUE(log_.Has("menu: log.level = " + settings::FormatValue(level)));
  EXPECT_EQ(log::GetLevel(), before);
  EXPECT_TRUE(TakeSettingsChanged());
}

// The hook captures nothing, so it leaves the pointer it was given here.
settings::Entry* g_changed_entry = nullptr;

TEST_F(MenuWindowTest, AColourLookChangeSetsTheMirrorAndCallsTheHook) {
  GameInfoForStartUp().setting_changed = [](settings::Entry* e) { g_changed_entry = e; };
  settings::Entry look = Find(schema_, "graphics.colour_look");
  ASSERT_NE(look.int_target, nullptr);
  // 2 reaches the mirror as it is, while 7 is held to 3.
  for (const auto& [value, mirror] : {std::pair{2, 2}, {7, 3}}) {
    *look.int_target = value;
    SettingChanged(look);
    EXPECT_EQ(hooks::GetMenuShell().colour_look->load(), mirror);
    // Compares addresses: the hook must get the caller's own entry, not a copy.
    EXPECT_EQ(g_changed_entry, &look);
  }
  // The game info outlives the test, and a hook left in place would run in later ones.
  GameInfoForStartUp().setting_changed = nullptr;
}

TEST_F(MenuWindowTest, TheKeyListLeavesOutEmptyKeysAndTakesTheGamesButtonNames) {
  // Each part checks one rule: an empty key drops its row, here "Move back"; key 5 takes the
  // game's first label; key 6 meets an empty label and falls back to "Xbox B".
  settings::Get().keyboard_keys[1] = "";
  settings::Get().keyboard_keys[5] = "Space";
  GameInfoForStartUp().control_labels = {"Jump", ""};
  settings::Get().keyboard_keys[6] = "F13";
  const auto rows = KeyListRows();
  // Cleared before the checks, which work on the returned strings and no longer need the labels.
  GameInfoForStartUp().control_labels.clear();
  bool jump = false;
  for (const auto& [label, keys] : rows) {
    EXPECT_FALSE(keys.empty());
    EXPECT_NE(label, "Move back");
    if (label == "Jump") jump = keys == "Space";
    if (keys == "F13") {
      EXPECT_EQ(label, "Xbox B");
    }
  }
  EXPECT_TRUE(jump);
}

// Whether the pad, from the rows, walking down the page, reaches the item.
bool NavReaches(testing::MenuFrames& frames, ImGuiID id) {
  frames.PressNav(ImGuiNavInput_DpadUp);
  // The limit of 60 presses makes an item out of reach return false instead of looping for good.
  // The id is compared before each press, so an item that already has the cursor counts.
  for (int i = 0; i < 60; ++i) {
    if (ImGui::GetCurrentContext()->NavId == id) return true;
    frames.PressNav(ImGuiNavInput_DpadDown);
  }
  return false;
}

ImGuiWindow* RowsChild() {
  // Dear ImGui adds an id to a child window's name, so the name is compared by its beginning. Null
  // means that no such child has been created.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).rfind("##veskara_menu/##rows", 0) == 0) return w;
  return nullptr;
}

// The vertices of the choice arrow drawn in the rows over the frame, in the colours given.
std::vector<std::pair<float, float>> ArrowVertices(const ImGuiWindow* rows, const ImRect& frame,
                                                   std::initializer_list<ImU32> colours) {
  // Picks vertices by exact colour and by place. The colour alone would also match other shapes
  // drawn in the same accent.
  std::vector<std::pair<float, float>> out;
  for (const ImDrawVert& v : rows->DrawList->VtxBuffer) {
    if (std::find(colours.begin(), colours.end(), v.col) == colours.end()) continue;
    if (frame.Contains(v.pos)) out.emplace_back(v.pos.x, v.pos.y);
  }
  return out;
}

TEST_F(MenuWindowTest, AnOpenChoiceListKeepsItsArrowOnTheRowTakesTheMenusSizeAndStoresAChoice) {
  settings::Get().graphics_anti_aliasing = 0;
  OpenAtStart();
  frames_.Frame();
  ASSERT_EQ(CurrentPage(), 0);
  ImGuiWindow* rows = RowsChild();
  ASSERT_NE(rows, nullptr);
  // The same chain that DrawRow pushes, innermost last: the window's id, the section, the key,
  // then "##v".
  const ImGuiID combo =
      ImHashStr("##v", 0, ImHashStr("anti_aliasing", 0, ImHashStr("graphics", 0, rows->ID)));
  ASSERT_TRUE(NavReaches(frames_, combo));
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.NavWindow, rows);
  // The control's frame, as the navigation keeps it.
  ImRect frame = rows->NavRectRel[0];
  // The navigation keeps the rectangle relative to the window; the shift gives screen coordinates
  // like those of the vertices.
  frame.Translate(rows->DC.CursorStartPos);
  const float s = frames_.MenuLayout().scale;
  EXPECT_NEAR(frame.GetHeight(), 50 * s, 0.01f);
  // With the cursor on it the closed control's arrow is hot already.
  const auto closed = ArrowVertices(rows, frame, {AccentColour(1), AccentHotColour(1)});
  // Must hold vertices, or the later comparison with the open state could pass on two empty lists.
  ASSERT_FALSE(closed.empty());
  // The whole arrow, with its dividing line, lies within one control height of the right edge; the
  // 2 allows for the thickness of the line.
  for (const auto& [x, y] : closed) EXPECT_GE(x, frame.Max.x - frame.GetHeight() - 2);

  EXPECT_FALSE(TakeSettingsChanged());
  frames_.PressNav(ImGuiNavInput_Activate);
  // Dear ImGui's own name for the window of a combo list that is not nested in another.
  ImGuiWindow* list = frames_.DrawnWindow("##Combo_00");
  ASSERT_NE(list, nullptr);
  // The same arrow, in the hot colour, on the row while its list is open.
  EXPECT_EQ(ArrowVertices(rows, frame, {AccentHotColour(1)}), closed);
  // The list's text at the menu's 34s, like the rows.
  ImFont* body = MenuFonts().body != nullptr ? MenuFonts().body : ImGui::GetFont();
  // The digit in "2x" serves as a ruler: its height in the font, scaled from the font's own size
  // to 34 units, is what a list drawn at the menu's size must show.
  const ImFontGlyph* two = body->FindGlyph('2');
  ASSERT_NE(two, nullptr);
  const float expected = (two->Y1 - two->Y0) * 34 * s / body->FontSize;
  int quads = 0;
  const ImVector<ImDrawVert>& v = list->DrawList->VtxBuffer;
  for (int i = 0; i + 3 < v.Size; ++i) {
    // A glyph is a quad with opposite corners two vertices apart, so the texture coordinates of
    // both identify the digit. The loop tries every vertex as a start, since quads need not begin
    // at a multiple of four.
    if (v[i].uv.x != two->U0 || v[i].uv.y != two->V0 || v[i + 2].uv.x != two->U1 ||
        v[i + 2].uv.y != two->V1)
      continue;
    ++quads;
    EXPECT_NEAR(v[i + 2].pos.y - v[i].pos.y, expected, 0.01f);
  }
  EXPECT_EQ(quads, 1);  // "2x"

  // Down to "2x" and chosen: the setting, the line and the changed byte.
  frames_.PressNav(ImGuiNavInput_DpadDown);
  frames_.PressNav(ImGuiNavInput_Activate);
  EXPECT_EQ(frames_.DrawnWindow("##Combo_00"), nullptr);
  // The stored value is 2, the number of the choice, not its position in the list.
  EXPECT_EQ(settings::Get().graphics_anti_aliasing, 2);
  EXPECT_EQ(log_.Count("menu: graphics.anti_aliasing = \"2\""), 1u);
  EXPECT_TRUE(TakeSettingsChanged());
}

TEST_F(MenuWindowTest, WithKeyboardPlayOffTheControlsPageHasNoKeyTableButKeepsTheSpacer) {
  // Each pass resets the window, so the start page is taken again and one Page Down leads to
  // Controls. That page exists with keyboard play off as well, because live input settings belong
  // to it.
  for (bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard);
    settings::Get().keyboard_enabled = keyboard;
    ResetMenuWindowForTest();
    OpenAtStart();
    frames_.Frame();
    frames_.PressKey(ImGuiKey_PageDown);
    ASSERT_EQ(CurrentPage(), 1);
    ImGuiWindow* rows = RowsChild();
    ASSERT_NE(rows, nullptr);
    // A table that was never drawn has no entry under its id, so the lookup tells whether the key
    // list was drawn.
    EXPECT_EQ(ImGui::TableFindByID(ImHashStr("##keys", 0, rows->ID)) != nullptr, keyboard);
    EXPECT_TRUE(NavReaches(frames_, ImHashStr("##keys_end", 0, rows->ID)));
  }
}

TEST_F(MenuWindowTest, AchievementsWithNoneEarnedShowTheBarsTrackAndOutlineOnly) {
  // The page reads achievements.txt beside the program, and writes it for a list.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("qv_menu_achievements_" + std::to_string(platform::CurrentProcessId()));
  std::filesystem::create_directories(folder);
  app::SetExeFolderForTest(folder);
  GameInfoForStartUp().achievements = {{"first", "First steps", "Walk a little."},
                                       {"second", "Further", "Walk a lot."}};
  ResetMenuWindowForTest();
  OpenAtStart();
  frames_.Frame();
  // With achievements present, one step back from page 0 arrives at page 3.
  frames_.PressKey(ImGuiKey_PageUp);
  // Cleared before the first assertion, since a failed ASSERT leaves the test at once and the list
  // would stay for later ones. The frame that the test examines is already drawn.
  GameInfoForStartUp().achievements.clear();
  ASSERT_EQ(CurrentPage(), 3);
  ImGuiWindow* rows = RowsChild();
  ASSERT_NE(rows, nullptr);
  int track = 0, fill = 0, outline = 0;
  for (const ImDrawVert& v : rows->DrawList->VtxBuffer) {
    // Each comparison adds 0 or 1. The test looks for the presence of a colour, so the counts need
    // not be exact.
    track += v.col == IM_COL32(0, 0, 0, 120);
    fill += v.col == AccentColour(1);
    outline += v.col == AccentColour(0.5f);
  }
  EXPECT_GT(track, 0);
  EXPECT_GT(outline, 0);
  EXPECT_EQ(fill, 0);
  app::SetExeFolderForTest({});
  std::filesystem::remove_all(folder);
}

class QuitTest : public MenuWindowTest {
 protected:
  // A failed ASSERT in here ends this helper and not the test that called it.
  void OpenQuestion() {
    OpenAtStart();
    frames_.Frame();
    frames_.Click(frames_.QuitTheGameButton());
    frames_.Frame();
    ASSERT_NE(frames_.DrawnWindow("##quit"), nullptr);
  }
  // Builds the id from the question's window, the label and "##b". It reads the window without a
  // check, so the question has to be on screen.
  ImGuiID ButtonId(const char* label) {
    return ImHashStr("##b", 0, ImHashStr(label, 0, frames_.DrawnWindow("##quit")->ID));
  }
  // Looks for a close message addressed to the main window in the queue of the test's window
  // system.
  bool ClosePosted() {
    for (const platform::Message& m : frames_.windows().queue)
      if (m.message == platform::kWmClose && m.window == frames_.main_window()) return true;
    return false;
  }
};

TEST_F(QuitTest, WithoutTheLauncherQuitAndStayWithStayFocused) {
  OpenQuestion();
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, ButtonId("Stay"));
  // A value that quitting must overwrite; starting from 0, the check below would pass even if
  // nothing were written.
  hooks::GetMenuShell().exit_code->store(5);
  frames_.Click(frames_.QuestionButton(0, false));
  EXPECT_TRUE(ClosePosted());
  EXPECT_EQ(hooks::GetMenuShell().exit_code->load(), 0);
  EXPECT_EQ(log_.Count("menu: quit"), 1u);
  EXPECT_FALSE(std::filesystem::exists(settings::FilePath()));  // nothing changed
}

TEST_F(QuitTest, BClosesOnlyTheQuestionAndEscLeavesTheMenuOpenMeanwhile) {
  OpenQuestion();
  int64_t result = -1;
  // The key counts as handled although the menu stays open, so both the result and IsOpen are
  // checked.
  EXPECT_TRUE(HandleWindowMessage(frames_.main_window(), platform::kWmKeyDown, platform::kVkEscape,
                                  0, &result));
  EXPECT_TRUE(IsOpen());
  frames_.PressNav(ImGuiNavInput_Cancel);
  EXPECT_EQ(frames_.DrawnWindow("##quit"), nullptr);
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(ClosePosted());
}

TEST_F(QuitTest, StayClosesTheQuestion) {
  OpenQuestion();
  // No movement comes first: the press lands on Stay, which has the focus when the question opens.
  frames_.PressNav(ImGuiNavInput_Activate);
  EXPECT_EQ(frames_.DrawnWindow("##quit"), nullptr);
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(ClosePosted());
}

// Before anything reads the command line.
struct LauncherLine {
  LauncherLine() { app::SetCommandLine({"quillby", "--launcher"}); }
};

testing::MenuFrames* g_frames = nullptr;
// Starts as true, so the test also fails if the save hook never runs.
bool g_close_posted_at_save = true;

class LauncherQuitTest : public ::testing::Test {
 protected:
  // The first member, because members are built in order and the command line must be set before
  // the log capture and the frames.
  LauncherLine line_;
  LogCapture log_{1};
  testing::MenuFrames frames_;
};

TEST_F(LauncherQuitTest, ToVeskaraSavesAChangeBeforeTheCloseAndEndsWithSeven) {
  ASSERT_TRUE(app::GetPaths().launcher);
  g_frames = &frames_;
  // Stands in for the game's own save: it notes whether a message was already queued at that
  // moment, then saves for real so the file can be looked for.
  GameInfoForStartUp().settings_save = [] {
    g_close_posted_at_save = !g_frames->windows().queue.empty();
    settings::Save();
  };
  OpenAtStart();
  frames_.Frame();
  frames_.Click(frames_.QuitTheGameButton());
  frames_.Frame();
  ImGuiWindow* question = frames_.DrawnWindow("##quit");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId,
            ImHashStr("##b", 0, ImHashStr("Stay", 0, question->ID)));
  // Gives the quit something to save. Without a change no file is written, as the plain quit test
  // shows.
  MarkSettingsChanged();
  frames_.Click(frames_.QuestionButton(0, true));
  GameInfoForStartUp().settings_save = nullptr;
  EXPECT_FALSE(g_close_posted_at_save);
  EXPECT_TRUE(std::filesystem::exists(settings::FilePath()));
  // One message and no more: a single quit must not post its close twice.
  ASSERT_EQ(frames_.windows().queue.size(), 1u);
  EXPECT_EQ(frames_.windows().queue.front().message, platform::kWmClose);
  // 7 tells this way out from the quit to the desktop, which ends with 0.
  EXPECT_EQ(hooks::GetMenuShell().exit_code->load(), 7);
  EXPECT_TRUE(log_.Has("menu: quit to Veskara"));
  EXPECT_FALSE(log_.Has("menu: settings saved"));
}

TEST_F(LauncherQuitTest, ToDesktopEndsWithZero) {
  OpenAtStart();
  frames_.Frame();
  frames_.Click(frames_.QuitTheGameButton());
  frames_.Frame();
  hooks::GetMenuShell().exit_code->store(5);
  // With the launcher the question has a further button, and index 1 is the one to the desktop.
  // The 5 stored before shows that 0 is really written.
  frames_.Click(frames_.QuestionButton(1, true));
  EXPECT_EQ(hooks::GetMenuShell().exit_code->load(), 0);
  EXPECT_TRUE(log_.Has("menu: quit to the desktop"));
}

TEST_F(MenuWindowTest, BackToTheGameCloses) {
  Open();
  frames_.Frame();
  const ImVec2 quit = frames_.QuitTheGameButton();
  // The button back to the game lies 84 scaled units above the quit button, so its place is worked
  // out from that one.
  frames_.Click(ImVec2(quit.x, quit.y - 84 * frames_.MenuLayout().scale));
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(log_.Has("menu: closed"));
}

}  // namespace
}  // namespace qv::menu::menu_window_test
