/*
 * Checks the push buffer by writing command words into guest memory and looking at the draws, the
 * collected state and the register mirror that result. PushBufferTest runs words through
 * RunPushedCommands directly, while EndPushTest goes through the BeginPush and EndPush entries as
 * a game would. Both start from a freshly rewound buffer, and words are built with Command, the
 * inverse of Decode.
 */
#include "d3d/push_buffer.h"

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "d3d/entry.h"
#include "d3d/testing/draw_fixture.h"
#include "d3d/testing/library_words.h"
#include "runtime/allocators.h"

namespace qv::d3d::push_buffer_test {
namespace {

using namespace testing::words;

constexpr auto kBeginPush = Stdcall<hle_D3DDevice_BeginPush, Entry::kRuntime>;
constexpr auto kEndPush = Stdcall<hle_D3DDevice_EndPush, Entry::kRuntime>;

// A command word: n data words for the method, each to the next method unless `same`.
constexpr uint32_t Command(uint32_t method, uint32_t n, bool same = false) {
  // The count starts at bit 18, so Command(0x304, 3) is 0x000C0304. It must stay below 2048 to
  // keep out of the higher bits.
  return (same ? 0x40000000u : 0u) | n << 18 | method;
}
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

using Draws = std::vector<testing::SeenDraw>;

// Takes a word index, not a constant index: constant 1 starts at word 4.
float Constant(uint32_t word) {
  float f;
  std::memcpy(
      &f, reinterpret_cast<const uint8_t*>(GetDeviceState()->vertex_constants.data()) + 4 * word,
      4);
  return f;
}

class PushBufferTest : public testing::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    const std::lock_guard lock(GetDeviceMutex());
    // Without a buffer the read position is 0 and every walk would return at once.
    base = AllocatePushBuffer(mem, 0);
    ASSERT_NE(base, 0u);
  }

  // Writes the words where the last walk stopped and walks up to their end.
  void Push(const std::vector<uint32_t>& words) {
    const std::lock_guard lock(GetDeviceMutex());
    // Only the read position is used; the library's own write position stays where the last
    // allocation put it.
    const uint32_t at = push_state.read;
    std::memcpy(mem + at, words.data(), 4 * words.size());
    RunPushedCommands(mem, at + static_cast<uint32_t>(4 * words.size()));
  }

  uint32_t base = 0;
};

