// The child list's records and their release: ids and order of added children, removal of
// the head, a later child and the only one, the initial values, and every block a child
// owns freed once by each copy of the release with its own item table.

#include "game/commands/child_list.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/testing/child_list_fixture.h"
#include "symbols/engine/transforms.h"

namespace qv::game::child_list_test {
namespace {

using testing::ChildListFixture;
using testing::Fake;

class ChildLists : public ChildListFixture {
 protected:
  u32 Add() { return Call("game::ChildListAdd"); }

  struct Owned {
    std::vector<u32> blocks;  // every block the child owns
    u32 kept_item_payload = 0;
  };
  // Gives the child every block a child can own: a key table with entries, a live sound, a
  // name, a mover, the block, the word block, a keyed motion of three keys (two with
  // matrices) and five elements, the first with an item of every kind.
  Owned Fill(u32 child) {
    Owned o;
    const ChildListNode c = N(child);
    const auto block = [&](u32 size) {
      const u32 b = Block(size);
      o.blocks.push_back(b);
      return b;
    };
    const u32 key_table = block(ChildKeyTable::kSize);
    env()[Guest<ChildKeyTable>{key_table}].count() = 2;
    env()[Guest<ChildKeyTable>{key_table}].entries() = block(32);
    c.key_table() = key_table;
    c.voice() = 0x77;
    const u32 name = block(4);
    env().Store<u32>(name, 0x636261);
    c.sound_name() = name;
    c.has_mover() = 1;
    c.mover() = block(ChildMover::kSize);
    c.has_block() = 1;
    c.block() = block(kChildBlockSize);
    c.floor_id() = 5;
    c.floor_count() = 2;
    c.floor_quads() = block(8);
    const KeyedBlocks keyed = GiveKeyedMotion(child, 3);
    o.blocks.insert(o.blocks.end(), {keyed.record, keyed.data, keyed.keys});
    c.has_elements() = 1;
    u32 last = 0;
    for (u32 kind = 0; kind < 5; ++kind) {
      const u32 e = block(ChildElement::kSize);
      const ChildElement el = env()[Guest<ChildElement>{e}];
      el.kind() = kind;
      el.payload() = block(16);
      el.first_item() = 0;
      el.next() = 0;
      if (last == 0) {
        c.first_element() = e;
      } else {
        env()[Guest<ChildElement>{last}].next() = e;
      }
      last = e;
    }
    u32 last_item = 0;
    for (u32 kind = 0; kind < 12; ++kind) {
      const u32 t = block(ChildItem::kSize);
      const ChildItem it = env()[Guest<ChildItem>{t}];
      it.kind() = kind;
      it.next() = 0;
      // Kind 6 reaches the switch's end and kinds above 9 no case: their payloads stay.
      if (kind == 6) {
        o.kept_item_payload = Block(4);
        it.payload() = o.kept_item_payload;
      } else {
        it.payload() = kind < 10 ? block(40) : 0;
      }
      if (last_item == 0) {
        env()[Guest<ChildElement>{c.first_element()}].first_item() = t;
      } else {
        env()[Guest<ChildItem>{last_item}].next() = t;
      }
      last_item = t;
    }
    return o;
  }
  void FreeBlock(u32 b) {
    Env g = env();
    g.Call(EngineMemory(g).free(), b);
  }
};

TEST_F(ChildLists, ChildListAddGivesIdsInOrderAndRemoveByIdRelinks) {
  const u32 n = kFirstChildId;
  EXPECT_EQ(Add(), n);
  EXPECT_EQ(Add(), n + 1);
  EXPECT_EQ(Add(), n + 2);
  EXPECT_EQ(Ids(), (std::vector<u32>{n + 2, n + 1, n}));
  EXPECT_EQ(u32{Owner().child_count()}, 3u);
  EXPECT_EQ(Call("game::ChildListRemoveById", n + 1), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{n + 2, n}));
  EXPECT_EQ(u32{Owner().child_count()}, 2u);
  EXPECT_EQ(Call("game::ChildListRemoveById", n + 7), 0u);
  EXPECT_EQ(u32{Owner().child_count()}, 2u);
  EXPECT_EQ(Call("game::ChildListRemoveById", n + 2), 1u);  // the head
  EXPECT_EQ(Ids(), (std::vector<u32>{n}));
  EXPECT_EQ(Call("game::ChildListRemoveById", n), 1u);  // the only child
  EXPECT_EQ(u32{Owner().first_child()}, 0u);
  EXPECT_EQ(u32{Owner().child_count()}, 0u);
  EXPECT_EQ(Call("game::ChildListRemoveById", n), 0u);
  EXPECT_EQ(Add(), n + 3);
  Call<void>("game::ChildListFreeAll");
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(Add(), n);
  EXPECT_TRUE(stopped_sounds.empty());
}

TEST_F(ChildLists, ChildInitWritesTheInitialValuesAndAddGivesNoSound) {
  const u32 child = Find(Add());
  const ChildListNode c = N(child);
  EXPECT_EQ(u32{c.body_size()}, 0xE0u);
  struct Word {
    u32 offset, value;
  };
  for (const Word w : {Word{20, 0}, {24, 0},  {28, 0},  {32, 0},  {48, 0xB0}, {52, ~0u},  {56, ~0u},
                       {60, 1},     {64, 0},  {68, 0},  {144, 1}, {148, 0},   {152, ~0u}, {156, 0},
                       {160, 0},    {200, 0}, {204, 0}, {208, 0}, {212, 0},   {216, 0},   {220, 0},
                       {224, 0},    {232, 0}, {236, 0}, {240, 0}, {244, ~0u}, {252, ~0u}}) {
    EXPECT_EQ(env().Load<u32>(child + w.offset), w.value) << w.offset;
  }
  EXPECT_EQ(env().Load<u8>(child + 273), 0u);
  EXPECT_EQ(Floats(child + 80, 16),
            (std::vector<f32>{1, 0, 0, env().Load<f32>(child + 92), 0, 1, 0,
                              env().Load<f32>(child + 108), 0, 0, 1, env().Load<f32>(child + 124),
                              0, 0, 0, env().Load<f32>(child + 140)}));
  EXPECT_EQ(env().Load<u32>(child + 92) & 0x20003u, 0x20003u);
  EXPECT_EQ(Floats(child + 164, 9), std::vector<f32>(9, 0.0f));
  // ChildInit itself leaves the sound record; a null child is refused.
  c.voice() = 0x1234;
  EXPECT_EQ(Call("game::ChildInit", child), 1u);
  EXPECT_EQ(u32{c.voice()}, 0x1234u);
  c.voice() = ~0u;
  EXPECT_EQ(Call("game::ChildInit", 0u), 0u);
}

TEST_F(ChildLists, ChildListAddRefusedChangesNothing) {
  Add();
  FailAllocation(1);
  EXPECT_EQ(Add(), ~0u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kFirstChildId}));
  EXPECT_EQ(u32{Owner().next_child_id()}, kFirstChildId + 1);
}

