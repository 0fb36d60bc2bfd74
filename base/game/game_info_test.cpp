/*
 * Pins the contents of the game descriptor: its texts, flags, lists and settings rows, and the
 * hook slots that stay null until start-up fills them. The tests read the one shared descriptor
 * and the live setting variables its rows point at, so a test in the same process that changed
 * either would upset the others. A deliberate change to the descriptor's values needs the same
 * change here.
 */
#include "base/game/game_info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/game/quillby_values.h"

namespace qv::game_info_test {
namespace {

TEST(GameInfo, HoldsThisGamesNamesAndTexts) {
  const GameInfo& g = GetGameInfo();
  // Compares addresses: each call must hand out the same object, not an equal copy.
  EXPECT_EQ(&g, &GetGameInfo());
  EXPECT_EQ(g.window_title, "Quillby Vantage");
  EXPECT_EQ(g.dialog_caption, "Quillby Vantage");
  EXPECT_EQ(g.class_name, "QuillbyVantage");
  EXPECT_EQ(g.short_name, "quillby");
  EXPECT_EQ(g.settings_file_name, "settings.toml");
  EXPECT_EQ(g.version_text, "QuillbyVantage 0.1.2");
  EXPECT_EQ(g.splash_name, "splash");
  EXPECT_EQ(g.asset_hint,
            "Put the game in the assets folder: its disc image (.iso), or default.xbe with its "
            "folders beside it.");
  EXPECT_EQ(g.title_id, 0u);
  // ASSERT and not EXPECT, because the next lines index element 0 and must not run on an empty
  // list.
  ASSERT_EQ(g.translated_images.size(), 1u);
  EXPECT_EQ(g.translated_images[0].xbe_name, "default.xbe");
  EXPECT_EQ(g.translated_images[0].image_name, "QuillbyVantage");
  EXPECT_EQ(g.menu_title, "Recomp Settings");
  EXPECT_EQ(g.menu_look, 1u);
  // The order counts, as vectors compare element by element. Names have the form section.key, so
  // "game.skip_intro" and "graphics.fps_cap" name the two rows the descriptor itself adds. The
  // parentheses around the vector keep the commas in its braces from splitting the macro's
  // arguments.
  EXPECT_EQ(
      g.quick_settings,
      (std::vector<std::string>{"graphics.widescreen", "game.skip_intro", "graphics.fps_cap",
                                "graphics.hdr", "graphics.hdr_paper_white", "graphics.hdr_peak"}));
}

// Most values here are the struct's defaults, which the fill leaves alone; the two flags it does
// set are controller_remapping and online_coop.
TEST(GameInfo, FlagsAndListsAreThisGamesAndTheHookSlotsWaitForStartUp) {
  const GameInfo& g = GetGameInfo();
  EXPECT_TRUE(g.controller_remapping);
  EXPECT_FALSE(g.online_coop);
  EXPECT_FALSE(g.a_starts_in_menus);
  EXPECT_FALSE(g.mouse_camera);
  EXPECT_FALSE(g.mouse_vertical_reversed);
  EXPECT_FALSE(g.mouse_horizontal_reversed);
  EXPECT_FALSE(g.camera_inversion);
  EXPECT_FALSE(g.a_may_start_in_menus);
  // Exact comparison is fine for this float, since it is the untouched initial value and not the
  // result of arithmetic.
  EXPECT_EQ(g.walk_deflection, 0.0f);
  EXPECT_TRUE(g.presets.empty());
  EXPECT_TRUE(g.control_labels.empty());
  EXPECT_TRUE(g.key_list_overrides.empty());
  EXPECT_TRUE(g.achievements.empty());
  EXPECT_TRUE(g.discord_app_id.empty());
  EXPECT_TRUE(g.vulkan_label.empty());

  // The game layer's hooks are put in by start-up (tested with it), not by the descriptor.
  const bool unset_hooks[] = {
      g.settings_applied == nullptr,
      g.setting_changed == nullptr,
      g.after_settings_load == nullptr,
      g.image_loaded == nullptr,
      g.window_ready == nullptr,
      g.window_message == nullptr,
      g.menu_layer == nullptr,
      g.pad == nullptr,
      g.rumble == nullptr,
      g.settings_save == nullptr,
      g.file_opened == nullptr,
      g.file_hidden == nullptr,
      g.file_read == nullptr,
      g.missing_file == nullptr,
      g.menu_query == nullptr,
      g.camera_query == nullptr,
      g.start_query == nullptr,
      g.presence_details == nullptr,
      g.presence_state == nullptr,
  };
  // The index printed on failure counts down the list above from 0, so a 3 means image_loaded. A
  // new hook slot is not covered until it is added to that list.
  for (size_t i = 0; i < std::size(unset_hooks); ++i) EXPECT_TRUE(unset_hooks[i]) << i;
}

// Checks that each row points at the variable of the game layer that holds its value, and that
// this variable starts with the intended default.
TEST(GameInfo, GameRowsTargetTheGameLayerWithTheirDefaults) {
  const GameInfo& g = GetGameInfo();
  // Stops the test unless both rows exist, since they are taken by position below: 0 is the intro
  // switch, 1 the frame rate cap.
  ASSERT_EQ(g.game_settings.size(), 2u);

  const settings::Entry& skip = g.game_settings[0];
  EXPECT_STREQ(skip.section, "game");
  EXPECT_STREQ(skip.key, "skip_intro");
  EXPECT_EQ(skip.type, settings::kBool);
  EXPECT_STREQ(skip.label, "Skip opening cutscene");
  EXPECT_STREQ(skip.help,
               "Starting Story Mode goes straight to the first level. Off plays the opening story "
               "movie first. The story movies between worlds always play.");
  // The address matters, not just the value: a row aimed at another variable would show a setting
  // that changes nothing in the game.
  EXPECT_EQ(skip.bool_target, &quillby::skip_intro);
  EXPECT_EQ(skip.int_target, nullptr);
  EXPECT_TRUE(skip.choices.empty());
  EXPECT_TRUE(quillby::skip_intro);

  const settings::Entry& cap = g.game_settings[1];
  EXPECT_STREQ(cap.section, "graphics");
  EXPECT_STREQ(cap.key, "fps_cap");
  EXPECT_EQ(cap.type, settings::kChoice);
  EXPECT_STREQ(cap.label, "Frame rate cap");
  EXPECT_STREQ(cap.help,
               "The most frames a second the game draws. 60 is the console's own. Above 60 looks "
               "smoother; the game was made for 60, so an effect may still behave a little "
               "differently there.");
  EXPECT_EQ(cap.int_target, &quillby::fps_cap);
  EXPECT_EQ(cap.bool_target, nullptr);
  // A choice row takes its values from its list, so the bounds stay at 0.
  EXPECT_EQ(cap.lower, 0);
  EXPECT_EQ(cap.upper, 0);
  // The two lists run in parallel and must keep equal length and order: index 1 pairs "60" with
  // "60 (original)", and index 7 pairs "0" with "Unlimited".
  const std::vector<std::string> choices = {"30", "60", "90", "120", "144", "165", "240", "0"};
  const std::vector<std::string> labels = {"30",  "60 (original)", "90",  "120",
                                           "144", "165",           "240", "Unlimited"};
  EXPECT_EQ(std::vector<std::string>(cap.choices.begin(), cap.choices.end()), choices);
  EXPECT_EQ(std::vector<std::string>(cap.choice_labels.begin(), cap.choice_labels.end()), labels);
  // The default must be among the choices; 60 is the one at index 1.
  EXPECT_EQ(quillby::fps_cap, 60);

  // Neither row may carry a target of a type it doesn't use; each has just its bool or int
  // pointer.
  for (const settings::Entry& row : g.game_settings) {
    EXPECT_EQ(row.flat_key, nullptr);
    EXPECT_EQ(row.float_target, nullptr);
    EXPECT_EQ(row.text_target, nullptr);
  }
}

TEST(GameInfo, IsFilledOnce) {
  const GameInfo& g = GetGameInfo();
  const settings::Entry* rows = g.game_settings.data();
  // GetGameInfo has already run the fill, so this direct call must find it done and leave the rows
  // where they are.
  quillby::InitGameInfo();
  EXPECT_EQ(GetGameInfo().game_settings.data(), rows);
  EXPECT_EQ(GetGameInfo().game_settings.size(), 2u);
}

}  // namespace
}  // namespace qv::game_info_test
