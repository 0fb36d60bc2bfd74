// Fuzz target: the engine's chunked streams of pictures on the texture fixture: images,
// textures (read by name through the read hook) and texture dictionaries with their native
// rasters in the device's form, each chunk found first as the game finds it. Whatever a
// reader gives back is destroyed; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 an image, 1 a texture and
// 2 a texture dictionary.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "engine/pictures/image.h"
#include "engine/pictures/texture_streams.h"
#include "engine/testing/texture_fixture.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;

constexpr fuzz::ChunkReader kReaders[] = {
    {game::kImageChunk, "game::ImageStreamRead", "game::ImageDestroy"},
    {game::kChunkTexture, "game::TextureStreamRead", "game::TextureDestroy"},
    {game::kChunkTexDictionary, "game::TexDictStreamRead", "game::TexDictDestroy"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  fuzz::ReadFoundChunk<qv::testing::TextureFixture>(std::span(data + 1, size - 1),
                                                    kReaders[data[0] % std::size(kReaders)]);
  return 0;
}
