/*
 * Answers the game's controller calls from host input or the online session. Initialising clears
 * the device-type records, publishes a mask of connected ports and starts a thread that refreshes
 * it; opening a port gives a handle, and each state read through it compares the pad with the last
 * one seen to number the changes. The handles, the image table and the poller's once flag live in
 * one shared Pads object, whose mutex guards the handle table and the port update. The last lines
 * register the functions at the image's addresses while the program starts up.
 */
#include "input/xapi.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/log.h"
#include "base/log_limit.h"
#include "boot/fs/device_map.h"
#include "input/input.h"
#include "input/pad_script.h"
#include "input/replay.h"
#include "netplay/netplay.h"
#include "platform/host_thread.h"
#include "runtime/allocators.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/objects.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/relaunch_names.h"

namespace qv::xapi {
namespace {

constexpr uint32_t kPorts = 4;
// Win32 error numbers, which the guest receives as they are in eax.
constexpr u32 kInvalidHandle = 6;
constexpr u32 kDeviceNotConnected = 1167;
constexpr u32 kPending = 997;
constexpr u32 kFileNotFound = 2;
constexpr u32 kPathLimit = 4096;
constexpr uint64_t kPollStack = 256 * 1024;

// The game image's addresses; the three functions without a known entry and the second
// device type are not located in it yet.
constexpr ImageTable kGameImage = {
    .init_devices = 0x2ACFE1,
    .input_open = 0x2ACC4B,
    .input_close = 0,
    .input_get_state = 0x2ACE8B,
    .input_set_state = 0,
    .mount_utility_drive = 0,
    .launch_new_image = 0x128956,
    .gamepad_type = 0x2A98F4,
    .other_type = 0,
};

// Packets are counted per handle, so two handles on one port number their changes apart. An absent
// pad is the starting state, so the first read of a present one gives packet 1.
struct PadHandle {
  u32 port = 0;
  u32 packet = 0;
  input::PadState last;
};

// FNV-1a 64 over the handle's four bytes.
struct HandleHash {
  size_t operator()(u32 handle) const {
    uint64_t hash = 0xcbf29ce484222325;
    for (int i = 0; i < 4; ++i) {
      hash ^= (handle >> (8 * i)) & 0xFF;
      hash *= 0x100000001b3;
    }
    return static_cast<size_t>(hash);
  }
};

struct Pads {
  std::mutex mutex;  // the pad mutex: the handle table and the port update
  std::unordered_map<u32, PadHandle, HandleHash> handles;
  ImageTable table = kGameImage;
  std::once_flag poller;
};

// The object is never destroyed: the poller is detached and may still take the mutex while the
// process exits.
Pads& ThePads() {
  static auto* pads = new Pads();
  return *pads;
}

log::LineBudget open_lines{8};

// Bit n of the mask stands for port n. The whole update runs under the pad mutex, because both the
// poller and the game's own initialising call come through here.
void UpdatePortsIn(uint8_t* mem) {
  Pads& p = ThePads();
  std::lock_guard<std::mutex> lock(p.mutex);
  u32 mask = 0;
  for (uint32_t port = 0; port < kPorts; ++port) {
    if (input::PortConnected(port)) mask |= 1u << port;
  }
  // A script or a running replay needs no controller: with a pad on port 1 alone, mask 2 becomes
  // 3.
  if (!PadScript().empty() || replay::Active()) mask |= 1;
  // Comes after the other sources because it replaces their answer instead of adding to it.
  if (netplay::IsPlaying()) mask = 3;
  if (mem == nullptr || p.table.gamepad_type == 0) return;
  auto record = Deref(mem, Guest<DeviceType>{p.table.gamepad_type});
  const u32 old = record.connected();
  // An unchanged mask leaves the record alone and logs nothing, so the poller can come by four
  // times a second unnoticed.
  if (mask == old) return;
  // Changed bits are ORed in and pile up until something clears them. Going from mask 1 to 3 adds
  // bit 2, and going on to 0 adds 3.
  record.changed() |= old ^ mask;
  record.connected() = mask;
  log::Write(log::Severity::kInfo, "xapi: controller ports now %X", mask);
}

void PollEntry(void*) {
  platform::SetCurrentThreadName("controller ports");
  PortPollThread();
}

input::PadState ReadGuestPad(u32 port) {
  input::PadState state;
  // In an online game the session supplies the pad for both players, so local devices, script and
  // replay are all passed over here.
  if (netplay::IsPlaying()) {
    netplay::PadForPort(&state, port);
    return state;
  }
  input::ReadPad(&state, port);
  ApplyPadScript(port, &state);
  // Goes last, so that it is handed the pad with the script's presses in it, and runs once for
  // each offline read of port 0.
  if (port == 0) replay::Step(&state);
  return state;
}

}  // namespace

const ImageTable& GameImageTable() {
  return kGameImage;
}

const ImageTable& CurrentImageTable() {
  return ThePads().table;
}

// Written without the mutex, so call it while no other thread uses the table.
void SetImageTableForTest(const ImageTable& table) {
  ThePads().table = table;
}

u32 hle_XInitDevices(Env& g, u32 /*type_count*/, u32 /*types*/) {
  Pads& p = ThePads();
  for (u32 type : {p.table.gamepad_type, p.table.other_type}) {
    if (type == 0) continue;
    auto record = g[Guest<DeviceType>{type}];
    record.connected() = 0;
    record.changed() = 0;
    record.previous() = 0;
  }
  // With the records just zeroed, a pad that is already plugged in shows up as a change: mask 1
  // gives connected 1 and changed 1.
  UpdatePortsIn(g.mem);
  // A repeated call clears and publishes again but starts no second thread.
  std::call_once(p.poller, [] {
    // The poller runs by the host's clock and would change guest memory at a different point in
    // each run, which lockstep can't allow.
    if (kernel::LockstepMode()) return;
    platform::StartDetachedThread(kPollStack, &PollEntry, nullptr);
  });
  return 0;
}

u32 hle_XInputOpen(Env& g, u32 type, u32 port, u32 /*slot*/, u32 /*polling*/) {
  if (open_lines.Take())
    log::Write(log::Severity::kInfo, "xapi: XInputOpen type %08X port %u", type, port);
  Pads& p = ThePads();
  // The test for 0 matters when the table has no gamepad type, since type 0 would then match it.
  // An empty port still opens; its absence shows when the state is read.
  if (type != p.table.gamepad_type || type == 0 || port >= kPorts) return 0;
  // The guest address of this block serves as the handle, which keeps open handles distinct.
  // Nothing here uses its contents.
  const u32 handle = memory::AllocateSystem(g.mem, 16, 16);
  if (handle == 0) return 0;
  std::lock_guard<std::mutex> lock(p.mutex);
  // Assigning replaces an entry left at a reused address, so a new handle starts from packet 0.
  p.handles[handle] = PadHandle{port, 0, {}};
  return handle;
}

u32 hle_XInputClose(Env& /*g*/, u32 handle) {
  Pads& p = ThePads();
  {
    // The entry goes before the block is freed. The other way round, another thread could open a
    // pad at the same address and have its new entry erased here.
    std::lock_guard<std::mutex> lock(p.mutex);
    p.handles.erase(handle);
  }
  memory::FreeSystem(handle);
  return 0;
}

namespace {

// The port an open handle reads; false for a handle that is not open.
bool PortOfHandle(Pads& p, u32 handle, u32& port) {
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.handles.find(handle);
  if (it == p.handles.end()) return false;
  port = it->second.port;
  return true;
}

}  // namespace

u32 hle_XInputGetState(Env& g, u32 handle, Guest<InputState> state_out) {
  Pads& p = ThePads();
  u32 port;
  if (!PortOfHandle(p, handle, port)) return kInvalidHandle;
  // The mutex is not held during the read, so opens, closes and port updates needn't wait for it.
  // The handle can be closed in that gap, hence the second lookup below.
  const input::PadState state = ReadGuestPad(port);
  // Returns before anything is written, so the caller's block keeps its contents and the packet
  // number stays as it was.
  if (!state.present) return kDeviceNotConnected;
  u32 packet;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    // A handle closed meanwhile comes back as a fresh one.
    PadHandle& entry = p.handles.try_emplace(handle).first->second;
    // Only a difference from this handle's last read counts: press, hold and release read as
    // packets n, n and n + 1.
    if (!(state == entry.last)) entry.packet += 1;
    entry.last = state;
    // Copied under the lock, because a close on another thread may erase the entry right after it.
    packet = entry.packet;
  }
  auto out = g[state_out];
  out.packet() = packet;
  const input::PadTail tail = input::TailOf(state);
  for (uint32_t i = 0; i < tail.size(); ++i) out.gamepad()[i] = tail[i];
  return 0;
}

