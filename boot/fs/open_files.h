#pragma once
// Opening files and folders: NtCreateFile and NtOpenFile on host folders, the disc image,
// the game folder (served read-only as the console's DVD drive) and in-memory files, with
// the game descriptor's file hooks and the report of missing files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::xiso {
struct Entry;
}

namespace qv::fs {

using MemoryBuffer = std::shared_ptr<const std::vector<uint8_t>>;
// From a lower-case guest path to the file's bytes, or null for none.
using MemoryFileProvider = std::function<MemoryBuffer(const std::string& lower_path)>;

void SetMemoryFileProvider(MemoryFileProvider provider);
// Null when no provider is installed or it has no such file.
MemoryBuffer FindMemoryFile(const std::string& name, uint32_t root_directory);

// The opens of the read-only sources; each gives the status and fills the guest's handle
// word and status block as NtCreateFile does.
uint32_t OpenImageFile(const xiso::Entry* entry, const std::string& name, uint32_t file_handle,
                       uint32_t io_status_block, uint32_t disposition, uint32_t options);
uint32_t OpenMemoryFile(MemoryBuffer buffer, const std::string& name, uint32_t file_handle,
                        uint32_t io_status_block, uint32_t options);

// Logs "missing %s" (the first 200 names); ends the program when the game descriptor says
// the game cannot run without the file.
void ReportMissing(const std::string& name);
// The hidden-file hook; the first 40 hidden names are logged.
bool HiddenFromGame(const std::string& name);

// Test hook: the hidden, open and missing line counters start from 0 again.
void ResetOpenCountersForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtCreateFile(u32 file_handle, u32 desired_access, u32 object_attributes,
                       u32 io_status_block, u32 allocation_size, u32 file_attributes,
                       u32 share_access, u32 create_disposition, u32 create_options);
u32 kimpl_NtOpenFile(u32 file_handle, u32 desired_access, u32 object_attributes,
                     u32 io_status_block, u32 share_access, u32 open_options);

}  // namespace qv::kernel
