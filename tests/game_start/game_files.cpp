// The C runtime's file routines of the synthetic start-up, through which the engine's file
// table reads the disc (the front end's pictures and fonts): fopen, fclose, fread, fgets,
// feof, fseek and ftell over the kernel's file calls, as the console's C runtime makes them,
// and sscanf, with which the font layer reads the lines of a font file.
// The disc is read-only, so an open for writing fails as the console's would. Each routine
// is a marked stand-in: the image's own entry is what answers there.

#include <algorithm>

#include "base/log.h"
#include "boot/fs/guest_records.h"
#include "engine/testing/format_scan.h"
#include "runtime/console_records.h"
#include "runtime/guest.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/args.h"
#include "symbols/image.h"
#include "tests/game_start/start_up_support.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

// An open file: the kernel's handle (0 for a free record), the position, the size and the
// end-of-file flag a read that came short sets.
struct CrtFile : GuestRecord<16> {
  auto handle() const { return Field<u32, 0>(); }
  auto position() const { return Field<u32, 4>(); }
  auto size() const { return Field<u32, 8>(); }
  auto at_end() const { return Field<u32, 12>(); }
};
// The records a read is given.
struct FileCall : GuestRecord<64> {
  auto io_status() const { return Field<IoStatusBlock, 20>(); }
  auto offset() const { return Field<u64, 32>(); }
};
constexpr Guest<FileCall> kCall{kCrtFiles};
constexpr u32 kFirstFile = kCrtFiles + FileCall::kSize;
constexpr u32 kFiles = 32;
static_assert(kFirstFile + kFiles * CrtFile::kSize <= kStartUpWords + 0xF00);

constexpr u32 kGenericRead = 0x80000000;
constexpr u32 kShareRead = 1;
constexpr u32 kFileOpen = 1;
constexpr u32 kSynchronousNonDirectory = 0x20 | 0x40;
constexpr s32 kEof = -1;

bool Failed(u32 status) {
  return status >= 0x80000000u;
}

// Whether a handle names an open file.
bool IsOpen(Env& g, u32 file) {
  if (file < kFirstFile || file >= kFirstFile + kFiles * CrtFile::kSize) return false;
  if ((file - kFirstFile) % CrtFile::kSize != 0) return false;
  return g[Guest<CrtFile>{file}].handle() != 0;
}

u32 Fopen(Env& g, u32 name, u32 mode) {
  Marked(g, 48, sym::game::CrtFopen.address);
  const std::string path = ReadGuestCString(g.mem, name, 260);
  const std::string how = ReadGuestCString(g.mem, mode, 16);
  if (how.find_first_of("wa+") != std::string::npos) {
    log::Write(log::Severity::kInfo, "game start: no writing to %s on the disc", path.c_str());
    return 0;
  }
  u32 file = kFirstFile;
  while (file < kFirstFile + kFiles * CrtFile::kSize && g[Guest<CrtFile>{file}].handle() != 0)
    file += CrtFile::kSize;
  if (file == kFirstFile + kFiles * CrtFile::kSize) return 0;
  const u32 handle =
      OpenDiscFile(g, name, kGenericRead, kShareRead, kFileOpen, kSynchronousNonDirectory, 0);
  if (handle == kInvalidHandle) return 0;
  u64 size = 0;
  if (!DiscFileSize(g, handle, size)) {
    g.Call(Kernel<u32(u32)>(g, kNtClose), handle);
    return 0;
  }
  const CrtFile f = g[Guest<CrtFile>{file}];
  f.handle() = handle;
  f.position() = 0;
  f.size() = static_cast<u32>(size);
  f.at_end() = 0;
  return file;
}

s32 Fclose(Env& g, u32 file) {
  Marked(g, 49, sym::game::CrtFclose.address);
  if (!IsOpen(g, file)) return kEof;
  const CrtFile f = g[Guest<CrtFile>{file}];
  g.Call(Kernel<u32(u32)>(g, kNtClose), u32{f.handle()});
  f.handle() = 0;
  return 0;
}