// Each case starts with an empty collection state and a rewound buffer, so the expected values
// depend on its own words alone.
TEST_F(PushBufferTest, TheWalksEdgeCases) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    // Gets the draws seen during the case and the address where its words begin.
    std::function<void(const Draws&, uint32_t base)> check;
  };
  const Case cases[] = {
      {"one 32-bit index between begin and end",
       {Command(0x17FC, 1), 5, 0x00041808, 0x00012345, Command(0x17FC, 1), 0},
       []([[maybe_unused]] const Draws& seen, [[maybe_unused]] uint32_t start) {
         // The literal 0x00041808 is method 0x1808 with one data word. Only the low 16 bits of the
         // index survive.
         ASSERT_EQ(seen.size(), 1u);
         EXPECT_EQ(seen[0].primitive, 5u);
         EXPECT_EQ(seen[0].count, 1u);
         EXPECT_EQ(seen[0].index_values, std::vector<uint16_t>{0x2345});
       }},
      {"three words to 0x1800 give six indices",
       {Command(0x17FC, 1), 4, Command(0x1800, 3, true), 0x00020001, 0x00040003, 0x00060005},
       [](const Draws&, uint32_t) {
         // The low half of each word comes first. No end method follows, so the indices are still
         // there to look at.
         EXPECT_EQ(primitive_state.indices, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
       }},
      {"draw arrays",
       {Command(0x17FC, 1), 6, Command(0x1810, 1), 0x0300000A, Command(0x17FC, 1), 0},
       []([[maybe_unused]] const Draws& seen, [[maybe_unused]] uint32_t start) {
         // The top byte 3 means 4 vertices, and the low 24 bits give vertex 10 as the first.
         ASSERT_EQ(seen.size(), 1u);
         EXPECT_EQ(seen[0].first, 10u);
         EXPECT_EQ(seen[0].count, 4u);
         EXPECT_FALSE(seen[0].indexed);
       }},
      {"constants run into unknown methods past 0xBFC",
       {Command(0x1EA4, 1), 0, Command(0xBF8, 4), Bits(1.5f), Bits(2.5f), 3, 4},
       []([[maybe_unused]] const Draws& seen, [[maybe_unused]] uint32_t start) {
         // The four words go to 0xBF8, 0xBFC, 0xC00 and 0xC04. Only the first two are constants,
         // so the load position stops at 2 and word 2 stays zero.
         EXPECT_EQ(Constant(0), 1.5f);
         EXPECT_EQ(Constant(1), 2.5f);
         EXPECT_EQ(Constant(2), 0.0f);
         EXPECT_EQ(primitive_state.constant_load, 2u);
       }},
      {"four unsigned bytes to register 3 complete no vertex",
       {Command(0x17FC, 1), 5, Command(0x194C, 1), 0x80FF0000},
       [](const Draws&, uint32_t) {
         // Method 0x194C is register 3. The bytes of 0x80FF0000 from the lowest up are 00, 00, FF
         // and 80.
         const gpu::Vec4& r3 = primitive_state.attribute_values[3];
         EXPECT_EQ(r3[0], 0.0f);
         EXPECT_EQ(r3[1], 0.0f);
         EXPECT_EQ(r3[2], 1.0f);
         EXPECT_FLOAT_EQ(r3[3], 128.0f / 255.0f);
         EXPECT_TRUE(primitive_state.vertices.empty());
         // Bit 3 alone: the register is marked as written although no vertex was appended.
         EXPECT_EQ(primitive_state.attribute_mask, 0x8u);
       }},
      {"four unsigned bytes to register 0 append a vertex",
       {Command(0x17FC, 1), 5, Command(0x1940, 1), 0x80FF0000},
       [](const Draws&, uint32_t) { EXPECT_EQ(primitive_state.vertices.size(), 1u); }},
      {"a control word stops the walk and drops the rest",
       {Command(0x1EA4, 1), 4, 0x00000001, Command(0x1EA4, 1), 8},
       []([[maybe_unused]] const Draws& seen, [[maybe_unused]] uint32_t start) {
         // The first load sets 4 * 4 = 16. The second would set 32, but it lies behind the
         // stopping word.
         EXPECT_EQ(primitive_state.constant_load, 16u);
         // All five words, 20 bytes, count as read, including those that never ran.
         EXPECT_EQ(push_state.read, start + 20);
         EXPECT_FALSE(push_state.walking);
       }},
      {"an incomplete command is dropped",
       {Command(0x1EA4, 1), 4, Command(0x1EA4, 2), 8},
       []([[maybe_unused]] const Draws& seen, [[maybe_unused]] uint32_t start) {
         // The second command announces two data words and only one is left, so not even that one
         // is used.
         EXPECT_EQ(primitive_state.constant_load, 16u);
         EXPECT_EQ(push_state.read, start + 16);
       }},
      {"vertex data outside a primitive changes the values only",
       {Command(0x1500, 3), Bits(1), Bits(2), Bits(3), Command(0x1888, 2), Bits(4), Bits(5)},
       [](const Draws&, uint32_t) {
         // The three-float write sets the fourth component to 1; the two-float write to register 1
         // sets the third to 0 and the fourth to 1.
         EXPECT_EQ(primitive_state.attribute_values[0], (gpu::Vec4{1, 2, 3, 1}));
         EXPECT_EQ(primitive_state.attribute_values[1], (gpu::Vec4{4, 5, 0, 1}));
         EXPECT_EQ(primitive_state.attribute_mask, 0u);
         EXPECT_TRUE(primitive_state.vertices.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draws.clear();
    primitive_state = PrimitiveState{};
    {
      const std::lock_guard lock(GetDeviceMutex());
      // Brings the read position back to the base, which the checks on push_state.read count from.
      // The write position is still the base, so no old words are walked.
      AllocatePushBuffer(mem, 0);
    }
    Push(c.words);
    c.check(draws, base);
  }
}

TEST_F(PushBufferTest, AConstantLoadNearTheEndWritesWhatFitsAndKeepsCounting) {
  primitive_state.constant_load = 767;
  // Eight words from word 767 on: the first is stored, and the position still moves to 767 + 8 =
  // 775.
  Push({Command(0xB80, 8), Bits(9), 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Constant(767), 9.0f);
  EXPECT_EQ(primitive_state.constant_load, 775u);
}

TEST_F(PushBufferTest, OnlyTheSixCollectingMethodsGoUncounted) {
  const uint64_t before = stateChangeCount.load();
  // The primitive is left open on purpose of the count: an end could draw and raise it for other
  // reasons.
  Push({Command(0x17FC, 1), 5, Command(0x1800, 1), 0, Command(0x1808, 1), 0, Command(0x1810, 1), 0,
        Command(0x1818, 1), 0, Command(0x1EA4, 1), 0});
  EXPECT_EQ(stateChangeCount.load(), before);
  // Two commands raise the count by two, although the second carries four data words.
  Push({Command(0x0300, 1), 0, Command(0x1A00, 4), 0, 0, 0, 0});
  EXPECT_EQ(stateChangeCount.load(), before + 2);
}

TEST_F(PushBufferTest, APrimitiveOpenedInOneWalkIsDrawnByTheNext) {
  // Gives indices 0 and 1 and leaves the primitive open, so nothing is drawn yet.
  Push({Command(0x17FC, 1), 4, Command(0x1800, 1), 0x00010000});
  EXPECT_TRUE(draws.empty());
  Push({Command(0x1808, 1), 2, Command(0x17FC, 1), 0});
  ASSERT_EQ(draws.size(), 1u);
  // Two indices from the first walk and one from the second.
  EXPECT_EQ(draws[0].count, 3u);
  EXPECT_EQ(primitive_state.indices.size(), 0u);
}

TEST_F(PushBufferTest, InlineVerticesDrawWithTheFvfStrideOrAPackedShader) {
  gpu::DeviceState& state = *GetDeviceState();
  state.vertex_shader_handle = 0x002;  // positions only: 12 bytes
  // Six floats at 12 bytes a vertex make two vertices.
  std::vector<uint32_t> words = {Command(0x17FC, 1), 5, Command(0x1818, 6, true)};
  for (int i = 0; i < 6; ++i) words.push_back(Bits(static_cast<float>(i)));
  words.insert(words.end(), {Command(0x17FC, 1), 0});
  Push(words);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 2u);
  EXPECT_EQ(draws[0].state.streams[0].stride, 12u);
  EXPECT_EQ(Read<float>(draws[0].stream0, 6), (std::vector<float>{0, 1, 2, 3, 4, 5}));

  auto shader = std::make_shared<gpu::VertexShader>();
  shader->handle = 0x41;
  shader->program = {1, 2, 3, 4};
  // Packed, the three attributes take 12, 4 and 12 bytes, whatever streams and offsets they have
  // here.
  shader->attributes[0] = {0, 0, 0x32};  // three floats
  shader->attributes[3] = {1, 8, 0x40};  // four bytes, in stream 1
  shader->attributes[5] = {2, 0, 0x72};  // x, y, w
  state.vertex_shader = shader;
  state.vertex_shader_handle = 0x41;
  std::weak_ptr<gpu::VertexShader> held = shader;
  Push(words);  // 24 bytes of a 28-byte vertex: dropped
  EXPECT_EQ(draws.size(), 1u);
  // One more data word makes 28 bytes, a whole vertex. It goes in at index 9, just before the end
  // command, and the count in the command word has to grow with it.
  words[2] = Command(0x1818, 7, true);
  words.insert(words.begin() + 9, 0);
  Push(words);
  ASSERT_EQ(draws.size(), 2u);
  const gpu::VertexShader& packed = *draws[1].state.vertex_shader;
  // The draw sees the packed copy, while the device state has its own record back afterwards.
  EXPECT_NE(&packed, shader.get());
  EXPECT_EQ(packed.program, shader->program);
  EXPECT_EQ(packed.strides[0], 28u);
  EXPECT_EQ(packed.attributes[3].stream, 0);
  EXPECT_EQ(packed.attributes[3].offset, 12u);
  EXPECT_EQ(packed.attributes[5].offset, 16u);
  EXPECT_EQ(draws[1].state.vertex_shader_handle, 0x41u);
  EXPECT_EQ(state.vertex_shader, shader);
  // The packed copy keeps its key alive, so the key's address cannot name another record.
  state.vertex_shader.reset();
  shader.reset();
  // Both strong references of the test are gone, so the one left is in the cache.
  EXPECT_FALSE(held.expired());
}

TEST_F(PushBufferTest, AllocationGrowsToTheRequestAndASparePageAndNeverShrinks) {
  const std::lock_guard lock(GetDeviceMutex());
  EXPECT_EQ(push_state.size, 0x10000u);
  // 0x9000 bytes with the spare page come to 0xA000, below the 64 KiB minimum.
  AllocatePushBuffer(mem, 0x9000);
  EXPECT_EQ(push_state.size, 0x10000u);
  // 0x10000 bytes need 0x11000 with the spare page, so the buffer is replaced.
  const uint32_t grown = AllocatePushBuffer(mem, 0x10000);
  EXPECT_EQ(grown, push_state.base);
  EXPECT_EQ(push_state.size, 0x11000u);
  AllocatePushBuffer(mem, 0);
  EXPECT_EQ(push_state.size, 0x11000u);
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), push_state.base);
  // The threshold is one page before the end of the grown buffer.
  EXPECT_EQ(Load<uint32_t>(mem, kPushThreshold), push_state.base + 0x11000 - 4096);
  EXPECT_EQ(push_state.read, push_state.base);
}

TEST_F(PushBufferTest, AFailedFirstAllocationLeavesNoRoomAtAll) {
  ResetForTest();
  // Takes every block of 64 KiB that is left, so that the smallest push buffer cannot be allocated
  // either.
  while (memory::AllocateContiguous(mem, 0x10000, 0, 0xFFFFFFFF, 4096) != 0) {
  }
  app::testing::LogCapture log(1);
  // A value other than 0, so the check below proves that the failed allocation overwrites it.
  Store<uint32_t>(mem, kPushPut, 0x1234);
  const std::lock_guard lock(GetDeviceMutex());
  EXPECT_EQ(AllocatePushBuffer(mem, 0), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, kPushThreshold), 0u);
  EXPECT_EQ(push_state.read, 0u);
  EXPECT_TRUE(log.Has("d3d: no 65536 bytes for the push buffer, keeping 0"));
}

