/*
 * Open looks for the volume descriptor at one of two bases, and LoadFolder then turns the folder
 * tables on the disc into a sorted tree of Entry held in memory. Find and FindPath walk that tree
 * without touching the file, while contents go through ReadCached to the block cache or straight
 * to ReadAt. Entry pointers point into the image's own tree, so Close or another Open ends them.
 * One atomic pointer owns the image that is current for the process.
 */
#include "boot/xiso/image.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "boot/xiso/block_cache.h"

namespace qv::xiso {
namespace {

constexpr uint64_t kFirstDescriptor = uint64_t{kDescriptorSector} * kSectorSize;
// Two links of 2 bytes, sector and size of 4 each, then one byte each for attributes and name
// length; the name follows at byte 14.
constexpr size_t kEntryFixedSize = 14;

std::atomic<Image*> current_image{nullptr};

// The result follows the C locale; the unsigned parameter keeps bytes from 0x80 up within what
// toupper accepts.
uint8_t Upper(uint8_t c) {
  return static_cast<uint8_t>(std::toupper(c));
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(static_cast<uint8_t>(a[i])) != Upper(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsDescriptor(const uint8_t* sector, uint32_t count) {
  return count == kSectorSize && std::memcmp(sector, kMagic, kMagicSize) == 0 &&
         std::memcmp(sector + kTrailingMagicOffset, kMagic, kMagicSize) == 0;
}

}  // namespace

// What the whole tree may still take; shared by every folder of one open.
struct Image::TreeBudget {
  uint64_t entries;
  uint64_t table_bytes;
};

bool NameLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = Upper(static_cast<uint8_t>(a[i]));
    uint8_t y = Upper(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

Image::Image() = default;

Image::~Image() {
  Close();
}

void Image::Close() {
  // The cache works on this image, so it must go before the file handle it reads through.
  cache_.reset();
  platform::CloseFile(file_);
  file_ = platform::kInvalidFile;
  root_ = Entry();
}

bool Image::Open(const std::filesystem::path& path, std::string& error) {
  Close();
  path_ = path;
  file_ = platform::OpenFileForReading(path);
  if (file_ == platform::kInvalidFile) {
    error = "cannot open the file";
    return false;
  }

  std::vector<uint8_t> sector(kSectorSize);
  if (IsDescriptor(sector.data(), ReadAt(kFirstDescriptor, sector.data(), kSectorSize))) {
    base_ = 0;
  } else if (IsDescriptor(sector.data(),
                          ReadAt(kWholeDiscBase + kFirstDescriptor, sector.data(), kSectorSize))) {
    base_ = kWholeDiscBase;
  } else {
    error = "no Xbox disc image";
    return false;
  }
  creation_time_ =
      uint64_t{LoadU32(sector.data() + 0x1C)} | (uint64_t{LoadU32(sector.data() + 0x20)} << 32);
  root_ = Entry();
  root_.folder = true;
  // Sector numbers count from the base, so adding it here makes the offset a position in the image
  // file.
  root_.offset = base_ + uint64_t{LoadU32(sector.data() + 0x14)} * kSectorSize;
  root_.size = LoadU32(sector.data() + 0x18);

  TreeBudget budget{max_tree_entries_, max_tree_table_bytes_};
  if (!LoadFolder(root_, 0, budget)) {
    root_ = Entry();
    error = "its folders cannot be read";
    return false;
  }
  // Built last: a failed open leaves no cache, and ReadCached then falls back to ReadAt.
  cache_ = std::make_unique<BlockCache>(*this);
  return true;
}

// Walks the table's binary tree with a stack of byte offsets, sorts what it found and only then
// recurses into subfolders. One failing subfolder fails the whole load.
bool Image::LoadFolder(Entry& folder, uint32_t depth, TreeBudget& budget) {
  const uint32_t size = folder.size;
  if (size == 0) return true;
  if (depth > kMaxDepth || size > kMaxTableSize) return false;
  if (budget.table_bytes < size) return false;
  // Charged before the table is allocated, and again each time another entry leads to the same
  // table.
  budget.table_bytes -= size;

  std::vector<uint8_t> table(size);
  if (ReadAt(folder.offset, table.data(), size) < size) return false;

  // Links count 4-byte units, so d / 4 numbers the possible slots; a link of 4 means byte 16. A
  // slot seen before is dropped, which ends cycles within a table.
  std::vector<bool> visited(size / 4 + 1);
  std::vector<uint32_t> pending{0};
  while (!pending.empty()) {
    uint32_t d = pending.back();
    pending.pop_back();
    if (uint64_t{d} + kEntryFixedSize > size) continue;
    if (visited[d / 4]) continue;
    visited[d / 4] = true;
    const uint8_t* at = table.data() + d;
    uint16_t left = LoadU16(at);
    uint16_t right = LoadU16(at + 2);
    if (left == kUnusedSlot) continue;
    uint8_t name_length = at[13];
    if (uint64_t{d} + kEntryFixedSize + name_length > size) continue;
    // Zero means no link, which is unambiguous because offset 0 is the root of the table's tree.
    if (left != 0) pending.push_back(uint32_t{left} * 4);
    if (right != 0) pending.push_back(uint32_t{right} * 4);
    if (budget.entries == 0) return false;
    --budget.entries;
    Entry entry;
    entry.name.assign(reinterpret_cast<const char*>(at + kEntryFixedSize), name_length);
    entry.offset = base_ + uint64_t{LoadU32(at + 4)} * kSectorSize;
    entry.size = LoadU32(at + 8);
    entry.folder = (at[12] & kFolderAttribute) != 0;
    folder.children.push_back(std::move(entry));
  }
  table = {};

  // Find does a binary search and needs this very order, whatever order the table's links gave.
  std::sort(folder.children.begin(), folder.children.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  for (Entry& child : folder.children) {
    if (child.folder && !LoadFolder(child, depth + 1, budget)) return false;
  }
  return true;
}

uint32_t Image::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (read_hook_) read_hook_(offset, count);
  return platform::ReadFileAt(file_, offset, buffer, count);
}

bool Image::Map(platform::FileView& view) {
  return platform::MapFile(file_, view);
}

bool Image::ReadIn(const platform::FileView& view, uint64_t offset, uint32_t count, bool before) {
  // The hook only for a read that happened: on failure the caller reads with ReadAt.
  const bool there = before && platform::FileViewResident(view, offset, count);
  if (!there && !platform::ReadInFileView(view, offset, count)) return false;
  if (read_hook_) read_hook_(offset, count);
  return true;
}

uint32_t Image::ReadCached(uint64_t offset, void* buffer, uint32_t count) {
  if (!cache_ || count >= kBypassSize) return ReadAt(offset, buffer, count);
  return cache_->Read(offset, buffer, count);
}

const Entry* Find(const Image& image, const std::vector<std::string>& components) {
  std::vector<const Entry*> stack{&image.Root()};
  for (const std::string& component : components) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    const std::vector<Entry>& children = stack.back()->children;
    // Gives the first name not below the component, perhaps a longer or different one, so SameName
    // has to confirm it. Files have no children and so never match a further component.
    auto found = std::lower_bound(
        children.begin(), children.end(), component,
        [](const Entry& entry, const std::string& name) { return NameLess(entry.name, name); });
    if (found == children.end() || !SameName(found->name, component)) return nullptr;
    stack.push_back(&*found);
  }
  return stack.back();
}

const Entry* FindPath(const Image& image, std::string_view path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    components.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return Find(image, components);
}

uint32_t ReadEntry(Image& image, const Entry& entry, uint64_t offset, void* buffer,
                   uint32_t count) {
  // For a 5-byte file, offset 4 and count 100 give n = 1; offset 5 gives 0.
  if (entry.folder || offset >= entry.size) return 0;
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(entry.size - offset, count));
  return image.ReadCached(entry.offset + offset, buffer, n);
}

bool ReadWholeFile(Image& image, std::string_view path, std::vector<uint8_t>& bytes) {
  const Entry* entry = FindPath(image, path);
  if (!entry || entry->folder) return false;
  // Filled a block at a time: a damaged entry may claim up to 4 GB that the image file
  // does not hold, and its first short read ends the read before that is ever allocated.
  bytes.clear();
  while (bytes.size() < entry->size) {
    const size_t at = bytes.size();
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(entry->size - at, kBlockSize));
    // On a short read, bytes keeps this enlarged size, so its contents count only when the result
    // is true.
    bytes.resize(at + count);
    if (ReadEntry(image, *entry, at, bytes.data() + at, count) != count) return false;
  }
  return true;
}

// Takes ownership; null clears the current image. The exchange publishes the new image before the
// old one is deleted, so pointers got earlier from Current must not be used afterwards.
void SetCurrent(std::unique_ptr<Image> image) {
  // The current image is never freed while it is current: the process ends with it.
  delete current_image.exchange(image.release(), std::memory_order_acq_rel);
}

Image* Current() {
  return current_image.load(std::memory_order_acquire);
}

}  // namespace qv::xiso
