/*
 * Answers the game's questions about open files, named files and volumes, and carries out the
 * changes it asks for. The handle exports check the guest buffer for the class's record before
 * touching it, then switch on the class. Sizes and times come from a memory buffer, the disc image
 * or the host, tried in that order, and pass through helpers that fix times in lockstep mode and
 * round allocation sizes. The file's lock covers its position and the work on its stream. The
 * status block is written on success and when a resize fails; other refusals leave it alone.
 */
#include "boot/fs/information.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/log_limit.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/fs/open_files.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/status.h"

namespace qv::fs {
namespace {

// A game that keeps asking for an unsupported class gets 8 log lines from each export, not one for
// each call.
constexpr u64 kClassLines = 8;

constexpr u32 kFileBasicInformation = 4;
constexpr u32 kFileStandardInformation = 5;
constexpr u32 kFileInternalInformation = 6;
constexpr u32 kFileRenameInformation = 10;
constexpr u32 kFileDispositionInformation = 13;
constexpr u32 kFilePositionInformation = 14;
constexpr u32 kFileModeInformation = 16;
constexpr u32 kFileAllocationInformation = 19;
constexpr u32 kFileEndOfFileInformation = 20;
constexpr u32 kFileAlignmentInformation = 22;
constexpr u32 kFileNetworkOpenInformation = 34;

constexpr u32 kFileFsVolumeInformation = 1;
constexpr u32 kFileFsSizeInformation = 3;
constexpr u32 kFileFsAttributeInformation = 5;
constexpr u32 kFileFsFullSizeInformation = 7;

// The volume is fictional and does not follow the host's disk: a unit is 32 * 512 = 16 KB, so
// 0x100000 units show 16 GB in total and 0x80000 show 8 GB free, however much the game writes.
constexpr u64 kTotalUnits = 0x100000;
constexpr u64 kFreeUnits = 0x80000;
constexpr u32 kSectorsPerUnit = 32;
constexpr u32 kBytesPerSector = 512;

log::LineBudget g_query_lines(kClassLines);
log::LineBudget g_set_lines(kClassLines);
log::LineBudget g_volume_lines(kClassLines);

// The record of a given class in a buffer the game passed untyped.
template <class Record>
Record At(Env& g, u32 address) {
  return g[Guest<Record>{address}];
}

// The last field written ends at byte 52, so the final 4 bytes of the 56-byte record keep what
// they held.
void WriteOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record, const OpenInfo& info) {
  WriteOpenInfo(g[record], info);
}

// A size of 0 marks an unknown class: the range check then covers just the length the game gave,
// and the switch refuses the class. For known classes the size is also the byte count reported in
// the status block.
u32 QueryRecordSize(u32 information_class) {
  switch (information_class) {
    case kFileBasicInformation:
      return FileBasicInformation::kSize;
    case kFileStandardInformation:
      return FileStandardInformation::kSize;
    case kFileInternalInformation:
    case kFilePositionInformation:
      return 8;
    case kFileModeInformation:
    case kFileAlignmentInformation:
      return 4;
    case kFileNetworkOpenInformation:
      return FileNetworkOpenInformation::kSize;
    default:
      return 0;
  }
}

u32 VolumeRecordSize(u32 information_class) {
  switch (information_class) {
    case kFileFsVolumeInformation:
      return FileFsVolumeInformation::kSize;
    case kFileFsSizeInformation:
      return FileFsSizeInformation::kSize;
    case kFileFsAttributeInformation:
      return FileFsAttributeInformation::kSize;
    case kFileFsFullSizeInformation:
      return FileFsFullSizeInformation::kSize;
    default:
      return 0;
  }
}

// The bytes a set class reads from the guest's record.
u32 SetRecordSize(u32 information_class) {
  switch (information_class) {
    case kFileRenameInformation:
      return FileRenameInformation::kSize;
    case kFileDispositionInformation:
      return 1;
    case kFilePositionInformation:
    case kFileAllocationInformation:
    case kFileEndOfFileInformation:
      return 8;
    // This includes the basic class, whose record is accepted without being read, so there is no
    // guest range to check for it.
    default:
      return 0;
  }
}

// Folders are tested first, so they report 0 whatever backs them. A failed size query gives all
// ones, because 0 would pass for an empty file. The function takes the file's lock itself for host
// files, and that mutex is not recursive, so callers must not hold it.
u64 FileSize(FileObject& file) {
  if (file.is_folder) return 0;
  if (file.memory_buffer) return file.memory_buffer->size();
  if (file.image_entry != nullptr) return file.image_entry->size;
  std::lock_guard<std::mutex> lock(file.lock);
  u64 size = kUnreadableSize;
  std::error_code error;
  if (file.stream != nullptr) {
    // The flush comes before the measuring so that bytes still buffered in the stream count
    // towards the size.
    if (!file.stream->Flush(error) || !file.stream->Size(size, error)) size = kUnreadableSize;
  } else if (!platform::HostFileSize(file.host_path, size)) {
    size = kUnreadableSize;
  }
  return size;
}

// A host time is asked for by path. The path is copied under the lock because Rename can replace
// it from another thread, and the host query then runs on the copy without holding the lock.
u64 FileTime(FileObject& file) {
  if (file.memory_buffer) return kMemoryFileTime;
  if (file.image_entry != nullptr) return ImageFileTime();
  std::filesystem::path path;
  {
    std::lock_guard<std::mutex> lock(file.lock);
    path = file.host_path;
  }
  u64 time = kUnreadableTime;
  if (!platform::HostWriteTime(path, time)) time = kUnreadableTime;
  return HostFileTime(time);
}

// The size passed in serves the memory branch alone: image entries carry their own, and the host
// branch measures again by path. That host reading still relies on the caller having run FileSize
// first, since its flush brings buffered writes into the file.
void FillNetworkOpenInfo(Env& g, FileObject& file, Guest<FileNetworkOpenInformation> record,
                         u64 size) {
  if (file.memory_buffer) {
    WriteOpenInfo(g, record, {kMemoryFileTime, AllocationSize(size), size, kFileAttributeNormal});
  } else if (file.image_entry != nullptr) {
    FillImageOpenInfo(g, record, file.image_entry->size, file.image_entry->folder);
  } else {
    std::filesystem::path path;
    {
      std::lock_guard<std::mutex> lock(file.lock);
      path = file.host_path;
    }
    FillHostOpenInfo(g, record, path);
  }
}

// Comparing with std::errc goes through portable error conditions, so one test covers the
// differing native codes of the hosts. The answer decides whether a failed resize is reported as
// access denied or as a plain failure.
bool PermissionDenied(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

u32 Done(Env& g, Guest<IoStatusBlock> io_status) {
  SetIoStatus(g, io_status, status::kSuccess, 0);
  return status::kSuccess;
}

// Moves the host entry while the game's handle stays usable. The target must resolve to a writable
// host path; an unknown drive or a read-only one is refused before anything is touched. The
// object's host path changes only once the move has succeeded, so after a failed move it still
// names the old file. The guest path stays as opened, which keeps the index number the same across
// a rename.
u32 Rename(Env& g, FileObject& file, Guest<IoStatusBlock> io_status,
           Guest<FileRenameInformation> information) {
  const FileRenameInformation record = g[information];
  const std::string new_name = ReadGuestAnsiString(g, PointerTo(record.file_name()));
  const Resolved resolved = Resolve(new_name, record.root_directory());
  if (!resolved.OnHost() || resolved.read_only) return status::kObjectPathNotFound;
  const std::filesystem::path to = platform::PathFromNarrow(resolved.host_path);
  bool moved = false;
  {
    std::lock_guard<std::mutex> lock(file.lock);
    std::error_code error;
    // The move may turn into a copy of the contents, so buffered writes have to reach the source
    // first.
    if (file.stream != nullptr) file.stream->Flush(error);
    bool copied = false;
    moved = platform::MoveHostEntry(file.host_path, to, copied, error);
    if (moved) {
      file.host_path = to;
      // A copy leaves the open descriptor on the removed source: go on with the new file.
      if (copied && file.stream != nullptr) {
        // The access of the old stream is carried over, so a handle opened for reading does not
        // become writable through a rename.
        const auto mode = file.stream->Writable() ? platform::HostOpenMode::kReadWrite
                                                  : platform::HostOpenMode::kReadOnly;
        if (auto reopened = platform::HostFile::Open(to, mode)) file.stream = std::move(reopened);
      }
    }
  }
  ForgetHostNames();
  return moved ? Done(g, io_status) : status::kAccessDenied;
}

// The end-of-file class sets the exact size, growing or cutting the file. The allocation class can
// only cut: on a 10-byte file a value of 100 changes nothing, while 4 leaves 4 bytes. An object
// without a stream, such as a folder, gets success with nothing done.
u32 Resize(Env& g, FileObject& file, Guest<IoStatusBlock> io_status, u32 information_class,
           u64 value) {
  if (file.stream == nullptr) return Done(g, io_status);
  std::error_code error;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(file.lock);
    u64 size = 0;
    ok = file.stream->Flush(error) && file.stream->Size(size, error);
    if (ok && (information_class == kFileEndOfFileInformation || value < size)) {
      // The resize counts as done only if the size read back equals the value asked for.
      ok = file.stream->Resize(value, error) && file.stream->Size(size, error) && size == value;
    }
  }
  if (ok) return Done(g, io_status);
  const std::string reason = error ? error.message() : std::string("flush failed");
  log::Write(log::Severity::kWarn, "NtSetInformationFile: %s could not be set to %llu bytes (%s)",
             file.guest_path.c_str(), static_cast<unsigned long long>(value), reason.c_str());
  const u32 status = PermissionDenied(error) ? status::kAccessDenied : status::kUnsuccessful;
  // This failure is also stored in the status block, unlike a refused rename, which only returns
  // its status.
  SetIoStatus(g, io_status, status, 0);
  return status;
}

}  // namespace

