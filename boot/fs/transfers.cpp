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
#include "boot/fs/status.h"
#include "boot/xiso/block_cache.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"

namespace qv::fs {
namespace {

uint32_t SegmentPage(uint32_t segment_array, uint64_t index) {
  const uint32_t element = segment_array + static_cast<uint32_t>(index * SegmentElement::kSize);
  return Deref(memory::GuestBase(), Guest<SegmentElement>{element}).page();
}

// Every guest byte the request may touch lies in committed memory: the buffer, or the
// segment array and each of its pages.
bool BuffersUsable(const IoRequest& request, uint32_t segment_array) {
  if (segment_array == 0) return GuestRangeUsable(request.buffer, request.length);
  const uint64_t pages = (uint64_t{request.length} + kSegmentPage - 1) / kSegmentPage;
  if (!GuestRangeUsable(segment_array, pages * SegmentElement::kSize)) return false;
  for (uint64_t i = 0; i < pages; ++i) {
    const uint64_t bytes = std::min<uint64_t>(kSegmentPage, request.length - i * kSegmentPage);
    if (!GuestRangeUsable(SegmentPage(segment_array, i), bytes)) return false;
  }
  return true;
}

// One piece at `offset` of the file; the bytes moved. Under the file's lock.
uint32_t MovePiece(FileObject& file, bool write, uint64_t offset, uint8_t* guest, uint32_t count) {
  if (file.memory_buffer) {
    const std::vector<uint8_t>& bytes = *file.memory_buffer;
    if (write || offset >= bytes.size()) return 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() - offset));
    std::memcpy(guest, bytes.data() + offset, n);
    return n;
  }
  if (file.image_entry != nullptr) {
    xiso::Image* image = xiso::Current();
    if (write || image == nullptr) return 0;
    return xiso::ReadEntry(*image, *file.image_entry, offset, guest, count);
  }
  if (file.stream == nullptr) return 0;
  return write ? file.stream->WriteAt(offset, guest, count)
               : file.stream->ReadAt(offset, guest, count);
}

}  // namespace

uint32_t Transfer(const IoRequest& request, bool write, uint32_t segment_array, uint32_t& moved) {
  moved = 0;
  std::shared_ptr<FileObject> file = LookupFile(request.file_handle);
  if (file == nullptr || !file->HasData()) return kStatusInvalidHandle;
  if (write && file->read_only) return kStatusAccessDenied;
  if (!BuffersUsable(request, segment_array)) return kStatusAccessViolation;

  uint8_t* mem = memory::GuestBase();
  kernel::ResetObject(*file);
  std::lock_guard<std::mutex> lock(file->lock);
  uint64_t start = file->position;
  if (request.byte_offset != 0) {
    // A negative offset (the console's marker for the current position) is never an append.
    const int64_t offset = Load<int64_t>(mem, request.byte_offset);
    if (offset >= 0) start = static_cast<uint64_t>(offset);
  }

  uint32_t done = 0;
  while (done < request.length) {
    uint32_t piece = request.length - done;
    uint32_t address = request.buffer + done;
    if (segment_array != 0) {
      const uint32_t in_page = done % kSegmentPage;
      piece = std::min(piece, kSegmentPage - in_page);
      address = SegmentPage(segment_array, done / kSegmentPage) + in_page;
    }
    const uint32_t n = MovePiece(*file, write, start + done, mem + address, piece);
    done += n;
    if (n < piece) break;
  }
  file->position = start + done;

  uint32_t status = kStatusSuccess;
  if (write && done < request.length) {
    status = kStatusDiskFull;
  } else if (!write && done == 0 && request.length > 0) {
    status = kStatusEndOfFile;
  }
  SetIoStatus(request.io_status_block, status, done);
  kernel::SignalObject(*file);
  CompleteIo(request.event, request.apc_routine, request.apc_context, request.io_status_block);
  moved = done;
  // The request is complete all the same: the game learns the outcome from the status block.
  if (file->asynchronous && status != kStatusDiskFull) return kStatusPending;
  return status;
}

uint32_t ReadFile(const IoRequest& request, uint32_t segment_array) {
  kernel::BlockingCall blocking;
  const int64_t started = clock::HostNow();
  uint32_t moved = 0;
  const uint32_t status = Transfer(request, false, segment_array, moved);
  const int64_t elapsed = clock::HostNow() - started;
  const std::shared_ptr<FileObject> file = LookupFile(request.file_handle);
  const std::string name = file != nullptr ? file->guest_path : std::string();
  perf::NoteFileRead(elapsed, moved, name);
  if (moved > 0 && file != nullptr) {
    if (const auto hook = GetGameInfo().file_read) hook(name.c_str());
  }
  blocking.Finish();
  return status;
}

