#pragma once
// Everything the runtime must know about the one game it runs: names and texts,
// file names, the title id, the translated images, the game's own settings
// rows, presets, feature flags and the hook slots of the game-specific layer.

#include <cstdint>
#include <string>
#include <vector>

#include <toml++/impl/forward_declarations.h>

#include "base/settings/entry.h"

namespace qv {

namespace input {
struct PadState;
}  // namespace input

struct GameInfo {
  struct TranslatedImage {
    std::string xbe_name;  // lower case
    std::string image_name;
  };
  struct Preset {
    struct Value {
      std::string setting;  // section.key
      std::string value;    // a literal that reads the same in TOML and JSON
    };
    std::string name;
    std::vector<Value> values;
  };
  struct KeyListOverride {
    uint32_t index;
    std::string keys;
  };
  struct Achievement {
    std::string key;
    std::string title;
    std::string text;
  };

  // Texts the console game showed as wide text are held as UTF-8.
  std::string window_title;
  std::string dialog_caption;
  std::string class_name;
  std::string short_name;
  std::string settings_file_name;
  std::string version_text;
  std::string splash_name;
  std::string asset_hint;
  uint32_t title_id = 0;
  std::vector<TranslatedImage> translated_images;
  std::vector<settings::Entry> game_settings;
  std::vector<Preset> presets;
  std::vector<std::string> control_labels;

  void (*after_settings_load)(const toml::table& parsed) = nullptr;
  void (*settings_applied)() = nullptr;
  void (*image_loaded)() = nullptr;
  void (*window_ready)(void* window) = nullptr;
  bool (*window_message)(void* window, uint32_t message, uint64_t wparam, int64_t lparam,
                         int64_t* result) = nullptr;
  void (*menu_layer)(double value) = nullptr;
  void (*pad)(int port, input::PadState* state) = nullptr;
  void (*rumble)(int port, uint16_t* low_speed, uint16_t* high_speed) = nullptr;

  bool controller_remapping = false;
  bool online_coop = false;
  std::vector<KeyListOverride> key_list_overrides;
  std::vector<std::string> quick_settings;
  void (*settings_save)() = nullptr;
  void (*setting_changed)(settings::Entry* entry) = nullptr;
  uint32_t menu_look = 0;
  std::string menu_title;
  void (*file_opened)(const char* guest_path) = nullptr;
  bool (*file_hidden)(const char* guest_path) = nullptr;
  void (*file_read)(const char* guest_path) = nullptr;
  bool (*missing_file)(const char* path) = nullptr;
  bool (*menu_query)() = nullptr;
  bool a_starts_in_menus = false;
  bool mouse_camera = false;
  bool (*camera_query)() = nullptr;
  bool mouse_vertical_reversed = false;
  bool mouse_horizontal_reversed = false;
  bool camera_inversion = false;
  float walk_deflection = 0.0f;
  bool a_may_start_in_menus = false;
  bool (*start_query)() = nullptr;
  std::vector<Achievement> achievements;
  std::string discord_app_id;  // empty: unset
  void (*presence_details)(std::string* text) = nullptr;
  void (*presence_state)(std::string* text) = nullptr;
  std::string vulkan_label;  // empty: unset
};

// The one descriptor, filled during static initialisation; its hook slots stay empty
// until start-up fills them.
const GameInfo& GetGameInfo();
// For start-up alone, which puts the game layer's hooks into their slots before any
// other thread starts.
GameInfo& GameInfoForStartUp();

}  // namespace qv
