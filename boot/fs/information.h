#pragma once
// File and volume information: sizes, times, attributes and positions of open files and of
// files by name, the facts every volume reports, and the changes the game makes (position,
// size, name, delete on close).

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "boot/fs/guest_records.h"
#include "runtime/calling.h"
#include "runtime/guest_types.h"

namespace qv::fs {

constexpr u64 kLockstepFileTime = 0x01C1C30F87010000;  // 2002-03-04 00:00:00
constexpr u64 kMemoryFileTime = 0x01C3B4A000000000;
constexpr u64 kUnreadableTime = 0x8000000000000000;
constexpr u64 kUnreadableSize = ~u64{0};

// What an open-information or directory record says of a file or folder.
struct OpenInfo {
  u64 time = 0;  // creation, last access, last write and change alike
  u64 allocation_size = 0;
  u64 end_of_file = 0;
  u32 attributes = 0;
};

// The time to report for a host time: the host's, or the fixed one in lockstep mode.
u64 HostFileTime(u64 host_time);
// The disc image's volume time stamp, or the fixed one in lockstep mode.
u64 ImageFileTime();
// The size rounded up to a multiple of 4096.
u64 AllocationSize(u64 size);
// FNV-1a 64 over the bytes.
u64 IndexNumber(std::string_view bytes);

// The four times, the sizes and the attributes into any record that names them so (the
// network open information and the directory entries).
template <class Record>
void WriteOpenInfo(const Record& r, const OpenInfo& info) {
  r.creation_time() = info.time;
  r.last_access_time() = info.time;
  r.last_write_time() = info.time;
  r.change_time() = info.time;
  r.allocation_size() = info.allocation_size;
  r.end_of_file() = info.end_of_file;
  r.file_attributes() = info.attributes;
}

OpenInfo ImageOpenInfo(u64 size, bool folder);
// The host is asked now: a folder (not a link to one) or a file with its size.
OpenInfo HostOpenInfo(const std::filesystem::path& path);
// Write the first 52 bytes of a FileNetworkOpenInformation record.
void FillImageOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record, u64 size, bool folder);
void FillHostOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record,
                      const std::filesystem::path& path);

// Test hook: the "class %u" lines of the information exports count from 0 again.
void ResetInformationCountersForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtQueryInformationFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status,
                                 u32 file_information, u32 length, u32 file_information_class);
u32 kimpl_NtSetInformationFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status,
                               u32 file_information, u32 length, u32 file_information_class);
u32 kimpl_NtQueryVolumeInformationFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status,
                                       u32 fs_information, u32 length, u32 fs_information_class);
u32 kimpl_NtQueryFullAttributesFile(Env& g, Guest<ObjectAttributes> object_attributes,
                                    Guest<fs::FileNetworkOpenInformation> file_information);

}  // namespace qv::kernel
