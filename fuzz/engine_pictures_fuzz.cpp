// Fuzz target: the engine's chunked streams of pictures and of the 2-D library, read as the
// game reads them (the chunk of the kind found first). Images, textures and texture
// dictionaries (with their native rasters in the device's form) are read on the texture
// fixture; fonts, paths, paints and the retained 2-D objects on the 2-D object fixture, whose
// texture and dictionary streams are fakes. Whatever a reader gives back is released by
// its owner's release; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 an image, 1 a texture,
// 2 a texture dictionary, 3 a font, 4 a path, 5 a paint, 6 a shape, 7 a group, 8 a hit area
// and 9 a text object.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/fonts/object_calls_2d.h"
#include "engine/pictures/image.h"
#include "engine/testing/object_2d_fixture.h"
#include "engine/testing/texture_fixture.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;

template <class Fixture>
void ReadObject(std::span<const uint8_t> bytes, uint32_t type, const char* read,
                const char* release) {
  fuzz::RunInEngine<Fixture>([&](fuzz::EngineHarness<Fixture>& engine) {
    engine.ReadCounted(read, bytes, [&](uint32_t stream) {
      if (engine.Call("game::StreamFindChunk", {stream, type, 0, 0}) == 0) return;
      const uint32_t object = engine.Call(read, {stream});
      if (object != 0) engine.Call(release, {object});
    });
  });
}

struct Kind {
  uint32_t type;
  const char* read;
  const char* release;
};

constexpr Kind kPictures[] = {
    {game::kImageChunk, "game::ImageStreamRead", "game::ImageDestroy"},
    {game::kChunkTextureNative, "game::TextureStreamRead", "game::TextureDestroy"},
    {game::kChunkTexDictionary, "game::TexDictStreamRead", "game::TexDictDestroy"},
};
constexpr Kind kObjects2D[] = {
    {game::kChunkFont, "game::FontStreamRead", "game::FontDestroy"},
    {game::kChunkPath, "game::PathStreamReadNew", "game::PathDestroy"},
    {game::kChunkPaint, "game::PaintStreamRead", "game::PaintDestroy"},
    {game::kChunkShape, "game::ShapeStreamRead", "game::ShapeDestroy"},
    {game::kChunkGroup, "game::GroupStreamRead", "game::GroupDestroy"},
    {game::kChunkHitArea, "game::HitAreaStreamRead", "game::HitAreaDestroy"},
    {game::kChunkText, "game::TextObjectStreamRead", "game::TextObjectDestroy"},
};

}  // namespace

// The fixture's own bookkeeping grows with every input, which the leak check after each
// input would take for a leak of the reader's; the harness counts the guest blocks itself.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const size_t pictures = std::size(kPictures);
  const size_t selector = data[0] % (pictures + std::size(kObjects2D));
  if (selector < pictures) {
    const Kind& kind = kPictures[selector];
    ReadObject<qv::testing::TextureFixture>(bytes, kind.type, kind.read, kind.release);
  } else {
    const Kind& kind = kObjects2D[selector - pictures];
    ReadObject<qv::testing::Object2DFixture>(bytes, kind.type, kind.read, kind.release);
  }
  return 0;
}