// Each copy of the release frees every owned block once, the sound stopped once without
// its cue; the payload of an item whose case is the switch's end stays.
TEST_F(ChildLists, ChildListRemoveByIdAndFreeAllReleaseEveryBlockOnce) {
  enum class Copy { kHead, kLater, kFreeAll };
  // The matrix pool takes its first block.
  env().Call(sym::game::MatrixDestroy, PoolMatrix(0, 0, 0));
  for (const Copy copy : {Copy::kHead, Copy::kLater, Copy::kFreeAll}) {
    SCOPED_TRACE(static_cast<int>(copy));
    const u32 before = LiveBlocks();
    stopped_sounds.clear();
    if (copy == Copy::kHead) Add();
    const u32 id = Add();
    const u32 child = Find(id);
    if (copy == Copy::kLater) Add();
    const Owned o = Fill(child);
    if (copy == Copy::kFreeAll) {
      Call<void>("game::ChildListFreeAll");
    } else {
      EXPECT_EQ(Call("game::ChildListRemoveById", id), 1u);
    }
    EXPECT_EQ(stopped_sounds, (std::vector<u32>{child + 244}));
    for (const u32 b : o.blocks) EXPECT_EQ(BlockSize(b), 0u) << testing::Hex(b);
    EXPECT_NE(BlockSize(o.kept_item_payload), 0u);
    FreeBlock(o.kept_item_payload);
    Call<void>("game::ChildListFreeAll");
    EXPECT_EQ(LiveBlocks(), before);
  }
}

TEST_F(ChildLists, ChildListFreeAllKeepsUnflaggedBlocksAndKeyedCountsBelowOne) {
  for (const s32 count : {0, -1}) {
    Fake<u32(u32)> destroy(sym::game::MatrixDestroy.address, [](u32) { return 1u; });
    const u32 child = Find(Add());
    const ChildListNode c = N(child);
    c.has_mover() = 0;
    c.mover() = Block(ChildMover::kSize);
    c.has_block() = 0;
    c.block() = Block(kChildBlockSize);
    const KeyedBlocks keyed = GiveKeyedMotion(child, count);
    const u32 keys = keyed.keys;
    const u32 record = keyed.record;
    env()[Guest<ChildKey>{keys}].matrix() = 0x1234;
    const u32 mover = c.mover();
    const u32 block = c.block();
    Call<void>("game::ChildListFreeAll");
    EXPECT_TRUE(destroy.calls().empty());
    EXPECT_EQ(BlockSize(keys), 0u);
    EXPECT_EQ(BlockSize(record), 0u);
    EXPECT_NE(BlockSize(mover), 0u);
    EXPECT_NE(BlockSize(block), 0u);
    FreeBlock(mover);
    FreeBlock(block);
  }
}

}  // namespace
}  // namespace qv::game::child_list_test
