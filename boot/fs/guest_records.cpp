#include "boot/fs/guest_records.h"

#include <cstring>

#include "runtime/guest_strings.h"
#include "runtime/memory.h"

namespace qv::fs {

bool GuestRangeUsable(uint32_t address, uint64_t length) {
  if (length == 0) return true;
  if (!InSpace(address, length)) return false;
  const uint64_t end = uint64_t{address} + length;
  for (uint64_t page = address & ~uint64_t{memory::kPageSize - 1}; page < end;
       page += memory::kPageSize) {
    if (!memory::IsCommitted(static_cast<uint32_t>(page))) return false;
  }
  return true;
}

void SetIoStatus(uint32_t io_status_block, uint32_t status, uint32_t information) {
  if (io_status_block == 0) return;
  const IoStatusBlock block = Deref(memory::GuestBase(), Guest<IoStatusBlock>{io_status_block});
  block.status() = status;
  block.information() = information;
}

ObjectName ReadObjectName(uint32_t object_attributes) {
  ObjectName result;
  if (object_attributes == 0) return result;
  const ObjectAttributes attributes =
      Deref(memory::GuestBase(), Guest<ObjectAttributes>{object_attributes});
  result.root_directory = attributes.root_directory();
  result.name = ReadGuestAnsiString(attributes.object_name());
  return result;
}

void ZeroGuest(uint32_t address, uint32_t length) {
  if (length != 0) std::memset(memory::GuestBase() + address, 0, length);
}

}  // namespace qv::fs