// In lockstep mode even kUnreadableTime is replaced, so nothing of the host's clock or of a failed
// query shows in what the game reads.
u64 HostFileTime(u64 host_time) {
  return kernel::LockstepMode() ? kLockstepFileTime : host_time;
}

// The mode is tested first, so the fixed time is given whether or not an image is loaded. Outside
// lockstep mode, no image means 0.
u64 ImageFileTime() {
  if (kernel::LockstepMode()) return kLockstepFileTime;
  const xiso::Image* image = xiso::Current();
  return image != nullptr ? image->CreationTime() : 0;
}

u64 AllocationSize(u64 size) {
  // An unreadable size stays all ones rather than wrapping to 0.
  if (size > kUnreadableSize - 4095) return size;
  // Adding 4095 and clearing the low 12 bits rounds up: 0 stays 0, 1 and 4096 give 4096, and 5000
  // gives 8192.
  return (size + 4095) & ~u64{4095};
}

u64 IndexNumber(std::string_view bytes) {
  u64 hash = 0xCBF29CE484222325ull;
  for (const char c : bytes) {
    // The cast keeps a char above 0x7F from being sign-extended where char is signed; 0xE9 would
    // otherwise flip all the upper bits of the hash. The multiplication below is meant to wrap
    // modulo 2^64.
    hash ^= static_cast<u8>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// A folder shows 0 for both sizes, whatever size is passed for its entry.
OpenInfo ImageOpenInfo(u64 size, bool folder) {
  const u64 end = folder ? 0 : size;
  return {ImageFileTime(), AllocationSize(end), end,
          folder ? kFileAttributeDirectory : kFileAttributeNormal};
}

// A folder returns early with both sizes at their initial 0. A file whose size cannot be read
// shows all ones in both, because AllocationSize passes that value through unrounded.
OpenInfo HostOpenInfo(const std::filesystem::path& path) {
  u64 time = kUnreadableTime;
  if (!platform::HostWriteTime(path, time)) time = kUnreadableTime;
  OpenInfo info;
  info.time = HostFileTime(time);
  if (platform::QueryHostEntry(path).folder) {
    info.attributes = kFileAttributeDirectory;
    return info;
  }
  u64 size = kUnreadableSize;
  if (!platform::HostFileSize(path, size)) size = kUnreadableSize;
  info.end_of_file = size;
  info.allocation_size = AllocationSize(size);
  info.attributes = kFileAttributeNormal;
  return info;
}

void FillImageOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record, u64 size, bool folder) {
  WriteOpenInfo(g, record, ImageOpenInfo(size, folder));
}

void FillHostOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record,
                      const std::filesystem::path& path) {
  WriteOpenInfo(g, record, HostOpenInfo(path));
}

