#include "base/hooks/imgui_mutex.h"

namespace qv::app {

std::recursive_mutex& ImGuiMutex() {
  // Never destroyed: threads may still hold it while the process ends.
  static auto* mutex = new std::recursive_mutex();
  return *mutex;
}

}  // namespace qv::app
