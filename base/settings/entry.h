#pragma once
// One row of the settings schema: where a setting lives in settings.toml, what
// it holds, which value it fills and how the menu and the launcher show it.

#include <cstdint>
#include <vector>

#include "base/settings/text.h"

namespace qv::settings {

enum EntryType : uint32_t { kBool = 0, kInt = 1, kFloat = 2, kChoice = 3, kString = 4 };

struct Entry {
  const char* section = nullptr;
  const char* key = nullptr;
  uint32_t type = kBool;
  const char* label = nullptr;
  const char* help = nullptr;
  bool* bool_target = nullptr;
  int32_t* int_target = nullptr;
  Text* text_target = nullptr;
  // Inclusive; float rows count in hundredths.
  int64_t lower = 0;
  int64_t upper = 0;
  std::vector<const char*> choices;
  // The name in the old flat layout of settings.toml; null for later settings.
  const char* flat_key = nullptr;
  float* float_target = nullptr;
  std::vector<const char*> choice_labels;
};

}  // namespace qv::settings
