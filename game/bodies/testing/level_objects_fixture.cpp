/*
 * Formats logged values and drives the engine's memory streams for the level-object tests. A test
 * opens the stream module first, then reads planted bytes or writes and collects them, and closes
 * its streams before TearDown closes the module.
 */
#include "game/bodies/testing/level_objects_fixture.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/table.h"

namespace qv::game::testing {

std::string HexText(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// At most six significant digits, without trailing zeros: 1.0 gives "1" and 0.25 gives "0.25".
std::string NumberText(f32 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void LevelObjectsFixture::TearDown() {
  fakes.clear();
  // Only tests that opened the module have it closed, and this must precede the base teardown
  // because closing runs guest code.
  if (stream_module_) CloseStreamModule();
  GameFixture::TearDown();
}

void LevelObjectsFixture::OpenStreamModule() {
  PlantImageData(qv::testing::StreamImageData());
  ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                      qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  stream_module_ = true;
}

void LevelObjectsFixture::CloseStreamModule() {
  CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
            qv::testing::kStreamModuleBlockOffset, 4u);
  stream_module_ = false;
}

// The open call takes the address of a two-word record: the buffer, then its length.
u32 LevelObjectsFixture::OpenRead(const std::vector<u8>& bytes) {
  const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
  const u32 data = Allocate(8);
  E().Store<u32>(data, buffer);
  E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
  return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
}

u32 LevelObjectsFixture::OpenWrite() {
  return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
}

// Closing fills `out` with the buffer's address and length. The buffer is then ours, so it is
// freed once copied.
std::vector<u8> LevelObjectsFixture::CloseWritten(u32 stream) {
  const u32 out = Allocate(8);
  CallCdecl(sym::game::StreamClose.address, stream, out);
  std::vector<u8> bytes(E().Load<u32>(out + 4));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = E().Load<u8>(E().Load<u32>(out) + i);
  E().Call(EngineMemory(E()).free(), E().Load<u32>(out));
  return bytes;
}

void LevelObjectsFixture::Close(u32 stream) {
  CallCdecl(sym::game::StreamClose.address, stream, 0u);
}

}  // namespace qv::game::testing
