#pragma once
// The symbolic-link exports the game mounts its drive letters with, and the remaining file
// exports: deleting by name and the two device controls.

#include "runtime/guest_types.h"

namespace qv::fs {

// Test hook: the device-control line counts from 0 again.
void ResetDeviceControlCounterForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_IoCreateSymbolicLink(u32 symbolic_link_name, u32 device_name);
u32 kimpl_IoDeleteSymbolicLink(u32 symbolic_link_name);
u32 kimpl_NtOpenSymbolicLinkObject(u32 link_handle, u32 object_attributes);
u32 kimpl_NtQuerySymbolicLinkObject(u32 link_handle, u32 link_target, u32 target_length);
u32 kimpl_NtDeleteFile(u32 object_attributes);
u32 kimpl_NtFsControlFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                          u32 io_status_block, u32 fs_control_code, u32 input_buffer,
                          u32 input_buffer_length, u32 output_buffer, u32 output_buffer_length);
u32 kimpl_NtDeviceIoControlFile(u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                                u32 io_status_block, u32 io_control_code, u32 input_buffer,
                                u32 input_buffer_length, u32 output_buffer,
                                u32 output_buffer_length);

}  // namespace qv::kernel
