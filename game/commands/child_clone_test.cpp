// The child clone: a plain child copied but for its id, link and object; the handle ranges;
// a group child cloned with its members placed at their offsets; the mover's bits; a clone
// that owns its own word block and key matrices; a cycle of key tables; refused
// allocations that leave the heap as it was.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_list.h"
#include "game/commands/testing/child_list_fixture.h"

namespace qv::game::child_clone_test {
namespace {

using testing::ChildListFixture;
using testing::Hex;

constexpr u32 kId = kFirstChildId;

class ChildClones : public ChildListFixture {
 protected:
  u32 Add() { return Call("game::ChildListAdd"); }
  u32 Clone(u32 id) { return Call("game::ChildListClone", id); }
  std::vector<u8> Body(u32 child) {
    return {mem + child + 16, mem + child + 16 + ChildListNode::kBodySize};
  }
  // A key table naming the children, with their offsets.
  void Group(u32 child, const std::vector<u32>& ids, const std::vector<std::array<f32, 3>>& at) {
    const ChildListNode c = N(child);
    const u32 key_table = Block(ChildKeyTable::kSize);
    const ChildKeyTable t = env()[Guest<ChildKeyTable>{key_table}];
    t.count() = static_cast<u8>(ids.size());
    const u32 entries = Block(16 * static_cast<u32>(ids.size()));
    for (u32 i = 0; i < ids.size(); ++i) {
      env().Store<u32>(entries + 16 * i, ids[i]);
      for (u32 k = 0; k < 3; ++k) env().Store<f32>(entries + 16 * i + 4 + 4 * k, at[i][k]);
    }
    t.entries() = entries;
    c.keys_followed() = 1;
    c.key_table() = key_table;
  }
};

TEST_F(ChildClones, ChildListCloneCopiesAPlainChildAndTestsHandlesStrictly) {
  struct Case {
    u32 target;
    u32 clone_target;
  };
  PlantLevelObject(0x7000005, 0x900);
  for (const Case c :
       {Case{kNoTarget, kNoTarget}, Case{0x2000000, kNoTarget}, Case{0x2000004, 0x2000102},
        Case{0x7000000, kNoTarget}, Case{0x7000005, 0x7000015}}) {
    SCOPED_TRACE(Hex(c.target));
    next_duplicate = 0x2000100;
    const u32 id = Add();
    const u32 source = Find(id);
    N(source).target() = c.target;
    for (u32 i = 0; i < 3; ++i) N(source).position()[i] = 1.0f + i;
    const u32 clone = Clone(id);
    ASSERT_EQ(clone, id + 1);
    const u32 copy = Find(clone);
    EXPECT_EQ(u32{N(copy).target()}, c.clone_target);
    EXPECT_EQ(u32{N(copy).next()}, source);
    std::vector<u8> expected = Body(source);
    std::memcpy(expected.data() + 52 - 16, &c.clone_target, 4);
    EXPECT_EQ(Body(copy), expected);
    EXPECT_EQ(u32{N(copy).voice()}, ~0u);
  }
  // A level object whose clone fails leaves the handle -1.
  refuse_level_clone = true;
  const u32 id = Add();
  N(Find(id)).target() = 0x7000005;
  EXPECT_EQ(u32{N(Find(Clone(id))).target()}, kNoTarget);
  EXPECT_EQ(Clone(0x4FFFFFF), ~0u);
}

TEST_F(ChildClones, ChildListCloneMovesAGroupsMembersToTheirOffsets) {
  PlantObject(0x2000020);
  const u32 a = Add();
  N(Find(a)).target() = 0x2000020;
  const u32 b = Add();  // no object: not placed
  const u32 group = Add();
  const u32 g = Find(group);
  for (u32 i = 0; i < 3; ++i) N(g).position()[i] = 10.0f * (i + 1);
  Group(g, {a, b}, {{{1, 2, 3}}, {{4, 5, 6}}});
  log.clear();
  const u32 clone = Clone(group);
  EXPECT_EQ(clone, group + 1);
  // The group clone, then the members' clones in front of it.
  EXPECT_EQ(Ids(), (std::vector<u32>{group + 3, group + 2, group + 1, group, b, a}));
  const ChildKeyTable t = env()[Guest<ChildKeyTable>{N(Find(clone)).key_table()}];
  EXPECT_NE(u32{t.entries()}, u32{env()[Guest<ChildKeyTable>{N(g).key_table()}].entries()});
  EXPECT_EQ(env().Load<u32>(t.entries()), group + 2);
  EXPECT_EQ(env().Load<u32>(t.entries() + 16), group + 3);
  const u32 placed = Find(group + 2);
  EXPECT_EQ(Floats(N(placed).position().Address(), 3), (std::vector<f32>{11, 22, 33}));
  EXPECT_EQ(Floats(N(Find(group + 3)).position().Address(), 3), (std::vector<f32>{0, 0, 0}));
  const std::string handle = Hex(N(placed).target());
  std::vector<std::string> placements;
  for (const auto& l : log) {
    if (l.rfind("place ", 0) == 0) placements.push_back(l);
  }
  EXPECT_EQ(placements,
            (std::vector<std::string>{"place " + handle + " 11.000000 22.000000 33.000000"}));
}

TEST_F(ChildClones, ChildListCloneStartsTheMoverFromBit2) {
  for (const u32 flags : {0x0u, 0x1u, 0x4u, 0x805u}) {
    SCOPED_TRACE(flags);
    const u32 id = Add();
    const ChildListNode c = N(Find(id));
    c.has_mover() = 1;
    c.mover() = Block(ChildMover::kSize);
    const ChildMover m = env()[Guest<ChildMover>{c.mover()}];
    m.flags() = flags;
    m.initial_direction() = 1;
    m.direction() = ~0u;
    m.initial_segment() = 2;
    m.segment() = 0;
    m.start_phase() = 0.5f;
    const ChildMover copy = env()[Guest<ChildMover>{N(Find(Clone(id))).mover()}];
    EXPECT_EQ(u32{copy.flags()}, (flags & ~0x1u) | ((flags >> 2) & 1) | 0x2);
    EXPECT_EQ(u32{copy.direction()}, 1u);
    EXPECT_EQ(u32{copy.segment()}, 2u);
    EXPECT_EQ(f32{copy.time()}, 5.0f);
    EXPECT_NE(u32{copy.Address()}, u32{m.Address()});
  }
}

// Everything a child owns, with a name and a keyed motion whose keys hold matrices: the
// clone freed after its source frees nothing twice, and the two children's cycle of key
// tables ends.
TEST_F(ChildClones, ChildListCloneOwnsItsBlocksAndEndsACycle) {
  const u32 before = LiveBlocks();
  const u32 id = Add();
  const ChildListNode c = N(Find(id));
  c.floor_id() = 1;
  c.floor_count() = 3;
  c.floor_quads() = Block(12);
  const u32 name = Block(4);
  env().Store<u32>(name, 0x636261);
  c.sound_name() = name;
  c.has_block() = 1;
  c.block() = Block(kChildBlockSize);
  const KeyedBlocks keyed = GiveKeyedMotion(Find(id), 2);
  const u32 record = keyed.record;
  const u32 keys = keyed.keys;
  c.has_elements() = 1;
  const u32 e = Block(ChildElement::kSize);
  env()[Guest<ChildElement>{e}].kind() = 2;
  env()[Guest<ChildElement>{e}].payload() = Block(12);
  env()[Guest<ChildElement>{e}].next() = 0;
  const u32 t = Block(ChildItem::kSize);
  env()[Guest<ChildItem>{t}].kind() = 9;
  env()[Guest<ChildItem>{t}].payload() = Block(24);
  env()[Guest<ChildItem>{t}].next() = 0;
  env()[Guest<ChildElement>{e}].first_item() = t;
  c.first_element() = e;
  // A cycle: the other child names this one.
  const u32 other = Add();
  Group(Find(id), {other}, {{{0, 0, 0}}});
  Group(Find(other), {id}, {{{0, 0, 0}}});

  const u32 clone = Clone(id);
  ASSERT_NE(clone, ~0u);
  const ChildListNode d = N(Find(clone));
  EXPECT_EQ(u32{d.motion()} != record, true);
  const u32 copied_keys = env().Load<u32>(env()[Guest<ChildMotion>{d.motion()}].data());
  const u32 m = env()[Guest<ChildKey>{copied_keys}].matrix();
  EXPECT_NE(m, u32{env()[Guest<ChildKey>{keys}].matrix()});
  EXPECT_EQ(Floats(m + 48, 3), (std::vector<f32>{1, 2, 3}));
  EXPECT_EQ(u32{env()[Guest<ChildKey>{copied_keys + ChildKey::kSize}].matrix()}, 0u);
  EXPECT_NE(u32{d.floor_quads()}, u32{c.floor_quads()});
  EXPECT_NE(u32{d.floor_quads()}, 0u);
  std::string text;
  for (u32 a = d.sound_name(); env().Load<u8>(a) != 0; ++a) text += char(env().Load<u8>(a));
  EXPECT_EQ(text, "abc2");
  // The other child was cloned once; its table's entry naming the source is -1.
  const u32 other_clone = env().Load<u32>(env()[Guest<ChildKeyTable>{d.key_table()}].entries());
  ASSERT_NE(other_clone, ~0u);
  const ChildKeyTable ot = env()[Guest<ChildKeyTable>{N(Find(other_clone)).key_table()}];
  EXPECT_EQ(env().Load<u32>(ot.entries()), ~0u);
  EXPECT_EQ(Ids().size(), 4u);
  // The source first, then its clone: each block freed once.
  EXPECT_EQ(Call("game::ChildListRemoveById", id), 1u);
  EXPECT_EQ(Call("game::ChildListRemoveById", clone), 1u);
  Call<void>("game::ChildListFreeAll");
  // The matrix pool keeps its block.
  EXPECT_LE(LiveBlocks(), before + 1);
}

TEST_F(ChildClones, ChildListCloneRefusedAllocationLeavesTheHeapAsItWas) {
  const u32 id = Add();
  const ChildListNode c = N(Find(id));
  const u32 name = Block(4);
  env().Store<u32>(name, 0x61);
  c.sound_name() = name;
  c.has_mover() = 1;
  c.mover() = Block(ChildMover::kSize);
  c.has_block() = 1;
  c.block() = Block(kChildBlockSize);
  const u32 member = Add();
  Group(Find(id), {member}, {{{1, 1, 1}}});
  c.motion_flag() = 1;
  c.motion_kind() = kMotionTriple;
  c.motion() = Block(ChildMotion::kSize);
  env()[Guest<ChildMotion>{c.motion()}].type() = 0;
  env()[Guest<ChildMotion>{c.motion()}].data() = Block(kTripleBlockSize);
  const std::vector<u32> ids = Ids();
  for (u32 refuse = 1; refuse <= 9; ++refuse) {
    SCOPED_TRACE(refuse);
    const u32 before = LiveBlocks();
    FailAllocation(refuse);
    Clone(id);
    FailAllocation(0);
    // A refused clone leaves nothing; clones made before the refusal are children of
    // their own.
    for (const u32 extra : Ids()) {
      if (std::find(ids.begin(), ids.end(), extra) == ids.end()) {
        Call("game::ChildListRemoveById", extra);
      }
    }
    EXPECT_EQ(Ids(), ids);
    EXPECT_EQ(LiveBlocks(), before);
  }
}

}  // namespace
}  // namespace qv::game::child_clone_test
