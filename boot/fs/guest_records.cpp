/*
 * Checks guest ranges page by page, and reads and writes the small records the file exports share,
 * treating a null record pointer as nothing to do.
 */
#include "boot/fs/guest_records.h"

#include "runtime/guest_types.h"
#include "runtime/memory.h"

namespace qv::fs {

bool GuestRangeUsable(u32 address, u64 length) {
  if (length == 0) return true;
  if (!InSpace(address, length)) return false;
  const u64 end = u64{address} + length;
  // Starts at the page holding the first byte: with 4096-byte pages, 8 bytes at 0x1FFC touch pages
  // 0x1000 and 0x2000.
  for (u64 page = address & ~u64{memory::kPageSize - 1}; page < end; page += memory::kPageSize) {
    if (!memory::IsCommitted(static_cast<u32>(page))) return false;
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
