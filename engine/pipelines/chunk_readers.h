#pragma once
// Readers that bring single records back from the engine's chunked streams: a matrix into
// a matrix of the engine, a matrix's raw record and a camera's parameter record into a
// caller's buffer; and the search for the struct sub-chunk that all of them start with.

#include "engine/core/streams.h"
#include "engine/pipelines/frame_streams.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

// A matrix chunk's payload: four packed vectors and the flag word, of which bits 0 and 1
// are read.
struct MatrixRecord : GuestRecord<52> {
  Guest<Vec3> vector(u32 i) const { return {Address() + Vec3::kSize * i}; }
  auto flags() const { return Field<u32, 0x30>(); }
};

constexpr u32 kChunkStructure = 1;
constexpr u32 kErrorStreamEnds = 0x8000001A;

// game::StreamFindChunk with the size and version taken through a guest local; false when
// it failed (it has reported). FindStructChunk looks for the struct sub-chunk (type 1).
bool FindChunkSized(Env& g, Guest<Stream> stream, u32 type, u32& size, u32& version);
inline bool FindStructChunk(Env& g, Guest<Stream> stream, u32& size, u32& version) {
  return FindChunkSized(g, stream, kChunkStructure, size, version);
}

Guest<Matrix> ReadMatrixChunk(Env& g, Guest<Stream> stream, Guest<Matrix> matrix);
Guest<MatrixRecord> ReadMatrixRecordChunk(Env& g, Guest<Stream> stream, Guest<MatrixRecord> record,
                                          Guest<u32> total);
Guest<CameraRecord> CameraParametersRead(Env& g, Guest<Stream> stream, Guest<CameraRecord> record,
                                         Guest<u32> size_word);

}  // namespace qv::game
