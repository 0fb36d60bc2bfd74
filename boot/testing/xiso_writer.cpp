/*
 * Turns a folder tree into a disc image file. IsoBuilder collects the tree, then walks it, taking
 * sectors from IsoWriter and handing back file contents and encoded folder tables as pieces. No
 * file is touched until IsoWriter::Write, which puts down the descriptor and then the pieces in
 * the order they were added. Sector numbers count from the writer's base, which is added only when
 * a piece is recorded.
 */
#include "boot/testing/xiso_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "boot/xiso/image.h"

namespace qv::xiso::fixtures {
namespace {

// The four bytes must already exist, as nothing is resized here.
void Store32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Store16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Child links count in units of 4 bytes, so each entry is padded to a multiple of 4: "default.xbe"
// needs 14 + 11 = 25 bytes and takes 28.
uint32_t EntryBytes(const std::string& name) {
  return (14 + static_cast<uint32_t>(name.size()) + 3) & ~3u;
}

}  // namespace

// Depends on the index alone, so any byte of a large file can be checked without making those
// before it. Index 0 gives 0x00 and index 1 gives 0xBB.
uint8_t PatternByte(uint64_t index) {
  return static_cast<uint8_t>((index * 2654435761u) >> 13 ^ (index >> 20));
}

std::vector<uint8_t> EncodeTable(const std::vector<TableEntry>& entries, uint32_t table_size) {
  std::vector<uint8_t> table(table_size, 0xFF);
  // Marks each byte an entry claims, so an overlap is refused instead of overwriting. The links
  // are not checked, which lets a test store a broken tree.
  std::vector<bool> used(table_size);
  for (const TableEntry& entry : entries) {
    size_t end = entry.at + 14 + entry.name.size();
    if (end > table_size) throw std::invalid_argument("entry outside the table");
    for (size_t i = entry.at; i < end; ++i) {
      if (used[i]) throw std::invalid_argument("entries overlap");
      used[i] = true;
    }
    Store16(table, entry.at, entry.left);
    Store16(table, entry.at + 2, entry.right);
    Store32(table, entry.at + 4, entry.sector);
    Store32(table, entry.at + 8, entry.size);
    table[entry.at + 12] = entry.attributes;
    table[entry.at + 13] = static_cast<uint8_t>(entry.name.size());
    std::memcpy(table.data() + entry.at + 14, entry.name.data(), entry.name.size());
  }
  return table;
}

IsoWriter::IsoWriter(uint64_t base) : base_(base) {}

uint32_t IsoWriter::Allocate(uint64_t bytes) {
  uint32_t sector = next_sector_;
  // 2,049 bytes take two sectors, and 0 bytes still take one, so no two allocations share a sector
  // number.
  uint64_t sectors = std::max<uint64_t>(1, (bytes + kSectorSize - 1) / kSectorSize);
  next_sector_ += static_cast<uint32_t>(sectors);
  return sector;
}

// Neither reserves the sector nor checks for overlap; where pieces overlap, the one added later
// wins in the file.
void IsoWriter::Put(uint32_t sector, std::vector<uint8_t> bytes) {
  pieces_.push_back({base_ + uint64_t{sector} * kSectorSize, std::move(bytes), 0});
}

// Only the length is kept, and the bytes are made while writing, so a huge file costs no memory
// here.
void IsoWriter::PutPattern(uint32_t sector, uint64_t size) {
  pieces_.push_back({base_ + uint64_t{sector} * kSectorSize, {}, size});
}

void IsoWriter::SetRoot(uint32_t sector, uint32_t size) {
  root_sector_ = sector;
  root_size_ = size;
}

std::vector<uint8_t> IsoWriter::Descriptor(bool damaged) const {
  std::vector<uint8_t> sector(kSectorSize, 0);
  std::memcpy(sector.data(), kMagic, kMagicSize);
  Store32(sector, 0x14, root_sector_);
  Store32(sector, 0x18, root_size_);
  // The 64-bit time is stored as two words, low half first.
  Store32(sector, 0x1C, static_cast<uint32_t>(creation_time_));
  Store32(sector, 0x20, static_cast<uint32_t>(creation_time_ >> 32));
  std::memcpy(sector.data() + kTrailingMagicOffset, kMagic, kMagicSize);
  // One flipped bit in the trailing copy is enough to break it, while the leading magic stays
  // valid.
  if (damaged) sector[kTrailingMagicOffset + 5] ^= 0x20;
  return sector;
}

void IsoWriter::Write(const std::filesystem::path& path) const {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&](uint64_t offset, const uint8_t* data, size_t size) {
    // Seeking beyond the end and writing there leaves a gap that reads as zeros, so the space
    // before a high base needs no writes.
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  };
  uint64_t end = 0;
  const uint64_t descriptor = uint64_t{kDescriptorSector} * kSectorSize;
  // Written before the real descriptor, so with base 0, where both share one place, the real one
  // replaces it.
  if (damaged_first_descriptor_) {
    std::vector<uint8_t> decoy = Descriptor(true);
    put(descriptor, decoy.data(), decoy.size());
  }
  std::vector<uint8_t> main = Descriptor(damage_trailing_magic_);
  put(base_ + descriptor, main.data(), main.size());
  end = base_ + descriptor + kSectorSize;
  std::vector<uint8_t> chunk;
  for (const Piece& piece : pieces_) {
    if (!piece.bytes.empty()) {
      put(piece.offset, piece.bytes.data(), piece.bytes.size());
      end = std::max(end, piece.offset + piece.bytes.size());
      continue;
    }
    for (uint64_t done = 0; done < piece.pattern_size;) {
      // At most 1 MiB is held at a time; a pattern of 2.5 MiB goes out in three writes.
      size_t n = static_cast<size_t>(std::min<uint64_t>(piece.pattern_size - done, 1 << 20));
      chunk.resize(n);
      for (size_t i = 0; i < n; ++i) chunk[i] = PatternByte(done + i);
      put(piece.offset + done, chunk.data(), n);
      done += n;
    }
    end = std::max(end, piece.offset + piece.pattern_size);
  }
  // Closing flushes the buffered bytes, so the check after it also catches an error that shows
  // only then. The resize below needs the finished file too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  // This only lengthens: a file already past the minimum is not cut.
  if (minimum_size_ > end) std::filesystem::resize_file(path, minimum_size_);
}