// Reads at most `bytes` at the file's position into `buffer`; the bytes read.
u32 ReadAt(Env& g, const CrtFile& f, u32 buffer, u32 bytes) {
  const u32 left = f.size() > f.position() ? f.size() - f.position() : 0u;
  const u32 wanted = std::min(bytes, left);
  u32 got = 0;
  if (wanted != 0) {
    const FileCall call = g[kCall];
    call.offset() = u64{f.position()};
    const u32 status =
        g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtReadFile), u32{f.handle()},
               0, 0, 0, call.io_status().Address(), buffer, wanted, call.offset().Address());
    if (!Failed(status)) got = call.io_status().information();
  }
  f.position() += got;
  return got;
}

u32 Fread(Env& g, u32 buffer, u32 size, u32 count, u32 file) {
  Marked(g, 50, sym::game::CrtFread.address);
  const u64 total = u64{size} * count;
  if (!IsOpen(g, file) || total == 0) return 0;
  const CrtFile f = g[Guest<CrtFile>{file}];
  const u32 bytes = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
  const u32 got = ReadAt(g, f, buffer, bytes);
  if (got < bytes) f.at_end() = 1;
  return got / size;
}

// A line with its newline, at most size - 1 bytes, terminated; 0 when nothing was left.
u32 Fgets(Env& g, u32 buffer, u32 size, u32 file) {
  Marked(g, 51, sym::game::CrtFgets.address);
  if (!IsOpen(g, file) || size == 0) return 0;
  const CrtFile f = g[Guest<CrtFile>{file}];
  const u32 start = f.position();
  const u32 got = ReadAt(g, f, buffer, size - 1);
  if (got == 0) {
    f.at_end() = 1;
    return 0;
  }
  u32 kept = got;
  for (u32 i = 0; i < got; ++i) {
    if (g.Load<u8>(buffer + i) == '\n') {
      kept = i + 1;
      break;
    }
  }
  f.position() = start + kept;
  if (kept < size - 1 && g.Load<u8>(buffer + kept - 1) != '\n') f.at_end() = 1;
  g.Store<u8>(buffer + kept, 0);
  return buffer;
}

u32 Feof(Env& g, u32 file) {
  Marked(g, 52, sym::game::CrtFeof.address);
  return IsOpen(g, file) && g[Guest<CrtFile>{file}].at_end() != 0 ? 1u : 0u;
}

// From the start, the position or the end (origin 0, 1 or 2); a position before the start
// fails. It clears the end-of-file flag.
u32 Fseek(Env& g, u32 file, u32 offset, u32 origin) {
  Marked(g, 53, sym::game::CrtFseek.address);
  if (!IsOpen(g, file) || origin > 2) return static_cast<u32>(kEof);
  const CrtFile f = g[Guest<CrtFile>{file}];
  const s64 base = origin == 0 ? 0 : origin == 1 ? s64{f.position()} : s64{f.size()};
  const s64 to = base + static_cast<s32>(offset);
  if (to < 0 || to > 0xFFFFFFFF) return static_cast<u32>(kEof);
  f.position() = static_cast<u32>(to);
  f.at_end() = 0;
  return 0;
}

u32 Ftell(Env& g, u32 file) {
  Marked(g, 54, sym::game::CrtFtell.address);
  return IsOpen(g, file) ? u32{g[Guest<CrtFile>{file}].position()} : static_cast<u32>(kEof);
}

// The values scanned from the text go through the pointers after the format.
s32 Sscanf(Env& g, const kernel::Args& args, u32 text, u32 format) {
  Marked(g, 55, sym::game::CrtSscanf.address);
  return testing::ScanFormatted(g, ReadGuestCString(g.mem, text, 4096),
                                ReadGuestCString(g.mem, format, 256), args.Esp() + 12);
}

const dispatch::RegisterRows kRows{
    QV_ROW(sym::game::CrtFopen.address, Cdecl, game_start::Fopen),
    QV_ROW(sym::game::CrtFclose.address, Cdecl, game_start::Fclose),
    QV_ROW(sym::game::CrtFread.address, Cdecl, game_start::Fread),
    QV_ROW(sym::game::CrtFgets.address, Cdecl, game_start::Fgets),
    QV_ROW(sym::game::CrtFeof.address, Cdecl, game_start::Feof),
    QV_ROW(sym::game::CrtFseek.address, Cdecl, game_start::Fseek),
    QV_ROW(sym::game::CrtFtell.address, Cdecl, game_start::Ftell),
    QV_ROW(sym::game::CrtSscanf.address, Cdecl, game_start::Sscanf),
};

}  // namespace
}  // namespace qv::game_start
