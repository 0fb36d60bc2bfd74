/*
 * Calls the five binding entries through the dispatcher and compares what each leaves behind: the
 * device state record, the guest globals and the references counted by the fixture's fakes. The
 * fixture is set up first, then the adapters are bound at synthetic addresses 0x10 apart, where
 * CallAt finds them. Resources are headers planted in guest memory, so a planted word can be
 * followed into the copy that a binding or a switch makes of it.
 */
#include "d3d/textures.h"

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/resources.h"
#include "d3d/testing/setter_fixture.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::textures_test {
namespace {

constexpr uint32_t kSetTexture = testing::kSyntheticEntries;
constexpr uint32_t kSetPalette = testing::kSyntheticEntries + 0x10;
constexpr uint32_t kSwitchTexture = testing::kSyntheticEntries + 0x20;
constexpr uint32_t kSetStreamSource = testing::kSyntheticEntries + 0x30;
constexpr uint32_t kSetIndices = testing::kSyntheticEntries + 0x40;

class TexturesTest : public testing::SetterFixture {
 protected:
  void SetUp() override {
    SetterFixture::SetUp();
    Bind(kSetTexture, Stdcall<hle_D3DDevice_SetTexture, Entry::kRuntime>);
    Bind(kSetPalette, Stdcall<hle_D3DDevice_SetPalette, Entry::kRuntime>);
    Bind(kSwitchTexture, Fastcall<hle_D3DDevice_SwitchTexture, Entry::kRuntime>);
    Bind(kSetStreamSource, Stdcall<hle_D3DDevice_SetStreamSource, Entry::kRuntime>);
    Bind(kSetIndices, Stdcall<hle_D3DDevice_SetIndices, Entry::kRuntime>);
  }
  // The words are common, data, lock, format and size in that order. The fixed ones all differ, so
  // a field copied to the wrong place shows. Palettes and buffers use the same header here.
  uint32_t PlantTexture(uint32_t data) { return PlantWords({0x40001, data, 0x77, 0x1234, 0x5678}); }

