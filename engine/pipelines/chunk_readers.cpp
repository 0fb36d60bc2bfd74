/*
 * Reads a matrix or camera record from the struct chunk next in a stream: find the chunk, clear
 * the target, read the record's fixed size, step over the rest of the payload and convert the
 * bytes from little-endian. ReadMatrixChunk works in a guest local and fills the matrix only after
 * a complete read. The other two read straight into the caller's buffer, so they refuse a short
 * payload before touching it.
 */
#include "engine/pipelines/chunk_readers.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

constexpr u32 kMatrixVectors = 4;

// Writes whole words, so `size` must be a multiple of 4, as 52 and 32 are.
void Clear(Env& g, u32 address, u32 size) {
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(address + i, 0);
}

// The order matters: first all 13 words are brought to the machine's byte order, then the 4 * 12 =
// 48 bytes of vectors are converted as floats. The flag word at 0x30 gets only the first step.
void RecordFromLittleEndian(const MatrixRecord& r) {
  MemFromLittleEndian32(r.Address(), MatrixRecord::kSize);
  for (u32 v = 0; v < kMatrixVectors; ++v) MemFloatsFromLittleEndian(r.vector(v).address, 12);
}

}  // namespace

bool FindChunkSized(Env& g, Guest<Stream> stream, u32 type, u32& size, u32& version) {
  StackLocal local(g, 8);
  const u32 found = StreamFindChunk(g, stream, type, Out<u32>(g.mem, local.Address()),
                                    Out<u32>(g.mem, local.Address() + 4));
  // Both words are copied out before the local is released.
  size = g.Load<u32>(local.Address());
  version = g.Load<u32>(local.Address() + 4);
  local.Release();
  return found != 0;
}

Guest<Matrix> ReadMatrixChunk(Env& g, Guest<Stream> stream, Guest<Matrix> matrix) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return {};
  StackLocal local(g, MatrixRecord::kSize);
  const MatrixRecord r = g[Guest<MatrixRecord>{local.Address()}];
  Clear(g, r.Address(), MatrixRecord::kSize);
  // A payload longer than the record: its first 52 bytes, the rest stepped over.
  const u32 wanted = size < MatrixRecord::kSize ? size : MatrixRecord::kSize;
  const bool whole = StreamRead(g, stream, r.Address(), wanted) == wanted &&
                     (size == wanted || StreamSkip(g, stream, size - wanted));
  Guest<Matrix> m{};
  if (!whole) {
    RaiseError(g, kBaseModule, kErrorStreamEnds);
  } else {
    RecordFromLittleEndian(r);
    // A new matrix is made only once the payload is in, so a failed read has none to give back and
    // leaves a given matrix untouched.
    m = matrix.address != 0 ? matrix : MatrixCreate(g);
  }
  if (m.address != 0) {
    for (u32 v = 0; v < kMatrixVectors; ++v) {
      // Copies 12 bytes per row; the fourth word of each row is not part of the record.
      CopyGuest(g, MatrixRow(m, v).address, r.vector(v).address, Vec3::kSize);
    }
    g[m].flags() = r.flags() & kMatrixOrthonormal;
    // Needs both bits: a flag word of 0x20003 is cut to 3 and normalised in place, while 1 or 2 is
    // stored as it is.
    if (g[m].flags() == kMatrixOrthonormal) MatrixOrthoNormalize(g, m, m);
  }
  local.Release();
  return m;
}

Guest<MatrixRecord> ReadMatrixRecordChunk(Env& g, Guest<Stream> stream, Guest<MatrixRecord> record,
                                          Guest<u32> total) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return {};
  // A shorter payload would take the next chunk's bytes and then skip backwards.
  if (size < MatrixRecord::kSize) {
    RaiseError(g, kBaseModule, kErrorStreamEnds, {size});
    return {};
  }
  Clear(g, record.address, MatrixRecord::kSize);
  if (StreamRead(g, stream, record.address, MatrixRecord::kSize) != MatrixRecord::kSize) {
    RaiseError(g, kBaseModule, kErrorStreamEnds);
    return {};
  }
  // Counts the chunk's header too: a 64-byte payload gives 64 + 12 = 76.
  g.Store<u32>(total.address, size + ChunkHeader::kSize);
  if (size != MatrixRecord::kSize) StreamSkip(g, stream, size - MatrixRecord::kSize);
  RecordFromLittleEndian(g[record]);
  return record;
}

Guest<CameraRecord> CameraParametersRead(Env& g, Guest<Stream> stream, Guest<CameraRecord> record,
                                         Guest<u32> size_word) {
  u32 size = 0;
  u32 version = 0;
  if (!FindStructChunk(g, stream, size, version)) return {};
  // A shorter payload would take another chunk's bytes and then skip backwards.
  if (size < CameraRecord::kSize) {
    RaiseError(g, kBaseModule, kErrorStreamEnds, {size});
    return {};
  }
  Clear(g, record.address, CameraRecord::kSize);
  if (StreamRead(g, stream, record.address, CameraRecord::kSize) != CameraRecord::kSize) return {};
  g.Store<u32>(size_word.address, size + ChunkHeader::kSize);
  StreamSkip(g, stream, size - CameraRecord::kSize);
  MemFromLittleEndian32(record.address, CameraRecord::kSize);
  // The float groups cover 8 + 8 + 4 + 4 + 4 = 28 bytes; the last word, at 28, is converted as an
  // integer only.
  MemFloatsFromLittleEndian(record.address, 8);
  MemFloatsFromLittleEndian(record.address + 8, 8);
  MemFloatsFromLittleEndian(record.address + 16, 4);
  MemFloatsFromLittleEndian(record.address + 20, 4);
  MemFloatsFromLittleEndian(record.address + 24, 4);
  return record;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ReadMatrixChunk),
    QV_SYMBOL_ROW(Cdecl, game::ReadMatrixRecordChunk),
    QV_SYMBOL_ROW(Cdecl, game::CameraParametersRead),
};

}  // namespace
}  // namespace qv::game
