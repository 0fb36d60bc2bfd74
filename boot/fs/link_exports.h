#pragma once
// The symbolic-link exports the game mounts its drive letters with, and the remaining file
// exports: deleting by name and the two device controls.

#include "boot/fs/guest_records.h"
#include "runtime/calling.h"
#include "runtime/guest_types.h"

namespace qv::fs {

// Test hook: the device-control line counts from 0 again.
void ResetDeviceControlCounterForTest();

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_IoCreateSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name,
                               Guest<AnsiString> device_name);
u32 kimpl_IoDeleteSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name);
u32 kimpl_NtOpenSymbolicLinkObject(Env& g, Guest<u32> handle_out,
                                   Guest<ObjectAttributes> object_attributes);
u32 kimpl_NtQuerySymbolicLinkObject(Env& g, u32 link_handle, Guest<AnsiString> link_target,
                                    Out<u32> target_length);
u32 kimpl_NtDeleteFile(Env& g, Guest<ObjectAttributes> object_attributes);
u32 kimpl_NtFsControlFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                          Guest<IoStatusBlock> io_status, u32 fs_control_code, u32 input_buffer,
                          u32 input_buffer_length, u32 output_buffer, u32 output_buffer_length);
u32 kimpl_NtDeviceIoControlFile(Env& g, u32 file_handle, u32 event, u32 apc_routine,
                                u32 apc_context, Guest<IoStatusBlock> io_status,
                                u32 io_control_code, u32 input_buffer, u32 input_buffer_length,
                                u32 output_buffer, u32 output_buffer_length);

}  // namespace qv::kernel
