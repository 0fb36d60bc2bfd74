#include "runtime/dispatch.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/cpu.h"
#include "runtime/dispatch_parking.h"
#include "runtime/exports.h"
#include "runtime/float_watch.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/memory.h"
#include "runtime/trap.h"

namespace qv::dispatch {
namespace {

constexpr uint32_t kExportWindow = kExportWindowEnd - 1 - kExportWindowStart;  // 400 ordinals
static_assert(kExportWindowStart == exports::kThunkBase);

struct State {
  const Image* registered = nullptr;
  bool lockstep_capable = false;
  std::vector<FunctionEntry> table{{0, nullptr}};
  std::vector<FunctionEntry> displaced;  // sorted by address
  std::vector<HostFunction> slots;
  std::vector<HostFunction> stand_ins;
  std::vector<RowCheck> row_checks;
  std::vector<uint32_t> resume_bits;
  log::LineBudget outside_scheduler_calls{5};
};

// Made once and never destroyed: guest threads may still dispatch while the process ends.
State& GetState() {
  static auto* state = new State();
  return *state;
}

// Gives the gate back when the call that took it ends, also by an exception.
class GateTaken {
 public:
  explicit GateTaken(bool taken) : taken_(taken) {}
  GateTaken(const GateTaken&) = delete;
  GateTaken& operator=(const GateTaken&) = delete;
  ~GateTaken() {
    if (taken_) kernel::GateRelease();
  }

