#pragma once
// Moving bytes between guest memory and open files: NtReadFile, NtWriteFile, their scatter
// and gather forms and NtFlushBuffersFile. Every request is complete when the export
// returns; the console's asynchronous completion (status block, event, APC, STATUS_PENDING)
// is imitated on top. Reads give the gate up while the host blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "boot/fs/guest_records.h"
#include "runtime/calling.h"
#include "runtime/guest_types.h"

namespace qv::fs {

struct IoRequest {
  u32 file_handle = 0;
  u32 event = 0;
  u32 apc_routine = 0;
  u32 apc_context = 0;
  Guest<IoStatusBlock> io_status;
  u32 buffer = 0;  // unused with a segment array
  u32 length = 0;
  Guest<s64> byte_offset;  // 0 for the file's position
};

// One request; `segments` is 0 for a plain buffer. `moved` receives the bytes moved.
u32 Transfer(Env& g, const IoRequest& request, bool write, Guest<SegmentElement> segments,
             u32& moved);
// A read with the gate given up, the wait hook told and the read statistics fed.
u32 ReadFile(Env& g, const IoRequest& request, Guest<SegmentElement> segments);
// Signals the event and queues the APC on the calling thread, when they are given.
void CompleteIo(u32 event, u32 apc_routine, u32 apc_context, Guest<IoStatusBlock> io_status);

// The runtime's own read of a whole guest file; false when it cannot be read whole.
bool ReadWholeFile(const std::string& guest_path, std::vector<u8>& bytes);

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtReadFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                     Guest<IoStatusBlock> io_status, u32 buffer, u32 length,
                     Guest<s64> byte_offset);
u32 kimpl_NtWriteFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                      Guest<IoStatusBlock> io_status, u32 buffer, u32 length,
                      Guest<s64> byte_offset);
u32 kimpl_NtReadFileScatter(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            Guest<IoStatusBlock> io_status, Guest<fs::SegmentElement> segment_array,
                            u32 length, Guest<s64> byte_offset);
u32 kimpl_NtWriteFileGather(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            Guest<IoStatusBlock> io_status, Guest<fs::SegmentElement> segment_array,
                            u32 length, Guest<s64> byte_offset);
u32 kimpl_NtFlushBuffersFile(Env& g, u32 file_handle, Guest<IoStatusBlock> io_status);

}  // namespace qv::kernel
