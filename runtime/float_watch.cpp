#include "runtime/float_watch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "platform/float_traps.h"
#include "runtime/dispatch.h"
#include "runtime/trap.h"

namespace qv::dispatch {
namespace {

struct Watched {
  uint32_t address;
  HostFunction function;
  const char* name;
  bool guest_code;
};

// Written by the build before guest code runs, read by every guest thread and the trap's
// handler; sorted by address.
std::vector<Watched>& WatchedFunctions() {
  static auto* watched = new std::vector<Watched>();
  return *watched;
}

const Watched* FindWatched(uint32_t address) {
  const std::vector<Watched>& watched = WatchedFunctions();
  const auto at = std::lower_bound(watched.begin(), watched.end(), address,
                                   [](const Watched& w, uint32_t a) { return w.address < a; });
  return at != watched.end() && at->address == address ? &*at : nullptr;
}

// The addresses of the functions the thread is in, innermost last; deeper ones are counted.
constexpr uint32_t kStackDepth = 512;
struct CallStack {
  uint32_t addresses[kStackDepth];
  uint32_t depth = 0;
};
thread_local CallStack t_calls;

// The function named by XBE_FLOAT_TRAP=<name>, whose first trap stops the run; null for the
// other values.
const char* StopName() {
  static const char* name = [] {
    const char* value = std::getenv("XBE_FLOAT_TRAP");
    if (value == nullptr || std::string_view(value) == "all" || std::string_view(value) == "1") {
      return static_cast<const char*>(nullptr);
    }
    return value;
  }();
  return name;
}

const char* NameOf(uint32_t address) {
  const Watched* w = FindWatched(address);
  return w != nullptr ? w->name : "a function of no row";
}

// Each pair of function and caller that trapped in the phase, so that a run that goes on logs it
// once a phase.
constexpr uint32_t kSitesKept = 256;
struct Sites {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  uint64_t pairs[kSitesKept];
  uint32_t count = 0;
};
Sites& SitesSeen() {
  static auto* sites = new Sites();
  return *sites;
}
void Lock(Sites& sites) {
  while (sites.busy.test_and_set(std::memory_order_acquire)) {
  }
}
// True the first time the pair traps in the phase (and whenever the list is full).
bool FirstTime(uint32_t inner, uint32_t outer) {
  Sites& sites = SitesSeen();
  Lock(sites);
  const uint64_t pair = uint64_t{inner} << 32 | outer;
  bool first = true;
  for (uint32_t i = 0; i < sites.count && first; ++i) first = sites.pairs[i] != pair;
  if (first && sites.count < kSitesKept) sites.pairs[sites.count++] = pair;
  sites.busy.clear(std::memory_order_release);
  return first;
}

// Inside the signal handler: no allocation, and the log's line for the crash path.
bool Report(platform::FloatTrap trap, const char* where) {
  const bool go_on = FloatWatchGoesOn();
  const char* what =
      trap == platform::FloatTrap::kDivisionByZero ? "a division by zero" : "an invalid operation";
  const CallStack& calls = t_calls;
  if (calls.depth == 0 || calls.depth > kStackDepth) {
    log::WriteFromSignal(log::Severity::kAlways,
                         "float watch: %s in guest code %u calls deep, outside the watch's stack, "
                         "at %s",
                         what, calls.depth, where);
    return go_on;
  }
  const uint32_t inner = calls.addresses[calls.depth - 1];
  const uint32_t outer = calls.depth >= 2 ? calls.addresses[calls.depth - 2] : 0;
  const bool stop_here = StopName() != nullptr && std::strcmp(NameOf(inner), StopName()) == 0;
  if (go_on && !stop_here && !FirstTime(inner, outer)) return true;
  if (calls.depth == 1) {
    log::WriteFromSignal(log::Severity::kAlways,
                         "float watch: %s in %s (%08X), called from the host, at %s", what,
                         NameOf(inner), inner, where);
  } else {
    log::WriteFromSignal(log::Severity::kAlways,
                         "float watch: %s in %s (%08X), called from %s (%08X), at %s", what,
                         NameOf(inner), inner, NameOf(outer), outer, where);
  }
  return go_on && !stop_here;
}

// Every watched function's entry: the dispatcher wrote the target it calls.
void WatchedCall(X86Context& ctx, uint8_t* mem) {
  const uint32_t target = ctx.last_target;
  const Watched* w = FindWatched(target);
  if (w == nullptr) GuestTrap(ctx, mem, target, "the float watch has no function here");
  const FloatWatchFrame frame(target, w->guest_code);
  w->function(ctx, mem);
}

}  // namespace

bool FloatWatchOn() {
  static const bool on = std::getenv("XBE_FLOAT_TRAP") != nullptr;
  return on;
}

bool FloatWatchGoesOn() {
  static const bool go_on = [] {
    const char* value = std::getenv("XBE_FLOAT_TRAP");
    return value != nullptr && (std::string_view(value) == "all" || StopName() != nullptr);
  }();
  return go_on;
}

void WatchFunctions(std::span<const Row> rows, std::span<const FunctionEntry> table,
                    std::vector<HostFunction>& slots, std::vector<HostFunction>& stand_ins) {
  std::vector<Watched>& watched = WatchedFunctions();
  watched.clear();
  for (const FunctionEntry& entry : table) {
    if (entry.host_function == nullptr) break;
    const uint32_t address = static_cast<uint32_t>(entry.guest_address);
    Watched w{address, entry.host_function, "a function of no row", true};
    for (const Row& row : rows) {
      if (row.address == address && row.function == entry.host_function) {
        w.name = row.name;
        w.guest_code = row.kind == RowKind::kTranslated;
      }
    }
    watched.push_back(w);
  }
  for (HostFunction& slot : slots) {
    if (slot != nullptr) slot = WatchedCall;
  }
  for (HostFunction& stand_in : stand_ins) {
    if (stand_in != nullptr) stand_in = WatchedCall;
  }
  // Made before the handler can be the first to ask.
  FloatWatchGoesOn();
  StopName();
  SitesSeen();
  platform::InstallFloatTrapHandler(Report);
  log::Write(log::Severity::kAlways,
             "float watch: %zu functions run with traps on invalid operations and divisions by "
             "zero",
             static_cast<size_t>(std::count_if(watched.begin(), watched.end(),
                                               [](const Watched& w) { return w.guest_code; })));
}

void BeginFloatWatchPhase(const char* phase) {
  if (!FloatWatchOn()) return;
  Sites& sites = SitesSeen();
  // Only integer work while the lock is held: a trap on this thread would wait for it.
  Lock(sites);
  sites.count = 0;
  sites.busy.clear(std::memory_order_release);
  log::Write(log::Severity::kAlways,
             "float watch: %s begins; each place that traps is logged again", phase);
}

FloatWatchFrame::FloatWatchFrame(uint32_t address, bool guest_code)
    : traps_were_on_(platform::SetFloatTraps(guest_code)) {
  CallStack& calls = t_calls;
  if (calls.depth < kStackDepth) calls.addresses[calls.depth] = address;
  ++calls.depth;
}

FloatWatchFrame::~FloatWatchFrame() {
  --t_calls.depth;
  platform::SetFloatTraps(traps_were_on_);
}

}  // namespace qv::dispatch
