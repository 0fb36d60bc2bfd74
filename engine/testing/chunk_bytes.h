#pragma once
// Chunk trees built as bytes for tests: headers by type and version (packed as the engine
// packs them) or by a raw packed word, nested chunks whose sizes are filled when they
// close, headers with any size (past the end of the data), truncation, and a dump of
// bytes as hex text for goldens.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

class ChunkBytes {
 public:
  // A chunk whose payload follows until the matching Close, which writes its size.
  ChunkBytes& Open(uint32_t type, uint32_t version = 0x33002, uint32_t build = 0xFFFF);
  ChunkBytes& OpenPacked(uint32_t type, uint32_t packed);
  ChunkBytes& Close();
  // A header with the size as given, whatever follows.
  ChunkBytes& Header(uint32_t type, uint32_t size, uint32_t packed);
  // A whole chunk of plain payload.
  ChunkBytes& Chunk(uint32_t type, std::span<const uint8_t> payload, uint32_t version = 0x33002);
  // A string chunk as the engine writes it: the text, its terminator and zero padding.
  ChunkBytes& StringChunk(std::string_view text);

  ChunkBytes& Word(uint32_t value);
  ChunkBytes& Words(std::initializer_list<uint32_t> values);
  ChunkBytes& Bytes(std::span<const uint8_t> bytes);
  // Keeps only the first `size` bytes (chunks still open keep their starts).
  ChunkBytes& Truncate(size_t size);

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;  // where the size word of each open chunk is
};

// The engine's packed version word.
uint32_t PackedVersion(uint32_t version, uint32_t build);

// "03 00 00 00 40 00 ..." with a line break after every 16 bytes.
std::string DumpBytes(std::span<const uint8_t> bytes);
// The bytes of such a text (blanks and line breaks between pairs of hex digits).
std::vector<uint8_t> ParseBytes(std::string_view text);

}  // namespace qv::testing
