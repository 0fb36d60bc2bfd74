#pragma once
// The engine fixture with the device layer's surroundings faked: every Direct3D replacement
// and console library routine it calls records a line of `log` ("gpu 40354 203", "rs145
// 1e00", "tex 0 0", ...) and answers as the test says; the image's conversion tables, GPU
// method table and dirty-bit tables planted with distinct values, the render-state handler
// table in the handlers' order and the display-format bits (32 for 0x12 and 0x1E, 16 for
// 0x11 and 0x1C); the raster device-data offset word set; the world matrix of a camera's
// frame and its inverse given by the test.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/engine_fixture.h"

namespace qv::testing {

// The planted table values.
constexpr uint32_t ShadeValue(uint32_t code) {
  return 0x5100 + code;
}
constexpr uint32_t FogValue(uint32_t code) {
  return 0x5200 + code;
}
constexpr uint32_t AddressValue(uint32_t code) {
  return 0x5300 + code;
}
constexpr uint32_t BlendValue(uint32_t code) {
  return 0x5400 + code;
}
constexpr uint32_t FilterValue(uint32_t index, uint32_t word) {
  return 0x5500 + 16 * index + word;
}
constexpr uint32_t CullValue(uint32_t code) {
  return 0x5600 + code;
}
constexpr uint32_t StencilOpValue(uint32_t code) {
  return 0x5700 + code;
}
constexpr uint32_t StencilFuncValue(uint32_t code) {
  return 0x5800 + code;
}
// The method header of simple render state k, and the dirty bits of deferred render state k
// and of texture-stage state k.
constexpr uint32_t MethodOf(uint32_t state) {
  return 0x40000 | (0x1000 + 4 * state);
}
constexpr uint32_t DeferredDirty(uint32_t state) {
  return state << 16;
}
constexpr uint32_t StageDirty(uint32_t state) {
  return state << 24;
}
constexpr uint32_t kRasterDeviceOffset = 52;

class DeviceLayerFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The log since the last call, cleared.
  std::vector<std::string> TakeLog();
  void Line(const std::string& name, std::initializer_list<uint32_t> words);

  uint32_t Wanted(uint32_t state);
  uint32_t Current(uint32_t state);
  uint32_t WantedStage(uint32_t stage, uint32_t state);
  uint32_t CurrentStage(uint32_t stage, uint32_t state);
  uint32_t LibraryRender(uint32_t state);
  uint32_t LibraryStage(uint32_t stage, uint32_t state);
  uint32_t Dirty();

  // A raster whose device data holds the texture, palette, alpha byte and sample byte.
  uint32_t NewRaster(uint32_t texture, uint32_t palette = 0, uint8_t alpha = 0, int8_t samples = 0);
  // An engine texture of the raster with the sampling word.
  uint32_t NewTexture(uint32_t raster, uint32_t modes);

  // A register call at a function's table address: the registers set, then the call.
  uint32_t CallRegisters(const char* name, std::initializer_list<std::pair<Reg, uint32_t>> regs,
                         const std::vector<uint32_t>& stack_words = {});

  std::vector<std::string> log;
  // What the fakes answer.
  uint32_t adapter_count = 1;
  uint32_t mode_entries = 8;
  uint32_t create_device_result = 0;
  uint32_t created_device = 0x0DE00000;
  uint32_t render_target = 0x0C010000;
  uint32_t depth_stencil = 0x0C020000;
  uint32_t next_vertex_buffer = 0x0B000000;  // 0 refuses
  uint32_t surface_level = 0x0C030000;
  // The world matrix a frame gives and the inverse the matrix inversion writes.
  uint32_t world_matrix = 0;
  float inverse[16] = {};

 private:
  template <size_t... I>
  void FakeLogged(const char* function, const char* line, u32 result, std::index_sequence<I...>);
};

}  // namespace qv::testing