void ResetInformationCountersForTest() {
  g_query_lines.ResetForTest();
  g_set_lines.ResetForTest();
  g_volume_lines.ResetForTest();
}

}  // namespace qv::fs

namespace qv::kernel {

// The handle is checked first, then the guest range, then the class. An unknown class therefore
// has its buffer zeroed before it is refused.
u32 kimpl_NtQueryInformationFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status,
                                 u32 file_information, u32 length, u32 file_information_class) {
  using namespace fs;
  const std::shared_ptr<FileObject> file = LookupFile(file_handle);
  if (file == nullptr) return status::kInvalidHandle;
  const u32 record_size = QueryRecordSize(file_information_class);
  // The larger of the two lengths counts, because length bytes are zeroed and the record is
  // written even where it is longer. Class 34 with a length of 8 still needs 56 usable bytes.
  if (!GuestRangeUsable(file_information, std::max(length, record_size))) {
    return status::kAccessViolation;
  }
  const u64 size = FileSize(*file);
  // Clears what no case below writes, such as the 4 bytes after the attributes in the basic
  // record, as far as the given length reaches.
  ZeroGuest(g, file_information, length);
  const u32 attributes = file->is_folder ? kFileAttributeDirectory : kFileAttributeNormal;
  switch (file_information_class) {
    case kFileBasicInformation: {
      const u64 time = FileTime(*file);
      const auto r = At<FileBasicInformation>(g, file_information);
      r.creation_time() = time;
      r.last_access_time() = time;
      r.last_write_time() = time;
      r.change_time() = time;
      r.file_attributes() = attributes;
      break;
    }
    case kFileStandardInformation: {
      const auto r = At<FileStandardInformation>(g, file_information);
      r.allocation_size() = AllocationSize(size);
      r.end_of_file() = size;
      r.number_of_links() = 1;
      r.delete_pending() = 0;
      r.directory() = file->is_folder ? 1 : 0;
      break;
    }
    case kFileInternalInformation: {
      // The host path stands in where no guest path is recorded. The hash sees the exact spelling,
      // so two names that differ only in case give different numbers for one file.
      const std::string host = platform::NarrowFromPath(file->host_path);
      g.Store<u64>(file_information,
                   IndexNumber(file->guest_path.empty() ? host : file->guest_path));
      break;
    }
    case kFilePositionInformation: {
      // Under the lock, a position being set by another thread cannot be read half changed.
      std::lock_guard<std::mutex> lock(file->lock);
      g.Store<u64>(file_information, file->position);
      break;
    }
    case kFileModeInformation:
    case kFileAlignmentInformation:
      break;  // 0, zeroed above
    case kFileNetworkOpenInformation:
      FillNetworkOpenInfo(g, *file, Guest<FileNetworkOpenInformation>{file_information}, size);
      break;
    default:
      if (g_query_lines.Take()) {
        log::Write(log::Severity::kInfo, "NtQueryInformationFile: class %u",
                   file_information_class);
      }
      return status::kInvalidParameter;
  }
  // The count is the full record size even when the length was smaller, and 56 for class 34
  // although its fields end at 52.
  SetIoStatus(g, io_status, status::kSuccess, record_size);
  return status::kSuccess;
}

