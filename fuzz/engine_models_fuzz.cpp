// Fuzz target: the engine's chunked streams of models and worlds, read as the game reads
// them (the chunk of the kind found first, the walk skipping every other chunk) on the
// booted engine with the whole world subsystem attached. Whatever a reader gives back is
// released by its owner's release; no guest block may stay behind.
//
// Input: a selector byte, then the stream. The selector picks: 0 a string chunk into a
// block of its own, 1 a string chunk into a buffer of 64, 2 a frame list, 3 a camera,
// 4 a light, 5 a geometry, 6 a material, 7 a material list, 8 a model part, 9 a model
// (clump) and 10 a world with its sectors.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/chunks.h"
#include "engine/pipelines/frame_streams.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/geometry_streams.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_streams.h"
#include "engine/worlds/world_records.h"
#include "fuzz/engine_stream_harness.h"

namespace {

using namespace qv;
using Engine = fuzz::EngineHarness<qv::testing::WorldsFixture>;

// The frames of a list read back: each root with its hierarchy, then the list's array.
void ReleaseFrameList(Engine& engine, uint32_t list) {
  const uint32_t array = engine.env().Load<u32>(list);
  const uint32_t count = engine.env().Load<u32>(list + 4);
  for (uint32_t i = 0; array != 0 && i < count; ++i) {
    const uint32_t frame = engine.env().Load<u32>(array + 4 * i);
    if (engine.env()[Guest<game::Frame>{frame}].parent().Get().address == 0) {
      engine.Call("game::FrameDestroyHierarchy", {frame});
    }
  }
  engine.Call("game::IntListFreeData", {list});
}

void Read(Engine& engine, uint8_t selector, std::span<const uint8_t> bytes) {
  switch (selector % 11) {
    case 0:
      engine.ReadCounted("game::StreamReadStringChunk", bytes, [&](uint32_t stream) {
        const uint32_t text = engine.Call("game::StreamReadStringChunk", {0, stream});
        if (text != 0) engine.Call("game::StringFree", {text});
      });
      break;
    case 1: {
      const uint32_t buffer = engine.Record(0, 16);
      engine.ReadCounted("game::StreamReadStringChunkBounded", bytes, [&](uint32_t stream) {
        Env g = engine.env();
        game::StreamReadStringChunkBounded(g, buffer, Guest<game::Stream>{stream}, 64);
      });
      break;
    }
    case 2:
      engine.ReadCounted("game::FrameListStreamRead", bytes, [&](uint32_t stream) {
        if (engine.Call("game::StreamFindChunk", {stream, game::kChunkFrameList, 0, 0}) == 0) {
          return;
        }
        const uint32_t list = engine.Record(0, 2);
        engine.Call("game::FrameListStreamRead", {stream, list});
        ReleaseFrameList(engine, list);
      });
      break;
    case 3:
      fuzz::ReadFoundChunkOn(engine, bytes,
                             {game::kChunkCamera, "game::CameraStreamRead", "game::CameraDestroy"});
      break;
    case 4:
      fuzz::ReadFoundChunkOn(engine, bytes,
                             {game::kChunkLight, "game::LightStreamRead", "game::LightDestroy"});
      break;
    case 5:
      fuzz::ReadFoundChunkOn(
          engine, bytes,
          {game::kChunkGeometry, "game::GeometryStreamRead", "game::GeometryDestroy"});
      break;
    case 6:
      fuzz::ReadFoundChunkOn(
          engine, bytes,
          {game::kChunkMaterial, "game::MaterialStreamRead", "game::MaterialRelease"});
      break;
    case 7:
      engine.ReadCounted("game::MaterialListStreamRead", bytes, [&](uint32_t stream) {
        if (engine.Call("game::StreamFindChunk", {stream, game::kChunkMaterialList, 0, 0}) == 0) {
          return;
        }
        const uint32_t list = engine.Record(0, 3);
        engine.Call("game::MaterialListInit", {list});
        engine.Call("game::MaterialListStreamRead", {stream, list});
        engine.Call("game::MaterialListFree", {list});
      });
      break;
    case 8:
      fuzz::ReadFoundChunkOn(
          engine, bytes,
          {game::kChunkModelPart, "game::ModelPartStreamRead", "game::ModelPartDestroy"});
      break;
    case 9:
      fuzz::ReadFoundChunkOn(engine, bytes,
                             {game::kChunkModel, "game::ModelStreamRead", "game::ModelDestroy"});
      break;
    default:
      fuzz::ReadFoundChunkOn(engine, bytes,
                             {game::kChunkWorld, "game::WorldStreamRead", "game::WorldDestroy"});
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::kLargestInput + 1) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  fuzz::RunInEngine<qv::testing::WorldsFixture>(
      [&](Engine& engine) { Read(engine, data[0], bytes); });
  return 0;
}
