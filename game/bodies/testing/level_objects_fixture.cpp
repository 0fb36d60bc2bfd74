#include "game/bodies/testing/level_objects_fixture.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv::game::testing {

u32 TableEntry(std::string_view name) {
  for (const Symbol& s : kSymbols) {
    if (s.name == name) return s.address;
  }
  ADD_FAILURE() << name << " is not in the table";
  return 0;
}

std::string HexText(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::string NumberText(f32 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void LevelObjectsFixture::TearDown() {
  fakes.clear();
  if (stream_module_) CloseStreamModule();
  GameFixture::TearDown();
}

void LevelObjectsFixture::OpenStreamModule() {
  PlantImageData(qv::testing::StreamImageData());
  ASSERT_EQ(CallCdecl(SymbolAddress("game::StreamModuleOpen"), kEngineGlobals,
                      qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  stream_module_ = true;
}

void LevelObjectsFixture::CloseStreamModule() {
  CallCdecl(SymbolAddress("game::StreamModuleClose"), kEngineGlobals,
            qv::testing::kStreamModuleBlockOffset, 4u);
  stream_module_ = false;
}

u32 LevelObjectsFixture::OpenRead(const std::vector<u8>& bytes) {
  const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
  const u32 data = Allocate(8);
  E().Store<u32>(data, buffer);
  E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
  return CallCdecl(SymbolAddress("game::StreamOpen"), kStreamMemory, kStreamRead, data);
}

u32 LevelObjectsFixture::OpenWrite() {
  return CallCdecl(SymbolAddress("game::StreamOpen"), kStreamMemory, kStreamWrite, 0u);
}

std::vector<u8> LevelObjectsFixture::CloseWritten(u32 stream) {
  const u32 out = Allocate(8);
  CallCdecl(SymbolAddress("game::StreamClose"), stream, out);
  std::vector<u8> bytes(E().Load<u32>(out + 4));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = E().Load<u8>(E().Load<u32>(out) + i);
  E().Call(EngineMemory(E()).free(), E().Load<u32>(out));
  return bytes;
}

void LevelObjectsFixture::Close(u32 stream) {
  CallCdecl(SymbolAddress("game::StreamClose"), stream, 0u);
}

}  // namespace qv::game::testing
