#pragma once
// An Xbox disc image: its volume descriptor checked, its whole folder tree read
// into memory once, lookups by path and reads of file contents (small reads go
// through the image's block cache).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_view.h"

namespace qv::xiso {

constexpr uint32_t kSectorSize = 2048;
constexpr uint64_t kWholeDiscBase = 0x18300000;  // game partition of an image of the whole disc
constexpr uint32_t kDescriptorSector = 32;
constexpr char kMagic[] = "MICROSOFT*XBOX*MEDIA";
constexpr size_t kMagicSize = 20;
constexpr size_t kTrailingMagicOffset = 0x7EC;

constexpr uint32_t kFolderAttribute = 0x10;
constexpr uint16_t kUnusedSlot = 0xFFFF;
constexpr uint32_t kMaxDepth = 32;
constexpr uint32_t kMaxTableSize = 16 * 1024 * 1024;
// Bounds on the whole tree, so that tables shared by many entries cannot make
// the load run or allocate without end.
constexpr uint64_t kMaxTreeEntries = 1000000;
constexpr uint64_t kMaxTreeTableBytes = 256ull * 1024 * 1024;

struct Entry {
  std::string name;     // as stored
  uint64_t offset = 0;  // image offset of the data or table
  uint32_t size = 0;
  bool folder = false;
  std::vector<Entry> children;  // sorted by name
};

class BlockCache;

class Image {
 public:
  Image();
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Errors: "cannot open the file", "no Xbox disc image", "its folders cannot be read".
  bool Open(const std::filesystem::path& path, std::string& error);
  // Stops the cache (and its read-ahead thread), closes the file, frees the tree.
  void Close();

  // One read of the image file; 0 on any failure.
  uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
  // The image file as a read-only view, for the block cache; false when it cannot be mapped.
  bool Map(platform::FileView& view);
  // Reads the bytes of the image's view in, as one read of the file (the read hook sees it
  // so); false when they cannot be read that way. Bytes read in before and still in memory
  // are not read in again.
  bool ReadIn(const platform::FileView& view, uint64_t offset, uint32_t count, bool before);
  // Small reads through the block cache, large ones straight from the file.
  uint32_t ReadCached(uint64_t offset, void* buffer, uint32_t count);

  const std::filesystem::path& Path() const { return path_; }
  uint64_t Base() const { return base_; }
  uint64_t CreationTime() const { return creation_time_; }
  const Entry& Root() const { return root_; }
  BlockCache* Cache() const { return cache_.get(); }

  // Test hook: called on the reading thread before every read of the file.
  using ReadHook = std::function<void(uint64_t offset, uint32_t count)>;
  void SetReadHookForTest(ReadHook hook) { read_hook_ = std::move(hook); }
  // Test hook: other bounds on the tree for the next opens.
  void SetTreeLimitsForTest(uint64_t entries, uint64_t table_bytes) {
    max_tree_entries_ = entries;
    max_tree_table_bytes_ = table_bytes;
  }

 private:
  struct TreeBudget;
  bool LoadFolder(Entry& folder, uint32_t depth, TreeBudget& budget);

  std::unique_ptr<BlockCache> cache_;
  platform::FileHandle file_ = platform::kInvalidFile;
  std::filesystem::path path_;
  uint64_t base_ = 0;
  uint64_t creation_time_ = 0;
  Entry root_;
  ReadHook read_hook_;
  uint64_t max_tree_entries_ = kMaxTreeEntries;
  uint64_t max_tree_table_bytes_ = kMaxTreeTableBytes;
};

// Splits at every backslash (empty pieces kept) and looks the pieces up.
const Entry* FindPath(const Image& image, std::string_view path);
// Skips empty and "." components, ".." goes up (never above the root), names
// match without regard to letter case. Null when a component matches nothing.
const Entry* Find(const Image& image, const std::vector<std::string>& components);

uint32_t ReadEntry(Image& image, const Entry& entry, uint64_t offset, void* buffer, uint32_t count);
bool ReadWholeFile(Image& image, std::string_view path, std::vector<uint8_t>& bytes);

// The image the game disc is served from; a previous one is closed and freed.
void SetCurrent(std::unique_ptr<Image> image);
// Null while the game runs from a folder.
Image* Current();

// The name order of a folder's children: byte-wise after upper-casing each byte.
bool NameLess(std::string_view a, std::string_view b);

}  // namespace qv::xiso