// Runs whole blocks through the two entries. Block returns the address BeginPush gave, and an even
// shader handle with no record makes the stride come from the vertex format.
class EndPushTest : public PushBufferTest {
 protected:
  // BeginPush for the words, the game writes them, EndPush at their end.
  uint32_t Block(const std::vector<uint32_t>& words) {
    const uint32_t at = CallChecked(kBeginPush, {static_cast<uint32_t>(words.size())}).eax;
    std::memcpy(mem + at, words.data(), 4 * words.size());
    const uint32_t end = at + static_cast<uint32_t>(4 * words.size());
    EXPECT_EQ(CallChecked(kEndPush, {end}).eax, end);
    return at;
  }
};

TEST_F(EndPushTest, InlineVerticesOfTheWrongSizeForTheFvfAreDropped) {
  app::testing::LogCapture log(1);
  GetDeviceState()->vertex_shader_handle = 0x104;  // 24 bytes
  // Three words are 12 bytes, half a vertex, so the primitive is dropped with its line.
  Block({Command(0x17FC, 1), 5, Command(0x1818, 3, true), 1, 2, 3, Command(0x17FC, 1), 0});
  EXPECT_TRUE(draws.empty());
  EXPECT_TRUE(log.Has("d3d: EndPush primitive 5 dropped, 12 bytes of vertices of 24"));
}

