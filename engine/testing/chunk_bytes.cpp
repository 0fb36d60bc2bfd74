/*
 * Builds chunk streams by appending to one byte vector, with a stack of positions for the chunks
 * still open. Open writes a header with size 0 and Close fills in the size of the innermost open
 * chunk, so nested chunks close in reverse order. The builder methods return the object for
 * chaining. DumpBytes and ParseBytes turn such bytes into hex text and back.
 */
#include "engine/testing/chunk_bytes.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/core/chunks.h"

namespace qv::testing {

ChunkBytes& ChunkBytes::Open(uint32_t type, uint32_t version, uint32_t build) {
  return OpenPacked(type, PackedVersion(version, build));
}

ChunkBytes& ChunkBytes::OpenPacked(uint32_t type, uint32_t packed) {
  Header(type, 0, packed);
  // The header is three words, so its size word starts 8 bytes before the end: 12 - 8 = 4 for a
  // chunk at the start.
  open_.push_back(bytes_.size() - 8);
  return *this;
}

ChunkBytes& ChunkBytes::Close() {
  if (open_.empty()) {
    ADD_FAILURE() << "ChunkBytes::Close without an open chunk";
    return *this;
  }
  const size_t at = open_.back();
  open_.pop_back();
  // Counts what follows the header, nested headers included: with the size word at 4 and 17 bytes
  // in all, the size is 17 - 12 = 5.
  const uint32_t size = static_cast<uint32_t>(bytes_.size() - (at + 8));
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(size >> (8 * i));
  return *this;
}

// Not put on the open stack, so no Close changes the given size.
ChunkBytes& ChunkBytes::Header(uint32_t type, uint32_t size, uint32_t packed) {
  return Words({type, size, packed});
}

ChunkBytes& ChunkBytes::Chunk(uint32_t type, std::span<const uint8_t> payload, uint32_t version) {
  return Open(type, version).Bytes(payload).Close();
}

ChunkBytes& ChunkBytes::StringChunk(std::string_view text) {
  Open(game::kChunkString);
  Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // Rounds up to a multiple of four with at least one zero: 5 characters take 8 bytes, and 4 also
  // take 8.
  const size_t padded = (text.size() & ~size_t{3}) + 4;
  bytes_.resize(bytes_.size() + padded - text.size(), 0);
  return Close();
}

ChunkBytes& ChunkBytes::Word(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

ChunkBytes& ChunkBytes::Words(std::initializer_list<uint32_t> values) {
  for (uint32_t value : values) Word(value);
  return *this;
}

ChunkBytes& ChunkBytes::Bytes(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// A later Close writes into the header of its chunk, so the cut must leave the headers of open
// chunks whole.
ChunkBytes& ChunkBytes::Truncate(size_t size) {
  if (size < bytes_.size()) bytes_.resize(size);
  return *this;
}

uint32_t PackedVersion(uint32_t version, uint32_t build) {
  return game::PackChunkVersion(version, build);
}

std::string DumpBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    // Separators go before a byte, never after the last; byte 16 starts the second line.
    if (i > 0) text += i % 16 == 0 ? '\n' : ' ';
    text += pair;
  }
  return text;
}

std::vector<uint8_t> ParseBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) ADD_FAILURE() << "an odd hex digit at the end of the bytes";
  return bytes;
}

}  // namespace qv::testing