  // Bound when the fixture object is constructed, before SetUp runs, so the record must stay at
  // one address for the whole test.
  gpu::DeviceState& state = *GetDeviceState();
};

TEST_F(TexturesTest, SetTextureAddsBeforeItDropsAndMarksTheTexturesDirty) {
  const uint32_t t = PlantTexture(0x1000);
  // Stage 5 wraps to 5 & 3 = 1, whose global lies 4 bytes in.
  CallAt(kSetTexture, {5, t});
  EXPECT_EQ(state.textures[1], t);
  EXPECT_EQ(env().Load<u32>(kGuestTextures + 4), t);
  EXPECT_EQ(env().Load<u32>(kGuestDirtyFlags), kTextureDirtyBits);
  EXPECT_EQ(references[t], 1);

  // Rebinding what is bound: one added, one dropped, never at 0 in between.
  CallAt(kSetTexture, {1, t});
  EXPECT_EQ(references[t], 1);
  EXPECT_GE(lowest_reference, 1);
  // One add from the first call, then an add and a drop from the rebinding. The first call's drop
  // of address 0 leaves no event.
  ASSERT_EQ(reference_events.size(), 3u);
  EXPECT_TRUE(reference_events[1].add);

  // A bit set beforehand must survive the marking: 0x4800 | 0x1 = 0x4801.
  env().Store<u32>(kGuestDirtyFlags, 0x1);
  CallAt(kSetTexture, {1, 0});
  EXPECT_EQ(references[t], 0);
  EXPECT_EQ(state.textures[1], 0u);
  EXPECT_EQ(env().Load<u32>(kGuestTextures + 4), 0u);
  EXPECT_EQ(env().Load<u32>(kGuestDirtyFlags), kTextureDirtyBits | 0x1);
}

TEST_F(TexturesTest, SetPaletteKeepsTheDirtyFlags) {
  const uint32_t p = PlantTexture(0x2000);
  CallAt(kSetPalette, {2, p});
  EXPECT_EQ(state.palettes[2], p);
  EXPECT_EQ(env().Load<u32>(kGuestPalettes + 8), p);
  EXPECT_EQ(env().Load<u32>(kGuestDirtyFlags), 0u);
  EXPECT_EQ(references[p], 1);
}

TEST_F(TexturesTest, SwitchTextureCopiesTheGamesHeaderOnceAndLeavesItsBindingAlone) {
  // An empty stage: a zeroed header with the new data and format.
  CallAt(kSwitchTexture, 3 << 6, 0x3000, {0xAB});
  const uint32_t header = SwitchHeader(3);
  ASSERT_NE(header, 0u);
  ResourceHeader h = env()[Guest<ResourceHeader>{header}];
  EXPECT_EQ(u32{h.common()}, 0u);
  EXPECT_EQ(u32{h.data()}, 0x3000u);
  EXPECT_EQ(u32{h.format()}, 0xABu);
  EXPECT_EQ(state.textures[3], header);

  const uint32_t t = PlantTexture(0x1000);
  CallAt(kSetTexture, {0, t});
  CallAt(kSwitchTexture, 0x1B00, 0x4000, {0xCD});  // bits 6-7: stage 0
  h = env()[Guest<ResourceHeader>{SwitchHeader(0)}];
  EXPECT_EQ(u32{h.common()}, 0x40001u);
  EXPECT_EQ(u32{h.lock()}, 0x77u);
  EXPECT_EQ(u32{h.size()}, 0x5678u);
  EXPECT_EQ(u32{h.data()}, 0x4000u);
  EXPECT_EQ(u32{h.format()}, 0xCDu);

  // The second switch changes data and format only: the game's header is not read again.
  env()[Guest<ResourceHeader>{t}].size() = 0x9999;
  CallAt(kSwitchTexture, 0, 0x5000, {0xEF});
  // h reads guest memory on each access, so it shows the second switch without being fetched
  // again.
  EXPECT_EQ(u32{h.size()}, 0x5678u);
  EXPECT_EQ(u32{h.data()}, 0x5000u);
  EXPECT_EQ(state.textures[0], SwitchHeader(0));
  EXPECT_EQ(env().Load<u32>(kGuestTextures), t);
  // The one event is SetTexture's add; neither switch adds or drops a reference.
  EXPECT_EQ(reference_events.size(), 1u);
}

TEST_F(TexturesTest, StreamsAndIndicesKeepBothCopiesAndAreNotCounted) {
  // Counting can depend on whether the thread has drawn, so the zero count expected below is
  // checked with a draw on record.
  kernel::Locals().thread_draws = 1;
  const uint32_t b = PlantTexture(0x6000);
  const uint32_t i = PlantTexture(0x7000);
  // Stream 17 wraps to 17 & 15 = 1.
  CallAt(kSetStreamSource, {17, b, 20});
  CallAt(kSetIndices, {i, 9});
  EXPECT_EQ(stateChangeCount.load(), 0u);
  EXPECT_EQ(state.streams[1].address, b);
  EXPECT_EQ(state.streams[1].stride, 20u);
  GuestStream s = env()[Guest<GuestStream>{kGuestStreams}.At(1)];
  EXPECT_EQ(u32{s.stride()}, 20u);
  EXPECT_EQ(u32{s.buffer()}, b);
  EXPECT_EQ(state.index_buffer, i);
  EXPECT_EQ(state.index_data, 0x7000u);
  EXPECT_EQ(env().Load<u32>(kGuestIndexData), 0x7000u);

  CallAt(kSetStreamSource, {1, 0, 0});
  // A null index buffer clears the buffer and its data address, but the base vertex index is still
  // stored.
  CallAt(kSetIndices, {0, 5});
  EXPECT_EQ(references[b], 0);
  EXPECT_EQ(references[i], 0);
  EXPECT_EQ(state.streams[1].address, 0u);
  EXPECT_EQ(state.index_buffer, 0u);
  EXPECT_EQ(state.index_data, 0u);
  EXPECT_EQ(state.base_vertex_index, 5u);
  EXPECT_EQ(env().Load<u32>(kGuestIndexBuffer), 0u);
  EXPECT_EQ(env().Load<u32>(kGuestIndexData), 0u);
  EXPECT_EQ(env().Load<u32>(kGuestBaseVertexIndex), 5u);
}

}  // namespace
}  // namespace qv::d3d::textures_test
