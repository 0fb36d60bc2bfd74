/*
 * Carries out guest reads, writes and flushes, and reads whole files for the runtime itself. The
 * read exports go through ReadFile, which wraps Transfer with the blocking call, timing and hook,
 * while the write exports call Transfer directly. Transfer validates the request before touching
 * any state, then moves bytes piece by piece under the file's lock and completes the request in a
 * fixed order: status block, file object, event, APC. The file's position is the state that
 * successive transfers on one open share.
 */
#include "boot/fs/transfers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/game/game_info.h"
#include "base/log.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/xiso/block_cache.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"

namespace qv::fs {
namespace {

// The index is below the page count of a 32-bit length, so narrowing it loses nothing.
u32 SegmentPage(Env& g, Guest<SegmentElement> segments, u64 index) {
  return g[segments.At(static_cast<u32>(index))].page();
}

// Every guest byte the request may touch lies in committed memory: the buffer, or the
// segment array and each of its pages.
bool BuffersUsable(Env& g, const IoRequest& request, Guest<SegmentElement> segments) {
  if (!segments) return GuestRangeUsable(request.buffer, request.length);
  // Rounds up in 64 bits: with 4096-byte pages a length of 6000 needs 2 pages, and a length near 4
  // GB does not wrap to a small count.
  const u64 pages = (u64{request.length} + kSegmentPage - 1) / kSegmentPage;
  if (!GuestRangeUsable(segments.address, pages * SegmentElement::kSize)) return false;
  for (u64 i = 0; i < pages; ++i) {
    // The last page needs only the bytes used: for 6000 that is 4096, then 1904.
    const u64 bytes = std::min<u64>(kSegmentPage, request.length - i * kSegmentPage);
    if (!GuestRangeUsable(SegmentPage(g, segments, i), bytes)) return false;
  }
  return true;
}

// One piece at `offset` of the file; the bytes moved. Under the file's lock.
u32 MovePiece(FileObject& file, bool write, u64 offset, u8* guest, u32 count) {
  // The source is chosen by what the open set: memory buffer first, then disc image entry, then
  // host stream. A count below the one asked for tells Transfer to stop.
  if (file.memory_buffer) {
    const std::vector<u8>& bytes = *file.memory_buffer;
    // The bound is tested first, since the subtraction below would wrap for an offset past the
    // end.
    if (write || offset >= bytes.size()) return 0;
    const auto n = static_cast<u32>(std::min<u64>(count, bytes.size() - offset));
    std::memcpy(guest, bytes.data() + offset, n);
    return n;
  }
  if (file.image_entry != nullptr) {
    xiso::Image* image = xiso::Current();
    // Without a current image the read moves nothing, which Transfer reports as end of file.
    if (write || image == nullptr) return 0;
    return xiso::ReadEntry(*image, *file.image_entry, offset, guest, count);
  }
  if (file.stream == nullptr) return 0;
  return write ? file.stream->WriteAt(offset, guest, count)
               : file.stream->ReadAt(offset, guest, count);
}

}  // namespace

u32 Transfer(Env& g, const IoRequest& request, bool write, Guest<SegmentElement> segments,
             u32& moved) {
  moved = 0;
  std::shared_ptr<FileObject> file = LookupFile(request.file_handle);
  // A request refused by these checks returns before anything is reset or written, so status
  // block, event, APC queue and file position stay as they were.
  if (file == nullptr || !file->HasData()) return status::kInvalidHandle;
  if (write && file->read_only) return status::kAccessDenied;
  if (!BuffersUsable(g, request, segments)) return status::kAccessViolation;

  // Clears the signal of the previous transfer, so that a signalled file means this one is done.
  kernel::ResetObject(*file);
  // Held until return, so two threads sharing the file cannot both start from the same position.
  std::lock_guard<std::mutex> lock(file->lock);
  u64 start = file->position;
  if (request.byte_offset) {
    // A negative offset (the console's marker for the current position) is never an append.
    const s64 offset = g[request.byte_offset];
    if (offset >= 0) start = static_cast<u64>(offset);
  }

  u32 done = 0;
  // A plain buffer goes as one piece, a segment array page by page. A zero length skips the loop
  // and ends in success.
  while (done < request.length) {
    u32 piece = request.length - done;
    u32 address = request.buffer + done;
    if (segments) {
      const u32 in_page = done % kSegmentPage;
      // Stops the piece at the page's end, because the next page may lie anywhere. For 6000 bytes,
      // done = 4096 selects page 1 at in_page 0 with a piece of 1904.
      piece = std::min(piece, kSegmentPage - in_page);
      address = SegmentPage(g, segments, done / kSegmentPage) + in_page;
    }
    const u32 n = MovePiece(*file, write, start + done, g.mem + address, piece);
    done += n;
    if (n < piece) break;
  }
  // Moves the position after explicit offsets and short transfers too.
  file->position = start + done;

  u32 status = status::kSuccess;
  // Any short write counts as a full disk, though the status block still tells how many bytes went
  // out. A read fails only when it moved nothing: 100 bytes asked at offset 6 of a ten-byte file
  // give 4 and success.
  if (write && done < request.length) {
    status = status::kDiskFull;
  } else if (!write && done == 0 && request.length > 0) {
    status = status::kEndOfFile;
  }
  // Filled in before the signals, so a thread woken by them finds the outcome in place.
  SetIoStatus(g, request.io_status, status, done);
  kernel::SignalObject(*file);
  CompleteIo(request.event, request.apc_routine, request.apc_context, request.io_status);
  moved = done;
  // The request is complete all the same: the game learns the outcome from the status block.
  if (file->asynchronous && status != status::kDiskFull) return status::kPending;
  return status;
}

u32 ReadFile(Env& g, const IoRequest& request, Guest<SegmentElement> segments) {
  kernel::BlockingCall blocking;
  const s64 started = clock::HostNow();
  u32 moved = 0;
  const u32 status = Transfer(g, request, false, segments, moved);
  const s64 elapsed = clock::HostNow() - started;
  // Looked up afresh, as the handle may be gone by now; the read is then counted under an empty
  // name and the hook is skipped.
  const std::shared_ptr<FileObject> file = LookupFile(request.file_handle);
  const std::string name = file != nullptr ? file->guest_path : std::string();
  perf::NoteFileRead(elapsed, moved, name);
  if (moved > 0 && file != nullptr) {
    if (const auto hook = GetGameInfo().file_read) hook(name.c_str());
  }
  // Comes after the hook, which therefore runs with the gate still given up.
  blocking.Finish();
  return status;
}

// An event handle that is not found is passed over silently, and without a current kernel thread
// no APC is queued. The routine receives the context, the status block's address and 0.
void CompleteIo(u32 event, u32 apc_routine, u32 apc_context, Guest<IoStatusBlock> io_status) {
  if (event != 0) {
    if (std::shared_ptr<kernel::Object> object = kernel::LookupHandle(event)) {
      kernel::SignalObject(*object);
    }
  }
  if (apc_routine != 0) {
    if (kernel::Thread* thread = kernel::CurrentThread()) {
      kernel::QueueApc(*thread, apc_routine, apc_context, io_status.address, 0);
    }
  }
}

// Collects into a local vector and hands it over only at the end, so a failure leaves the caller's
// bytes alone.
bool ReadWholeFile(const std::string& guest_path, std::vector<u8>& bytes) {
  const Resolved resolved = Resolve(guest_path, 0);
  std::vector<u8> read;
  if (resolved.in_image) {
    xiso::Image* image = xiso::Current();
    const xiso::Entry* entry = resolved.image_entry;
    if (image == nullptr || entry == nullptr || entry->folder) return false;
    // A block at a time: a damaged entry may claim more than the image file holds.
    while (read.size() < entry->size) {
      const size_t at = read.size();
      const auto count = static_cast<u32>(std::min<u64>(entry->size - at, xiso::kBlockSize));
      read.resize(at + count);
      if (xiso::ReadEntry(*image, *entry, at, read.data() + at, count) != count) return false;
    }
  } else {
    if (!resolved.OnHost()) return false;
    std::unique_ptr<platform::HostFile> file = platform::HostFile::Open(
        platform::PathFromNarrow(resolved.host_path), platform::HostOpenMode::kReadOnly);
    if (file == nullptr) return false;
    // A block that is not full ends the file: 100000 bytes arrive as 65536 and 34464. A file of an
    // exact multiple costs one more read, which returns 0.
    u8 block[64 * 1024];
    while (true) {
      const u32 n = file->ReadAt(read.size(), block, sizeof block);
      read.insert(read.end(), block, block + n);
      if (n < sizeof block) break;
    }
  }
  bytes = std::move(read);
  return true;
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtReadFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                     Guest<IoStatusBlock> io_status, u32 buffer, u32 length,
                     Guest<s64> byte_offset) {
  return fs::ReadFile(
      g, {file_handle, event, apc_routine, apc_context, io_status, buffer, length, byte_offset},
      {});
}

// Unlike a read, a write makes no blocking call here and feeds neither the read statistics nor the
// hook.
u32 kimpl_NtWriteFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                      Guest<IoStatusBlock> io_status, u32 buffer, u32 length,
                      Guest<s64> byte_offset) {
  u32 moved = 0;
  return fs::Transfer(
      g, {file_handle, event, apc_routine, apc_context, io_status, buffer, length, byte_offset},
      true, {}, moved);
}

