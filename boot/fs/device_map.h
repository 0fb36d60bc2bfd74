#pragma once
// The console's device names and symbolic links on the PC: the device table (device name
// to host folder), the link table (link name to target), the title's mount and unmount,
// and the resolution of a guest object name to a host path, an entry of the disc image or
// nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/guest_types.h"

namespace qv::xiso {
struct Entry;
}

namespace qv::fs {

constexpr char kCdRomDevice[] = "\\DEVICE\\CDROM0";

// A guest name resolved once, for everything an open or a query does with it. One of three
// shapes: host (path set), disc image (flag set, entry possibly null), or not mapped
// (neither).
struct Resolved {
  // The name after NormalizePath, before the root folder and links, in the game's case: what
  // an opened file keeps as its guest path.
  std::string guest_path;
  // The device row the name reached, upper case; empty when not mapped.
  std::string device;
  std::string host_path;
  bool in_image = false;
  const xiso::Entry* image_entry = nullptr;
  // A host path on the DVD drive (the game folder): served read-only, like a disc image.
  bool read_only = false;

  bool OnHost() const { return !host_path.empty(); }
  bool Mapped() const { return OnHost() || in_image; }
};

// Fills the six device rows and the D: link for the booted title and creates the folders.
void MountTitle(const std::string& game_folder, const std::string& saves_folder, u32 title_id);
// Removes the hard-disk folders that stayed empty; the game folder is never touched.
void Unmount();
// Removes the folder when nothing but empty folders lies below it; true when it went.
bool RemoveEmptyTree(const std::filesystem::path& folder);

// "/" becomes "\", runs of "\" collapse to one, trailing "\" go (a lone "\" stays).
std::string NormalizePath(std::string_view name);

// Link names ignore ASCII case and doubled or trailing separators. CreateSymbolicLink
// replaces a link of the same name and logs the two names as given.
bool CreateSymbolicLink(const std::string& link_name, const std::string& target);
bool DeleteSymbolicLink(const std::string& link_name);
// The normalised target; empty when there is no such link.
std::string LookupSymbolicLink(const std::string& link_name);

// `root_directory` is a guest handle (0 for none); a handle that is no open file is ignored.
Resolved Resolve(const std::string& name, u32 root_directory);

// Drops the remembered host spellings of names written in another case; called after every
// create, rename and delete. A remembered spelling is checked on use, so a stale one never
// hides a file that exists.
void ForgetHostNames();

// Test hooks: both tables and the remembered names emptied; the count of remembered names.
void ResetDeviceMapForTest();
size_t RememberedHostNamesForTest();

}  // namespace qv::fs