TEST_F(EndPushTest, OwnFormatsLayTheVerticesAndPlainWritesGoToTheMirror) {
  gpu::DeviceState& state = *GetDeviceState();
  state.vertex_shader_handle = 0x104;
  const uint32_t at =
      Block({Command(0x0300, 1), 0x77, Command(0x1760, 1), 0x32, Command(0x176C, 1), 0x40,
             Command(0x17FC, 1), 6, Command(0x1818, 8, true), Bits(1), Bits(2), Bits(3), 0xFF00FF00,
             Bits(4), Bits(5), Bits(6), 0x00FF00FF, Command(0x17FC, 1), 0});
  EXPECT_EQ(state.regs[0x300 / 4], 0x77u);
  // A format write reaches the register mirror as well as the layout of the block.
  EXPECT_EQ(state.regs[0x1760 / 4], 0x32u);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, 6u);
  EXPECT_EQ(draws[0].count, 2u);
  const gpu::VertexShader& own = *draws[0].state.vertex_shader;
  EXPECT_EQ(own.strides[0], 16u);
  EXPECT_EQ(own.attributes[3].offset, 12u);
  EXPECT_EQ(own.attributes[3].format, 0x40u);
  // A register the block gave no format stays unused.
  EXPECT_EQ(own.attributes[1].stream, -1);
  // 0x104 with the low bit set for the draw only; the state has its old handle and its empty
  // record again.
  EXPECT_EQ(draws[0].state.vertex_shader_handle, 0x105u);
  EXPECT_EQ(state.vertex_shader_handle, 0x104u);
  EXPECT_FALSE(state.vertex_shader);
  // The buffer starts over.
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), at);
  EXPECT_EQ(push_state.opened_at, 0u);
}

