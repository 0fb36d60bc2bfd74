#include "boot/fs/guest_records.h"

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

void SetIoStatus(Env& g, Guest<IoStatusBlock> block, u32 status, u32 information) {
  if (!block) return;
  const IoStatusBlock b = g[block];
  b.status() = status;
  b.information() = information;
}

ObjectName ReadObjectName(Env& g, Guest<ObjectAttributes> attributes) {
  ObjectName result;
  if (!attributes) return result;
  const ObjectAttributes record = g[attributes];
  result.root_directory = record.root_directory();
  result.name = ReadGuestAnsiString(g, record.object_name());
  return result;
}

}  // namespace qv::fs
