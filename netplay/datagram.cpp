/*
 * Turns messages into little-endian byte vectors and back, with fields at fixed offsets. Builders
 * start from Header, which writes the magic and the kind byte, so what follows begins at offset 5.
 * ReadKind checks the magic; the readers after it check lengths and counts but not the kind, so
 * the caller has to pick the matching one. No state is kept between calls.
 */
#include "netplay/datagram.h"

#include <algorithm>

namespace qv::netplay {
namespace {

// Low byte first whatever the host's byte order: Put(out, 0x0A0B, 2) appends 0B 0A. `bytes` must
// be at most 8, since a wider shift is undefined.
void Put(Datagram& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Doesn't check the span, so callers must first make sure that at + bytes lies within it.
uint64_t Get(Bytes in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[at + i]) << (8 * i);
  return value;
}

uint32_t Get32(Bytes in, size_t at) {
  return static_cast<uint32_t>(Get(in, at, 4));
}

Datagram Header(DatagramKind kind) {
  Datagram out;
  Put(out, kDatagramMagic, 4);
  out.push_back(static_cast<uint8_t>(kind));
  return out;
}

Datagram WithWord(DatagramKind kind, uint64_t value) {
  Datagram out = Header(kind);
  Put(out, value, 8);
  return out;
}

}  // namespace

uint32_t ChunkCount(uint64_t size) {
  // Rounds up, and the max gives an empty file one chunk to carry its name: 0 gives 1, and 1025
  // gives (1025 + 1023) / 1024 = 2.
  return static_cast<uint32_t>(std::max<uint64_t>(1, (size + kChunkSize - 1) / kChunkSize));
}

Datagram BuildJoinRequest(uint64_t build_id) {
  return WithWord(DatagramKind::kJoinRequest, build_id);
}

Datagram BuildJoinAccepted() {
  return Header(DatagramKind::kJoinAccepted);
}

Datagram BuildInputs(uint32_t first, uint32_t next_frame, std::span<const input::PadTail> pads) {
  // Up to 64 pads fit the one-byte count and give at most 14 + 18 * 64 = 1166 bytes, below the
  // receive buffer size.
  if (pads.size() > kMaxPadsPerInputs) return {};
  Datagram out = Header(DatagramKind::kInputs);
  Put(out, first, 4);
  out.push_back(static_cast<uint8_t>(pads.size()));
  Put(out, next_frame, 4);
  for (const input::PadTail& pad : pads) out.insert(out.end(), pad.begin(), pad.end());
  return out;
}

Datagram BuildStateHashes(std::span<const HashPair> pairs) {
  if (pairs.size() > kMaxHashPairs) return {};
  Datagram out = Header(DatagramKind::kStateHashes);
  out.push_back(static_cast<uint8_t>(pairs.size()));
  for (const HashPair& pair : pairs) {
    Put(out, pair.frame, 4);
    Put(out, pair.hash, 8);
  }
  return out;
}

Datagram BuildVersionRefused() {
  return Header(DatagramKind::kVersionRefused);
}

Datagram BuildFileChunk(uint32_t file_index, uint32_t chunk_index, uint32_t file_size,
                        const std::string& name, Bytes data) {
  if (name.size() > kMaxFileNameLength || data.size() > kChunkSize) return {};
  Datagram out = Header(DatagramKind::kFileChunk);
  Put(out, file_index, 4);
  Put(out, chunk_index, 4);
  Put(out, file_size, 4);
  // Two bytes, as a length of 400 doesn't fit in one. The data has no length field: it is whatever
  // follows the name.
  Put(out, name.size(), 2);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Datagram BuildChunkAck(uint32_t file_index, uint32_t chunk_index) {
  Datagram out = Header(DatagramKind::kChunkAck);
  Put(out, file_index, 4);
  Put(out, chunk_index, 4);
  return out;
}

Datagram BuildTransferSummary(uint32_t file_count, uint8_t input_delay) {
  Datagram out = Header(DatagramKind::kTransferSummary);
  Put(out, file_count, 4);
  out.push_back(input_delay);
  return out;
}

Datagram BuildTransferComplete() {
  return Header(DatagramKind::kTransferComplete);
}

Datagram BuildAlive() {
  return Header(DatagramKind::kAlive);
}

Datagram BuildLeft() {
  return Header(DatagramKind::kLeft);
}

Datagram BuildPing(uint64_t send_time_us) {
  return WithWord(DatagramKind::kPing, send_time_us);
}

Datagram BuildPong(uint64_t send_time_us) {
  return WithWord(DatagramKind::kPong, send_time_us);
}

std::optional<uint8_t> ReadKind(Bytes datagram) {
  if (datagram.size() < kHeaderSize || Get32(datagram, 0) != kDatagramMagic) return std::nullopt;
  return datagram[4];
}

uint64_t ReadJoinRequest(Bytes datagram) {
  return datagram.size() < 13 ? 0 : Get(datagram, 5, 8);
}

std::optional<InputsDatagram> ReadInputs(Bytes datagram) {
  if (datagram.size() < 14) return std::nullopt;
  const uint32_t count = datagram[9];
  // The count comes from the sender, so it is held against the limit and the bytes present before
  // it sizes the vector and the copies. Two pads need 14 + 36 = 50 bytes; extra bytes are ignored.
  if (count > kMaxPadsPerInputs || datagram.size() < 14 + 18 * size_t{count}) return std::nullopt;
  InputsDatagram out;
  out.first = Get32(datagram, 5);
  out.next_frame = Get32(datagram, 10);
  out.pads.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::copy_n(datagram.begin() + 14 + 18 * i, 18, out.pads[i].begin());
  }
  return out;
}

std::optional<std::vector<HashPair>> ReadStateHashes(Bytes datagram) {
  if (datagram.size() < 6) return std::nullopt;
  const uint32_t count = datagram[5];
  // A pair takes 12 bytes, so two need 30, and the second has its frame at 18 and its hash at 22.
  if (count > kMaxHashPairs || datagram.size() < 6 + 12 * size_t{count}) return std::nullopt;
  std::vector<HashPair> pairs(count);
  for (uint32_t i = 0; i < count; ++i) {
    pairs[i] = {Get32(datagram, 6 + 12 * i), Get(datagram, 10 + 12 * i, 8)};
  }
  return pairs;
}

std::optional<FileChunkDatagram> ReadFileChunk(Bytes datagram) {
  if (datagram.size() < 19) return std::nullopt;
  FileChunkDatagram out;
  out.file_index = Get32(datagram, 5);
  out.chunk_index = Get32(datagram, 9);
  out.file_size = Get32(datagram, 13);
  const size_t length = Get(datagram, 17, 2);
  if (length > kMaxFileNameLength || out.file_size > kMaxFileSize ||
      datagram.size() < 19 + length) {
    return std::nullopt;
  }
  out.name.assign(reinterpret_cast<const char*>(datagram.data()) + 19, length);
  // A view, not a copy: the datagram's buffer must outlive the result. It is empty when the name
  // ends the datagram.
  out.data = datagram.subspan(19 + length);
  return out;
}

std::optional<ChunkAckDatagram> ReadChunkAck(Bytes datagram) {
  if (datagram.size() < 13) return std::nullopt;
  return ChunkAckDatagram{Get32(datagram, 5), Get32(datagram, 9)};
}

std::optional<TransferSummaryDatagram> ReadTransferSummary(Bytes datagram) {
  if (datagram.size() < 9) return std::nullopt;
  TransferSummaryDatagram out;
  out.file_count = Get32(datagram, 5);
  // A 9-byte summary leaves the delay unset, which differs from a sent delay of 0, read back as 1.
  if (datagram.size() >= 10) out.input_delay = std::clamp<uint32_t>(datagram[9], 1, 15);
  return out;
}

std::optional<uint64_t> ReadPingTime(Bytes datagram) {
  if (datagram.size() < 13) return std::nullopt;
  return Get(datagram, 5, 8);
}

}  // namespace qv::netplay
