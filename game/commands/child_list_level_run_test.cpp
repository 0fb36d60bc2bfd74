// A level's child list from its chunk to its teardown: the children read from a stream
// are real heap blocks, a contact element's items run frame by frame through the owner's
// update, and the owner's deletion gives the heap back as it was before the level.

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/camera/testing/memory_streams.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_records.h"
#include "game/commands/testing/action_fixture.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/stream_bytes.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::child_list_level_run_test {
namespace {

using qv::testing::ChunkBytes;
using testing::ActionFixture;
using testing::AnyValue;
using testing::Fake;
using Texts = std::vector<std::string>;

constexpr u32 kChild = kFirstChildId;
constexpr u32 kOther = kFirstChildId + 1;
constexpr u32 kTarget = 0x2000001;
constexpr u32 kLayout = 0x100E;

using testing::Bytes;

struct StreamItem {
  u32 kind;
  u32 delay;
  std::vector<u32> payload;  // as many words as the reader takes for the kind
};

class LevelRun : public testing::WithMemoryStreams<ActionFixture> {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    OpenStreamModule();
    env()[Guest<WorldRoot>{root}].level_version() = kLayout;
    const auto release = [&](u32 at, std::initializer_list<u32> c) {
      const std::vector<u32> v(c);
      PlantJumpTableAt(at,
                       {v[0], v[1], v[2], v[3], v[4], v[5], v[8], v[6], v[7], v[7], AnyValue(1)});
    };
    release(kChildReleaseHeadItems,
            {0x5528C, 0x552AE, 0x552D0, 0x552F2, 0x55311, 0x55330, 0x5534F, 0x5536E, 0x5538B});
    release(kChildReleaseLaterItems,
            {0x558A3, 0x558CE, 0x558F9, 0x55924, 0x5594F, 0x55977, 0x5599F, 0x559C7, 0x559ED});
    release(kChildFreeAllItems,
            {0x548BD, 0x548DF, 0x54901, 0x54923, 0x54942, 0x54961, 0x54980, 0x5499F, 0x549BC});
    PlantJumpTableAt(kChildReadElements,
                     {0x58A2A, 0x58A87, 0x58B20, 0x58B8E, 0x58BD7, AnyValue(2)});
    PlantJumpTableAt(kChildReadItems, {0x58D02, 0x58D7A, 0x58E47, 0x58EBF, 0x58F8B, 0x59025,
                                       0x5909D, 0x590B5, 0x5913E, 0x591A5, AnyValue(3)});
    Keep(new Fake<void(u32, u32)>(sym::game::AudioLoadRequest.address, [](Env& e, u32, u32 record) {
      e.Store<u32>(record, 0xFFFFFFFF);
    }));
  }
  void TearDown() override {
    CloseStreamModule();
    ActionFixture::TearDown();
  }

  // A child without a mover, key table or motion; its element section when given.
  std::vector<u8> ChildBytes(u32 id, u32 target, const std::vector<u8>& elements) {
    Bytes c;
    c.U(id).Words({0xB0, target, 0xFFFFFFFF, 1, 0, 0});  // no mover, no block
    c.Append(MatrixChunk());
    c.Words({7, 8});  // the body bytes of the layout
    c.U(0);           // no name
    for (u32 i = 0; i < 6; ++i) c.F(i < 3 ? -1.0f : 1.0f);
    c.F(0.5f).F(0.5f).F(0.5f).U(0);
    c.U(0);  // the node flag
    c.U(0);  // no key table
    if (elements.empty()) {
      c.U(0);
    } else {
      c.U(1).U(static_cast<u32>(elements.size())).Append(elements);
    }
    c.Words({0, 0, 0});  // no motion
    return c.b;
  }
  // The child's matrix as the engine writes it: the identity at (0, 10, 0).
  std::vector<u8> MatrixChunk() {
    Env g = env();
    const u32 m = Allocate(64);
    for (u32 i = 0; i < 16; ++i) g.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    g.Store<f32>(m + 52, 10.0f);
    const u32 stream = OpenWrite();
    CallCdecl(sym::game::MatrixStreamWrite.address, m, stream);
    return CloseWrite(stream);
  }
  // A contact element with the other child named, its items in order.
  static std::vector<u8> ContactElement(u32 other, u32 after_firing,
                                        const std::vector<StreamItem>& items) {
    Bytes e;
    e.Words({0xE2, kElementContact, 0, after_firing, static_cast<u32>(items.size())});
    e.Words({other, 0, 0xFFFFFFFF});
    for (const StreamItem& it : items) {
      e.Words({0x10, 0x44, it.kind});
      for (const u32 w : it.payload) e.U(w);
      e.U(it.delay);
    }
    return e.b;
  }
  u32 ReadLevel(const std::vector<u8>& payload) {
    const std::vector<u8> chunk = ChunkBytes().Chunk(kChildListChunk, payload).bytes();
    const u32 stream = OpenRead(chunk);
    const u32 read = CallThiscall(testing::SymbolNamed("game::ChildListRead"), owner, stream);
    Close(stream);
    return read;
  }
};