u32 hle_XInputSetState(Env& g, u32 handle, Guest<Feedback> feedback) {
  Pads& p = ThePads();
  u32 port;
  if (!PortOfHandle(p, handle, port)) return kInvalidHandle;
  auto block = g[feedback];
  const u16 left = block.left_motor();
  const u16 right = block.right_motor();
  // Online, a guest port stands for a player and the local player's controller is host port 0.
  // With LocalPort() 1, a request on port 1 rumbles controller 0 and one on port 0 rumbles
  // nothing.
  if (netplay::IsPlaying()) {
    // Only the local player's own controller rumbles.
    if (port == netplay::LocalPort()) input::SetRumble(0, left, right);
  } else if (port < kPorts) {
    input::SetRumble(port, left, right);
  }
  // The request is complete already, though the caller is told it is pending. The status is
  // cleared before the event is signalled, so a thread the event wakes finds 0 there.
  block.status() = 0;
  if (const u32 event = block.event(); event != 0) {
    if (std::shared_ptr<kernel::Object> object = kernel::LookupHandle(event))
      kernel::SignalObject(*object);
  }
  return kPending;
}

u32 hle_XMountUtilityDrive(Env& /*g*/, u32 /*format*/) {
  fs::CreateSymbolicLink("\\??\\Z:", "\\Device\\Harddisk0\\Partition5");
  return 1;
}

