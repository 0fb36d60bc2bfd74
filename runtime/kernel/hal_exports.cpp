/*
 * Answers the guest's kernel calls for display and stored settings, cache size, device requests,
 * assertions and leaving the title. Many are stubs that return a fixed status, while the settings
 * calls build their answers from host hooks, so the single values and the whole records agree. Bug
 * checks and rips end in a guest trap, and the leave calls go through the exit and relaunch hooks.
 * The table at the end binds each function to its export name and calling convention.
 */
#include "runtime/kernel/hal_exports.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/hooks/display.h"
#include "base/hooks/sound_output.h"
#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "runtime/exports.h"
#include "runtime/guest_strings.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/time_exports.h"
#include "runtime/relaunch_names.h"
#include "runtime/status.h"
#include "runtime/trap.h"

namespace qv::kernel {
namespace {

constexpr u32 kGuestTextLimit = 4096;
constexpr u32 kSaveLogLimit = 16;
constexpr u32 kQueryLogLimit = 32;

// The user-settings record (index 0xFF) and the whole settings image (index 0xFFFF).
constexpr u32 kUserSettings = 0xFF;
constexpr u32 kSettingsImage = 0xFFFF;
constexpr u32 kSettingsSize = 256;
constexpr u32 kEnglish = 1;
constexpr u32 kTypeBinary = 3;
constexpr u32 kTypeDword = 4;

// The fields of the whole settings image that are not zero: the values the single settings
// 0x104, 0x103, 7, 8 and 9 give.
struct SettingsImage : GuestRecord<kSettingsSize> {
  auto game_region() const { return Field<u32, 0x2C>(); }
  auto av_region() const { return Field<u32, 0x58>(); }
  auto language() const { return Field<u32, 0xE8>(); }
  auto video_flags() const { return Field<u32, 0xEC>(); }
  auto audio_flags() const { return Field<u32, 0xF0>(); }
};

// Only remembered and handed back to the guest; no host cache is sized by it.
std::atomic<u32> g_cache_size{16};
// These budgets limit the log lines, so a title that saves or queries settings in a loop does not
// flood the log.
log::LineBudget g_save_lines(kSaveLogLimit);
log::LineBudget g_query_lines(kQueryLogLimit);
std::atomic<bool> g_time_zone_logged{false};

// Reads hex digits up to the first other character, after an optional 0x. "0x10002" gives 0x10002,
// text without digits gives 0, and of more than eight digits only the last eight count.
u32 ParseHex(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  u32 value = 0;
  for (; *text != 0; ++text) {
    const char c = *text;
    u32 digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<u32>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<u32>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<u32>(c - 'A' + 10);
    } else {
      break;
    }
    value = value << 4 | digit;
  }
  return value;
}

void LogTimeZoneOnce(const UserSettingsRecord& record) {
  // The exchange lets exactly one caller through, even when several guest threads ask at the same
  // time.
  if (g_time_zone_logged.exchange(true)) return;
  // The bias is in minutes to add to local time to reach UTC, so its sign is turned round for the
  // log. A bias of -330 prints as UTC+5:30: -(-330 / 60) is 5 and abs(-330 % 60) is 30.
  const s32 bias = record.bias();
  const u32 flags = record.flags();
  log::Write(log::Severity::kInfo, "kernel: time zone UTC%+d:%02d%s for local times", -(bias / 60),
             std::abs(bias % 60),
             (flags & kNoDaylightSaving) == 0 ? " (with daylight saving)" : "");
}

// Copies as much of the 256-byte record as fits and always reports the full size. A caller with 16
// bytes gets the first 16, a result length of 256 and kBufferTooSmall; with no buffer at all it
// still learns the size to bring.
u32 QueryUserSettings(Env& g, Out<u32> type, u32 value, u32 value_length, Out<u32> result_length) {
  u8 record[kSettingsSize] = {};
  FillTimeZoneSettings(record);
  // Built in host bytes, then copied out as far as the caller's buffer goes.
  const UserSettingsRecord settings = Deref(record, Guest<UserSettingsRecord>{0});
  settings.language() = kEnglish;
  settings.video_flags() = VideoFlags();
  settings.audio_flags() = AudioFlags();
  type.Set(kTypeBinary);
  if (value != 0 && value_length != 0) {
    const u32 count = std::min(value_length, kSettingsSize);
    std::memcpy(g.mem + value, record, ClampToSpace(value, count));
  }
  result_length.Set(kSettingsSize);
  LogTimeZoneOnce(settings);
  return value_length < kSettingsSize ? status::kBufferTooSmall : 0;
}

// An index without an entry reads as 0 instead of failing. The values for 7, 8, 9, 0x103 and 0x104
// must match the fields the whole image gets in kimpl_ExQueryNonVolatileSetting.
u32 SettingValue(u32 index) {
  switch (index) {
    case 7:
    case 18:
    case 0x104:
      return 1;
    case 8:
      return VideoFlags();
    case 9:
      return AudioFlags();
    case 0x103:
      return 0x400100;
    default:
      return 0;
  }
}

}  // namespace

