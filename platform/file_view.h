#pragma once
// A read-only view of a whole host file, mapped rather than copied, so that a reader
// copies the file's bytes once (out of the system's file cache) instead of twice.

#include <cstdint>

#include "platform/file.h"

namespace qv::platform {

struct FileView {
  const uint8_t* data = nullptr;
  uint64_t size = 0;  // the file's size when it was mapped
};

// False when the file cannot be mapped (the caller then reads it instead).
bool MapFile(FileHandle file, FileView& view);
void UnmapFile(FileView& view);

// Reads bytes [offset, offset + count) of the view into memory now, so that a later copy
// out of them cannot fault on a read error. False when they cannot be read (a read error,
// a file that has shrunk since it was mapped, or a host that cannot read in ahead).
bool ReadInFileView(const FileView& view, uint64_t offset, uint64_t count);

// Whether those bytes are all in memory still. Cheaper than reading them in again, which
// costs even for bytes that are there already.
bool FileViewResident(const FileView& view, uint64_t offset, uint64_t count);

}  // namespace qv::platform
