#pragma once
// Moving bytes between guest memory and open files: NtReadFile, NtWriteFile, their scatter
// and gather forms and NtFlushBuffersFile. Every request is complete when the export
// returns; the console's asynchronous completion (status block, event, APC, STATUS_PENDING)
// is imitated on top. Reads give the gate up while the host blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::fs {

struct IoRequest {
  uint32_t file_handle = 0;
  uint32_t event = 0;
  uint32_t apc_routine = 0;
  uint32_t apc_context = 0;
  uint32_t io_status_block = 0;
  uint32_t buffer = 0;  // unused with a segment array
  uint32_t length = 0;
  uint32_t byte_offset = 0;  // pointer to a signed 64-bit offset, or 0
};

// One request; `segment_array` is 0 for a plain buffer. `moved` receives the bytes moved.
uint32_t Transfer(const IoRequest& request, bool write, uint32_t segment_array, uint32_t& moved);
// A read with the gate given up, the wait hook told and the read statistics fed.
uint32_t ReadFile(const IoRequest& request, uint32_t segment_array);
// Signals the event and queues the APC on the calling thread, when they are given.
void CompleteIo(uint32_t event, uint32_t apc_routine, uint32_t apc_context,
                uint32_t io_status_block);

// The runtime's own read of a whole guest file; false when it cannot be read whole.
bool ReadWholeFile(const std::string& guest_path, std::vector<uint8_t>& bytes);

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtReadFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                     u32 io_status_block, u32 buffer, u32 length, u32 byte_offset);
u32 kimpl_NtWriteFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                      u32 io_status_block, u32 buffer, u32 length, u32 byte_offset);
u32 kimpl_NtReadFileScatter(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            u32 io_status_block, u32 segment_array, u32 length, u32 byte_offset);
u32 kimpl_NtWriteFileGather(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                            u32 io_status_block, u32 segment_array, u32 length, u32 byte_offset);
u32 kimpl_NtFlushBuffersFile(u32 file_handle, u32 io_status_block);

}  // namespace qv::kernel
