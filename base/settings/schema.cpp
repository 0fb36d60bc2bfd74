/*
 * Builds the schema: rows that tie a section and key of the settings file to a field of the record
 * Get returns, with limits, choices and menu texts. BuildSchema appends the rows shared by the
 * games, then those the game descriptor turns on, then the keyboard rows, and finally inserts the
 * game's own rows before the texture rows. Rows hold bare pointers into the settings record, the
 * descriptor and the screen list, so these have to outlive the schema. The helpers at the end
 * decide whether a choice is kept as a number or as its index, and the reader relies on them.
 */
#include "base/settings/schema.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/settings/screen_list.h"
#include "base/settings/settings.h"

namespace qv::settings {
namespace {

// One option of a choice row. The stored text is what the file holds and what the reader matches,
// so changing it makes the value in existing files unknown and the setting keeps its previous
// value; the label can change freely.
struct Choice {
  const char* stored;
  const char* label;
};

// Fills the fields common to the row kinds. The targets stay null and both limits 0, so the caller
// has to add a target of the right kind; the reader silently passes over a value whose target is
// null.
Entry Row(const char* section, const char* key, uint32_t type, const char* label, const char* help,
          const char* flat_key) {
  Entry entry;
  entry.section = section;
  entry.key = key;
  entry.type = type;
  entry.label = label;
  entry.help = help;
  entry.flat_key = flat_key;
  return entry;
}

Entry Bool(const char* section, const char* key, bool* target, const char* label, const char* help,
           const char* flat_key = nullptr) {
  Entry entry = Row(section, key, kBool, label, help, flat_key);
  entry.bool_target = target;
  return entry;
}

// The reader checks a number against these limits alone and then narrows it to 32 bits, so both
// limits have to fit an int32_t although they are passed as int64_t.
Entry Int(const char* section, const char* key, int32_t* target, int64_t lower, int64_t upper,
          const char* label, const char* help, const char* flat_key = nullptr) {
  Entry entry = Row(section, key, kInt, label, help, flat_key);
  entry.int_target = target;
  entry.lower = lower;
  entry.upper = upper;
  return entry;
}

// Limits in hundredths.
Entry Float(const char* section, const char* key, float* target, int64_t lower, int64_t upper,
            const char* label, const char* help) {
  // Float rows have no name in the old flat layout, hence the fixed null.
  Entry entry = Row(section, key, kFloat, label, help, nullptr);
  entry.float_target = target;
  entry.lower = lower;
  entry.upper = upper;
  return entry;
}

// No limits or list apply here: the reader stores any string it finds, the empty one included,
// which is how a setting can be cleared.
Entry String(const char* section, const char* key, Text* target, const char* label,
             const char* help, const char* flat_key = nullptr) {
  Entry entry = Row(section, key, kString, label, help, flat_key);
  entry.text_target = target;
  return entry;
}

// What ends up in the target depends on the stored texts. If they are all whole numbers the number
// itself is kept, so "75" gives 75; if even one is not, the position is kept, so "windowed" as
// third choice gives 2. Adding one word to a list of numbers would therefore change the meaning of
// every value in it.
Entry IntChoice(const char* section, const char* key, int32_t* target,
                std::initializer_list<Choice> choices, const char* label, const char* help,
                const char* flat_key = nullptr) {
  Entry entry = Row(section, key, kChoice, label, help, flat_key);
  entry.int_target = target;
  // Both lists grow in step, so a choice and its label share the same index.
  for (const Choice& choice : choices) {
    entry.choices.push_back(choice.stored);
    entry.choice_labels.push_back(choice.label);
  }
  return entry;
}

// The help texts are string literals, which live as long as the program; a row keeps only the
// pointer, so text built at run time would need an owner that lasts as long.
constexpr const char* kModeHelp =
    "Borderless: fills the screen and switches instantly with Alt-Tab (recommended).\n"
    "Fullscreen: the screen switches to the chosen resolution and refresh rate.\n"
    "Windowed: a normal window you can move around.";
constexpr const char* kRenderPercentHelp =
    "The game is drawn at this share of the screen's size, then fitted to it. Above 100% gives "
    "a cleaner, sharper picture (supersampling) and costs speed; below 100% is faster but "
    "softer. 100% is the screen's own size.";
constexpr const char* kUpscalerHelp =
    "Draws the game smaller and rebuilds a sharp, smooth picture from several frames: faster, "
    "and it smooths jagged edges as well. FSR and XeSS work on any graphics card (FSR 4 on the "
    "newest AMD ones, XeSS best on Intel's); DLSS needs an NVIDIA RTX card. Replaces Render "
    "resolution and Anti-aliasing while on. DLSS takes effect at the next start.";
constexpr const char* kUpscalerQualityHelp =
    "How much smaller the game is drawn for the upscaler. Native draws it at full size and only "
    "smooths it (DLAA with DLSS); Quality is the best balance; Performance and Ultra "
    "performance are fastest but softer.";
constexpr const char* kFrameGenerationHelp =
    "Shows made-up frames between the ones the game draws, so 3D scenes move more smoothly. "
    "Uses the upscaler's own: FSR's (any card), XeSS's (any card) or DLSS's (NVIDIA RTX 40 and "
    "50). Adds a little delay to the controls. Takes effect at the next start.";
constexpr const char* kFrameGenerationFramesHelp =
    "How many frames are shown for each one drawn. 2x works everywhere; 3x and 4x need DLSS on "
    "an RTX 50 card or XeSS on an Intel Arc card (others make 2x). Takes effect at the next "
    "start.";
constexpr const char* kColourLookHelp =
    "Original: the game's own colours.\n"
    "Film: richer contrast, cool shadows and warm highlights.\n"
    "Vivid: stronger colour.\n"
    "Dark fantasy: cooler and moodier, with less colour.\n"
    "While playing, ] switches between them.";
constexpr const char* kRendererHelp =
    "Direct3D 12 is recommended: it has the upscalers and frame generation, and it's the one "
    "tested most. Vulkan is there for set-ups where Direct3D 12 doesn't work (some Wine and Mac "
    "set-ups); it isn't recommended otherwise. If Vulkan can't start, Direct3D 12 is used; if "
    "Direct3D 12 can't start, Vulkan is used and a note says so. Takes effect at the next start.";
constexpr const char* kMovieDisplayHelp =
    "Fit: the movies fill a wide screen with correct proportions (the black bars above and "
    "below the film are cut off).\n"
    "Stretch: the whole movie frame is stretched to the screen.\n"
    "4:3: the movie as on the console, with bars at the sides.\n"
    "Zoom: as Fit, and the movies made for a 4:3 screen fill a wide screen too, their top and "
    "bottom cut off.";
constexpr const char* kMovieSubtitlesHelp =
    "Subtitles for the film clips, from subtitle files (.srt) in the subtitles folder beside the "
    "game, named as the movie (the log names each movie as it starts). The games have none of "
    "their own.";
constexpr const char* kMovieSharpeningHelp =
    "The movies are only 640 x 480. This sharpens them at their own pixel size before they are "
    "stretched to your screen, so faces and edges look crisper. 0 shows them as the game always "
    "did.";
constexpr const char* kSpeakersHelp =
    "Auto: 5.1 surround when Windows' sound output is set up for 5.1 (or more), stereo "
    "otherwise.\n"
    "Stereo: two speakers or headphones.\n"
    "5.1: centre, sub and rear speakers get their own sound, as on the Xbox with a 5.1 system. "
    "Takes effect when the game starts.";
constexpr const char* kLogLevelHelp =
    "How much the game writes to its log, for problem reports.\n"
    "Normal: settings, your PC and problems only.\n"
    "Detailed: also every controller, keyboard and mouse button press, the game files opened "
    "and the one-time notes about fixes at work. Use it to show a bug that depends on what you "
    "pressed.\n"
    "Full diagnostic: everything, with frame times each second. Logs get large and the game may "
    "run a little slower; turn it back to Normal afterwards.";
constexpr const char* kControlsHelp =
    "The button on your controller that does this. As on the Xbox by default (the Xbox's Black "
    "and White buttons are the bumpers).";
constexpr const char* kKeyListHelp =
    "The keys that do this, comma separated (\"Mouse1, Enter\"); empty for none.";

// Position is what links these keys to the settings: entry j belongs to s.controls[j], to
// kControlLabels[j] and to label j of the descriptor, so a reorder has to be made in all of them.
// Too few initialisers would still compile and leave null pointers at the end.
constexpr std::array<const char*, kControlCount> kControlKeys = {
    "a", "b", "x", "y", "black", "white", "left_trigger", "right_trigger"};
constexpr std::array<const char*, kControlCount> kControlLabels = {"Xbox A",
                                                                   "Xbox B",
                                                                   "Xbox X",
                                                                   "Xbox Y",
                                                                   "Xbox Black",
                                                                   "Xbox White",
                                                                   "Xbox left trigger",
                                                                   "Xbox right trigger"};
// Runs parallel to kKeyListKeys and s.keyboard_keys. Positions 5 to 12 have to stay the eight Xbox
// buttons in the order of kControlLabels, because AddKeyboardRows turns those positions into
// indexes of the descriptor's labels.
constexpr std::array<const char*, kKeyListCount> kKeyListLabels = {"Move forward",
                                                                   "Move back",
                                                                   "Move left",
                                                                   "Move right",
                                                                   "Walk (hold)",
                                                                   "Xbox A",
                                                                   "Xbox B",
                                                                   "Xbox X",
                                                                   "Xbox Y",
                                                                   "Xbox Black",
                                                                   "Xbox White",
                                                                   "Xbox left trigger",
                                                                   "Xbox right trigger",
                                                                   "Start (pause)",
                                                                   "Back",
                                                                   "Left stick click",
                                                                   "Right stick click",
                                                                   "D-pad up",
                                                                   "D-pad down",
                                                                   "D-pad left",
                                                                   "D-pad right"};

// Shared by the eight controller rows. The texts are words, so a control holds the position: A is
// 0, LT is 6 and none is 10. A new choice put in the middle shifts the numbers after it for the
// code that reads s.controls, while files keep working because they hold the text.
constexpr std::initializer_list<Choice> kControlChoices = {{"A", "A"},
                                                           {"B", "B"},
                                                           {"X", "X"},
                                                           {"Y", "Y"},
                                                           {"LB", "LB"},
                                                           {"RB", "RB"},
                                                           {"LT", "LT"},
                                                           {"RT", "RT"},
                                                           {"LS", "Left stick click"},
                                                           {"RS", "Right stick click"},
                                                           {"none", "Nothing"}};

// A descriptor's replacement for one of the eight Xbox button labels, if set.
const char* ControlLabel(const GameInfo& info, size_t index, const char* fallback) {
  // A descriptor with fewer labels than buttons replaces just the first ones. A replacement is
  // returned as a pointer into info, so that string must not change while a row uses it.
  return index < info.control_labels.size() ? info.control_labels[index].c_str() : fallback;
}

// Adds the rows that do not depend on the descriptor's switches; info only supplies a label here.
// The place of the texture rows matters beyond this method, as InsertGameRows looks for them.
void AddFixedRows(std::vector<Entry>& schema, Settings& s, const GameInfo& info) {
  // The order sets the numbers: fullscreen 0, borderless 1, windowed 2. The old flat name
  // display_mode differs from the key, so both have to be given.
  schema.push_back(IntChoice(
      "display", "mode", &s.display_mode,
      {{"fullscreen", "Fullscreen"}, {"borderless", "Borderless"}, {"windowed", "Windowed"}},
      "Display mode", kModeHelp, "display_mode"));
  {
    // Built by hand because it pairs a list of choices with a text target, which none of the
    // helpers does. With a text target the reader also keeps a name that is not in the list, so
    // the setting of a monitor that is unplugged at the moment is not lost.
    Entry screen = Row("display", "screen", kChoice, "Monitor",
                       "The monitor the game is shown on. \"main\" is the main display.", nullptr);
    screen.text_target = &s.display_screen;
    // Only pointers to the names are kept, so the strings ScreenList gives out have to outlive the
    // row. No labels are added, which leaves choice_labels empty while choices is not; code that
    // shows this row cannot index both alike.
    for (const std::string& name : app::ScreenList()) screen.choices.push_back(name.c_str());
    schema.push_back(std::move(screen));
  }
  schema.push_back(Int("display", "refresh", &s.display_refresh, 0, 500, "Refresh rate",
                       "Only used in fullscreen. Borderless and windowed use the desktop's "
                       "refresh rate. 0 is the highest the screen offers."));
  // Key and flat name are the same word and are told apart by place: width = 1280 above the first
  // section header is the old form, and the same line under [display] is the current one.
  schema.push_back(Int("display", "width", &s.display_width, 0, 16384, "Width",
                       "The size of the picture on screen, with height. 0 uses the screen's own "
                       "size.",
                       "width"));
  schema.push_back(Int("display", "height", &s.display_height, 0, 16384, "Height",
                       "The size of the picture on screen, with width. 0 uses the screen's own "
                       "size.",
                       "height"));
  schema.push_back(Bool("display", "vsync", &s.display_vsync, "V-Sync",
                        "Waits for the screen before showing each frame, so the picture never "
                        "tears. Off can lower the delay a little.",
                        "vsync"));
  schema.push_back(Bool("display", "show_fps", &s.display_show_fps, "Frame rate counter",
                        "Shows how many frames a second the game draws, in a corner of the "
                        "screen."));
  // Whole numbers throughout, so the target holds the percentage and not the position. The reader
  // takes 75 and "75" alike, but a value between the listed ones, such as 80, is refused.
  schema.push_back(IntChoice("display", "render_percent", &s.display_render_percent,
                             {{"50", "50%"},
                              {"75", "75%"},
                              {"100", "100% (screen's own)"},
                              {"125", "125%"},
                              {"150", "150%"},
                              {"200", "200% (supersampling)"},
                              {"250", "250% (supersampling)"},
                              {"300", "300% (supersampling)"}},
                             "Render resolution", kRenderPercentHelp, "render_percent"));
  // The numbers have gaps, so number and position differ: 8x is stored as 8, although it is the
  // fourth choice.
  schema.push_back(IntChoice("graphics", "anti_aliasing", &s.graphics_anti_aliasing,
                             {{"0", "Off"}, {"2", "2x"}, {"4", "4x"}, {"8", "8x"}}, "Anti-aliasing",
                             "Smooths jagged edges by drawing each pixel several times. Higher "
                             "is smoother and costs more speed."));
  schema.push_back(Bool("graphics", "smaa", &s.graphics_smaa, "SMAA (recommended)",
                        "Smooths jagged edges after the picture is drawn, at little cost. Works "
                        "together with Anti-aliasing."));
  schema.push_back(IntChoice("graphics", "upscaler", &s.graphics_upscaler,
                             {{"0", "Off"},
                              {"1", "AMD FSR (experimental)"},
                              {"2", "NVIDIA DLSS (experimental)"},
                              {"3", "Intel XeSS (experimental)"}},
                             "Upscaler", kUpscalerHelp));
  schema.push_back(IntChoice("graphics", "upscaler_quality", &s.graphics_upscaler_quality,
                             {{"0", "Native"},
                              {"1", "Quality"},
                              {"2", "Balanced"},
                              {"3", "Performance"},
                              {"4", "Ultra performance"}},
                             "Upscaler quality", kUpscalerQualityHelp));
  // The words off and on make this an index of 0 or 1 in an integer. As the list is not numeric,
  // the reader also takes a plain true or false here, which it refuses for the upscaler row.
  schema.push_back(IntChoice("graphics", "frame_generation", &s.graphics_frame_generation,
                             {{"off", "Off"}, {"on", "On (experimental)"}},
                             "Frame generation (experimental)", kFrameGenerationHelp));
  schema.push_back(IntChoice("graphics", "frame_generation_frames",
                             &s.graphics_frame_generation_frames,
                             {{"2", "2x"}, {"3", "3x"}, {"4", "4x"}}, "Frame generation amount",
                             kFrameGenerationFramesHelp));
  schema.push_back(IntChoice("graphics", "anisotropic_filtering", &s.graphics_anisotropic_filtering,
                             {{"0", "Off"}, {"2", "2x"}, {"4", "4x"}, {"8", "8x"}, {"16", "16x"}},
                             "Texture filtering",
                             "Keeps textures sharp on floors and walls seen at an angle. Costs "
                             "little on most graphics cards.",
                             "anisotropic_filtering"));
  // In hundredths, so the range is -1.00 to 0.00; a positive value in the file is refused.
  schema.push_back(Float("graphics", "lod_bias", &s.graphics_lod_bias, -100, 0, "Texture sharpness",
                         "Shows textures at higher detail sooner. Too high can shimmer. 0.00 is "
                         "the game's own."));
  schema.push_back(Bool("graphics", "console_textures", &s.graphics_console_textures,
                        "Original texture softness",
                        "Softens textures a little, as the Xbox showed them. Off shows them as "
                        "sharp as your PC can."));
  schema.push_back(Int("graphics", "sharpening", &s.graphics_sharpening, 0, 100, "Sharpening",
                       "Crisper picture. 0 turns it off. While playing, [ switches it on and off "
                       "to compare."));
  schema.push_back(Bool("graphics", "smooth_2d", &s.graphics_smooth_2d, "Smooth menus and HUD",
                        "Smooths menus, text and the HUD where they are scaled to your screen. "
                        "Off keeps their pixels sharp."));
  // Kept as the position, original 0 to dark 3. The stored word "dark" is shorter than its label,
  // and only the stored word is recognised in a file.
  schema.push_back(IntChoice(
      "graphics", "colour_look", &s.graphics_colour_look,
      {{"original", "Original"}, {"film", "Film"}, {"vivid", "Vivid"}, {"dark", "Dark fantasy"}},
      "Colour look", kColourLookHelp));
  schema.push_back(Int("graphics", "look_strength", &s.graphics_look_strength, 0, 100,
                       "Look strength",
                       "How strongly the colour look is applied, in %. 0 shows the game's own "
                       "colours."));
  // The limits stand for 0.50 to 2.00, so 1.5 in a file is accepted and 2.5 leaves the brightness
  // as it was.
  schema.push_back(Float("graphics", "brightness", &s.graphics_brightness, 50, 200, "Brightness",
                         "1.00 is the game's own picture. Higher lifts dark scenes and caves "
                         "without washing out white."));
  schema.push_back(Bool("graphics", "hdr", &s.graphics_hdr, "HDR",
                        "Shows the game in HDR on a screen that has HDR switched on."));
  // The range does not start at 0, so 0 in the file does not mean off or automatic as it does in
  // other rows: it is refused and the earlier value stays.
  schema.push_back(Int("graphics", "hdr_paper_white", &s.graphics_hdr_paper_white, 80, 500,
                       "HDR paper white",
                       "With HDR on: how bright the ordinary picture is, in nits (the level of a "
                       "white page; menus and the HUD too). 200 suits most rooms; raise it in a "
                       "bright room."));
  schema.push_back(Int("graphics", "hdr_peak", &s.graphics_hdr_peak, 400, 2000,
                       "HDR peak brightness",
                       "With HDR on: the brightest your screen can show, in nits. Set it to your "
                       "screen's peak brightness."));
  // The descriptor can reword the Vulkan label, and the row then points into info. The stored
  // texts stay 0 and 1 in either case, so files do not depend on the wording.
  schema.push_back(IntChoice(
      "graphics", "renderer", &s.graphics_renderer,
      {{"0", "Direct3D 12 (recommended)"},
       {"1", info.vulkan_label.empty() ? "Vulkan (not recommended)" : info.vulkan_label.c_str()}},
      "Renderer", kRendererHelp));
  schema.push_back(Bool("graphics", "widescreen", &s.graphics_widescreen, "Widescreen correction",
                        "Shows more at the sides. Off keeps the original 4:3 picture, with bars "
                        "at the sides.",
                        "widescreen"));
  // "4:3" does not parse as a whole number, and neither do the words, so the position is kept: fit
  // 0, stretch 1, 4:3 2, zoom 3.
  schema.push_back(
      IntChoice("graphics", "movie_display", &s.graphics_movie_display,
                {{"fit", "Fit"}, {"stretch", "Stretch"}, {"4:3", "4:3"}, {"zoom", "Zoom"}},
                "Movie display", kMovieDisplayHelp));
  schema.push_back(Bool("graphics", "movie_subtitles", &s.graphics_movie_subtitles,
                        "Movie subtitles", kMovieSubtitlesHelp));
  schema.push_back(Int("graphics", "movie_sharpening", &s.graphics_movie_sharpening, 0, 100,
                       "Sharper cutscenes", kMovieSharpeningHelp));
  schema.push_back(Int("graphics", "cutscene_audio_delay", &s.graphics_cutscene_audio_delay, 0, 500,
                       "Cutscene sound delay",
                       "Bluetooth speakers and headphones play sound late. This holds the movie "
                       "picture back to match (150-300 ms is typical). 0 = off."));
  // "5.1" is no whole number either, so auto, stereo and 5.1 are kept as 0, 1 and 2. In the file
  // it has to be in quotes: a bare 5.1 is a TOML float, which the reader does not accept for a
  // choice.
  schema.push_back(
      IntChoice("audio", "speakers", &s.audio_speakers,
                {{"auto", "Auto (recommended)"}, {"stereo", "Stereo"}, {"5.1", "5.1 surround"}},
                "Speakers", kSpeakersHelp));
  // InsertGameRows puts the game's own rows in front of the first row whose section is "textures",
  // which is this one. Moving it moves them too.
  schema.push_back(Bool("textures", "replace", &s.textures_replace, "Use texture packs",
                        "Shows sharper or remade pictures from texture packs. A pack goes in its "
                        "own folder inside textures\\replace; remove the folder to go back to "
                        "the original pictures."));
  schema.push_back(Bool("textures", "dump", &s.textures_dump, "Save game textures",
                        "For making texture packs: every picture the game uses is saved as a PNG "
                        "in textures\\dump as you play. Levels load a little slower the first "
                        "time. Turn it off when you have what you need.",
                        "texture_dump"));
  schema.push_back(Int("input", "vibration", &s.input_vibration, 0, 100, "Vibration",
                       "Controller rumble from the original Xbox version. 0 turns it off."));
  schema.push_back(Int("input", "stick_deadzone", &s.input_stick_deadzone, 0, 50, "Stick deadzone",
                       "How far a stick must move before it counts, in % of its travel. 0 "
                       "leaves it to the game, as on the Xbox; raise it if your character "
                       "drifts."));
  schema.push_back(Int("input", "trigger_threshold", &s.input_trigger_threshold, 0, 90,
                       "Trigger sensitivity",
                       "How far the triggers must be pulled to count as pressed, in % of their "
                       "travel. 0 leaves it to the game, as on the Xbox."));
  schema.push_back(String("network", "join_ip", &s.network_join_ip, "Co-op host address",
                          "Also looks for a co-op host at this address, past the local network. "
                          "Empty searches the local network only.",
                          "join_ip"));
}

// A row left out here is also unknown to the reader, so a value for it in the file is not applied
// and the field keeps what it had. The window, system and log rows in the middle are added for
// every game.
void AddConditionalRows(std::vector<Entry>& schema, Settings& s, const GameInfo& info) {
  if (info.camera_inversion) {
    schema.push_back(Bool("input", "invert_camera_y", &s.input_invert_camera_y,
                          "Invert camera up/down",
                          "Pushing the right stick up turns the camera down, and the other way "
                          "round."));
    schema.push_back(Bool("input", "invert_camera_x", &s.input_invert_camera_x,
                          "Invert camera left/right",
                          "Pushing the right stick left turns the camera right, and the other "
                          "way round."));
  }
  if (info.online_coop) {
    // Another list with a text target, so the chosen word itself is kept instead of an index. The
    // reader does not compare it with the list, and code that uses the setting may meet other
    // text. A boolean in the file is skipped here.
    Entry coop = Row("network", "online_coop", kChoice, "Online co-op",
                     "Play co-op with a friend over the internet. Host: you are player 1 and "
                     "your friend joins you; your save and settings are used for both. Join: "
                     "you are player 2 in your friend's game. Off: as usual.",
                     nullptr);
    coop.text_target = &s.network_online_coop;
    coop.choices = {"off", "host", "join"};
    coop.choice_labels = {"Off", "Host (player 1)", "Join (player 2)"};
    schema.push_back(std::move(coop));
    schema.push_back(String("network", "online_address", &s.network_online_address,
                            "Friend's address",
                            "Join: the internet address of the friend who hosts, as their game "
                            "shows it while it waits."));
    // 65535 is the highest port number there is, and the lower limit leaves out the system ports
    // below 1024. A value outside, such as 0, is refused.
    schema.push_back(Int("network", "online_port", &s.network_online_port, 1024, 65535,
                         "Online co-op port",
                         "The UDP port both games use. The host's router is asked to open it; "
                         "if it can't, forward it by hand. Both players must use the same "
                         "one."));
  }
  if (info.controller_remapping) {
    // The same j picks the key, the target and the label, which holds only while the arrays share
    // one order.
    for (size_t j = 0; j < kControlCount; ++j) {
      schema.push_back(IntChoice("controls", kControlKeys[j], &s.controls[j], kControlChoices,
                                 ControlLabel(info, j, kControlLabels[j]), kControlsHelp));
    }
  }
  schema.push_back(Bool("window", "pause_unfocused", &s.window_pause_unfocused,
                        "Pause in the background",
                        "The game stops, picture and sound, while another window is in front "
                        "(Alt-Tab), and carries on where it was when you come back."));
  schema.push_back(Bool("window", "mute_unfocused", &s.window_mute_unfocused,
                        "Mute in the background",
                        "The sound is off while another window is in front (Alt-Tab), and "
                        "comes back when you return."));
  schema.push_back(Bool("window", "background_input", &s.window_background_input,
                        "Controller in the background",
                        "Controllers keep working while another window is in front. Off "
                        "ignores them until you come back."));
  // The lowest factor is 2, so a 1 in the file is refused and does not turn fast forward into
  // normal speed.
  schema.push_back(Int("system", "fast_forward_speed", &s.system_fast_forward_speed, 2, 8,
                       "Fast forward speed",
                       "How many times faster the game runs while you hold F9 (in the game "
                       "window). The sound is off while it's held. Nothing changes unless you "
                       "press it."));
  schema.push_back(Bool("system", "fast_forward_toggle", &s.system_fast_forward_toggle,
                        "Fast forward on/off with F9",
                        "F9 turns fast forward on with one press and off with the next, instead "
                        "of being held. On a controller, Back + right stick click always turns "
                        "it on and off."));
  // Load passes the position straight to log::SetLevel, so the order here has to agree with the
  // log's own levels; "full" gives 2, which is the full diagnostic level.
  schema.push_back(
      IntChoice("log", "level", &s.log_level,
                {{"normal", "Normal"}, {"detailed", "Detailed"}, {"full", "Full diagnostic"}},
                "Logging", kLogLevelHelp));
  if (!info.achievements.empty()) {
    schema.push_back(Bool("achievements", "notify", &s.achievements_notify, "Achievement notes",
                          "Shows a note on screen when you earn an achievement."));
  }
  // An empty application id in the descriptor leaves out both rows. The test looks at the
  // descriptor and not at the setting, so a player who clears the setting still has the rows.
  if (!info.discord_app_id.empty()) {
    schema.push_back(Bool("discord", "enabled", &s.discord_enabled, "Discord status",
                          "Shows what you are playing in your Discord status while Discord runs "
                          "on this PC."));
    schema.push_back(String("discord", "app_id", &s.discord_app_id, "Discord application",
                            "The Discord application whose name and pictures the status shows. "
                            "Leave it as it is unless you made your own."));
  }
}

void AddKeyboardRows(std::vector<Entry>& schema, Settings& s, const GameInfo& info) {
  schema.push_back(Bool("keyboard", "enabled", &s.keyboard_enabled, "Keyboard and mouse",
                        "Play with the keyboard and mouse as well as with controllers."));
  // The choices are numbers, so the target gets 1 or 2 and not the positions 0 or 1; code that
  // indexes players from zero has to subtract one.
  schema.push_back(IntChoice("keyboard", "player", &s.keyboard_player,
                             {{"1", "Player 1"}, {"2", "Player 2"}}, "Keyboard player",
                             "Which player the keyboard and mouse play as. Player 2 lets one "
                             "person use the keyboard in co-op while the other uses a "
                             "controller."));
  schema.push_back(Bool("keyboard", "mouse_aim", &s.keyboard_mouse_aim, "Mouse aiming",
                        "Moving the mouse aims, as the right stick does."));
  // A percentage with a lower limit of 10, so the mouse cannot be switched off by a 0 here; the
  // enabled row above does that.
  schema.push_back(Int("keyboard", "mouse_sensitivity", &s.keyboard_mouse_sensitivity, 10, 1000,
                       "Mouse sensitivity",
                       "How far the view turns for a movement of the mouse, in %. 100 is the "
                       "usual."));
  if (info.mouse_camera) {
    schema.push_back(Bool("keyboard", "mouse_camera", &s.keyboard_mouse_camera, "Mouse camera",
                          "Moving the mouse turns the camera."));
  }
  schema.push_back(Bool("keyboard", "mouse_invert_y", &s.keyboard_mouse_invert_y,
                        "Invert mouse up/down",
                        "Moving the mouse forward looks down instead of up."));
  schema.push_back(Bool("keyboard", "mouse_menus", &s.keyboard_mouse_menus, "Mouse in the menus",
                        "The mouse points and clicks in the game's own menus."));
  // One row for each action, with i used alike for key, label and target.
  for (size_t i = 0; i < kKeyListCount; ++i) {
    const char* label = kKeyListLabels[i];
    // Actions 5 to 12 are the Xbox buttons, so taking off 5 gives the descriptor's label index:
    // action 9, Xbox Black, becomes 4. Both limits have to move if an action is added before
    // these.
    if (i >= 5 && i <= 12) label = ControlLabel(info, i - 5, label);
    schema.push_back(String("keyboard", kKeyListKeys[i], &s.keyboard_keys[i], label, kKeyListHelp));
  }
}

// Puts the game's rows, in their own order, before the first texture row, or at the end if there
// is none. The rows are copied, but the copies share the targets and texts the descriptor's rows
// point to. Duplicates are not looked for: two rows with the same section and key would both
// receive the value.
void InsertGameRows(std::vector<Entry>& schema, const GameInfo& info) {
  auto at = schema.begin();
  for (; at != schema.end(); ++at) {
    // Compares the text, since equal literals need not share an address. The null test comes first
    // because strcmp must not be given a null pointer.
    if (at->section != nullptr && std::strcmp(at->section, "textures") == 0) break;
  }
  schema.insert(at, info.game_settings.begin(), info.game_settings.end());
}

}  // namespace

// Appends without clearing, so it expects an empty vector; a second call on the same one would
// double the rows. The targets point into the live settings, which means that reading a file
// through this schema changes them at once. InsertGameRows runs last because it needs the texture
// rows to be there already.
void BuildSchema(std::vector<Entry>& schema, const GameInfo& info) {
  Settings& settings = Get();
  AddFixedRows(schema, settings, info);
  AddConditionalRows(schema, settings, info);
  AddKeyboardRows(schema, settings, info);
  InsertGameRows(schema, info);
}

void BuildSchema(std::vector<Entry>& schema) {
  BuildSchema(schema, GetGameInfo());
}

// Swapping with an empty temporary gives the memory back, which clear need not do. The other
// fields keep their values, and a second call does no harm. A choice row emptied this way no
// longer counts as numeric.
void DestroyEntry(Entry& entry) {
  std::vector<const char*>().swap(entry.choices);
  std::vector<const char*>().swap(entry.choice_labels);
}

// Yields a number only if the entire text is one: "-3" gives -3, while "5.1", "12a", " 5" and "+5"
// give nothing, as from_chars takes neither leading spaces nor a plus sign. Null, empty text and a
// number too large for 64 bits give nothing too.
std::optional<int64_t> WholeNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const char* end = text + std::strlen(text);
  int64_t value = 0;
  auto [ptr, error] = std::from_chars(text, end, value, 10);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// All or nothing: one choice that is not a whole number makes the entire list count as words. An
// empty list is not numeric, so it does not pass merely for lack of a counterexample.
bool ChoicesAreNumbers(const Entry& entry) {
  if (entry.choices.empty()) return false;
  for (const char* choice : entry.choices) {
    if (!WholeNumber(choice)) return false;
  }
  return true;
}

// Gives the number an integer target holds for the choice at index: in 30, 60, 120 index 2 gives
// 120, in low, mid, high it gives 2. The index has to lie within choices, as it is not checked.
// The reader narrows the result to 32 bits, so stored numbers have to fit.
int64_t ChoiceValue(const Entry& entry, size_t index) {
  if (ChoicesAreNumbers(entry)) return *WholeNumber(entry.choices[index]);
  return static_cast<int64_t>(index);
}

// Returns the built-in label, without the replacement a descriptor may have for the Xbox buttons.
// The action has to be from 0 to kKeyListCount - 1: there is no range check, and a negative one
// would turn into a huge index.
const char* KeyListLabel(int action) {
  return kKeyListLabels[static_cast<size_t>(action)];
}

}  // namespace qv::settings