u32 kimpl_NtReadFileScatter(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            Guest<IoStatusBlock> io_status, Guest<fs::SegmentElement> segment_array,
                            u32 length, Guest<s64> byte_offset) {
  return fs::ReadFile(
      g, {file_handle, event, apc_routine, apc_context, io_status, 0, length, byte_offset},
      segment_array);
}

u32 kimpl_NtWriteFileGather(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            Guest<IoStatusBlock> io_status, Guest<fs::SegmentElement> segment_array,
                            u32 length, Guest<s64> byte_offset) {
  u32 moved = 0;
  return fs::Transfer(
      g, {file_handle, event, apc_routine, apc_context, io_status, 0, length, byte_offset}, true,
      segment_array, moved);
}

// Writes the status block for an invalid handle as well, which Transfer does not. A file without a
// host stream has nothing to flush and succeeds.
u32 kimpl_NtFlushBuffersFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status) {
  u32 status = status::kSuccess;
  const std::shared_ptr<fs::FileObject> file = fs::LookupFile(file_handle);
  if (file == nullptr) {
    status = status::kInvalidHandle;
  } else if (file->stream != nullptr) {
    std::lock_guard<std::mutex> lock(file->lock);
    std::error_code error;
    if (!file->stream->Flush(error)) {
      log::Write(log::Severity::kWarn, "NtFlushBuffersFile: %s could not be written out",
                 file->guest_path.c_str());
      status = status::kUnsuccessful;
    }
  }
  fs::SetIoStatus(g, io_status, status, 0);
  return status;
}

}  // namespace qv::kernel
