#pragma once
// The bytes of every message two co-op PCs exchange, one UDP datagram each: a builder per
// kind and a reader per kind that applies the lengths a receiver accepts. Every sender and
// the receive side go through these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/pad_state.h"

namespace qv::netplay {

// "VKNP" read as one little-endian word.
constexpr uint32_t kDatagramMagic = 0x504E4B56;
constexpr size_t kHeaderSize = 5;
// A receiver reads at most this much of one datagram.
constexpr size_t kReceiveBufferSize = 1500;
constexpr uint32_t kChunkSize = 1024;
constexpr uint32_t kMaxFileNameLength = 400;
constexpr uint32_t kMaxFileSize = 64u << 20;
// The whole transfer, settings included, on both sides.
constexpr uint32_t kMaxFiles = 4096;
constexpr uint64_t kMaxTransferBytes = 256u << 20;
constexpr uint32_t kMaxPadsPerInputs = 64;
constexpr uint32_t kMaxHashPairs = 8;

enum class DatagramKind : uint8_t {
  kJoinRequest = 1,
  kJoinAccepted = 2,
  kInputs = 3,
  kStateHashes = 4,
  kVersionRefused = 5,
  kFileChunk = 6,
  kChunkAck = 7,
  kTransferSummary = 8,
  kTransferComplete = 9,
  kAlive = 10,
  kLeft = 11,
  kPing = 12,
  kPong = 13,
};

using Datagram = std::vector<uint8_t>;
using Bytes = std::span<const uint8_t>;

struct HashPair {
  uint32_t frame = 0;
  uint64_t hash = 0;
  friend bool operator==(const HashPair&, const HashPair&) = default;
};

// Chunks of a file of `size` bytes: max(1, ceil(size / 1024)).
uint32_t ChunkCount(uint64_t size);

// Builders. A FileChunk with a name over 400 bytes or more than 1024 data bytes, an Inputs
// with more than 64 pads and a StateHashes with more than 8 pairs are not datagrams: empty.
Datagram BuildJoinRequest(uint64_t build_id);
Datagram BuildJoinAccepted();
Datagram BuildInputs(uint32_t first, uint32_t next_frame, std::span<const input::PadTail> pads);
Datagram BuildStateHashes(std::span<const HashPair> pairs);
Datagram BuildVersionRefused();
Datagram BuildFileChunk(uint32_t file_index, uint32_t chunk_index, uint32_t file_size,
                        const std::string& name, Bytes data);
Datagram BuildChunkAck(uint32_t file_index, uint32_t chunk_index);
Datagram BuildTransferSummary(uint32_t file_count, uint8_t input_delay);
Datagram BuildTransferComplete();
Datagram BuildAlive();
Datagram BuildLeft();
Datagram BuildPing(uint64_t send_time_us);
Datagram BuildPong(uint64_t send_time_us);

// The kind byte of a netplay datagram (any value, unused kinds included); nothing for one
// under 5 bytes or without the magic, which is dropped unseen.
std::optional<uint8_t> ReadKind(Bytes datagram);

// Readers of what follows the header; each takes the whole datagram, header included,
// and gives nothing when the length rules drop it.
// A JoinRequest under 13 bytes carries build id 0.
uint64_t ReadJoinRequest(Bytes datagram);

struct InputsDatagram {
  uint32_t first = 0;
  uint32_t next_frame = 0;
  std::vector<input::PadTail> pads;  // of frames first, first + 1, ...
};
std::optional<InputsDatagram> ReadInputs(Bytes datagram);

std::optional<std::vector<HashPair>> ReadStateHashes(Bytes datagram);

struct FileChunkDatagram {
  uint32_t file_index = 0;
  uint32_t chunk_index = 0;
  uint32_t file_size = 0;
  std::string name;
  Bytes data;  // into the datagram
};
std::optional<FileChunkDatagram> ReadFileChunk(Bytes datagram);

struct ChunkAckDatagram {
  uint32_t file_index = 0;
  uint32_t chunk_index = 0;
};
std::optional<ChunkAckDatagram> ReadChunkAck(Bytes datagram);

struct TransferSummaryDatagram {
  uint32_t file_count = 0;
  // Only in a 10-byte summary: raised to 1 and cut to 15.
  std::optional<uint32_t> input_delay;
};
std::optional<TransferSummaryDatagram> ReadTransferSummary(Bytes datagram);

// The send time of a Ping or Pong.
std::optional<uint64_t> ReadPingTime(Bytes datagram);

}  // namespace qv::netplay
