/*
 * Builds the row list, either for the running game or for a hand-made GameInfo, and compares it
 * with the rows, order, limits and labels it must have. The helpers turn each Entry into text, so
 * a failed comparison prints readable rows instead of raw structs. Further checks cover the rules
 * between a row's type, target and limits, how a choice becomes a stored number, where optional
 * rows are inserted, and how a copied Entry is released. The last two tests look at the settings
 * record itself: its defaults, and the key lists with overrides applied. The record behind Get()
 * is shared, so tests that depend on its values reset it first.
 */
#include "base/settings/schema.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/game_info.h"
#include "base/settings/screen_list.h"
#include "base/settings/settings.h"
#include "base/settings/testing/settings_test_support.h"

namespace qv::settings::schema_test {
namespace {

// The type's number indexes the table, so the order of the names must follow the numbering of the
// type constants. A value of 5 or more gives "?" rather than reading past the end.
const char* TypeName(uint32_t type) {
  static const char* const kNames[] = {"bool", "int", "float", "choice", "string"};
  return type < 5 ? kNames[type] : "?";
}

// Puts "|" between the texts but not before the first, so "50" and "75" become "50|75" and an
// empty list gives an empty string. The texts must not be null, since each is turned into a
// std::string.
std::string Join(const std::vector<const char*>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "|" : "") + std::string(texts[i]);
  return out;
}

// One line per row: name, type, limits, choices, choice labels, flat key, label.
std::string Describe(const Entry& e) {
  // Targets and help texts are not part of the line, so a change to either passes the full-list
  // comparison. The rule test below looks at those instead.
  std::string line = std::string(e.section) + "." + e.key + " " + TypeName(e.type);
  if (e.type == kInt || e.type == kFloat) {
    // The limits of a float row are printed as whole numbers too, for example -100..0 for
    // graphics.lod_bias.
    line += " " + std::to_string(e.lower) + ".." + std::to_string(e.upper);
  }
  // The braces are written even when a row has no labels of its own, which is why display.screen
  // ends its lists with "{}".
  if (e.type == kChoice) line += " [" + Join(e.choices) + "] {" + Join(e.choice_labels) + "}";
  if (e.flat_key != nullptr) line += " (" + std::string(e.flat_key) + ")";
  return line + " \"" + e.label + "\"";
}

// Gives the names in row order, so an index in this list is also the index of the row in the
// schema. The position checks below rely on that.
std::vector<std::string> Names(const std::vector<Entry>& schema) {
  std::vector<std::string> names;
  for (const Entry& e : schema) names.push_back(std::string(e.section) + "." + e.key);
  return names;
}

// Compares the whole list at once, so adding, moving or rewording a row means changing the
// expected lines in the same place. The two rows between audio.speakers and textures.replace are
// the game's own: they put network.join_ip at index 39 here, against 37 for the descriptor without
// game rows further down.
TEST(SettingsSchema, ThisGamesRowsInOrderWithTheirLimitsChoicesAndLabels) {
  testing::ResetAllSettings();
  std::vector<Entry> schema;
  BuildSchema(schema);
  // The monitors present vary by machine; "main" always comes first.
  ASSERT_EQ(app::ScreenList().front(), "main");
  // Joined with "|" in the same form as Join writes it, because the result is pasted into the
  // expected display.screen line. With "main" as the single entry that line reads [main].
  std::string screens;
  for (const std::string& name : app::ScreenList()) screens += (screens.empty() ? "" : "|") + name;
  const std::vector<std::string> expected = {
      "display.mode choice [fullscreen|borderless|windowed] {Fullscreen|Borderless|Windowed} "
      "(display_mode) \"Display mode\"",
      "display.screen choice [" + screens + "] {} \"Monitor\"",
      "display.refresh int 0..500 \"Refresh rate\"",
      "display.width int 0..16384 (width) \"Width\"",
      "display.height int 0..16384 (height) \"Height\"",
      "display.vsync bool (vsync) \"V-Sync\"",
      "display.show_fps bool \"Frame rate counter\"",
      "display.render_percent choice [50|75|100|125|150|200|250|300] {50%|75%|100% (screen's "
      "own)|125%|150%|200% (supersampling)|250% (supersampling)|300% (supersampling)} "
      "(render_percent) \"Render resolution\"",
      "graphics.anti_aliasing choice [0|2|4|8] {Off|2x|4x|8x} \"Anti-aliasing\"",
      "graphics.smaa bool \"SMAA (recommended)\"",
      "graphics.upscaler choice [0|1|2|3] {Off|AMD FSR (experimental)|NVIDIA DLSS "
      "(experimental)|Intel XeSS (experimental)} \"Upscaler\"",
      "graphics.upscaler_quality choice [0|1|2|3|4] "
      "{Native|Quality|Balanced|Performance|Ultra performance} \"Upscaler quality\"",
      "graphics.frame_generation choice [off|on] {Off|On (experimental)} "
      "\"Frame generation (experimental)\"",
      "graphics.frame_generation_frames choice [2|3|4] {2x|3x|4x} \"Frame generation amount\"",
      "graphics.anisotropic_filtering choice [0|2|4|8|16] {Off|2x|4x|8x|16x} "
      "(anisotropic_filtering) \"Texture filtering\"",
      "graphics.lod_bias float -100..0 \"Texture sharpness\"",
      "graphics.console_textures bool \"Original texture softness\"",
      "graphics.sharpening int 0..100 \"Sharpening\"",
      "graphics.smooth_2d bool \"Smooth menus and HUD\"",
      "graphics.colour_look choice [original|film|vivid|dark] {Original|Film|Vivid|Dark "
      "fantasy} \"Colour look\"",
      "graphics.look_strength int 0..100 \"Look strength\"",
      "graphics.brightness float 50..200 \"Brightness\"",
      "graphics.hdr bool \"HDR\"",
      "graphics.hdr_paper_white int 80..500 \"HDR paper white\"",
      "graphics.hdr_peak int 400..2000 \"HDR peak brightness\"",
      "graphics.renderer choice [0|1] {Direct3D 12 (recommended)|Vulkan (not recommended)} "
      "\"Renderer\"",
      "graphics.widescreen bool (widescreen) \"Widescreen correction\"",
      "graphics.movie_display choice [fit|stretch|4:3|zoom] {Fit|Stretch|4:3|Zoom} "
      "\"Movie display\"",
      "graphics.movie_subtitles bool \"Movie subtitles\"",
      "graphics.movie_sharpening int 0..100 \"Sharper cutscenes\"",
      "graphics.cutscene_audio_delay int 0..500 \"Cutscene sound delay\"",
      "audio.speakers choice [auto|stereo|5.1] {Auto (recommended)|Stereo|5.1 surround} "
      "\"Speakers\"",
      "game.skip_intro bool \"Skip opening cutscene\"",
      "graphics.fps_cap choice [30|60|90|120|144|165|240|0] "
      "{30|60 (original)|90|120|144|165|240|Unlimited} \"Frame rate cap\"",
      "textures.replace bool \"Use texture packs\"",
      "textures.dump bool (texture_dump) \"Save game textures\"",
      "input.vibration int 0..100 \"Vibration\"",
      "input.stick_deadzone int 0..50 \"Stick deadzone\"",
      "input.trigger_threshold int 0..90 \"Trigger sensitivity\"",
      "network.join_ip string (join_ip) \"Co-op host address\"",
      "controls.a choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox A\"",
      "controls.b choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox B\"",
      "controls.x choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox X\"",
      "controls.y choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox Y\"",
      "controls.black choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox Black\"",
      "controls.white choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox White\"",
      "controls.left_trigger choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox left trigger\"",
      "controls.right_trigger choice [A|B|X|Y|LB|RB|LT|RT|LS|RS|none] "
      "{A|B|X|Y|LB|RB|LT|RT|Left stick click|Right stick click|Nothing} \"Xbox right "
      "trigger\"",
      "window.pause_unfocused bool \"Pause in the background\"",
      "window.mute_unfocused bool \"Mute in the background\"",
      "window.background_input bool \"Controller in the background\"",
      "system.fast_forward_speed int 2..8 \"Fast forward speed\"",
      "system.fast_forward_toggle bool \"Fast forward on/off with F9\"",
      "log.level choice [normal|detailed|full] {Normal|Detailed|Full diagnostic} \"Logging\"",
      "keyboard.enabled bool \"Keyboard and mouse\"",
      "keyboard.player choice [1|2] {Player 1|Player 2} \"Keyboard player\"",
      "keyboard.mouse_aim bool \"Mouse aiming\"",
      "keyboard.mouse_sensitivity int 10..1000 \"Mouse sensitivity\"",
      "keyboard.mouse_invert_y bool \"Invert mouse up/down\"",
      "keyboard.mouse_menus bool \"Mouse in the menus\"",
      "keyboard.move_up string \"Move forward\"",
      "keyboard.move_down string \"Move back\"",
      "keyboard.move_left string \"Move left\"",
      "keyboard.move_right string \"Move right\"",
      "keyboard.walk string \"Walk (hold)\"",
      "keyboard.a string \"Xbox A\"",
      "keyboard.b string \"Xbox B\"",
      "keyboard.x string \"Xbox X\"",
      "keyboard.y string \"Xbox Y\"",
      "keyboard.black string \"Xbox Black\"",
      "keyboard.white string \"Xbox White\"",
      "keyboard.left_trigger string \"Xbox left trigger\"",
      "keyboard.right_trigger string \"Xbox right trigger\"",
      "keyboard.start string \"Start (pause)\"",
      "keyboard.back string \"Back\"",
      "keyboard.left_stick string \"Left stick click\"",
      "keyboard.right_stick string \"Right stick click\"",
      "keyboard.dpad_up string \"D-pad up\"",
      "keyboard.dpad_down string \"D-pad down\"",
      "keyboard.dpad_left string \"D-pad left\"",
      "keyboard.dpad_right string \"D-pad right\"",
  };
  std::vector<std::string> actual;
  for (const Entry& e : schema) actual.push_back(Describe(e));
  EXPECT_EQ(actual, expected);
}

// Checks each row by rule rather than by name, so a newly added row is covered without an edit
// here.
TEST(SettingsSchema, EveryRowKeepsTheTargetAndLimitRules) {
  std::vector<Entry> schema;
  BuildSchema(schema);
  for (const Entry& e : schema) {
    SCOPED_TRACE(std::string(e.section) + "." + e.key);
    // Each comparison counts as 0 or 1, so the sum is the number of targets set. Exactly one must
    // be set, otherwise it would be unclear where the row's value lives.
    int targets = (e.bool_target != nullptr) + (e.int_target != nullptr) +
                  (e.text_target != nullptr) + (e.float_target != nullptr);
    EXPECT_EQ(targets, 1);
    switch (e.type) {
      case kBool:
        EXPECT_NE(e.bool_target, nullptr);
        break;
      case kInt:
        EXPECT_NE(e.int_target, nullptr);
        EXPECT_GE(e.lower, 0);  // integer settings are never negative
        break;
      case kFloat:
        EXPECT_NE(e.float_target, nullptr);
        break;
      case kString:
        EXPECT_NE(e.text_target, nullptr);
        break;
      case kChoice:
        // A choice may be held as a number or as text, but not as a float. There may be fewer
        // labels than choices, as with display.screen, but a surplus label would have no choice to
        // belong to.
        EXPECT_EQ(e.float_target, nullptr);
        EXPECT_FALSE(e.choices.empty());
        EXPECT_LE(e.choice_labels.size(), e.choices.size());
        break;
    }
    // Limits have a meaning for int and float rows alone, so the other types must leave both at
    // zero.
    if (e.type != kInt && e.type != kFloat) {
      EXPECT_EQ(e.lower, 0);
      EXPECT_EQ(e.upper, 0);
    }
    EXPECT_NE(e.help, nullptr);
    EXPECT_GT(std::strlen(e.help), 0u);
  }
}

TEST(SettingsSchema, NumericChoicesHoldTheNumberAndWordChoicesTheIndex) {
  std::vector<Entry> schema;
  BuildSchema(schema);
  // Returns a reference into schema, so the vector must not change while a result is in use. An
  // unknown name records a failure and falls back to the first row, which lets the remaining cases
  // still run.
  auto find = [&](const char* name) -> const Entry& {
    for (const Entry& e : schema) {
      if (std::string(e.section) + "." + e.key == name) return e;
    }
    ADD_FAILURE() << name;
    return schema.front();
  };
  struct Case {
    const char* name;
    size_t index;
    int64_t value;
  };
  // fps_cap shows the difference best: index 7 is the text "0", so the value is 0 and not 7, while
  // index 1 is "60". The choices of display.mode are words, so index 2 (windowed) stays 2, and
  // "none" in controls.a is stored as its index 10.
  const Case cases[] = {{"graphics.fps_cap", 1, 60},
                        {"graphics.fps_cap", 7, 0},
                        {"display.render_percent", 2, 100},
                        {"graphics.anti_aliasing", 3, 8},
                        {"display.mode", 2, 2},
                        {"graphics.colour_look", 3, 3},
                        {"log.level", 1, 1},
                        {"controls.a", 10, 10},
                        {"graphics.frame_generation", 1, 1},
                        {"keyboard.player", 1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ChoiceValue(find(c.name), c.index), c.value) << c.name << " " << c.index;
  }
  // The whole text has to be a number. "4:3" and "5.1" are real choice texts that begin with a
  // digit, and stopping at the first other character would turn them into 4 and 5. The leading
  // space in " 5" is refused as well, although strtol would skip it.
  EXPECT_EQ(WholeNumber("-12"), -12);
  EXPECT_FALSE(WholeNumber(""));
  EXPECT_FALSE(WholeNumber("4:3"));
  EXPECT_FALSE(WholeNumber("5.1"));
  EXPECT_FALSE(WholeNumber(" 5"));
}

// The descriptor is declared before the schema and so outlives it, which the rows need because
// they keep pointing at its texts.
TEST(SettingsSchema, DescriptorFlagsAddTheirRowsInPlace) {
  GameInfo info;
  info.camera_inversion = true;
  info.online_coop = true;
  info.controller_remapping = true;
  info.achievements = {{"first", "First", "Did it"}};
  info.discord_app_id = "123";
  info.mouse_camera = true;
  info.vulkan_label = "Vulkan";
  // Labels go by button order: index 0 is A, index 1 is B. X has no entry and therefore keeps its
  // built-in label.
  info.control_labels = {"Jump", ""};
  std::vector<Entry> schema;
  BuildSchema(schema, info);
  std::vector<std::string> names = Names(schema);

  // Returns an int so that -1 can stand for a missing row. The recorded failure matters because -1
  // + 1 is 0, which could otherwise match a real position in the neighbour checks below.
  auto position = [&](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << name;
    return -1;
  };
  // No game rows in this descriptor, so the fixed rows run straight on.
  EXPECT_EQ(position("network.join_ip"), 37);
  // These fill indexes 38 to 43 directly after network.join_ip at 37. Ending with controls.a shows
  // that nothing else slips in between.
  const char* const after_join_ip[] = {"input.invert_camera_y", "input.invert_camera_x",
                                       "network.online_coop",   "network.online_address",
                                       "network.online_port",   "controls.a"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(names[38 + i], after_join_ip[i]);
  // Checks neighbours instead of fixed indexes, so rows added earlier in the list do not disturb
  // these lines.
  EXPECT_EQ(position("log.level") + 1, position("achievements.notify"));
  EXPECT_EQ(position("achievements.notify") + 1, position("discord.enabled"));
  EXPECT_EQ(position("discord.enabled") + 1, position("discord.app_id"));
  EXPECT_EQ(position("keyboard.mouse_sensitivity") + 1, position("keyboard.mouse_camera"));
  EXPECT_EQ(position("keyboard.mouse_camera") + 1, position("keyboard.mouse_invert_y"));
  // The last row is the same as in the full list above, so the optional rows are inserted among
  // the others and not appended.
  EXPECT_EQ(names.back(), "keyboard.dpad_right");

  // Online co-op is held as text, matching its default "off" in the record, so code that reads it
  // must compare strings and not an index.
  const Entry& coop = schema[position("network.online_coop")];
  EXPECT_NE(coop.text_target, nullptr);
  EXPECT_STREQ(schema[position("graphics.renderer")].choice_labels[1], "Vulkan");
  // A set label replaces both rows of a button, even an empty one; a missing one does not.
  EXPECT_STREQ(schema[position("controls.a")].label, "Jump");
  EXPECT_STREQ(schema[position("keyboard.a")].label, "Jump");
  EXPECT_STREQ(schema[position("controls.b")].label, "");
  EXPECT_STREQ(schema[position("keyboard.b")].label, "");
  EXPECT_STREQ(schema[position("controls.x")].label, "Xbox X");
  EXPECT_STREQ(schema[position("keyboard.x")].label, "Xbox X");
}

// The same row is given twice on purpose: both copies must appear, so game rows are not merged by
// name. They take indexes 32 and 33, which moves textures.replace from 32 to 34.
TEST(SettingsSchema, GameRowsGoInFrontOfTheTexturesRows) {
  GameInfo info;
  Entry row;
  row.section = "zzz";
  row.key = "own";
  bool own = false;
  row.bool_target = &own;
  info.game_settings = {row, row};
  std::vector<Entry> schema;
  BuildSchema(schema, info);
  std::vector<std::string> names = Names(schema);
  // Stops the test when the list is too short, because the lines below index up to 34 directly.
  ASSERT_GT(names.size(), 34u);
  EXPECT_EQ(names[31], "audio.speakers");
  EXPECT_EQ(names[32], "zzz.own");
  EXPECT_EQ(names[33], "zzz.own");
  EXPECT_EQ(names[34], "textures.replace");
}

// The first row is display.mode with three choices. Emptying the lists of a copy must leave the
// row in the schema with all three, so copying an Entry has to duplicate its lists and not share
// them.
TEST(SettingsSchema, DestroyEntryReleasesBothLists) {
  std::vector<Entry> schema;
  BuildSchema(schema);
  Entry copy = schema.front();
  DestroyEntry(copy);
  EXPECT_TRUE(copy.choices.empty());
  EXPECT_TRUE(copy.choice_labels.empty());
  EXPECT_EQ(schema.front().choices.size(), 3u);  // the copy had lists of its own
}

TEST(SettingsRecord, StartsWithTheDefaultsAndKeyLists) {
  // Earlier tests may have changed the shared record, so the defaults can be checked only after a
  // reset.
  testing::ResetAllSettings();
  const Settings& s = Get();
  EXPECT_EQ(&s, &Get());
  // Word choices are held as an index, so 1 means borderless. The render percentage below is a
  // numeric choice and holds 100 itself, not its index 2.
  EXPECT_EQ(s.display_mode, 1);
  EXPECT_EQ(s.display_screen, "main");
  EXPECT_EQ(s.network_online_coop, "off");
  EXPECT_EQ(s.network_online_port, 47100);
  EXPECT_EQ(s.display_render_percent, 100);
  EXPECT_EQ(s.frame_rate_cap, 0);
  EXPECT_FLOAT_EQ(s.graphics_brightness, 1.0f);
  EXPECT_EQ(s.graphics_upscaler_quality, 1);
  EXPECT_EQ(s.graphics_movie_sharpening, 75);
  EXPECT_EQ(s.system_fast_forward_speed, 3);
  // Read against the controls rows and their choice list, each button maps to the choice at its
  // own index except for one pair: black holds 5 (RB) and white holds 4 (LB).
  EXPECT_EQ(s.controls, (std::array<int32_t, 8>{0, 1, 2, 3, 5, 4, 6, 7}));
  // The order follows the keyboard rows from move_up to dpad_right. One text can name several keys
  // separated by a comma, and the empty text at index 16, right_stick, means no key is set by
  // default.
  const char* const keys[] = {
      "W",     "S",      "A", "D",   "LAlt",   "Mouse1, Enter", "LCtrl, Backspace",
      "Q",     "Mouse2", "E", "Tab", "LShift", "Space, Mouse3", "Esc",
      "Grave", "F5",     "",  "Up",  "Down",   "Left",          "Right"};
  for (int i = 0; i < kKeyListCount; ++i) EXPECT_EQ(s.keyboard_keys[i].Get(), keys[i]) << i;
}

// Works on a local Settings, so the shared record keeps its own key lists.
TEST(SettingsRecord, KeyListOverridesApplyInOrderWithinRange) {
  Settings s;
  // Index 16 fills the empty default, and for index 3 the later "L" wins over "Right". Indexes 21
  // and 99 lie past the last action and are ignored; index 20 still holding "Right" shows that 21
  // is not clamped to the last list.
  SetDefaultKeyLists(s, {{16, "R"}, {21, "never"}, {3, "Right"}, {3, "L"}, {99, "x"}});
  EXPECT_EQ(s.keyboard_keys[16], "R");
  EXPECT_EQ(s.keyboard_keys[3], "L");
  EXPECT_EQ(s.keyboard_keys[20], "Right");
  EXPECT_EQ(s.keyboard_keys[0], "W");
}

}  // namespace
}  // namespace qv::settings::schema_test