// Worked out on the first call and then kept for the life of the process, so a later change of the
// environment variable or the channel count has no effect. The variable wins over the hook; six
// channels give 0x10002 and any other count 0x10001.
u32 AudioFlags() {
  static const u32 flags = [] {
    if (const char* text = std::getenv("XBE_AUDIO_FLAGS")) return ParseHex(text);
    return hooks::OutputChannels.load()() == 6 ? 0x10002u : 0x10001u;
  }();
  return flags;
}

u32 VideoFlags() {
  // Asked afresh on every call, unlike the audio flags: 0x90000 with widescreen active, 0x80000
  // without.
  return (hooks::WidescreenActive.load()() ? 9u : 8u) << 16;
}

u32 kimpl_AvGetSavedDataAddress() {
  return hooks::SavedDisplayAddress();
}

u32 kimpl_AvSendTVEncoderOption(Env& g, u32, u32 option, u32, Guest<u32> result) {
  if (result) {
    // Option 6 answers 0x490104 with widescreen active and 0x480104 without; other options answer
    // 0. A null result address is skipped.
    g[result] = option == 6 ? (hooks::WidescreenActive.load()() ? 1u : 0u) << 16 | 0x480104u : 0u;
  }
  return 0;
}

// Any mode is accepted and none of the arguments is used.
u32 kimpl_AvSetDisplayMode(u32, u32, u32, u32, u32, u32) {
  return 0;
}

u32 kimpl_AvSetSavedDataAddress(u32 address) {
  hooks::SetSavedDisplayAddress(address);
  return 0;
}

// Logs the caller and returns, so the guest runs on past the breakpoint.
u32 kimpl_DbgBreakPoint(const Args& args) {
  log::Write(log::Severity::kWarn, "DbgBreakPoint from %08X", args.ReturnAddress());
  return 0;
}

u32 kimpl_ExQueryNonVolatileSetting(Env& g, u32 index, Out<u32> type, u32 value, u32 value_length,
                                    Out<u32> result_length) {
  if (index == kUserSettings) return QueryUserSettings(g, type, value, value_length, result_length);
  // Clears the caller's whole buffer first, so bytes beyond a four-byte value read as zero, as do
  // the image fields not set below. The user settings have returned by now, and their path leaves
  // bytes past the record alone.
  ZeroGuest(g, value, value_length);
  if (index == kSettingsImage) {
    type.Set(kTypeBinary);
    // The fields reach up to offset 0xF3, so they are written only into a buffer that holds the
    // full image.
    if (value != 0 && value_length >= kSettingsSize) {
      const auto image = g[Guest<SettingsImage>{value}];
      image.language() = kEnglish;
      image.video_flags() = VideoFlags();
      image.audio_flags() = AudioFlags();
      image.av_region() = 0x400100;
      image.game_region() = 1;
    }
    result_length.Set(kSettingsSize);
    return 0;
  }
  const u32 setting = SettingValue(index);
  type.Set(kTypeDword);
  if (value != 0 && value_length >= 4) g.Store<u32>(value, setting);
  result_length.Set(4);
  if (g_query_lines.Take()) {
    log::Write(log::Severity::kInfo, "ExQueryNonVolatileSetting %X -> %X", index, setting);
  }
  return 0;
}

// Keeps nothing but reports success, so a later query still gives the built-in value.
u32 kimpl_ExSaveNonVolatileSetting(u32 index, u32, u32, u32) {
  if (g_save_lines.Take()) {
    log::Write(log::Severity::kInfo, "ExSaveNonVolatileSetting %X ignored", index);
  }
  return 0;
}

u32 kimpl_FscGetCacheSize() {
  return g_cache_size.load();
}

u32 kimpl_FscInvalidateIdleBlocks() {
  return 0;
}

u32 kimpl_FscSetCacheSize(u32 pages) {
  g_cache_size.store(pages);
  return 0;
}

u32 kimpl_HalReadWritePCISpace(Env& g, u32, u32, u32, u32 buffer, u32 length, u32 write) {
  // Only the low byte of the flag counts, since a byte argument sits in a 32-bit stack slot whose
  // upper bits may hold anything: 0x12345600 is a read. Writes are dropped.
  if ((write & 0xFF) == 0) ZeroGuest(g, buffer, length);  // every PCI read yields zeros
  return 0;
}