// The length argument is ignored: the class alone decides how many bytes are read from the guest.
u32 kimpl_NtSetInformationFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status,
                               u32 file_information, u32 /*length*/, u32 file_information_class) {
  using namespace fs;
  const std::shared_ptr<FileObject> file = LookupFile(file_handle);
  if (file == nullptr) return status::kInvalidHandle;
  // Basic information changes nothing and the position belongs to the object, not to the data, so
  // both are allowed on read-only files. As this test precedes the switch, an unknown class gets
  // access denied here rather than invalid parameter.
  if (file->read_only && file_information_class != kFileBasicInformation &&
      file_information_class != kFilePositionInformation) {
    return status::kAccessDenied;
  }
  if (!GuestRangeUsable(file_information, SetRecordSize(file_information_class))) {
    return status::kAccessViolation;
  }
  switch (file_information_class) {
    // Times and attributes sent by the game are acknowledged but applied neither to the host file
    // nor to the object.
    case kFileBasicInformation:
      return Done(g, io_status);
    case kFileRenameInformation:
      return Rename(g, *file, io_status, Guest<FileRenameInformation>{file_information});
    case kFileDispositionInformation:
      // Nothing is removed yet: the destructor of FileObject does that when the last reference
      // goes. Storing 0 takes the mark back.
      file->delete_on_close = g.Load<u8>(file_information) != 0;
      return Done(g, io_status);
    case kFilePositionInformation: {
      std::lock_guard<std::mutex> lock(file->lock);
      file->position = g.Load<u64>(file_information);
      return Done(g, io_status);
    }
    case kFileAllocationInformation:
    case kFileEndOfFileInformation:
      return Resize(g, *file, io_status, file_information_class, g.Load<u64>(file_information));
    default:
      if (g_set_lines.Take()) {
        log::Write(log::Severity::kInfo, "NtSetInformationFile: class %u", file_information_class);
      }
      return status::kInvalidParameter;
  }
}

