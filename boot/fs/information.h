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

constexpr uint64_t kLockstepFileTime = 0x01C1C30F87010000;  // 2002-03-04 00:00:00
constexpr uint64_t kMemoryFileTime = 0x01C3B4A000000000;
constexpr uint64_t kUnreadableTime = 0x8000000000000000;
constexpr uint64_t kUnreadableSize = ~uint64_t{0};

// What an open-information or directory record says of a file or folder.
struct OpenInfo {
  uint64_t time = 0;  // creation, last access, last write and change alike
  uint64_t allocation_size = 0;
  uint64_t end_of_file = 0;
  u32 attributes = 0;
};

// The time to report for a host time: the host's, or the fixed one in lockstep mode.
uint64_t HostFileTime(uint64_t host_time);
// The disc image's volume time stamp, or the fixed one in lockstep mode.
uint64_t ImageFileTime();
// The size rounded up to a multiple of 4096.
uint64_t AllocationSize(uint64_t size);
// FNV-1a 64 over the bytes.
uint64_t IndexNumber(std::string_view bytes);

OpenInfo ImageOpenInfo(uint64_t size, bool folder);
// The host is asked now: a folder (not a link to one) or a file with its size.
OpenInfo HostOpenInfo(const std::filesystem::path& path);
// Write the first 52 bytes of a FileNetworkOpenInformation record.
void FillImageOpenInfo(Env& g, Guest<FileNetworkOpenInformation> record, uint64_t size,
                       bool folder);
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
