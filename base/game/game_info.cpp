#include "base/game/game_info.h"

#include "base/game/quillby_values.h"

namespace qv {
namespace {

// Made on first use and never released, its strings and lists with it: a thread may still read
// it while the process ends (a fatal exit's caption, the settings rows), and a descriptor the
// exit destroyed with the statics would free them under that thread; the process's end gives
// the memory back.
GameInfo& Descriptor() {
  static auto* info = new GameInfo();
  return *info;
}

settings::Entry SkipIntroRow() {
  settings::Entry row;
  row.section = "game";
  row.key = "skip_intro";
  row.type = settings::kBool;
  row.label = "Skip opening cutscene";
  row.help =
      "Starting Story Mode goes straight to the first level. Off plays the opening story movie "
      "first. The story movies between worlds always play.";
  row.bool_target = &quillby::skip_intro;
  return row;
}

settings::Entry FrameRateCapRow() {
  settings::Entry row;
  row.section = "graphics";
  row.key = "fps_cap";
  row.type = settings::kChoice;
  row.label = "Frame rate cap";
  row.help =
      "The most frames a second the game draws. 60 is the console's own. Above 60 looks "
      "smoother; the game was made for 60, so an effect may still behave a little differently "
      "there.";
  row.int_target = &quillby::fps_cap;
  row.choices = {"30", "60", "90", "120", "144", "165", "240", "0"};
  row.choice_labels = {"30", "60 (original)", "90", "120", "144", "165", "240", "Unlimited"};
  return row;
}

void Fill(GameInfo& g) {
  g.window_title = "Quillby Vantage";
  g.dialog_caption = "Quillby Vantage";
  g.class_name = "QuillbyVantage";
  g.short_name = "quillby";
  g.settings_file_name = "settings.toml";
  g.version_text = "QuillbyVantage 0.1.2";
  g.splash_name = "splash";
  g.asset_hint =
      "Put the game in the assets folder: its disc image (.iso), or default.xbe with its "
      "folders beside it.";
  g.title_id = 0;
  g.translated_images = {{"default.xbe", "QuillbyVantage"}};
  g.game_settings = {SkipIntroRow(), FrameRateCapRow()};
  g.controller_remapping = true;
  g.online_coop = false;
  g.quick_settings = {"graphics.widescreen", "game.skip_intro",          "graphics.fps_cap",
                      "graphics.hdr",        "graphics.hdr_paper_white", "graphics.hdr_peak"};
  g.menu_look = 1;
  g.menu_title = "Recomp Settings";
}

// Filled during static initialisation, before the process entry runs.
[[maybe_unused]] const bool kGameInfoFilled = (quillby::InitGameInfo(), true);

}  // namespace

namespace quillby {

bool skip_intro = true;
int32_t fps_cap = 60;

void InitGameInfo() {
  static const bool filled = (Fill(Descriptor()), true);
  (void)filled;
}

}  // namespace quillby

const GameInfo& GetGameInfo() {
  quillby::InitGameInfo();
  return Descriptor();
}

GameInfo& GameInfoForStartUp() {
  quillby::InitGameInfo();
  return Descriptor();
}

}  // namespace qv