 private:
  bool taken_;
};

}  // namespace

void RegisterImage(const Image& image) {
  GetState().registered = &image;
}

const Image* RegisteredImage() {
  return GetState().registered;
}

bool ImageLockstepCapable() {
  return GetState().lockstep_capable;
}

void RegisterRowCheck(RowCheck check) {
  GetState().row_checks.push_back(check);
}

bool RunRowChecks() {
  bool pass = true;
  for (RowCheck check : GetState().row_checks) pass = check(RegisteredRows()) && pass;
  return pass;
}

bool Build() {
  if (!exports::CheckRegistrations() || !RunRowChecks()) return false;
  const Image* image = RegisteredImage();
  if (image == nullptr) {
    log::Write(log::Severity::kError, "dispatch: no translated image is linked in");
    return false;
  }
  return BuildFrom(*image, RegisteredRows());
}

void SwapBuild(ParkedBuild& parked) {
  State& s = GetState();
  s.table.swap(parked.table);
  s.displaced.swap(parked.displaced);
  s.slots.swap(parked.slots);
  s.stand_ins.swap(parked.stand_ins);
  s.resume_bits.swap(parked.resume_bits);
  std::swap(s.lockstep_capable, parked.lockstep_capable);
  std::swap(detail::g_tables.code_start, parked.code_start);
  detail::g_tables = {detail::g_tables.code_start, static_cast<uint32_t>(s.slots.size()),
                      s.resume_bits.data(), s.slots.data(), s.stand_ins.data()};
}

bool BuildFrom(const Image& image, std::span<const Row> rows) {
  State& s = GetState();
  const ImageDescriptor& d = image.descriptor;
  if (d.code_end < d.code_start) {
    log::Write(log::Severity::kError, "dispatch: code range %08X..%08X is empty", d.code_start,
               d.code_end);
    return false;
  }
  std::vector<FunctionEntry> table;
  std::vector<FunctionEntry> displaced;
  if (!MergeRows(rows, table, &displaced)) return false;

  std::vector<HostFunction> stand_ins(kStandInCount, nullptr);
  bool on_grid = true;
  for (const FunctionEntry& entry : table) {
    const uint64_t offset = entry.guest_address - kStandInBase;
    if (entry.host_function == nullptr || entry.guest_address < kStandInBase ||
        entry.guest_address >= kStandInEnd) {
      continue;
    }
    if (offset % kStandInStride != 0) {
      for (const Row& row : rows) {
        if (row.address == entry.guest_address) {
          log::Write(log::Severity::kError, "dispatch: row %s at %08X is off the stand-in grid",
                     row.name, row.address);
        }
      }
      on_grid = false;
      continue;
    }
    stand_ins[offset / kStandInStride] = entry.host_function;
  }
  if (!on_grid) return false;

  const uint32_t size = d.code_end - d.code_start;
  s.slots.assign(size, nullptr);
  size_t count = 0;
  for (const FunctionEntry& entry : table) {
    if (entry.host_function == nullptr) break;
    ++count;
    if (entry.guest_address >= d.code_start && entry.guest_address < d.code_end) {
      s.slots[entry.guest_address - d.code_start] = entry.host_function;
    }
  }
  s.resume_bits.assign(size / 32 + 1, 0);
  for (const uint32_t* p = image.resume_list; p != nullptr && *p != 0; ++p) {
    if (*p >= d.code_start && *p < d.code_end) {
      const uint32_t offset = *p - d.code_start;
      s.resume_bits[offset / 32] |= 1u << (offset % 32);
    }
  }
  if (FloatWatchOn()) WatchFunctions(rows, table, s.slots, stand_ins);
  s.table = std::move(table);
  s.displaced = std::move(displaced);
  s.stand_ins = std::move(stand_ins);
  s.lockstep_capable = image.lockstep_capable;
  detail::g_tables = {d.code_start, size, s.resume_bits.data(), s.slots.data(), s.stand_ins.data()};
  log::Write(log::Severity::kInfo, "dispatch: %zu functions over %08X..%08X", count, d.code_start,
             d.code_end);
  return true;
}

std::span<const FunctionEntry> FunctionTable() {
  return GetState().table;
}

uint32_t CodeStart() {
  return detail::g_tables.code_start;
}

uint32_t CodeEnd() {
  return detail::g_tables.code_start + detail::g_tables.code_size;
}

HostFunction Lookup(uint32_t address) {
  const detail::Tables& t = detail::g_tables;
  const uint32_t offset = address - t.code_start;
  if (offset < t.code_size) return t.slots[offset];
  const uint32_t stand_in = address - kStandInBase;
  if (stand_in < kStandInEnd - kStandInBase && stand_in % kStandInStride == 0 &&
      t.stand_ins != nullptr) {
    return t.stand_ins[stand_in / kStandInStride];
  }
  return nullptr;
}

HostFunction LookupDisplaced(uint32_t address) {
  const std::vector<FunctionEntry>& displaced = GetState().displaced;
  const auto at =
      std::lower_bound(displaced.begin(), displaced.end(), address,
                       [](const FunctionEntry& e, uint32_t a) { return e.guest_address < a; });
  return at != displaced.end() && at->guest_address == address ? at->host_function : nullptr;
}

void RunDisplaced(X86Context& ctx, uint8_t* mem, uint32_t address) {
  const HostFunction body = LookupDisplaced(address);
  if (body == nullptr) {
    GuestTrap(ctx, mem, address,
              "the game's own function under the replacement is not in the image");
  }
  if (!FloatWatchOn()) return body(ctx, mem);
  const FloatWatchFrame frame(address, true);
  body(ctx, mem);
}

void detail::ThrowResume(uint32_t target, uint32_t esp) {
  throw X86Resume{target, esp};
}

void detail::CallOutsideCode(X86Context& ctx, uint8_t* mem, uint32_t target) {
  const uint32_t stand_in = target - kStandInBase;
  if (stand_in < kStandInEnd - kStandInBase) {
    const HostFunction function = stand_in % kStandInStride == 0 && g_tables.stand_ins != nullptr
                                      ? g_tables.stand_ins[stand_in / kStandInStride]
                                      : nullptr;
    if (function != nullptr) return function(ctx, mem);
    const uint32_t return_address = Load<uint32_t>(mem, ctx.esp);
    log::Write(log::Severity::kError,
               "dispatch: call to stand-in %08X, which has no function (return address %08X)",
               target, return_address);
    GuestTrap(ctx, mem, return_address, "call to an empty stand-in");
  }
  const uint32_t k = target - exports::kThunkBase;
  if (k <= kExportWindow) {
    if (!FloatWatchOn()) return exports::Call(ctx, mem, k / 4);
    const FloatWatchFrame frame(target, false);
    return exports::Call(ctx, mem, k / 4);
  }
  const uint32_t return_address = Load<uint32_t>(mem, ctx.esp);
  log::Write(log::Severity::kError,
             "indirect call to %08X has no recompiled function (return address %08X, esp %08X)",
             target, return_address, ctx.esp);
  log::Write(log::Severity::kError,
             "add 0x%X to [functions] in the image's config/*.toml and rebuild", target);
  GuestTrap(ctx, mem, return_address, "indirect call to unknown code");
}

void ResumeAt(X86Context& ctx, uint8_t* mem, const X86Resume& resume) {
  ctx.esp = resume.esp;
  ctx.last_target = resume.target;
  detail::g_tables.slots[resume.target - detail::g_tables.code_start](ctx, mem);
}

detail::GuestResult detail::CallGuestCore(X86Context& ctx, uint8_t* mem, uint32_t address,
                                          const uint32_t* args, uint32_t count,
                                          RegisterArgs registers) {
  if (kernel::LockstepMode() && !kernel::IsLockstepParticipant()) {
    if (GetState().outside_scheduler_calls.Take()) {
      log::Write(log::Severity::kAlways,
                 "lockstep: guest code %08X called from a thread outside the scheduler", address);
    }
  }
  const GateTaken gate(kernel::GateOn() && kernel::Locals().gate_held == 0 &&
                       kernel::GateAcquire());

  const uint32_t saved[8] = {ctx.eax, ctx.ecx, ctx.edx, ctx.ebx,
                             ctx.esp, ctx.ebp, ctx.esi, ctx.edi};
  if (registers.count >= 1) ctx.ecx = registers.ecx;
  if (registers.count >= 2) ctx.edx = registers.edx;
  for (uint32_t i = count; i-- > 0;) cpu::Push(ctx, mem, args[i]);
  cpu::Push(ctx, mem, ReturnSentinel);
  CallIndirect(ctx, mem, address);

  const GuestResult result{ctx.eax, ctx.edx};
  ctx.eax = saved[0];
  ctx.ecx = saved[1];
  ctx.edx = saved[2];
  ctx.ebx = saved[3];
  ctx.esp = saved[4];
  ctx.ebp = saved[5];
  ctx.esi = saved[6];
  ctx.edi = saved[7];
  return result;
}

uint32_t CallGuest(X86Context& ctx, uint8_t* mem, uint32_t address, const uint32_t* args,
                   uint32_t count) {
  return detail::CallGuestCore(ctx, mem, address, args, count, {0, 0, 0}).eax;
}

}  // namespace qv::dispatch
