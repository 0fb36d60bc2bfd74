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

void ReadWorld(uint32_t count, std::span<const uint8_t> bytes) {
  fuzz::RunInEngine<VisibilityReaders>([&](Engine& engine) {
    std::vector<uint32_t> sectors;
    const uint32_t world = engine.RowWorld(count, 2, sectors);
    std::vector<uint32_t> viewers;
    for (uint32_t i = 0; i < count; ++i)
      viewers.push_back(engine.PlantPoint({i + 0.5f, 0.5f, 0.5f}));
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    engine.ReadCounted("game::PvsSectorStreamRead", bytes, [&](uint32_t stream) {
      bool read = engine.Call("game::PvsWorldStreamRead", {stream, 8, world, 0, 0}) != 0;
      for (uint32_t s : sectors) {
        read = read && engine.Call("game::PvsSectorStreamRead", {stream, size, s, 0, 0}) != 0;
      }
      if (read && engine.Call("game::PvsWorldHasVisibility", {world}) != 0) {
        for (uint32_t viewer : viewers) {
          engine.Call("game::PvsHookRenderCallback", {world});
          engine.Call("game::PvsLocateViewer", {world, viewer});
          engine.Call("game::WorldRender", {world});
          engine.Call("game::PvsUnhookRenderCallback", {world});
        }
      }
      for (uint32_t s : sectors) engine.Call("game::PvsSectorDestruct", {s, 0, 0});
    });
  });
}

}  // namespace

// The fixture's own bookkeeping grows with every input, which the leak check after each
// input would take for a leak of the reader's; the harness counts the guest blocks itself.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  ReadWorld(1u << (data[0] % 4), std::span<const uint8_t>(data + 1, size - 1));
  return 0;
}
