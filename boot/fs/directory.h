#pragma once
// Folder listings for NtQueryDirectoryFile: one listing per scan of a host folder or a
// folder of the disc image, filtered by the game's wildcard mask and handed out one entry
// per call.

#include <string_view>

#include "boot/fs/guest_records.h"
#include "runtime/calling.h"
#include "runtime/guest_types.h"

namespace qv::fs {

// "?" is any one character, "*" any run (the empty one too); the rest match without regard
// to ASCII case. "." is nothing special.
bool WildcardMatch(std::string_view mask, std::string_view name);

// The host's wide order of two names of one folder: UTF-16 code units, case-sensitive.
bool HostNameLess(std::string_view a, std::string_view b);

// Test hook: the "class %u" line counts from 0 again.
void ResetDirectoryCountersForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtQueryDirectoryFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                               Guest<IoStatusBlock> io_status,
                               Guest<fs::FileDirectoryInformation> file_information, u32 length,
                               u32 file_information_class, Guest<AnsiString> file_mask,
                               u32 restart_scan);

}  // namespace qv::kernel