u32 kimpl_HalRegisterShutdownNotification(u32, u32) {
  return 0;
}

// Relaunches another title or ends this one. A relaunch needs a launch data page, routine 2 and a
// path that names a recompiled image; in every other case control reaches the register dump and
// the exit with code 0.
void kimpl_HalReturnToFirmware(Env& g, u32 routine) {
  log::Write(log::Severity::kInfo, "HalReturnToFirmware(%u): the title asked to leave", routine);
  // The export holds a pointer to the page, not the page itself, so one load is needed to find it;
  // 0 means the title left no launch data.
  const u32 page = g.Load<u32>(LaunchDataPageExport());
  if (page != 0 && routine == 2) {
    const std::string path = ReadGuestCString(g.mem, page + kLaunchPathOffset, kLaunchPathLimit);
    if (const char* image = boot::FindRecompiledImage(path)) {
      // The page is written out before the relaunch, while this process still has the guest's
      // memory. If the file cannot be opened, the relaunch goes ahead without it.
      if (std::FILE* file = std::fopen(hooks::LaunchDataPath().c_str(), "wb")) {
        std::fwrite(g.mem + page, 1, ClampToSpace(page, kLaunchDataPageSize), file);
        std::fclose(file);
      }
      log::Write(log::Severity::kInfo, "relaunching into %s", path.c_str());
      hooks::RelaunchTitle(image);
    }
    log::Write(log::Severity::kWarn, "HalReturnToFirmware: %s is no recompiled image",
               path.c_str());
  }
  dispatch::DumpRegisters(g.ctx, g.mem, 256, true);
  hooks::ExitTitle(0);
}

u32 kimpl_IoBuildSynchronousFsdRequest(u32, u32, u32, u32, u32, u32, u32) {
  return 0;  // no request
}

// Fails without writing anything back to the guest, so its output pointers keep their old
// contents.
u32 kimpl_IoCreateDevice(u32, u32, u32, u32, u32, u32) {
  return status::kUnsuccessful;
}

u32 kimpl_IoInvalidDeviceRequest(u32, u32) {
  return status::kInvalidDeviceRequest;
}

u32 kimpl_IoStartNextPacket(u32) {
  return 0;
}

u32 kimpl_IoStartPacket(u32, u32, u32) {
  return 0;
}

u32 kimpl_IoSynchronousDeviceIoControlRequest(Env& g, u32, u32, u32, u32, u32 output,
                                              u32 output_length, Out<u32> returned_length, u32) {
  // The request fails, yet the output and its length are cleared, so a caller that ignores the
  // status finds zeros and not stale bytes.
  ZeroGuest(g, output, output_length);
  returned_length.Set(0);
  return status::kUnsuccessful;
}

u32 kimpl_IoSynchronousFsdRequest(u32, u32, u32, u32, u32) {
  return status::kUnsuccessful;
}

u32 kimpl_IofCallDriver(u32, u32) {
  return status::kUnsuccessful;
}

u32 kimpl_IofCompleteRequest(u32, u32) {
  return 0;
}

u32 kimpl_IoDismountVolume(u32) {
  return 0;
}

u32 kimpl_IoDismountVolumeByName(u32) {
  return 0;
}

void kimpl_KeBugCheck(Env& g, const Args& args, u32 code) {
  // Logged before the trap, so the code is on record whatever the trap does; the return address
  // shows which guest code made the call.
  log::Write(log::Severity::kError, "KeBugCheck %08X", code);
  dispatch::GuestTrap(g.ctx, g.mem, args.ReturnAddress(), "KeBugCheck");
}

u32 kimpl_ObReferenceObjectByPointer(u32, u32) {
  return 0;
}

u32 kimpl_ObfReferenceObject(u32) {
  return 0;
}

// No flag is set in the answer, so the title sees no network link.
u32 kimpl_PhyGetLinkState(u32) {
  return 0;
}

u32 kimpl_PhyInitialize(u32, u32) {
  return 0;
}

// Logs the failed assertion and lets the guest go on, while kimpl_RtlRip traps after its line.
// Each guest string is read up to kGuestTextLimit, and the temporary strings live until the log
// call has returned.
u32 kimpl_RtlAssert(Env& g, u32 assertion, u32 file_name, u32 line, u32 message) {
  log::Write(log::Severity::kError, "RtlAssert: %s at %s:%u %s",
             ReadGuestCString(g.mem, assertion, kGuestTextLimit).c_str(),
             ReadGuestCString(g.mem, file_name, kGuestTextLimit).c_str(), line,
             ReadGuestCString(g.mem, message, kGuestTextLimit).c_str());
  return 0;
}

