// Fuzz target: the visibility plugin's readers on the visibility fixture: a world of one, two,
// four or eight sectors along x, its extension and then each sector's record read from one
// stream as the world module hands them to the readers, and, where the world then has
// visibility, a frame rendered from inside each sector, so that read sets and indexes meet
// the culling as the game's do. The sectors' records are destroyed after; no guest block may
// stay behind.
//
// Input: a selector byte (the sector count, 1 << (selector % 4)), then the stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/engine_stream_harness.h"
#include "fuzz/reader_fixtures.h"

namespace {

using namespace qv;

using fuzz::VisibilityReaders;
using Engine = fuzz::EngineHarness<VisibilityReaders>;

void ReadWorld(uint32_t k, std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<VisibilityReaders>([&](Engine& engine) {
    const VisibilityReaders::Row& row = engine.ConstructedRow(k);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    engine.ReadCounted("game::PvsSectorStreamRead", bytes, [&](uint32_t stream) {
      bool read = engine.Call("game::PvsWorldStreamRead", {stream, 8, row.world, 0, 0}) != 0;
      for (uint32_t s : row.sectors) {
        read = read && engine.Call("game::PvsSectorStreamRead", {stream, size, s, 0, 0}) != 0;
      }
      // The flag as read, any word: asked through the call, a word equal to the fixture's
      // poison would pass for a result never stored.
      if (read && engine.WorldRecord(row.world).has_visibility() != 0) {
        for (uint32_t viewer : row.viewers) {
          engine.Call("game::PvsHookRenderCallback", {row.world});
          engine.Call("game::PvsLocateViewer", {row.world, viewer});
          engine.Call("game::WorldRender", {row.world});
          engine.Call("game::PvsUnhookRenderCallback", {row.world});
        }
      }
      for (uint32_t s : row.sectors) engine.Call("game::PvsSectorDestruct", {s, 0, 0});
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  ReadWorld(data[0] % 4u, std::span<const uint8_t>(data + 1, size - 1));
  return 0;
}
