// The console library's file and sleep routines for the synthetic game, over the kernel's
// exports as the library reaches them through the image's imports: marked stand-ins, since
// the image holds their code and no row of ours answers for it. A read with a completion
// routine goes through the library's own adapter, queued as the read's asynchronous
// procedure call, which hands the routine the outcome in the routine's shape.

#include "base/log.h"
#include "boot/fs/guest_records.h"
#include "game/common/guest_frame.h"
#include "runtime/console_records.h"
#include "runtime/dispatch.h"
#include "runtime/guest.h"
#include "runtime/guest_strings.h"
#include "runtime/status.h"
#include "symbols/image.h"
#include "tests/game_start/start_up_support.h"

namespace qv::game_start {
namespace {

constexpr u32 kPathLimit = 260;
// The library's flags and their kernel counterparts.
constexpr u32 kFlagOverlapped = 0x40000000;
constexpr u32 kFlagNoBuffering = 0x20000000;
constexpr u32 kSynchronize = 0x00100000;
constexpr u32 kReadAttributes = 0x80;
constexpr u32 kCaseInsensitive = 0x40;
constexpr u32 kNonDirectoryFile = 0x40;
constexpr u32 kSynchronousIoNonalert = 0x20;
constexpr u32 kNoIntermediateBuffering = 0x08;
constexpr u32 kFileStandardInformation = 5;
constexpr u32 kUserMode = 1;
constexpr u32 kWaitIoCompletion = 0xC0;
// The library's errors a completion routine is given.
constexpr u32 kNoError = 0;
constexpr u32 kErrorHandleEof = 38;
constexpr u32 kErrorGeneralFailure = 31;

// The adapter the library queues with every read that has a completion routine.
constexpr u32 kReadCompletionAdapter =
    dispatch::StandInAddress(dispatch::kFirstTestStandIn + 0xC00);

bool Succeeded(u32 status) {
  return status < 0x80000000u;
}

// The kernel's create disposition for the library's, by the library's value 1 to 5 (create
// new, create always, open existing, open always, truncate existing).
u32 Disposition(u32 library) {
  constexpr u32 kDispositions[6] = {0, 2, 5, 1, 3, 4};
  return library < 6 ? kDispositions[library] : 0;
}

}  // namespace

u32 OpenDiscFile(Env& g, u32 name, u32 access, u32 share, u32 disposition, u32 options,
                 u32 attributes_word) {
  game::GuestFrame frame(g, 0, 32);
  const u32 handle = frame.Local(8, 4);
  const Guest<IoStatusBlock> io_status{frame.Local(16, 8)};
  const ObjectAttributes attributes = g[Guest<ObjectAttributes>{frame.Local(28, 12)}];
  const CountedString text = g[Guest<CountedString>{frame.Local(36, 8)}];
  const std::string path = ReadGuestCString(g.mem, name, kPathLimit);
  text.length() = static_cast<u16>(path.size());
  text.maximum_length() = static_cast<u16>(path.size() + 1);
  text.buffer() = name;
  attributes.root_directory() = 0;
  attributes.object_name() = Guest<CountedString>{text.Address()};
  attributes.attributes() = kCaseInsensitive;
  const u32 status =
      g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtCreateFile), handle,
             access | kSynchronize, attributes.Address(), io_status.address, 0u, attributes_word,
             share, disposition, options);
  if (!Succeeded(status)) {
    log::Write(log::Severity::kInfo, "game start: no file %s on the disc", path.c_str());
    return kInvalidHandle;
  }
  return g.Load<u32>(handle);
}

bool DiscFileSize(Env& g, u32 handle, u64& size) {
  game::GuestFrame frame(g, 0, 40);
  const Guest<IoStatusBlock> io_status{frame.Local(12, 8)};
  const fs::FileStandardInformation info =
      g[Guest<fs::FileStandardInformation>{frame.Local(36, fs::FileStandardInformation::kSize)}];
  const u32 status = g.Call(Kernel<u32(u32, u32, u32, u32, u32)>(g, kNtQueryInformationFile),
                            handle, io_status.address, info.Address(),
                            fs::FileStandardInformation::kSize, kFileStandardInformation);
  if (!Succeeded(status)) return false;
  size = info.end_of_file();
  return true;
}