IsoBuilder::IsoBuilder(uint64_t base) : base_(base) {}

// Walks the path one name at a time, making nodes as it goes: "a\b\c.txt" makes folders a and b,
// then c.txt. A path placed twice yields the same node with its children kept, and the later call
// decides whether it is a folder. The reference stays good because std::map does not move its
// elements.
IsoBuilder::Node& IsoBuilder::Place(std::string_view path, bool folder) {
  Node* node = &root_;
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string name(path.substr(start, end == std::string_view::npos ? end : end - start));
    bool last = end == std::string_view::npos;
    Node& child = node->children[name];
    child.folder = last ? folder : true;
    node = &child;
    if (last) return *node;
    start = end + 1;
  }
}

IsoBuilder& IsoBuilder::File(std::string_view path, std::vector<uint8_t> data) {
  Place(path, false).data = std::move(data);
  return *this;
}

IsoBuilder& IsoBuilder::Text(std::string_view path, std::string_view text) {
  return File(path, std::vector<uint8_t>(text.begin(), text.end()));
}

IsoBuilder& IsoBuilder::PatternFile(std::string_view path, uint64_t size) {
  Node& node = Place(path, false);
  node.pattern = true;
  node.pattern_size = size;
  return *this;
}

IsoBuilder& IsoBuilder::Folder(std::string_view path) {
  Place(path, true);
  return *this;
}

// Children in the reader's name order, the middle one at table offset 0 as the
// root of a balanced search tree, subtrees after it.
void IsoBuilder::LayOutFolder(const Node& folder, IsoWriter& writer, uint32_t& sector,
                              uint32_t& size) {
  std::vector<std::pair<const std::string*, const Node*>> sorted;
  for (const auto& [name, node] : folder.children) sorted.push_back({&name, &node});
  // The map's byte order may differ from NameLess, and a search by the reader's order would miss
  // names in a tree sorted otherwise.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return NameLess(*a.first, *b.first); });

  std::vector<TableEntry> entries(sorted.size());
  uint32_t used = 0;
  // Each entry takes its offset before its subtrees do, so the root lands at 0 and a link of 0 can
  // mean "no child". With three entries of 28 bytes the middle one is at 0, the left at 28 and the
  // right at 56, giving links 7 and 14.
  std::function<uint32_t(size_t, size_t)> place = [&](size_t lo, size_t hi) -> uint32_t {
    if (lo >= hi) return 0;
    size_t mid = lo + (hi - lo) / 2;
    uint32_t at = used;
    used += EntryBytes(*sorted[mid].first);
    // Links hold 16 bits; stopping at 0xFFFE also keeps them apart from 0xFFFF, which is what the
    // padding reads as.
    if (at / 4 > 0xFFFE) throw std::invalid_argument("folder table too large");
    entries[mid].at = at;
    entries[mid].left = static_cast<uint16_t>(place(lo, mid) / 4);
    entries[mid].right = static_cast<uint16_t>(place(mid + 1, hi) / 4);
    return at;
  };
  place(0, sorted.size());
  size = used == 0 ? 0 : (used + kSectorSize - 1) / kSectorSize * kSectorSize;
  // The table's sectors are reserved before its contents are placed, but its bytes are encoded
  // last, once each entry's sector and size are known. An empty folder gets no table, just sector
  // and size 0.
  sector = size ? writer.Allocate(size) : 0;

  for (size_t i = 0; i < sorted.size(); ++i) {
    const Node& node = *sorted[i].second;
    TableEntry& entry = entries[i];
    entry.name = *sorted[i].first;
    if (node.folder) {
      entry.attributes = kFolderAttribute;
      // The recursion writes the subfolder's table position straight into this entry.
      LayOutFolder(node, writer, entry.sector, entry.size);
    } else {
      uint64_t bytes = node.pattern ? node.pattern_size : node.data.size();
      entry.size = static_cast<uint32_t>(bytes);
      // An empty file still gets a sector of its own, though no bytes are written there.
      entry.sector = writer.Allocate(bytes);
      if (node.pattern)
        writer.PutPattern(entry.sector, bytes);
      else if (!node.data.empty())
        writer.Put(entry.sector, node.data);
    }
  }
  if (size) writer.Put(sector, EncodeTable(entries, size));
}

void IsoBuilder::LayOut(IsoWriter& writer) const {
  uint32_t sector = 0, size = 0;
  LayOutFolder(root_, writer, sector, size);
  writer.SetRoot(sector, size);
}

// Lays the tree out afresh on each call, so pieces or damage added to the returned writer do not
// reach the builder.
IsoWriter IsoBuilder::Writer() const {
  IsoWriter writer(base_);
  LayOut(writer);
  return writer;
}

void IsoBuilder::Write(const std::filesystem::path& path) const {
  Writer().Write(path);
}

}  // namespace qv::xiso::fixtures
