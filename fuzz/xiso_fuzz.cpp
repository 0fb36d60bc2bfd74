// Fuzz target: the disc-image reader. The input is written as an image file (at the first
// base, or at the second one as a sparse file), opened, its tree walked and looked up by
// path, and its files read through the block cache, each read checked against the file.
//
// Input: one flag byte (bit 0: an image of the whole disc), one length byte and that many
// bytes of lookup paths separated by '\n', then the image's bytes from its volume
// descriptor (partition sector 32) on, so that small inputs reach the folder tables.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boot/xiso/block_cache.h"
#include "boot/xiso/image.h"
#include "fuzz/scratch_file.h"

namespace {

namespace xiso = qv::xiso;

constexpr size_t kWalkedEntries = 256;
constexpr size_t kReadFiles = 32;
constexpr uint32_t kReadCount = 8192;

bool KnownError(const std::string& error) {
  return error == "cannot open the file" || error == "no Xbox disc image" ||
         error == "its folders cannot be read";
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<uint8_t>(a[i])) != std::toupper(static_cast<uint8_t>(b[i])))
      return false;
  }
  return true;
}

// A name a path can spell: not empty, no separator, not "." or "..".
bool Spellable(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
}

// No other child of the folder has the same name when letter case is ignored.
bool UniqueIn(const xiso::Entry& folder, const xiso::Entry& child) {
  size_t same = 0;
  for (const xiso::Entry& other : folder.children) same += SameName(other.name, child.name);
  return same == 1;
}

// The cached read of the file delivers what a direct read of the image gives.
void CheckRead(xiso::Image& image, const xiso::Entry& file, uint64_t offset, uint32_t count) {
  std::vector<uint8_t> cached(count);
  uint32_t got = xiso::ReadEntry(image, file, offset, cached.data(), count);
  if (offset >= file.size) {
    if (got != 0) __builtin_trap();
    return;
  }
  uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(file.size - offset, count));
  std::vector<uint8_t> direct(wanted);
  uint32_t expected = image.ReadAt(file.offset + offset, direct.data(), wanted);
  if (got != expected || std::memcmp(cached.data(), direct.data(), got) != 0) __builtin_trap();
}

void ReadFile(xiso::Image& image, const xiso::Entry& file) {
  CheckRead(image, file, 0, kReadCount);
  if (file.size != 0) CheckRead(image, file, file.size - 1, 100);
  CheckRead(image, file, file.size, 100);
  // Across the next block boundary of the image.
  uint64_t to_boundary =
      (((file.offset >> xiso::kBlockShift) + 1) << xiso::kBlockShift) - file.offset;
  if (to_boundary < file.size)
    CheckRead(image, file, to_boundary - std::min<uint64_t>(to_boundary, 64), 128);
}

// As game location reads default.xbe, whatever size the entry claims.
void ReadWhole(xiso::Image& image, std::string_view path, const xiso::Entry& file) {
  std::vector<uint8_t> bytes;
  bool read = xiso::ReadWholeFile(image, path, bytes);
  if (read && bytes.size() != file.size) __builtin_trap();
}

struct Walk {
  xiso::Image& image;
  size_t entries = 0;
  size_t files = 0;
};

void WalkFolder(Walk& walk, const xiso::Entry& folder, const std::string& path, bool findable) {
  for (const xiso::Entry& child : folder.children) {
    if (walk.entries++ >= kWalkedEntries) return;
    // Upper case on the way down, so that lookups must ignore letter case.
    std::string child_path = path + "\\" + child.name;
    for (char& c : child_path) c = static_cast<char>(std::toupper(static_cast<uint8_t>(c)));
    bool child_findable = findable && Spellable(child.name) && UniqueIn(folder, child);
    const xiso::Entry* found = xiso::FindPath(walk.image, child_path);
    if (child_findable && (found == nullptr || !SameName(found->name, child.name)))
      __builtin_trap();
    if (!child.folder && walk.files++ < kReadFiles) {
      ReadFile(walk.image, child);
      if (found == &child) ReadWhole(walk.image, child_path, child);
    }
    if (child.folder) WalkFolder(walk, child, child_path, child_findable);
  }
}

void LookUp(xiso::Image& image, std::string_view paths) {
  while (!paths.empty()) {
    size_t end = std::min(paths.find('\n'), paths.size());
    std::string_view path = paths.substr(0, end);
    paths.remove_prefix(std::min(end + 1, paths.size()));
    const xiso::Entry* entry = xiso::FindPath(image, path);
    if (entry == nullptr || entry->folder) continue;
    ReadFile(image, *entry);
    ReadWhole(image, path, *entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool whole_disc = (data[0] & 1) != 0;
  const size_t paths_size = std::min<size_t>(data[1], size - 2);
  std::string_view paths(reinterpret_cast<const char*>(data) + 2, paths_size);
  const uint8_t* image_bytes = data + 2 + paths_size;
  const size_t image_size = size - 2 - paths_size;

  static const std::filesystem::path* file =
      new std::filesystem::path(qv::fuzz::ScratchFile("image.iso"));
  const uint64_t base = whole_disc ? xiso::kWholeDiscBase : 0;
  qv::fuzz::WriteScratch(*file, base + uint64_t{xiso::kDescriptorSector} * xiso::kSectorSize,
                         image_bytes, image_size);

  xiso::Image image;
  std::string error;
  if (!image.Open(*file, error)) {
    if (!KnownError(error)) __builtin_trap();
    return 0;
  }
  if (image.Base() != base) __builtin_trap();
  Walk walk{image};
  WalkFolder(walk, image.Root(), "", true);
  LookUp(image, paths);
  image.Close();
  return 0;
}
