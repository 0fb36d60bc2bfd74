#pragma once
// The settings record: every choice the player makes about how the game runs,
// with this game's defaults, and the one process-wide instance.

#include <array>
#include <cstdint>
#include <vector>

#include "base/game/game_info.h"
#include "base/settings/text.h"

namespace qv::settings {

constexpr int kKeyListCount = 21;
constexpr int kControlCount = 8;

// Values only; keys, limits and labels are the schema's. A choice field holds the
// choice's index, or its number when every choice of the setting is a number.
struct Settings {
  int32_t display_mode = 1;
  Text display_screen = "main";
  int32_t display_refresh = 0;
  int32_t display_width = 0;
  int32_t display_height = 0;
  int32_t display_render_percent = 100;
  int32_t frame_rate_cap = 0;
  bool display_vsync = true;
  int32_t graphics_anisotropic_filtering = 0;
  Text network_join_ip;
  Text network_online_coop = "off";
  Text network_online_address;
  int32_t network_online_port = 47100;
  bool graphics_widescreen = false;
  bool textures_dump = false;
  bool textures_replace = true;
  float graphics_brightness = 1.0f;
  float graphics_lod_bias = 0.0f;
  bool graphics_console_textures = false;
  int32_t graphics_sharpening = 0;
  bool graphics_smaa = false;
  bool graphics_smooth_2d = true;
  bool display_show_fps = false;
  int32_t graphics_anti_aliasing = 0;
  int32_t graphics_upscaler = 0;
  int32_t graphics_upscaler_quality = 1;
  int32_t graphics_frame_generation = 0;
  int32_t graphics_frame_generation_frames = 2;
  bool graphics_hdr = false;
  int32_t graphics_hdr_paper_white = 200;
  int32_t graphics_hdr_peak = 1000;
  int32_t graphics_renderer = 0;
  int32_t graphics_colour_look = 0;
  int32_t graphics_look_strength = 100;
  int32_t input_vibration = 100;
  int32_t input_stick_deadzone = 0;
  int32_t input_trigger_threshold = 0;
  // A, B, X, Y, Black, White, left trigger, right trigger: the controller button
  // (index into the controls choices) that plays each Xbox button.
  std::array<int32_t, kControlCount> controls = {0, 1, 2, 3, 5, 4, 6, 7};
  int32_t audio_speakers = 0;
  int32_t graphics_movie_display = 0;
  int32_t graphics_movie_sharpening = 75;
  int32_t graphics_cutscene_audio_delay = 0;
  bool graphics_movie_subtitles = true;
  bool keyboard_enabled = true;
  int32_t keyboard_player = 1;
  // Empty until `Get` fills the defaults of the key-list table.
  std::array<Text, kKeyListCount> keyboard_keys;
  bool keyboard_mouse_aim = true;
  bool keyboard_mouse_camera = true;
  int32_t keyboard_mouse_sensitivity = 100;
  bool keyboard_mouse_invert_y = false;
  bool input_invert_camera_y = false;
  bool input_invert_camera_x = false;
  bool keyboard_mouse_menus = true;
  bool window_pause_unfocused = false;
  bool window_mute_unfocused = false;
  int32_t log_level = 0;
  bool window_background_input = true;
  bool achievements_notify = true;
  bool discord_enabled = false;
  Text discord_app_id;
  int32_t system_fast_forward_speed = 3;
  bool system_fast_forward_toggle = false;
};

// The setting keys and default texts of the 21 keyboard key lists, by index.
extern const std::array<const char*, kKeyListCount> kKeyListKeys;
extern const std::array<const char*, kKeyListCount> kKeyListDefaults;

// The one record; the first call builds it with the defaults and the game
// descriptor's key-list overrides.
Settings& Get();

// Sets the key lists to their defaults, then applies the overrides in order.
void SetDefaultKeyLists(Settings& settings,
                        const std::vector<GameInfo::KeyListOverride>& overrides);

// Test hook: puts the one record back to its first-use state.
void ResetForTest();

}  // namespace qv::settings