u32 hle_XLaunchNewImage(Env& g, u32 path_address, u32 /*launch_data*/) {
  // A null path is the console's dashboard, which names no image.
  const std::string path =
      path_address == 0 ? std::string() : ReadGuestCString(g.mem, path_address, kPathLimit);
  const u32 address = ThePads().table.launch_new_image;
  if (boot::FindRecompiledImage(path) != nullptr) {
    // This replacement is registered at the same address, so the search must take a translated row
    // only; without the kind test it could call itself. If there is no such row, the launch is
    // refused below.
    for (const dispatch::Row& row : dispatch::RegisteredRows()) {
      if (row.address != address || row.kind != dispatch::RowKind::kTranslated) continue;
      // The image's own launch pops its arguments itself, as the adapter does after it.
      row.function(g.ctx, g.mem);
      return g.ctx.eax;
    }
  }
  log::Write(log::Severity::kWarn, "xapi: launch of %s refused, it is not recompiled",
             path.c_str());
  return kFileNotFound;
}

void UpdatePorts() {
  UpdatePortsIn(memory::Base());
}

void PortPollThread() {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    // The steady clock keeps the quarter second even when the system time is changed.
    const Clock::time_point due = Clock::now() + std::chrono::nanoseconds(250'000'000);
    for (Clock::time_point now = Clock::now(); now < due; now = Clock::now()) {
      // Rounding up turns a remaining 0.3 ms into a sleep of 1 ms; rounding down would give 0 and
      // spin until the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
      std::this_thread::sleep_for(
          std::min<std::chrono::milliseconds>(left, std::chrono::hours(24)));
    }
    UpdatePorts();
  }
}

input::PadState* MergedPadState(input::PadState* out) {
  // Reads the host directly. ReadGuestPad would ask the session for a pad while online, and this
  // is the pad the local player brings to it.
  input::ReadPad(out, 0);
  ApplyPadScript(0, out);
  input::PadState p1;
  input::ReadPad(&p1, 1);
  MergePad(out, p1);
  return out;
}

void MergePad(input::PadState* out, const input::PadState& p1) {
  if (!p1.present) return;
  out->present = true;
  out->buttons |= p1.buttons;
  for (int i = 0; i < 8; ++i) out->analog[i] = std::max(out->analog[i], p1.analog[i]);
  // The result has to be wider than the axis: -32768 has magnitude 32768, which int16_t can't
  // hold.
  auto magnitude = [](int16_t v) { return v < 0 ? -int32_t{v} : int32_t{v}; };
  auto wider = [&](int16_t& mine, int16_t theirs) {
    if (magnitude(theirs) > magnitude(mine)) mine = theirs;
  };
  wider(out->left_x, p1.left_x);
  wider(out->left_y, p1.left_y);
  wider(out->right_x, p1.right_x);
  wider(out->right_y, p1.right_y);
}

// Spends the once flag on an empty call. It works only before the first hle_XInitDevices, as a
// running poller is not stopped.
void SkipPollerForTest() {
  std::call_once(ThePads().poller, [] {});
}

void ResetOpenLinesForTest() {
  open_lines.ResetForTest();
}

namespace {

// Rows at the addresses the image's table gives; none where it gives 0.
bool RegisterRowsOf(const ImageTable& t) {
  auto add = [](const dispatch::Row& row) {
    if (row.address != 0) dispatch::RegisterRows{row};
  };
  add(QV_REPLACEMENT_ROW(t.init_devices, Stdcall, xapi::hle_XInitDevices, Entry::kRuntime));
  add(QV_REPLACEMENT_ROW(t.input_open, Stdcall, xapi::hle_XInputOpen, Entry::kRuntime));
  add(QV_REPLACEMENT_ROW(t.input_close, Stdcall, xapi::hle_XInputClose, Entry::kRuntime));
  add(QV_REPLACEMENT_ROW(t.input_get_state, Stdcall, xapi::hle_XInputGetState, Entry::kRuntime));
  add(QV_REPLACEMENT_ROW(t.input_set_state, Stdcall, xapi::hle_XInputSetState, Entry::kRuntime));
  add(QV_REPLACEMENT_ROW(t.mount_utility_drive, Stdcall, xapi::hle_XMountUtilityDrive,
                         Entry::kRuntime));
  // No entry check: the image's own launch runs in its place when it may.
  add(QV_REPLACEMENT_ROW(t.launch_new_image, Stdcall, xapi::hle_XLaunchNewImage,
                         Entry::kRuntimeNoGate));
  return true;
}

// The variable exists for its initialiser, which runs before main. It reads the game image's
// table, so a table set by a test moves no rows.
const bool kRowsRegistered = RegisterRowsOf(kGameImage);

}  // namespace

}  // namespace qv::xapi
