#pragma once
// Planted vertex buffers for the assembly and draw-analysis tests: headers in committed
// low memory whose data words are physical addresses, so the vertices sit in the always
// mapped first view.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "gpu/core/draw_analysis.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/state/device_state.h"
#include "runtime/guest_view.h"
#include "runtime/memory.h"

namespace qv::gpu::testing {

class VertexStreams : public ::testing::Test {
 protected:
  // Headers of streams 0..15, 16 bytes apart, on a page followed by an uncommitted one.
  static constexpr uint32_t kHeaders = 0x00300000;
  static constexpr uint32_t kFreedPage = 0x00301000;
  static constexpr uint32_t kPhysical = 0x00400000;  // vertices of stream s at + 0x100000 s
  // Virtual data (above the physical range, so a data word keeps it) that ends at an
  // uncommitted page.
  static constexpr uint32_t kVirtualData = 0x10000000;
  static constexpr uint32_t kVirtualEnd = 0x10010000;

  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    mem = memory::Base();
    memory::Decommit(kFreedPage, memory::kPageSize);
    memory::Decommit(kVirtualEnd, memory::kPageSize);
    ASSERT_TRUE(memory::Commit(kHeaders, memory::kPageSize));
    ASSERT_TRUE(memory::Commit(kVirtualData, kVirtualEnd - kVirtualData));
    std::memset(mem + kHeaders, 0, memory::kPageSize);
    ResetAssemblyLinesForTest();
    SetPointsAsSquaresForTest(false);
  }

  static uint32_t Header(int stream) { return kHeaders + 16 * stream; }

  // Binds stream s to a vertex buffer whose data word is `data` (a physical address by
  // default) and returns where its vertex 0 lies.
  uint8_t* Bind(int stream, uint32_t stride, uint32_t data = 0) {
    if (data == 0) data = kPhysical + 0x100000 * stream;
    Store<uint32_t>(mem, Header(stream), 0x00040001);
    Store<uint32_t>(mem, Header(stream) + 4, data);
    state.streams[stream] = {Header(stream), stride};
    return mem + memory::PhysicalToVirtual(data);
  }

  // A programmable shader whose declaration feeds the given registers.
  void Declare(std::initializer_list<std::pair<int, VertexAttribute>> fed, uint32_t stride0 = 0) {
    auto shader = std::make_shared<VertexShader>();
    shader->handle = 0x41;
    for (const auto& [reg, a] : fed) shader->attributes[reg] = a;
    shader->strides[0] = stride0;
    state.vertex_shader = shader;
    state.vertex_shader_handle = 0x41;
  }

  static void PutFloats(uint8_t* at, std::initializer_list<float> values) {
    for (float v : values) {
      std::memcpy(at, &v, 4);
      at += 4;
    }
  }

  static float FloatAt(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
  }

  uint8_t* mem = nullptr;
  DeviceState state;
  AssembledVertices draw;
};

}  // namespace qv::gpu::testing
