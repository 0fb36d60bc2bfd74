#pragma once
// The file-system records the file exports read and write, each field named once at its
// offset, and the checks and helpers every export shares: the status block, the object name and
// whether a guest buffer may be touched.

#include <cstdint>
#include <string>

#include "runtime/calling.h"
#include "runtime/console_records.h"
#include "runtime/guest_strings.h"
#include "runtime/guest_view.h"

namespace qv::fs {

struct FileBasicInformation : GuestRecord<40> {
  auto creation_time() const { return Field<u64, 0>(); }
  auto last_access_time() const { return Field<u64, 8>(); }
  auto last_write_time() const { return Field<u64, 16>(); }
  auto change_time() const { return Field<u64, 24>(); }
  auto file_attributes() const { return Field<u32, 32>(); }
};

struct FileStandardInformation : GuestRecord<24> {
  auto allocation_size() const { return Field<u64, 0>(); }
  auto end_of_file() const { return Field<u64, 8>(); }
  auto number_of_links() const { return Field<u32, 16>(); }
  auto delete_pending() const { return Field<u8, 20>(); }
  auto directory() const { return Field<u8, 21>(); }
};

// FileNetworkOpenInformation; NtQueryFullAttributesFile writes its first 52 bytes.
struct FileNetworkOpenInformation : GuestRecord<56> {
  auto creation_time() const { return Field<u64, 0>(); }
  auto last_access_time() const { return Field<u64, 8>(); }
  auto last_write_time() const { return Field<u64, 16>(); }
  auto change_time() const { return Field<u64, 24>(); }
  auto allocation_size() const { return Field<u64, 32>(); }
  auto end_of_file() const { return Field<u64, 40>(); }
  auto file_attributes() const { return Field<u32, 48>(); }
};
constexpr u32 kOpenInfoWritten = 52;

// FileDirectoryInformation without its name, which follows at offset 64.
struct FileDirectoryInformation : GuestRecord<64> {
  auto next_entry_offset() const { return Field<u32, 0>(); }
  auto file_index() const { return Field<u32, 4>(); }
  auto creation_time() const { return Field<u64, 8>(); }
  auto last_access_time() const { return Field<u64, 16>(); }
  auto last_write_time() const { return Field<u64, 24>(); }
  auto change_time() const { return Field<u64, 32>(); }
  auto end_of_file() const { return Field<u64, 40>(); }
  auto allocation_size() const { return Field<u64, 48>(); }
  auto file_attributes() const { return Field<u32, 56>(); }
  auto file_name_length() const { return Field<u32, 60>(); }
};

struct FileRenameInformation : GuestRecord<16> {
  auto replace_if_exists() const { return Field<u8, 0>(); }
  auto root_directory() const { return Field<u32, 4>(); }
  auto file_name() const { return Field<AnsiString, 8>(); }
};

struct FileFsVolumeInformation : GuestRecord<24> {
  auto volume_creation_time() const { return Field<u64, 0>(); }
  auto volume_serial_number() const { return Field<u32, 8>(); }
  auto volume_label_length() const { return Field<u32, 12>(); }
  auto supports_objects() const { return Field<u8, 16>(); }
};

struct FileFsSizeInformation : GuestRecord<24> {
  auto total_allocation_units() const { return Field<u64, 0>(); }
  auto available_allocation_units() const { return Field<u64, 8>(); }
  auto sectors_per_allocation_unit() const { return Field<u32, 16>(); }
  auto bytes_per_sector() const { return Field<u32, 20>(); }
};

struct FileFsAttributeInformation : GuestRecord<16> {
  auto file_system_attributes() const { return Field<u32, 0>(); }
  auto maximum_component_name_length() const { return Field<u32, 4>(); }
  auto file_system_name_length() const { return Field<u32, 8>(); }
  auto file_system_name() const { return Field<u8[4], 12>(); }
};

struct FileFsFullSizeInformation : GuestRecord<32> {
  auto total_allocation_units() const { return Field<u64, 0>(); }
  auto caller_available_allocation_units() const { return Field<u64, 8>(); }
  auto actual_available_allocation_units() const { return Field<u64, 16>(); }
  auto sectors_per_allocation_unit() const { return Field<u32, 24>(); }
  auto bytes_per_sector() const { return Field<u32, 28>(); }
};

struct DiskGeometry : GuestRecord<24> {
  auto cylinders() const { return Field<s64, 0>(); }
  auto media_type() const { return Field<u32, 8>(); }
  auto tracks_per_cylinder() const { return Field<u32, 12>(); }
  auto sectors_per_track() const { return Field<u32, 16>(); }
  auto bytes_per_sector() const { return Field<u32, 20>(); }
};

// One element of a scatter or gather array: the low word is the guest address of a page.
struct SegmentElement : GuestRecord<8> {
  auto page() const { return Field<u32, 0>(); }
};
constexpr u32 kSegmentPage = 4096;

// The guest bytes [address, address + length) lie inside the 4 GB space and every page
// of them is committed; an empty range always may.
bool GuestRangeUsable(u32 address, u64 length);

// Writes the status block when its pointer is not 0. The block is a record, which Out<T>
// (a word) cannot hold, so this is the one place its test of 0 is spelt.
void SetIoStatus(Env& g, Guest<IoStatusBlock> block, u32 status, u32 information);

// The object name and root directory of an OBJECT_ATTRIBUTES record (empty for 0).
struct ObjectName {
  std::string name;
  u32 root_directory = 0;
};
ObjectName ReadObjectName(Env& g, Guest<ObjectAttributes> attributes);

}  // namespace qv::fs
