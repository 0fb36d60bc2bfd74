/*
 * Answers guest calls that manage symbolic links, delete files by name and send device controls.
 * The link and delete handlers turn guest records into host strings, pass the work to the link
 * table, path resolver or handle table in qv::fs, and translate the outcome into a status code.
 * Opening a link stores its target in a LinkObject behind a handle, and the query reads that
 * object, so it does not follow later changes to the link table. The two device controls answer
 * without looking at their file handle.
 */
#include "boot/fs/link_exports.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/log_limit.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/status.h"

namespace qv::fs {
namespace {

constexpr u64 kDeviceControlLines = 16;
constexpr u32 kDiskGetDriveGeometry = 0x70000;

// One budget for the whole process: a game that polls a device logs its first 16 calls and then
// goes quiet.
log::LineBudget g_device_control_lines(kDeviceControlLines);

}  // namespace

void ResetDeviceControlCounterForTest() {
  g_device_control_lines.ResetForTest();
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_IoCreateSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name,
                               Guest<AnsiString> device_name) {
  // A name that is already linked simply gets the new target, so there is no collision status to
  // return.
  fs::CreateSymbolicLink(ReadGuestAnsiString(g, symbolic_link_name),
                         ReadGuestAnsiString(g, device_name));
  return status::kSuccess;
}

u32 kimpl_IoDeleteSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name) {
  return fs::DeleteSymbolicLink(ReadGuestAnsiString(g, symbolic_link_name))
             ? status::kSuccess
             : status::kObjectNameNotFound;
}

u32 kimpl_NtOpenSymbolicLinkObject(Env& g, Guest<u32> handle_out,
                                   Guest<ObjectAttributes> object_attributes) {
  const std::string target = fs::LookupSymbolicLink(fs::ReadObjectName(g, object_attributes).name);
  // An empty target stands for an unknown link; no handle is made and the guest's word keeps its
  // value.
  if (target.empty()) return status::kObjectNameNotFound;
  g[handle_out] = InsertHandle(std::make_shared<fs::LinkObject>(target));
  return status::kSuccess;
}

u32 kimpl_NtQuerySymbolicLinkObject(Env& g, u32 link_handle, Guest<AnsiString> link_target,
                                    Out<u32> target_length) {
  const std::shared_ptr<fs::LinkObject> link = fs::LookupLink(link_handle);
  if (link == nullptr) return status::kInvalidHandle;
  const auto length = static_cast<u32>(link->target.size());
  // Every guest byte this call may touch is checked before the first is written.
  if (!fs::GuestRangeUsable(link_target.address, AnsiString::kSize) ||
      (target_length && !fs::GuestRangeUsable(target_length.Address(), sizeof(u32)))) {
    return status::kAccessViolation;
  }
  // The record is read only after its own range has been checked, and its buffer pointer is
  // checked separately because it comes from guest memory.
  const AnsiString target = g[link_target];
  const bool fits = target.maximum_length() >= length;
  if (fits && !fs::GuestRangeUsable(target.buffer(), length)) return status::kAccessViolation;
  // Set before the size verdict, so a caller told kBufferTooSmall learns the size it needs:
  // \Device\CdRom0 gives 14, which fits a maximum length of 16 but not of 10.
  target_length.Set(length);
  if (!fits) return status::kBufferTooSmall;
  std::memcpy(g.mem + target.buffer(), link->target.data(), length);
  // Only the counted length marks the end of the text; no terminator is written after it.
  target.length() = static_cast<u16>(length);
  return status::kSuccess;
}

u32 kimpl_NtDeleteFile(Env& g, Guest<ObjectAttributes> object_attributes) {
  const fs::ObjectName object = fs::ReadObjectName(g, object_attributes);
  const fs::Resolved resolved = fs::Resolve(object.name, object.root_directory);
  // The DVD drive is never changed, served from a disc image or from the game folder.
  if (!resolved.OnHost() || resolved.read_only) return status::kObjectNameNotFound;
  std::error_code error;
  // An empty folder goes like a file. A missing name and a folder with contents both end as false,
  // the first without an error and the second with one.
  const bool removed =
      std::filesystem::remove(platform::PathFromNarrow(resolved.host_path), error) && !error;
  fs::ForgetHostNames();
  return removed ? status::kSuccess : status::kObjectNameNotFound;
}

u32 kimpl_NtFsControlFile(Env& g, u32 /*file_handle*/, u32 /*event*/, u32 /*apc_routine*/,
                          u32 /*apc_context*/, Guest<IoStatusBlock> io_status,
                          u32 /*fs_control_code*/, u32 /*input_buffer*/,
                          u32 /*input_buffer_length*/, u32 /*output_buffer*/,
                          u32 /*output_buffer_length*/) {
  fs::SetIoStatus(g, io_status, status::kSuccess, 0);
  return status::kSuccess;
}

u32 kimpl_NtDeviceIoControlFile(Env& g, u32 /*file_handle*/, u32 /*event*/, u32 /*apc_routine*/,
                                u32 /*apc_context*/, Guest<IoStatusBlock> io_status,
                                u32 io_control_code, u32 /*input_buffer*/,
                                u32 /*input_buffer_length*/, u32 output_buffer,
                                u32 output_buffer_length) {
  if (fs::g_device_control_lines.Take()) {
    log::Write(log::Severity::kInfo, "NtDeviceIoControlFile: code %08X", io_control_code);
  }
  if (output_buffer != 0 && output_buffer_length != 0) {
    if (!fs::GuestRangeUsable(output_buffer, output_buffer_length)) {
      // Leaves before SetIoStatus, so a refused call does not change the guest's status block.
      return status::kAccessViolation;
    }
    // Codes without an answer of their own read back as zeros, and so does a geometry request
    // whose buffer is too short for the whole record.
    ZeroGuest(g, output_buffer, output_buffer_length);
    if (io_control_code == fs::kDiskGetDriveGeometry &&
        output_buffer_length >= fs::DiskGeometry::kSize) {
      const fs::DiskGeometry geometry = g[Guest<fs::DiskGeometry>{output_buffer}];
      // The numbers describe a disk of 1000 * 255 * 63 * 512 = 8,225,280,000 bytes.
      geometry.cylinders() = 1000;
      geometry.media_type() = 12;  // fixed media
      geometry.tracks_per_cylinder() = 255;
      geometry.sectors_per_track() = 63;
      geometry.bytes_per_sector() = 512;
    }
  }
  // Reports the length of the guest's buffer, not of the record: geometry asked for with 32 bytes
  // reports 32.
  fs::SetIoStatus(g, io_status, status::kSuccess, output_buffer_length);
  return status::kSuccess;
}

}  // namespace qv::kernel
