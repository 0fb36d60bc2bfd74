/*
 * Flips one process-wide atomic flag, and just the call that finds it false logs.
 */
#include "menu/open.h"

#include <atomic>

#include "base/log.h"

namespace qv::menu {
namespace {

std::atomic<bool> g_open{false};

}  // namespace

void Open() {
  if (g_open.exchange(true)) return;
  log::Write(log::Severity::kAlways, "menu: open");
}

void ResetOpenForTest() {
  g_open.store(false);
}

}  // namespace qv::menu
