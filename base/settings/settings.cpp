/*
 * Holds the one settings record and fills its key lists, which the Settings type itself leaves
 * empty. The first Get builds the record, copies in the default table and then lays the game's
 * overrides on top; later calls return the same object. Names, defaults and record entries are
 * tied together only by their index, 0 to 20.
 */
#include "base/settings/settings.h"

#include "base/settings/reader.h"

namespace qv::settings {

const std::array<const char*, kKeyListCount> kKeyListKeys = {"move_up",
                                                             "move_down",
                                                             "move_left",
                                                             "move_right",
                                                             "walk",
                                                             "a",
                                                             "b",
                                                             "x",
                                                             "y",
                                                             "black",
                                                             "white",
                                                             "left_trigger",
                                                             "right_trigger",
                                                             "start",
                                                             "back",
                                                             "left_stick",
                                                             "right_stick",
                                                             "dpad_up",
                                                             "dpad_down",
                                                             "dpad_left",
                                                             "dpad_right"};

// Parallel to kKeyListKeys, so a new or moved key must change at the same position in both: index
// 5 is "a" and "Mouse1, Enter".
const std::array<const char*, kKeyListCount> kKeyListDefaults = {
    "W",     "S",      "A", "D",   "LAlt",   "Mouse1, Enter", "LCtrl, Backspace",
    "Q",     "Mouse2", "E", "Tab", "LShift", "Space, Mouse3", "Esc",
    "Grave", "F5",     "",  "Up",  "Down",   "Left",          "Right"};

void SetDefaultKeyLists(Settings& settings,
                        const std::vector<GameInfo::KeyListOverride>& overrides) {
  for (int i = 0; i < kKeyListCount; ++i) settings.keyboard_keys[i] = kKeyListDefaults[i];
  for (const auto& entry : overrides) {
    // An index of 21 or more is skipped rather than written past the array, and of two overrides
    // for one index the later wins.
    if (entry.index < static_cast<uint32_t>(kKeyListCount)) {
      settings.keyboard_keys[entry.index] = entry.keys;
    }
  }
}

Settings& Get() {
  // Made once and never destroyed: other threads may read settings while the
  // process ends.
  static Settings* settings = [] {
    auto* made = new Settings();
    SetDefaultKeyLists(*made, GetGameInfo().key_list_overrides);
    return made;
  }();
  return *settings;
}

void ResetForTest() {
  Settings& settings = Get();
  // Assigned in place, so references and pointers into the record stay valid. The fresh value has
  // empty key lists, hence the refill after it.
  settings = Settings();
  SetDefaultKeyLists(settings, GetGameInfo().key_list_overrides);
  ResetLoadForTest();
}

}  // namespace qv::settings
