// Fuzz target: the achievements.txt reader over arbitrary file text against a test list.
// Only listed ids may come out, and what the writer makes of the result must read back
// as the same, or the next start would lose or change progress.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/game/game_info.h"
#include "extras/achievements_file.h"

namespace {

const std::vector<qv::GameInfo::Achievement>& List() {
  static const auto* list = new std::vector<qv::GameInfo::Achievement>{
      {"first", "First steps", "Walk a little."},
      {"second", "Further", "Walk a lot."},
      {"", "Nameless", "The empty id."},
      {"x=y", "Equals", "An id that a line cannot name."},
  };
  return *list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace achievements = qv::achievements;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  achievements::StoreContents read;
  achievements::ParseStoreText(text, List(), read);
  for (const auto& [id, time] : read.earned) {
    bool listed = false;
    for (const qv::GameInfo::Achievement& entry : List()) listed |= entry.key == id;
    if (!listed) std::abort();
  }

  const std::string written = achievements::StoreText(read, List());
  achievements::StoreContents again;
  achievements::ParseStoreText(written, List(), again);
  if (again.earned != read.earned || again.counters != read.counters) std::abort();
  return 0;
}