void CompleteIo(uint32_t event, uint32_t apc_routine, uint32_t apc_context,
                uint32_t io_status_block) {
  if (event != 0) {
    if (std::shared_ptr<kernel::Object> object = kernel::LookupHandle(event)) {
      kernel::SignalObject(*object);
    }
  }
  if (apc_routine != 0) {
    if (kernel::Thread* thread = kernel::CurrentThread()) {
      kernel::QueueApc(*thread, apc_routine, apc_context, io_status_block, 0);
    }
  }
}

bool ReadWholeFile(const std::string& guest_path, std::vector<uint8_t>& bytes) {
  const Resolved resolved = Resolve(guest_path, 0);
  std::vector<uint8_t> read;
  if (resolved.in_image) {
    xiso::Image* image = xiso::Current();
    const xiso::Entry* entry = resolved.image_entry;
    if (image == nullptr || entry == nullptr || entry->folder) return false;
    // A block at a time: a damaged entry may claim more than the image file holds.
    while (read.size() < entry->size) {
      const size_t at = read.size();
      const auto count =
          static_cast<uint32_t>(std::min<uint64_t>(entry->size - at, xiso::kBlockSize));
      read.resize(at + count);
      if (xiso::ReadEntry(*image, *entry, at, read.data() + at, count) != count) return false;
    }
  } else {
    if (!resolved.OnHost()) return false;
    std::unique_ptr<platform::HostFile> file = platform::HostFile::Open(
        platform::PathFromNarrow(resolved.host_path), platform::HostOpenMode::kReadOnly);
    if (file == nullptr) return false;
    uint8_t block[64 * 1024];
    while (true) {
      const uint32_t n = file->ReadAt(read.size(), block, sizeof block);
      read.insert(read.end(), block, block + n);
      if (n < sizeof block) break;
    }
  }
  bytes = std::move(read);
  return true;
}

}  // namespace qv::fs

namespace qv::kernel {
namespace {

fs::IoRequest Request(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                      u32 io_status_block, u32 buffer, u32 length, u32 byte_offset) {
  return {file_handle,     event,  apc_routine, apc_context,
          io_status_block, buffer, length,      byte_offset};
}

}  // namespace

u32 kimpl_NtReadFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                     u32 io_status_block, u32 buffer, u32 length, u32 byte_offset) {
  return fs::ReadFile(Request(file_handle, event, apc_routine, apc_context, io_status_block, buffer,
                              length, byte_offset),
                      0);
}

u32 kimpl_NtWriteFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                      u32 io_status_block, u32 buffer, u32 length, u32 byte_offset) {
  u32 moved = 0;
  return fs::Transfer(Request(file_handle, event, apc_routine, apc_context, io_status_block, buffer,
                              length, byte_offset),
                      true, 0, moved);
}

u32 kimpl_NtReadFileScatter(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            u32 io_status_block, u32 segment_array, u32 length, u32 byte_offset) {
  return fs::ReadFile(Request(file_handle, event, apc_routine, apc_context, io_status_block, 0,
                              length, byte_offset),
                      segment_array);
}

u32 kimpl_NtWriteFileGather(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            u32 io_status_block, u32 segment_array, u32 length, u32 byte_offset) {
  u32 moved = 0;
  return fs::Transfer(Request(file_handle, event, apc_routine, apc_context, io_status_block, 0,
                              length, byte_offset),
                      true, segment_array, moved);
}

u32 kimpl_NtFlushBuffersFile(u32 file_handle, u32 io_status_block) {
  u32 status = fs::kStatusSuccess;
  const std::shared_ptr<fs::FileObject> file = fs::LookupFile(file_handle);
  if (file == nullptr) {
    status = fs::kStatusInvalidHandle;
  } else if (file->stream != nullptr) {
    std::lock_guard<std::mutex> lock(file->lock);
    std::error_code error;
    if (!file->stream->Flush(error)) {
      log::Write(log::Severity::Warn, "NtFlushBuffersFile: %s could not be written out",
                 file->guest_path.c_str());
      status = fs::kStatusUnsuccessful;
    }
  }
  fs::SetIoStatus(io_status_block, status, 0);
  return status;
}

}  // namespace qv::kernel