// The element fires on contact and its items stop the child's mover, animate the child's
// object, place it and drop it; the fall's child has no mover, so nothing is left behind.
TEST_F(LevelRun, UpdateChildListRunsAReadContactElementAndChildListOwnerDeleteFreesTheLevel) {
  // The stream module keeps what its first streams take until it closes.
  Close(OpenRead({0, 0, 0, 0}));
  CloseWrite(OpenWrite());
  const u32 before = LiveBlocks();
  // The level's owner is a heap block the level's teardown gives back.
  const u32 level_owner = CallCdecl(sym::game::CrtOperatorNew.address, 428u);
  ASSERT_NE(level_owner, 0u);
  {
    Env g = env();
    for (u32 i = 0; i < 428; i += 4) g.Store<u32>(level_owner + i, 0);
    g[Guest<ChildListOwner>{level_owner}].next_child_id() = kFirstChildId;
    g[Guest<WorldRoot>{root}].child_list_owner() = Guest<ChildListOwner>{level_owner};
  }
  owner = level_owner;

  const std::vector<StreamItem> items = {
      {kMover, 0, {kChild, 0, 0, 0}},
      {kAnimation, 0, {kChild, 0, 0, 1, 0, 0, 2, 0, 0, 0}},
      {kPlace, 30, {kChild, Bits(0.0f), Bits(12.0f), Bits(0.0f), 0, 0}},
      {kFall, 60, {kChild, 0x1000001, 0, 0, 0}},
  };
  const std::vector<u8> payload =
      Bytes()
          .U(2)
          .U(kFirstChildId + 2)
          .Append(ChildBytes(kChild, kTarget, ContactElement(kOther, 2, items)))
          .Append(ChildBytes(kOther, 0x2000002, {}))
          .H(0)
          .U(0)
          .b;
  ASSERT_EQ(ReadLevel(payload), 1u);
  const ChildListOwner o = env()[Guest<ChildListOwner>{level_owner}];
  ASSERT_EQ(o.child_count(), 2u);
  const u32 child = o.first_child();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(N(child).id(), kChild);
  EXPECT_EQ(N(child).mover(), 0u);
  const u32 e = N(child).first_element();
  ASSERT_NE(e, 0u);
  EXPECT_EQ(E(e).item_count(), 4u);
  EXPECT_GT(LiveBlocks(), before + 4);

  ClearLog();  // the reader's placing of the targets
  const u32 m = ObjectMatrix(kTarget);
  Write(m + 48, {0.0f, 10.0f, 0.0f});
  boxes_touch = true;
  Clock(1033, 1000);
  int frames = 0;
  for (; frames < 20 && (E(e).counters() & 0xFFFF) < 4; ++frames) {
    EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::UpdateChildList"), level_owner), 1u);
  }
  EXPECT_LT(frames, 20);
  EXPECT_EQ(E(e).counters(), 4u);
  EXPECT_EQ(E(e).state(), kElementFired);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Lines("Modes"), Texts{"Modes 2000001 4"});
  ASSERT_FALSE(Lines("SetMatrix").empty());
  EXPECT_EQ(Lines("SetMatrix").front(), "SetMatrix 2000001 0,12,0");
  EXPECT_EQ(Lines("SetMatrix").size(), 1u + 5u);
  EXPECT_FLOAT_EQ(Read(m + 48).y, 12.0f - 5 * 0.7f);
  EXPECT_EQ(N(child).model_parameter(), 0x1000001u);
  EXPECT_EQ(N(child).mover(), 0u);

  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ChildListOwnerDelete"), level_owner, 1u),
            level_owner);
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
}  // namespace qv::game::child_list_level_run_test