namespace {

u32 CreateFile(Env& g, u32 name, u32 access, u32 share, u32, u32 disposition, u32 flags, u32) {
  Marked(g, 64, sym::game::SdkCreateFile.address);
  u32 options = kNonDirectoryFile;
  if ((flags & kFlagOverlapped) == 0) options |= kSynchronousIoNonalert;
  if ((flags & kFlagNoBuffering) != 0) options |= kNoIntermediateBuffering;
  return OpenDiscFile(g, name, access | kReadAttributes, share, Disposition(disposition), options,
                      flags & 0xFFFF);
}

u32 GetFileSize(Env& g, u32 file, u32 high) {
  Marked(g, 65, sym::game::SdkGetFileSize.address);
  u64 size = 0;
  if (!DiscFileSize(g, file, size)) return kInvalidHandle;
  if (high != 0) g.Store<u32>(high, static_cast<u32>(size >> 32));
  return static_cast<u32>(size);
}

// A read that the kernel completes at once: the status block is the overlapped record's
// first two words when there is one, and its offset is the read's.
u32 ReadFile(Env& g, u32 file, u32 buffer, u32 length, u32 read, u32 overlapped) {
  Marked(g, 66, sym::game::SdkReadFile.address);
  game::GuestFrame frame(g, 0, 8);
  const u32 io_status = overlapped != 0 ? overlapped : frame.Local(12, 8);
  const u32 offset = overlapped != 0 ? overlapped + 8 : 0;
  const u32 event = overlapped != 0 ? g.Load<u32>(overlapped + 16) : 0;
  const u32 status = g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtReadFile),
                            file, event, 0u, 0u, io_status, buffer, length, offset);
  const bool at_end = status == status::kEndOfFile;
  if (read != 0) g.Store<u32>(read, at_end ? 0 : g[Guest<IoStatusBlock>{io_status}].information());
  return Succeeded(status) || at_end ? 1 : 0;
}

u32 ReadFileEx(Env& g, u32 file, u32 buffer, u32 length, u32 overlapped, u32 routine) {
  Marked(g, 67, sym::game::SdkReadFileEx.address);
  if (overlapped == 0) return 0;
  g[Guest<IoStatusBlock>{overlapped}].status() = status::kPending;
  const u32 status =
      g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtReadFile), file, 0u,
             kReadCompletionAdapter, routine, overlapped, buffer, length, overlapped + 8);
  return Succeeded(status) ? 1 : 0;
}

// The read's procedure call: the routine, the status block (the overlapped record), a word
// not used. The routine gets the library's error, the bytes read and the record.
void ReadCompletion(Env& g, u32 routine, u32 io_status, u32) {
  Marked(g, 70, kReadCompletionAdapter);
  const IoStatusBlock block = g[Guest<IoStatusBlock>{io_status}];
  const u32 status = block.status();
  const u32 error = Succeeded(status)              ? kNoError
                    : status == status::kEndOfFile ? kErrorHandleEof
                                                   : kErrorGeneralFailure;
  g.Call(GuestFn<void(u32, u32, u32), Convention::kStdcall>{routine}, error,
         Succeeded(status) ? u32{block.information()} : 0u, io_status);
}

// A sleep in the kernel's relative 100 ns units (an endless one is some 50 days); alertable,
// the reads' procedure calls run in it.
u32 SleepEx(Env& g, u32 milliseconds, u32 alertable) {
  Marked(g, 68, sym::game::SdkSleepEx.address);
  game::GuestFrame frame(g, 0, 8);
  const u32 interval = frame.Local(12, 8);
  g.Store<s64>(interval, -s64{milliseconds} * 10000);
  const u32 status = g.Call(Kernel<u32(u32, u32, u32)>(g, kKeDelayExecutionThread), kUserMode,
                            alertable != 0 ? 1u : 0u, interval);
  return status == status::kUserApc ? kWaitIoCompletion : 0;
}

u32 CloseHandle(Env& g, u32 handle) {
  Marked(g, 69, sym::game::SdkCloseHandle.address);
  return Succeeded(g.Call(Kernel<u32(u32)>(g, kNtClose), handle)) ? 1 : 0;
}

const dispatch::RegisterRows kRows{
    QV_ROW(sym::game::SdkCreateFile.address, Stdcall, game_start::CreateFile),
    QV_ROW(sym::game::SdkGetFileSize.address, Stdcall, game_start::GetFileSize),
    QV_ROW(sym::game::SdkReadFile.address, Stdcall, game_start::ReadFile),
    QV_ROW(sym::game::SdkReadFileEx.address, Stdcall, game_start::ReadFileEx),
    QV_ROW(sym::game::SdkSleepEx.address, Stdcall, game_start::SleepEx),
    QV_ROW(sym::game::SdkCloseHandle.address, Stdcall, game_start::CloseHandle),
    QV_ROW(kReadCompletionAdapter, Stdcall, game_start::ReadCompletion),
};

}  // namespace
}  // namespace qv::game_start
