#pragma once
// The host records behind the game's file and link handles: an open file or folder with
// its one source of data (a host file, an entry of the disc image or an in-memory buffer),
// its position and folder listing, and an open symbolic link with its target.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/objects.h"

namespace qv::xiso {
struct Entry;
}

namespace qv::fs {

struct HostListingEntry {
  std::filesystem::path path;
  std::string name;  // the file name as a narrow string
};

class FileObject final : public kernel::File {
 public:
  FileObject() = default;
  // Closes the host file (a failure is logged) and removes the host path when it is to be
  // deleted on close (a file, or a folder that is empty).
  ~FileObject() override;

  std::filesystem::path host_path;             // empty for disc-image and in-memory files
  std::string guest_path;                      // the normalised name the game opened, in its case
  std::unique_ptr<platform::HostFile> stream;  // null for folders, disc-image and memory files
  const xiso::Entry* image_entry = nullptr;
  std::shared_ptr<const std::vector<u8>> memory_buffer;
  bool is_folder = false;
  // The console's DVD drive (disc image or game folder) and in-memory files: never written.
  bool read_only = false;
  u64 position = 0;
  std::vector<HostListingEntry> host_listing;
  std::vector<const xiso::Entry*> image_listing;
  u64 next_listing_index = 0;
  bool listing_made = false;
  bool delete_on_close = false;
  bool asynchronous = false;
  // Guards the position, the stream, size changes and the host path.
  std::mutex lock;

  bool HasData() const { return stream != nullptr || image_entry != nullptr || memory_buffer; }
};

class LinkObject final : public kernel::Link {
 public:
  explicit LinkObject(std::string link_target) : target(std::move(link_target)) {}
  const std::string target;
};

// The object behind the handle when it is one of these; null otherwise.
std::shared_ptr<FileObject> LookupFile(u32 handle);
std::shared_ptr<LinkObject> LookupLink(u32 handle);

}  // namespace qv::fs
