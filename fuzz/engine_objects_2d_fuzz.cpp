// Fuzz target: the chunked streams of the engine's 2-D library on the 2-D object fixture,
// whose texture and dictionary streams are fakes: fonts, paths, paints and the retained
// objects, each chunk found first as the game finds it. Whatever a reader gives back is
// destroyed; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 a font, 1 a path, 2 a
// paint, 3 a shape, 4 a group, 5 a hit area and 6 a text object.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "engine/fonts/object_calls_2d.h"
#include "engine/testing/object_2d_fixture.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;

constexpr fuzz::ChunkReader kReaders[] = {
    {game::kChunkFont, "game::FontStreamRead", "game::FontDestroy"},
    {game::kChunkPath, "game::PathStreamReadNew", "game::PathDestroy"},
    {game::kChunkPaint, "game::PaintStreamRead", "game::PaintDestroy"},
    {game::kChunkShape, "game::ShapeStreamRead", "game::ShapeDestroy"},
    {game::kChunkGroup, "game::GroupStreamRead", "game::GroupDestroy"},
    {game::kChunkHitArea, "game::HitAreaStreamRead", "game::HitAreaDestroy"},
    {game::kChunkText, "game::TextObjectStreamRead", "game::TextObjectDestroy"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  fuzz::ReadFoundChunk<qv::testing::Object2DFixture>(std::span(data + 1, size - 1),
                                                     kReaders[data[0] % std::size(kReaders)]);
  return 0;
}