// The handle is not looked up, so a closed or zero handle gets the same answer as a valid one.
u32 kimpl_NtQueryVolumeInformationFile(Env& g, u32 /*file_handle*/, Guest<IoStatusBlock> io_status,
                                       u32 fs_information, u32 length, u32 fs_information_class) {
  using namespace fs;
  const u32 record_size = VolumeRecordSize(fs_information_class);
  if (!GuestRangeUsable(fs_information, std::max(length, record_size))) {
    return status::kAccessViolation;
  }
  ZeroGuest(g, fs_information, length);
  switch (fs_information_class) {
    case kFileFsVolumeInformation: {
      const auto r = At<FileFsVolumeInformation>(g, fs_information);
      r.volume_creation_time() = 0;
      r.volume_serial_number() = 0x12345678;
      r.volume_label_length() = 0;
      r.supports_objects() = 0;
      break;
    }
    case kFileFsSizeInformation: {
      const auto r = At<FileFsSizeInformation>(g, fs_information);
      r.total_allocation_units() = kTotalUnits;
      r.available_allocation_units() = kFreeUnits;
      r.sectors_per_allocation_unit() = kSectorsPerUnit;
      r.bytes_per_sector() = kBytesPerSector;
      break;
    }
    case kFileFsAttributeInformation: {
      const auto r = At<FileFsAttributeInformation>(g, fs_information);
      r.file_system_attributes() = 0;
      // FATX allows names of up to 42 characters. Its own name is stored as four bytes without a
      // terminator, filling the record's last field.
      r.maximum_component_name_length() = 42;
      r.file_system_name_length() = 4;
      const char kName[] = "FATX";
      for (u32 i = 0; i < 4; ++i) r.file_system_name()[i] = static_cast<u8>(kName[i]);
      break;
    }
    case kFileFsFullSizeInformation: {
      const auto r = At<FileFsFullSizeInformation>(g, fs_information);
      r.total_allocation_units() = kTotalUnits;
      r.caller_available_allocation_units() = kFreeUnits;
      r.actual_available_allocation_units() = kFreeUnits;
      r.sectors_per_allocation_unit() = kSectorsPerUnit;
      r.bytes_per_sector() = kBytesPerSector;
      break;
    }
    default:
      if (g_volume_lines.Take()) {
        log::Write(log::Severity::kInfo, "NtQueryVolumeInformationFile: class %u",
                   fs_information_class);
      }
      return status::kInvalidParameter;
  }
  SetIoStatus(g, io_status, status::kSuccess, record_size);
  return status::kSuccess;
}

// The order of the search decides which source wins: a hidden name is refused, then a memory file
// comes before a disc entry or host file of the same name. The guest buffer is checked only after
// something was found, so a missing name gives not found even with an unusable pointer.
u32 kimpl_NtQueryFullAttributesFile(Env& g, Guest<ObjectAttributes> object_attributes,
                                    Guest<fs::FileNetworkOpenInformation> file_information) {
  using namespace fs;
  const ObjectName object = ReadObjectName(g, object_attributes);
  // Hidden names return before ReportMissing, so they leave no line about a missing file from
  // here.
  if (HiddenFromGame(object.name)) return status::kObjectNameNotFound;
  if (const MemoryBuffer buffer = FindMemoryFile(object.name, object.root_directory)) {
    // The check covers the 52 bytes written, not the record's 56, so a buffer that ends with
    // committed memory after 52 bytes is accepted.
    if (!GuestRangeUsable(file_information.address, kOpenInfoWritten))
      return status::kAccessViolation;
    WriteOpenInfo(
        g, file_information,
        {kMemoryFileTime, AllocationSize(buffer->size()), buffer->size(), kFileAttributeNormal});
    return status::kSuccess;
  }
  const Resolved resolved = Resolve(object.name, object.root_directory);
  const std::filesystem::path host_path = platform::PathFromNarrow(resolved.host_path);
  if (resolved.image_entry != nullptr ||
      (resolved.OnHost() && platform::QueryHostEntry(host_path).exists)) {
    if (!GuestRangeUsable(file_information.address, kOpenInfoWritten))
      return status::kAccessViolation;
    if (resolved.image_entry != nullptr) {
      FillImageOpenInfo(g, file_information, resolved.image_entry->size,
                        resolved.image_entry->folder);
    } else {
      FillHostOpenInfo(g, file_information, host_path);
    }
    return status::kSuccess;
  }
  ReportMissing(object.name);
  return status::kObjectNameNotFound;
}

}  // namespace qv::kernel
