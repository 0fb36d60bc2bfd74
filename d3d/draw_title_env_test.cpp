// A synthetic title booted end to end that draws every way the game can: from a vertex
// buffer, indexed, from its own memory, a BeginPush block, a Begin/End primitive, and a
// primitive it pushed by itself that the next entry runs. The recording backend puts each
// draw through the vertex assembly on the title's thread and logs the positions it gives;
// the parent process reads the log.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "boot/testing/mini_boot.h"
#include "d3d/device.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/immediate.h"
#include "d3d/library_data.h"
#include "d3d/push_buffer.h"
#include "d3d/resources.h"
#include "d3d/textures.h"
#include "d3d/vertex_shaders.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/guest.h"
#include "runtime/memory.h"

namespace qv::d3d::draw_title_env_test {
namespace {

using gpu::testing::Call;
using gpu::testing::RecordingBackend;
using gpu::testing::Slot;

// The image runs from 0x10000 up to 0x360000, so the entry, the import table and each planted
// address below fall inside it.
constexpr uint32_t kImageBase = 0x10000;
constexpr uint32_t kImageSize = 0x350000;
constexpr uint32_t kTitleEntry = 0x300000;
constexpr uint32_t kThunkTable = 0x340000;  // HalInitiateShutdown, then 0
constexpr uint32_t kParameters = 0x341000;
constexpr uint32_t kVertexBuffer = 0x341100;  // resource header
constexpr uint32_t kIndices = 0x341200;
constexpr uint32_t kUserVertices = 0x341300;
constexpr uint32_t kBufferData = 0x342000;  // physical: the first view holds it
constexpr uint32_t kHalInitiateShutdown = 360;
const uint32_t kNoResumePoints[] = {0};

const dispatch::Image kTitle{
    {0x11000, 0x35E000, kImageBase, kImageSize, kTitleEntry, kThunkTable, {0x55555555, 0x66666666}},
    kNoResumePoints,
    false};

// Where the image's table would bind the entries that have no library address here.
constexpr uint32_t kSetStreamSource = 0x302000;
constexpr uint32_t kSetVertexShader = 0x302010;
constexpr uint32_t kDrawVertices = 0x302020;
constexpr uint32_t kDrawIndexedVertices = 0x302030;
constexpr uint32_t kDrawVerticesUP = 0x302040;
constexpr uint32_t kBeginPush = 0x302050;
constexpr uint32_t kEndPush = 0x302060;
constexpr uint32_t kBegin = 0x302070;
constexpr uint32_t kEnd = 0x302080;

using CreateDevice =
    GuestFn<u32(u32, u32, u32, u32, Guest<PresentParameters>, u32), Convention::kStdcall>;
using Fn1 = GuestFn<u32(u32), Convention::kStdcall>;
using Fn0 = GuestFn<u32(), Convention::kStdcall>;
using Fn3 = GuestFn<u32(u32, u32, u32), Convention::kStdcall>;
using Fn4 = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;

constexpr uint32_t kTriangles = 5;
constexpr uint32_t kXyz = 0x002;

// Copies the bits instead of converting the value, since push-buffer words carry raw float
// patterns: 1.0f becomes 0x3F800000, not 1.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The positions of the draw as the assembly hands them to the host, one "x,y,z" a vertex.
std::string Positions(const uint8_t* mem, const gpu::DeviceState& state, const Call& c) {
  gpu::AssembledVertices out;
  const uint8_t* indices = c.indexed ? reinterpret_cast<const uint8_t*>(c.indices.data()) : nullptr;
  // A draw the assembly refuses still yields a log line, but one that matches none of the expected
  // positions, so the test fails with a visible cause.
  if (!gpu::AssembleVertices(mem, state, c.args[0], c.args[1], c.args[2], indices, out))
    return "left out";
  const gpu::AssembledInput& in = out.inputs[0];
  const gpu::VertexBufferView& view = out.buffers[in.buffer];
  std::string text;
  const uint32_t n = out.indices != nullptr ? out.index_count : out.draw_count;
  for (uint32_t k = 0; k < n; ++k) {
    // The vertex number is kept in 64 bits so that adding the base vertex to a 32-bit index cannot
    // wrap.
    int64_t v = k;
    if (out.indices != nullptr) {
      v = (out.indices16 ? static_cast<const uint16_t*>(out.indices)[k]
                         : static_cast<const uint32_t*>(out.indices)[k]) +
          int64_t{out.base_vertex};
    }
    float p[3];
    // With indices 2,1,0 and a stride of 12, k = 0 reads from byte 24, the third vertex. The copy
    // needs no alignment of the vertex data.
    std::memcpy(p, view.data + v * view.stride + in.offset, sizeof p);
    char part[64];
    std::snprintf(part, sizeof part, "%s%g,%g,%g", k == 0 ? "" : " ", p[0], p[1], p[2]);
    text += part;
  }
  return text;
}

std::unique_ptr<gpu::Backend> MakeRecorder() {
  auto backend = std::make_unique<RecordingBackend>(memory::Base());
  // The hook runs inside the backend's draw, so the state it reads still has stream 0 on the
  // scratch copy when the draw came from a user pointer.
  backend->recording()->SetHook(Slot::kDraw, [](const Call& c) {
    log::Write(log::Severity::kAlways, "title: draw %u: %s", c.args[0],
               Positions(memory::Base(), *GetDeviceState(), c).c_str());
  });
  return backend;
}

void TitleAddReference(u32 /*resource*/) {}
void TitleDropReference(u32 /*resource*/) {}

// A four-float vertex-data write of the position, as the library's vertex call pushes it.
void PushVertex(Env& g, float x, float y) {
  const auto library = g[kLibrary];
  const u32 at = library.push_put();
  // The header word holds the count of data words from bit 18 up and the method in its low bits: 4
  // << 18 | 0x1A00 announces x, y, z and w for method 0x1A00.
  const u32 words[] = {4u << 18 | 0x1A00, Bits(x), Bits(y), Bits(0), Bits(1)};
  for (u32 i = 0; i < 5; ++i) g.Store<u32>(at + 4 * i, words[i]);
  // The put pointer moves only after all five words (20 bytes) are stored, since a walk reads up
  // to it.
  library.push_put() = at + 20;
}

// The order of the draws here is the order of the lines the parent expects. Each source scales or
// moves the triangle where it can, so a line shows which path produced it.
void TitleMain(Env& g) {
  auto p = g[Guest<PresentParameters>{kParameters}];
  p.format() = 0x06;
  g.Call(CreateDevice{0x1F16C0}, 0, 1, 0, 0x40, Guest<PresentParameters>{kParameters}, 0);

  // One triangle in a vertex buffer, and in the title's own memory.
  const float triangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (u32 i = 0; i < 9; ++i) {
    g.Store<f32>(memory::PhysicalToVirtual(kBufferData) + 4 * i, triangle[i]);
    // Twice the size of the buffer's triangle, so a user-pointer draw that wrongly read stream 0
    // would print 1 instead of 2.
    g.Store<f32>(kUserVertices + 4 * i, triangle[i] * 2);
  }
  g.Store<u32>(kVertexBuffer, 0x00040001);
  // The header's data word takes the physical address, while the floats above were stored through
  // the virtual one.
  g.Store<u32>(kVertexBuffer + 4, kBufferData);
  // Two 16-bit indices share a word, low half first: 0x00010002 gives 2 then 1, and the next word
  // gives 0. The reversed order proves that the indices were used.
  g.Store<u32>(kIndices, 0x00010002);
  g.Store<u32>(kIndices + 4, 0);
  g.Call(Fn1{kSetVertexShader}, kXyz);
  // The stride of 12 is the three floats of a position, which is all that the vertex code kXyz
  // describes.
  g.Call(Fn3{kSetStreamSource}, 0, kVertexBuffer, 12);

  g.Call(Fn3{kDrawVertices}, kTriangles, 0, 3);
  // The count comes second here, while the plain draw above takes the first vertex second and the
  // count third.
  g.Call(Fn3{kDrawIndexedVertices}, kTriangles, 3, kIndices);
  g.Call(Fn4{kDrawVerticesUP}, kTriangles, 3, kUserVertices, 12);

  // Fourteen words: three to open the primitive and announce the data, nine floats and two to
  // close it. EndPush must get the address just past them, block + 56.
  const u32 block = g.Call(Fn1{kBeginPush}, 14);
  // Method 0x17FC with a primitive code opens a primitive and with 0 closes it. The 0x40000000 bit
  // sends all nine floats to the one method 0x1818 instead of stepping the method by four for each
  // word.
  const u32 words[] = {1u << 18 | 0x17FC, kTriangles, 0x40000000u | 9u << 18 | 0x1818};
  for (u32 i = 0; i < 3; ++i) g.Store<u32>(block + 4 * i, words[i]);
  for (u32 i = 0; i < 9; ++i) g.Store<f32>(block + 12 + 4 * i, triangle[i] * 3);
  g.Store<u32>(block + 48, 1u << 18 | 0x17FC);
  g.Store<u32>(block + 52, 0);
  g.Call(Fn1{kEndPush}, block + 56);

  g.Call(Fn1{kBegin}, kTriangles);
  PushVertex(g, 4, 0);
  PushVertex(g, 0, 4);
  PushVertex(g, 4, 4);
  g.Call(Fn0{kEnd});

  // A primitive the title pushes by itself; the next entry's prologue draws it.
  const auto library = g[kLibrary];
  const u32 at = library.push_put();
  // Method 0x1810 draws from the bound streams: the top byte of 0x02000000 is the vertex count
  // less one, so three vertices, starting at 0. The expected positions are those of the vertex
  // buffer, so stream 0 must have been put back after the user-pointer draw.
  const u32 pushed[] = {1u << 18 | 0x17FC, kTriangles,        1u << 18 | 0x1810,
                        0x02000000,        1u << 18 | 0x17FC, 0};
  for (u32 i = 0; i < 6; ++i) g.Store<u32>(at + 4 * i, pushed[i]);
  library.push_put() = at + 24;
  // Sets the code that is already set; the call matters only because entering it runs the six
  // words pushed above. No draw entry follows that would do so.
  g.Call(Fn1{kSetVertexShader}, kXyz);

  // The address is loaded at run time because the slot starts out as an import ordinal, not as
  // something callable.
  g.Call(GuestFn<void(), Convention::kStdcall>{g.Load<u32>(kThunkTable)});
}

// These rows tie the addresses the title calls to the real entries, so its draws go through the
// same entry code as a game's. The two reference calls lead to empty bodies.
const dispatch::RegisterRows kRows{
    QV_ROW(kTitleEntry, Cdecl, TitleMain),
    QV_ROW(kAddDeviceReference.address, Stdcall, TitleAddReference),
    QV_ROW(kDropDeviceReference.address, Stdcall, TitleDropReference),
    QV_REPLACEMENT_ROW(kSetStreamSource, Stdcall, d3d::hle_D3DDevice_SetStreamSource,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kSetVertexShader, Stdcall, d3d::hle_D3DDevice_SetVertexShader,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kDrawVertices, Stdcall, d3d::hle_D3DDevice_DrawVertices, Entry::kRuntime),
    QV_REPLACEMENT_ROW(kDrawIndexedVertices, Stdcall, d3d::hle_D3DDevice_DrawIndexedVertices,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kDrawVerticesUP, Stdcall, d3d::hle_D3DDevice_DrawVerticesUP,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kBeginPush, Stdcall, d3d::hle_D3DDevice_BeginPush, Entry::kRuntime),
    QV_REPLACEMENT_ROW(kEndPush, Stdcall, d3d::hle_D3DDevice_EndPush, Entry::kRuntime),
    QV_REPLACEMENT_ROW(kBegin, Stdcall, d3d::hle_D3DDevice_Begin, Entry::kRuntime),
    QV_REPLACEMENT_ROW(kEnd, Stdcall, d3d::hle_D3DDevice_End, Entry::kRuntime),
};

void WriteTitle(uint8_t* mem) {
  // The high bit marks an import by ordinal; ordinal 360 is stored as 0x80000168, and the zero
  // word after it ends the table.
  Store<uint32_t>(mem, kThunkTable, 0x80000000u | kHalInitiateShutdown);
  Store<uint32_t>(mem, kThunkTable + 4, 0);
}

[[noreturn]] void BootTitle() {
  log::SetLevel(1);
  // The factory has to be in place before the boot, because the title creates its device while
  // running.
  gpu::InstallD3D12Factory(&MakeRecorder);
  // Exit code 3 sets a failed boot apart from the title's own shutdown, which must give 0.
  if (!qv::testing::MiniBoot(kTitle, WriteTitle, 0x10000, 0)) std::_Exit(3);
  // The title runs on another thread and ends the process itself, so this thread only has to stay
  // alive.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(DrawTitle, DrawsFromABufferIndicesItsMemoryItsBlocksAndWhatItPushed) {
  // The boot happens in a child process, whose exit code and error output are checked. The six
  // draw lines must appear in this order, before the line of the exit.
  EXPECT_EXIT(BootTitle(), ::testing::ExitedWithCode(0),
              "title: draw 5: 0,0,0 1,0,0 0,1,0\n"
              ".*title: draw 5: 0,1,0 1,0,0 0,0,0\n"
              ".*title: draw 5: 0,0,0 2,0,0 0,2,0\n"
              ".*title: draw 5: 0,0,0 3,0,0 0,3,0\n"
              ".*title: draw 5: 4,0,0 0,4,0 4,4,0\n"
              ".*title: draw 5: 0,0,0 1,0,0 0,1,0\n"
              ".*Exit \\(0\\)\n");
}

}  // namespace
}  // namespace qv::d3d::draw_title_env_test
