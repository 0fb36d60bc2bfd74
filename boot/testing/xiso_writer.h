#pragma once
// Synthetic Xbox disc images for tests: 2,048-byte sectors, the volume
// descriptor with its magic at both ends, folder trees laid out as the console's
// search-tree tables, raw table bytes for damaged trees, and images of the whole
// disc whose game partition lies at the second base (written as sparse files).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xiso::fixtures {

// Byte i of a pattern file (and of PutPattern data).
uint8_t PatternByte(uint64_t index);

// One entry of a folder table as stored, at a chosen table offset.
struct TableEntry {
  uint32_t at = 0;  // table offset, a multiple of 4
  uint16_t left = 0;
  uint16_t right = 0;
  uint32_t sector = 0;
  uint32_t size = 0;
  uint8_t attributes = 0;
  std::string name;
};

// The table bytes: the entries at their offsets, the rest 0xFF padding.
std::vector<uint8_t> EncodeTable(const std::vector<TableEntry>& entries, uint32_t table_size);

// Places bytes at sectors of the game partition and writes the image file.
class IsoWriter {
 public:
  explicit IsoWriter(uint64_t base = 0);

  uint64_t Base() const { return base_; }
  // The next free sectors for `bytes` bytes (at least one sector), from sector 33 on.
  uint32_t Allocate(uint64_t bytes);
  void Put(uint32_t sector, std::vector<uint8_t> bytes);
  void PutPattern(uint32_t sector, uint64_t size);
  void SetRoot(uint32_t sector, uint32_t size);
  void SetCreationTime(uint64_t time) { creation_time_ = time; }
  // Breaks the descriptor's trailing magic.
  void DamageTrailingMagic() { damage_trailing_magic_ = true; }
  // Also writes, at the first base's descriptor place, one with a broken trailing magic.
  void AddDamagedFirstDescriptor() { damaged_first_descriptor_ = true; }
  // The file is at least this long (a sparse tail).
  void SetMinimumSize(uint64_t size) { minimum_size_ = size; }

  void Write(const std::filesystem::path& path) const;

 private:
  struct Piece {
    uint64_t offset;
    std::vector<uint8_t> bytes;
    uint64_t pattern_size;  // bytes of pattern when `bytes` is empty
  };
  std::vector<uint8_t> Descriptor(bool damaged) const;

  uint64_t base_;
  uint32_t next_sector_ = 33;
  uint32_t root_sector_ = 0;
  uint32_t root_size_ = 0;
  uint64_t creation_time_ = 0x01C5D2A3B4C5D6E7;
  bool damage_trailing_magic_ = false;
  bool damaged_first_descriptor_ = false;
  uint64_t minimum_size_ = 0;
  std::vector<Piece> pieces_;
};

// A folder tree put on an image: files with contents or pattern bytes and
// folders, named by backslash-separated paths; parents are made as needed.
class IsoBuilder {
 public:
  explicit IsoBuilder(uint64_t base = 0);

  IsoBuilder& File(std::string_view path, std::vector<uint8_t> data);
  IsoBuilder& Text(std::string_view path, std::string_view text);
  IsoBuilder& PatternFile(std::string_view path, uint64_t size);
  IsoBuilder& Folder(std::string_view path);

  // Lays the tree out on the writer (which then takes extra pieces) and sets the root.
  void LayOut(IsoWriter& writer) const;
  IsoWriter Writer() const;
  void Write(const std::filesystem::path& path) const;

 private:
  struct Node {
    bool folder = true;
    std::vector<uint8_t> data;
    uint64_t pattern_size = 0;
    bool pattern = false;
    std::map<std::string, Node> children;  // by stored name
  };
  Node& Place(std::string_view path, bool folder);
  static void LayOutFolder(const Node& folder, IsoWriter& writer, uint32_t& sector, uint32_t& size);

  uint64_t base_;
  Node root_;
};

}  // namespace qv::xiso::fixtures
