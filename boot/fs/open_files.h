#pragma once
// Opening files and folders: NtCreateFile and NtOpenFile on host folders, the disc image,
// the game folder (served read-only as the console's DVD drive) and in-memory files, with
// the game descriptor's file hooks and the report of missing files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boot/fs/device_map.h"
#include "boot/fs/guest_records.h"
#include "runtime/calling.h"
#include "runtime/guest_types.h"

namespace qv::fs {

// The Information of an open.
constexpr u32 kFileOpened = 1;
constexpr u32 kFileCreated = 2;
constexpr u32 kFileOverwritten = 3;
constexpr u32 kFileExists = 4;
constexpr u32 kFileDoesNotExist = 5;

// Create dispositions.
constexpr u32 kFileSupersede = 0;
constexpr u32 kFileOpen = 1;
constexpr u32 kFileCreate = 2;
constexpr u32 kFileOpenIf = 3;
constexpr u32 kFileOverwrite = 4;
constexpr u32 kFileOverwriteIf = 5;

// Create and open options.
constexpr u32 kFileDirectoryFile = 0x1;
constexpr u32 kFileSynchronousIoAlert = 0x10;
constexpr u32 kFileSynchronousIoNonalert = 0x20;
constexpr u32 kFileNonDirectoryFile = 0x40;
constexpr u32 kFileDeleteOnClose = 0x1000;

// File attributes, as opens and queries report them.
constexpr u32 kFileAttributeDirectory = 0x10;
constexpr u32 kFileAttributeNormal = 0x80;

using MemoryBuffer = std::shared_ptr<const std::vector<u8>>;
// From a lower-case guest path to the file's bytes, or null for none.
using MemoryFileProvider = std::function<MemoryBuffer(const std::string& lower_path)>;

void SetMemoryFileProvider(MemoryFileProvider provider);
// Null when no provider is installed or it has no such file.
MemoryBuffer FindMemoryFile(const std::string& name, u32 root_directory);

// One open as an export received it: the game's name (for log lines and hooks) and the
// guest words that receive the outcome.
struct OpenRequest {
  Env& g;
  const std::string& name;
  Guest<u32> handle_out;  // not optional: written without a test of 0, as the console does
  Guest<IoStatusBlock> io_status;
  u32 disposition = 0;
  u32 options = 0;
};

// The opens of the read-only sources; each gives the status and fills the guest's handle
// word and status block as NtCreateFile does.
u32 OpenImageFile(const OpenRequest& request, const Resolved& where);
u32 OpenMemoryFile(const OpenRequest& request, MemoryBuffer buffer);

// Logs "missing %s" (the first 200 names); ends the program when the game descriptor says
// the game cannot run without the file.
void ReportMissing(const std::string& name);
// The hidden-file hook; the first 40 hidden names are logged.
bool HiddenFromGame(const std::string& name);

// Test hook: the hidden, open and missing line counters start from 0 again.
void ResetOpenCountersForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtCreateFile(Env& g, Guest<u32> handle_out, u32 desired_access,
                       Guest<ObjectAttributes> object_attributes, Guest<IoStatusBlock> io_status,
                       u32 allocation_size, u32 file_attributes, u32 share_access,
                       u32 create_disposition, u32 create_options);
u32 kimpl_NtOpenFile(Env& g, Guest<u32> handle_out, u32 desired_access,
                     Guest<ObjectAttributes> object_attributes, Guest<IoStatusBlock> io_status,
                     u32 share_access, u32 open_options);

}  // namespace qv::kernel