void kimpl_RtlRip(Env& g, const Args& args, u32 api_name, u32 expression, u32 message) {
  log::Write(log::Severity::kError, "RtlRip: %s %s %s",
             ReadGuestCString(g.mem, api_name, kGuestTextLimit).c_str(),
             ReadGuestCString(g.mem, expression, kGuestTextLimit).c_str(),
             ReadGuestCString(g.mem, message, kGuestTextLimit).c_str());
  dispatch::GuestTrap(g.ctx, g.mem, args.ReturnAddress(), "RtlRip");
}

u32 kimpl_HalIsResetOrShutdownPending() {
  return 0;
}

u32 kimpl_IoMarkIrpMustComplete(u32) {
  return 0;
}

void kimpl_HalInitiateShutdown() {
  // Leaves at once, without the register dump or the relaunch check of kimpl_HalReturnToFirmware.
  hooks::ExitTitle(0);
}

u32 kimpl_HalEnableSecureTrayEject() {
  return 0;
}

u32 kimpl_HalWriteSMCScratchRegister(u32) {
  return 0;
}

// Puts back the cache size, both log budgets and the time zone line. The value kept inside
// AudioFlags is out of reach here, so tests in one process share the first one worked out.
void ResetHalStateForTest() {
  g_cache_size.store(16);
  g_save_lines.ResetForTest();
  g_query_lines.ResetForTest();
  g_time_zone_logged.store(false);
}

namespace {

// Built during static initialization. The convention must match how the guest calls: Fastcall
// entries take their first two arguments in ecx and edx, Stdcall ones take them all from the
// stack. A wrong entry would read the wrong arguments and leave the guest's stack pointer off.
const exports::Registration kExports{
    QV_EXPORT(Stdcall, AvGetSavedDataAddress),
    QV_EXPORT(Stdcall, AvSendTVEncoderOption),
    QV_EXPORT(Stdcall, AvSetDisplayMode),
    QV_EXPORT(Stdcall, AvSetSavedDataAddress),
    QV_EXPORT(Stdcall, DbgBreakPoint),
    QV_EXPORT(Stdcall, ExQueryNonVolatileSetting),
    QV_EXPORT(Stdcall, ExSaveNonVolatileSetting),
    QV_EXPORT(Stdcall, FscGetCacheSize),
    QV_EXPORT(Stdcall, FscInvalidateIdleBlocks),
    QV_EXPORT(Stdcall, FscSetCacheSize),
    QV_EXPORT(Stdcall, HalReadWritePCISpace),
    QV_EXPORT(Stdcall, HalRegisterShutdownNotification),
    QV_EXPORT(Stdcall, HalReturnToFirmware),
    QV_EXPORT(Stdcall, IoBuildSynchronousFsdRequest),
    QV_EXPORT(Stdcall, IoCreateDevice),
    QV_EXPORT(Stdcall, IoInvalidDeviceRequest),
    QV_EXPORT(Stdcall, IoStartNextPacket),
    QV_EXPORT(Stdcall, IoStartPacket),
    QV_EXPORT(Stdcall, IoSynchronousDeviceIoControlRequest),
    QV_EXPORT(Stdcall, IoSynchronousFsdRequest),
    QV_EXPORT(Fastcall, IofCallDriver),
    QV_EXPORT(Fastcall, IofCompleteRequest),
    QV_EXPORT(Stdcall, IoDismountVolume),
    QV_EXPORT(Stdcall, IoDismountVolumeByName),
    QV_EXPORT(Stdcall, KeBugCheck),
    QV_EXPORT(Stdcall, ObReferenceObjectByPointer),
    QV_EXPORT(Fastcall, ObfReferenceObject),
    QV_EXPORT(Stdcall, PhyGetLinkState),
    QV_EXPORT(Stdcall, PhyInitialize),
    QV_EXPORT(Stdcall, RtlAssert),
    QV_EXPORT(Stdcall, RtlRip),
    QV_EXPORT(Stdcall, HalIsResetOrShutdownPending),
    QV_EXPORT(Stdcall, IoMarkIrpMustComplete),
    QV_EXPORT(Stdcall, HalInitiateShutdown),
    QV_EXPORT(Stdcall, HalEnableSecureTrayEject),
    QV_EXPORT(Stdcall, HalWriteSMCScratchRegister),
};

}  // namespace
}  // namespace qv::kernel
