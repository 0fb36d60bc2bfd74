#include "boot/fs/link_exports.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/log.h"
#include "boot/fs/device_map.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/fs/status.h"
#include "platform/host_files.h"

namespace qv::fs {
namespace {

constexpr uint64_t kDeviceControlLines = 16;
constexpr u32 kDiskGetDriveGeometry = 0x70000;

std::atomic<uint64_t>& DeviceControlLines() {
  static auto* counter = new std::atomic<uint64_t>(0);
  return *counter;
}

}  // namespace

void ResetDeviceControlCounterForTest() {
  DeviceControlLines() = 0;
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_IoCreateSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name,
                               Guest<AnsiString> device_name) {
  fs::CreateSymbolicLink(ReadGuestAnsiString(g, symbolic_link_name),
                         ReadGuestAnsiString(g, device_name));
  return fs::kStatusSuccess;
}

u32 kimpl_IoDeleteSymbolicLink(Env& g, Guest<AnsiString> symbolic_link_name) {
  return fs::DeleteSymbolicLink(ReadGuestAnsiString(g, symbolic_link_name))
             ? fs::kStatusSuccess
             : fs::kStatusObjectNameNotFound;
}

u32 kimpl_NtOpenSymbolicLinkObject(Env& g, Guest<u32> handle_out,
                                   Guest<ObjectAttributes> object_attributes) {
  const std::string target = fs::LookupSymbolicLink(fs::ReadObjectName(g, object_attributes).name);
  if (target.empty()) return fs::kStatusObjectNameNotFound;
  g[handle_out] = InsertHandle(std::make_shared<fs::LinkObject>(target));
  return fs::kStatusSuccess;
}

u32 kimpl_NtQuerySymbolicLinkObject(Env& g, u32 link_handle, Guest<AnsiString> link_target,
                                    Guest<u32> target_length) {
  const std::shared_ptr<fs::LinkObject> link = fs::LookupLink(link_handle);
  if (link == nullptr) return fs::kStatusInvalidHandle;
  const auto length = static_cast<u32>(link->target.size());
  // Every guest byte this call may touch is checked before the first is written.
  if (!fs::GuestRangeUsable(link_target.address, AnsiString::kSize) ||
      (target_length && !fs::GuestRangeUsable(target_length.address, sizeof(u32)))) {
    return fs::kStatusAccessViolation;
  }
  const AnsiString target = g[link_target];
  const bool fits = target.maximum_length() >= length;
  if (fits && !fs::GuestRangeUsable(target.buffer(), length)) return fs::kStatusAccessViolation;
  fs::IfGiven(g, target_length, [&](Ref<u32> word) { word = length; });
  if (!fits) return fs::kStatusBufferTooSmall;
  std::memcpy(g.mem + target.buffer(), link->target.data(), length);
  target.length() = static_cast<u16>(length);
  return fs::kStatusSuccess;
}

u32 kimpl_NtDeleteFile(Env& g, Guest<ObjectAttributes> object_attributes) {
  const fs::ObjectName object = fs::ReadObjectName(g, object_attributes);
  const fs::Resolved resolved = fs::Resolve(object.name, object.root_directory);
  // The DVD drive is never changed, served from a disc image or from the game folder.
  if (!resolved.OnHost() || resolved.read_only) return fs::kStatusObjectNameNotFound;
  std::error_code error;
  const bool removed =
      std::filesystem::remove(platform::PathFromNarrow(resolved.host_path), error) && !error;
  fs::ForgetHostNames();
  return removed ? fs::kStatusSuccess : fs::kStatusObjectNameNotFound;
}

u32 kimpl_NtFsControlFile(Env& g, u32 /*file_handle*/, u32 /*event*/, u32 /*apc_routine*/,
                          u32 /*apc_context*/, Guest<IoStatusBlock> io_status,
                          u32 /*fs_control_code*/, u32 /*input_buffer*/,
                          u32 /*input_buffer_length*/, u32 /*output_buffer*/,
                          u32 /*output_buffer_length*/) {
  fs::SetIoStatus(g, io_status, fs::kStatusSuccess, 0);
  return fs::kStatusSuccess;
}

u32 kimpl_NtDeviceIoControlFile(Env& g, u32 /*file_handle*/, u32 /*event*/, u32 /*apc_routine*/,
                                u32 /*apc_context*/, Guest<IoStatusBlock> io_status,
                                u32 io_control_code, u32 /*input_buffer*/,
                                u32 /*input_buffer_length*/, u32 output_buffer,
                                u32 output_buffer_length) {
  if (fs::DeviceControlLines().fetch_add(1) < fs::kDeviceControlLines) {
    log::Write(log::Severity::kInfo, "NtDeviceIoControlFile: code %08X", io_control_code);
  }
  if (output_buffer != 0 && output_buffer_length != 0) {
    if (!fs::GuestRangeUsable(output_buffer, output_buffer_length)) {
      return fs::kStatusAccessViolation;
    }
    ZeroGuest(g, output_buffer, output_buffer_length);
    if (io_control_code == fs::kDiskGetDriveGeometry &&
        output_buffer_length >= fs::DiskGeometry::kSize) {
      const fs::DiskGeometry geometry = g[Guest<fs::DiskGeometry>{output_buffer}];
      geometry.cylinders() = 1000;
      geometry.media_type() = 12;  // fixed media
      geometry.tracks_per_cylinder() = 255;
      geometry.sectors_per_track() = 63;
      geometry.bytes_per_sector() = 512;
    }
  }
  fs::SetIoStatus(g, io_status, fs::kStatusSuccess, output_buffer_length);
  return fs::kStatusSuccess;
}

}  // namespace qv::kernel