TEST_F(EndPushTest, WithoutABlockOrBeforeItsStartNothingIsWalked) {
  app::testing::LogCapture log(1);
  Store<uint32_t>(mem, kPushPut, base);
  // No block is open, so the address is returned without being read.
  EXPECT_EQ(CallChecked(kEndPush, {0x12345678}).eax, 0x12345678u);
  EXPECT_EQ(Load<uint32_t>(mem, kPushPut), base);
  const uint32_t at = CallChecked(kBeginPush, {4}).eax;
  // An end before the start fails the first test of the walk, so the unsigned distance is never
  // used.
  EXPECT_EQ(CallChecked(kEndPush, {at - 64}).eax, at - 64);
  // A control word stops the block with its line.
  const uint32_t again = CallChecked(kBeginPush, {4}).eax;
  Store<uint32_t>(mem, again, 0x00000001);
  // The block is 16 bytes long and the stopping command word takes 4 of them, which leaves the 12
  // in the message.
  CallChecked(kEndPush, {again + 16});
  EXPECT_TRUE(log.Has("d3d: EndPush stops at command 00000001, 12 bytes before the end"));
  EXPECT_TRUE(draws.empty());
}

TEST_F(EndPushTest, ACommandWhoseDataRunsPastTheEndStopsTheBlockWithItsLine) {
  app::testing::LogCapture log(1);
  gpu::DeviceState& state = *GetDeviceState();
  // The second command asks for three data words, 12 bytes, with only 8 left. The first has
  // already run and its register write stays; none of the second is applied.
  Block({Command(0x0300, 1), 0x77, Command(0x0304, 3), 0x88, 0x99});
  EXPECT_EQ(state.regs[0x300 / 4], 0x77u);
  EXPECT_EQ(state.regs[0x304 / 4], 0u);
  EXPECT_TRUE(log.Has("d3d: EndPush stops at command 000C0304, 8 bytes before the end"));
}

}  // namespace
}  // namespace qv::d3d::push_buffer_test
