// The deep clone of a child: own copies of every block the child owns, a new game object
// or level object, and clones of the children its key table groups, placed at the table's
// offsets.

#include <algorithm>
#include <array>
#include <vector>

#include "game/commands/child_list.h"
#include "game/commands/child_list_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

using namespace child_parts;

// Returned when a clone cannot be made, and stored in a cloned table's entry whose member got no
// clone.
constexpr u32 kNoChild = 0xFFFFFFFF;
constexpr std::array<u32, 5> kElementCases = {0x5621C, 0x56253, 0x5628A, 0x562BE, 0x562F2};
// Indexed by the case JumpTableCase finds for an element's kind, so the order must match
// kElementCases.
constexpr std::array<u32, 5> kElementPayloadBytes = {8, 16, 12, 4, 4};
constexpr std::array<u32, 10> kItemCases = {0x563A4, 0x563DB, 0x56412, 0x56458, 0x5649E,
                                            0x564E4, 0x5652A, 0x56539, 0x5657F, 0x565C2};
// Ordered like kItemCases. A 0, as at index 6, means items of that case get no payload block.
constexpr std::array<u32, 10> kItemPayloadBytes = {16, 40, 16, 16, 24, 16, 0, 28, 20, 24};

// A new block holding `size` bytes from `from`; 0 when none is given.
u32 Copy(Env& g, u32 from, u32 size) {
  const u32 block = Allocate(g, size);
  if (block != 0) GuestMemcpy(g, block, from, size);
  return block;
}

// Both ends are excluded: with 0x2000000 as the low end, 0x2000000 itself fails and 0x2000004
// passes.
bool InRangeStrictly(u32 v, u32 low, u32 high) {
  return v > low && v < high;
}

// The size of the motion data block a copy takes: of the record's tests, the last that
// holds (the data block is one block).
u32 MotionDataSize(u32 kind, u32 type) {
  // The triple kind wins whatever the type is. A keyed motion of neither keyed type falls through
  // to the pair and single tests. A result of 0 tells CopyMotion there is no data block to copy.
  if (kind == kMotionTriple) return kTripleBlockSize;
  if (kind == kMotionKeyed && type == kMotionTypeWords) return kWordsBlockSize;
  if (kind == kMotionKeyed && type == kMotionTypeKeys) return kKeyedBlockSize;
  if (type == kMotionTypePair) return kPairBlockSize;
  if (type == kMotionTypeSingle) return kSingleBlockSize;
  return 0;
}

// Declared early because CloneChild and CopyKeyTable call each other.
bool CopyKeyTable(Env& g, Guest<ChildListOwner> self, const ChildListNode& src,
                  const ChildListNode& dst, std::vector<u32>& chain);

// Rebuilds the elements and their items in source order. Each copy is linked to dst before its
// payload is allocated, so after a false return the part already built hangs from the new child,
// which CloneChild then removes.
bool CopyElements(Env& g, const ChildListNode& src, const ChildListNode& dst) {
  u32 last = 0;
  for (u32 e = src.first_element(); e != 0; e = g[Guest<ChildElement>{e}].next()) {
    const ChildElement se = g[Guest<ChildElement>{e}];
    const u32 copy = Copy(g, e, ChildElement::kSize);
    if (copy == 0) return false;
    const ChildElement de = g[Guest<ChildElement>{copy}];
    // The byte copy brought the source's pointers along. They are cleared before the copy is
    // linked, or a later failure would leave both children holding the same blocks.
    de.payload() = 0;
    de.first_item() = 0;
    de.next() = 0;
    if (last == 0) {
      dst.first_element() = copy;
    } else {
      g[Guest<ChildElement>{last}].next() = copy;
    }
    last = copy;
    // The bound keeps the kind inside the jump table. An element of kind 5 or more is still
    // copied, with payload 0.
    if (se.payload() != 0 && se.kind() < kElementCases.size()) {
      const u32 which = JumpTableCase(g, kChildCloneElements, se.kind(), kElementCases);
      if (which == kJumpedAway) return false;
      const u32 payload = Copy(g, se.payload(), kElementPayloadBytes[which]);
      if (payload == 0) return false;
      de.payload() = payload;
    }
    u32 last_item = 0;
    for (u32 t = se.first_item(); t != 0; t = g[Guest<ChildItem>{t}].next()) {
      const ChildItem st = g[Guest<ChildItem>{t}];
      const u32 item = Copy(g, t, ChildItem::kSize);
      if (item == 0) return false;
      const ChildItem dt = g[Guest<ChildItem>{item}];
      dt.payload() = 0;
      dt.next() = 0;
      if (last_item == 0) {
        de.first_item() = item;
      } else {
        g[Guest<ChildItem>{last_item}].next() = item;
      }
      last_item = item;
      // An item whose kind is past the table stays in the copied list with payload 0.
      if (st.kind() >= kItemCases.size()) continue;
      const u32 which = JumpTableCase(g, kChildCloneItems, st.kind(), kItemCases);
      if (which == kJumpedAway) return false;
      if (kItemPayloadBytes[which] == 0 || st.payload() == 0) continue;
      const u32 payload = Copy(g, st.payload(), kItemPayloadBytes[which]);
      if (payload == 0) return false;
      dt.payload() = payload;
    }
  }
  return true;
}

// Works downwards: record, data block, key array, matrices. Each level is attached only after its
// own pointers are cleared, so a failure at any depth leaves dst holding nothing of the source's.
bool CopyMotion(Env& g, const ChildListNode& src, const ChildListNode& dst) {
  const u32 record = Copy(g, src.motion(), ChildMotion::kSize);
  if (record == 0) return false;
  const ChildMotion sr = g[Guest<ChildMotion>{src.motion()}];
  const ChildMotion dr = g[Guest<ChildMotion>{record}];
  dr.data() = 0;
  dst.motion() = record;
  const u32 size = MotionDataSize(src.motion_kind(), sr.type());
  // Still a success: the clone keeps its own record with data 0.
  if (sr.data() == 0 || size == 0) return true;
  const u32 data = Copy(g, sr.data(), size);
  if (data == 0) return false;
  const bool keyed = size == kKeyedBlockSize;
  // The first word of a keyed block is the address of its key array.
  if (keyed) g.Store<u32>(data, 0);
  dr.data() = data;
  if (!keyed) return true;
  const u32 source_keys = g.Load<u32>(sr.data());
  const s32 count = static_cast<s32>(u32{sr.count()});
  if (source_keys == 0 || count <= 0) return true;
  // Multiplied in 64 bits, so a huge count is refused instead of wrapping into a short copy.
  const u64 bytes = u64{static_cast<u32>(count)} * ChildKey::kSize;
  if (bytes > 0xFFFFFFFFu) return false;
  const u32 keys = Copy(g, source_keys, static_cast<u32>(bytes));
  if (keys == 0) return false;
  const auto key = [&](u32 base, s32 i) {
    return g[Guest<ChildKey>{base + ChildKey::kSize * static_cast<u32>(i)}];
  };
  // Done for the whole array before it is attached. If the second of three matrix copies fails,
  // keys two and three hold 0 and not the source's matrices.
  for (s32 i = 0; i < count; ++i) key(keys, i).matrix() = 0;
  g.Store<u32>(data, keys);
  // Each key its own matrix: the release destroys the matrices of both children.
  for (s32 i = 0; i < count; ++i) {
    const u32 from = key(source_keys, i).matrix();
    if (from == 0) continue;
    const u32 m = PoolMatrixCopy(g, from);
    if (m == 0) return false;
    key(keys, i).matrix() = m;
  }
  return true;
}

// Returns the new child's id, or kNoChild. The chain holds the ids of the children being cloned at
// this moment, outermost first, which is how CopyKeyTable recognises a cycle.
u32 CloneChild(Env& g, Guest<ChildListOwner> self, u32 id, std::vector<u32>& chain) {
  const u32 source = g.Call(sym::game::ChildListFindById, self.address, id);
  if (source == 0) return kNoChild;
  const u32 new_id = ChildListAdd(g, self);
  if (new_id == kNoChild) return kNoChild;
  const u32 copy = g.Call(sym::game::ChildListFindById, self.address, new_id);
  if (copy == 0) return kNoChild;
  const ChildListNode src = Node(g, source);
  const ChildListNode dst = Node(g, copy);
  // Only the body is copied, so the id and the list link stay those ChildListAdd gave the new
  // child.
  GuestMemcpy(g, copy + ChildListNode::kBodyOffset, source + ChildListNode::kBodyOffset,
              ChildListNode::kBodySize);
  // Until the copy has its own blocks it holds none of the source's.
  dst.key_table() = 0;
  dst.first_element() = 0;
  dst.floor_quads() = 0;
  dst.sound_name() = 0;
  dst.mover() = 0;
  dst.block() = 0;
  dst.motion() = 0;
  // Valid only after the push below, since it pops the chain. Members already cloned for the key
  // table are not removed with the new child; they stay in the list as children of their own.
  const auto fail = [&] {
    chain.pop_back();
    ChildListRemoveById(g, self, new_id);
    return kNoChild;
  };
  chain.push_back(id);
  const WorldRoot root = g[CurrentWorldRoot(g)];
  if (src.key_table() != 0 && !CopyKeyTable(g, self, src, dst, chain)) return fail();
  if (src.has_elements() != 0 && !CopyElements(g, src, dst)) return fail();
  // The copied body still names the source's object. A handle in neither range leaves the clone
  // without one.
  dst.target() = kNoTarget;
  const u32 target = src.target();
  if (InRangeStrictly(target, 0x2000000, 0x2FFFFFF)) {
    dst.target() =
        g.Call(sym::game::ObjectTableDuplicate, root.object_table().Get().address, target);
  }
  if (InRangeStrictly(target, 0x7000000, 0x7FFFFFF)) {
    const u32 node =
        g.Call(sym::game::LevelObjectCloneById, root.level_objects().Get().address, target);
    dst.target() = node != 0 ? g.Load<u32>(node + 4) : kNoTarget;
  }
  if (src.block() != 0) {
    const u32 block = Copy(g, src.block(), kChildBlockSize);
    if (block == 0) return fail();
    dst.block() = block;
  }
  if (src.mover() != 0) {
    const u32 mover = Copy(g, src.mover(), ChildMover::kSize);
    if (mover == 0) return fail();
    dst.mover() = mover;
    const ChildMover b = g[Guest<ChildMover>{mover}];
    // The clone's mover starts over from its initial values, not from where the source's mover
    // stands now.
    b.direction() = u32{b.initial_direction()};
    b.segment() = u32{b.initial_segment()};
    const f64 length =
        g.Call(sym::game::EntryGetFloats, root.path_list().Get().address, u32{b.path_id()});
    // The start phase is a fraction of the path's length: 0.5 on a length of 10 gives time 5.
    b.time() = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{b.start_phase()} * length));
    const u32 flags = b.flags();
    // The start bit, bit 2, decides the running bit, bit 0, whatever the source was doing: 0x805
    // becomes 0x807, and 0x1 becomes 0x2.
    b.flags() =
        (flags & ~kMoverRunning) | ((flags & kMoverStartWhenReset) >> 2) | kMoverFirstPlacement;
  }
  if (src.sound_name() != 0) {
    const u32 length = GuestStrlen(g, src.sound_name());
    // Two bytes more than the length, for the suffix character and the terminator: "abc" takes 5
    // bytes and becomes "abc2".
    const u32 name = Allocate(g, length + 2);
    if (name == 0) return fail();
    GuestStrcpy(g, name, src.sound_name());
    // The block holds one character more.
    GuestStrncat(g, name, kChildCloneNameSuffix, 1);
    dst.sound_name() = name;
  }
  if (src.motion() != 0 && !CopyMotion(g, src, dst)) return fail();
  // If one of these tests fails, floor_quads keeps the 0 set above. Entries take 4 bytes, so a
  // count of 3 copies 12.
  if (src.floor_quads() != 0 && src.floor_id() != 0xFFFFFFFF && src.floor_count() != 0) {
    const u64 bytes = u64{src.floor_count()} * 4;
    const u32 block =
        bytes <= 0xFFFFFFFFu ? Copy(g, src.floor_quads(), static_cast<u32>(bytes)) : 0;
    if (block == 0) return fail();
    dst.floor_quads() = block;
  }
  // Only children still being cloned stay on the chain, so a child that two tables name is cloned
  // twice.
  chain.pop_back();
  return new_id;
}

bool CopyKeyTable(Env& g, Guest<ChildListOwner> self, const ChildListNode& src,
                  const ChildListNode& dst, std::vector<u32>& chain) {
  const u32 table = Copy(g, src.key_table(), ChildKeyTable::kSize);
  if (table == 0) return false;
  const ChildKeyTable t = g[Guest<ChildKeyTable>{table}];
  const u32 source_entries = t.entries();
  t.entries() = 0;
  dst.key_table() = table;
  if (source_entries == 0) return true;
  const u32 n = t.count();
  const u32 entries = Copy(g, source_entries, n * kChildKeyEntrySize);
  if (entries == 0) return false;
  t.entries() = entries;
  // The group's own position, which CloneChild copied with the body before calling here.
  const f32 base[3] = {dst.position()[0], dst.position()[1], dst.position()[2]};
  const u32 table_of_objects = g[CurrentWorldRoot(g)].object_table().Get().address;
  for (u32 i = 0; i < n; ++i) {
    const u32 entry = entries + kChildKeyEntrySize * i;
    const u32 member = g.Load<u32>(entry);
    // If A's table names B and B's names A, cloning A clones B, and the entry for A in B's clone
    // becomes kNoChild, which ends the recursion.
    const bool cycle = std::find(chain.begin(), chain.end(), member) != chain.end();
    const u32 clone = cycle ? kNoChild : CloneChild(g, self, member, chain);
    // A member that cannot be cloned does not fail the group; its entry just holds kNoChild.
    g.Store<u32>(entry, clone);
    if (clone == kNoChild) continue;
    const u32 c = g.Call(sym::game::ChildListFindById, self.address, clone);
    if (c == 0) {
      g.Store<u32>(entry, kNoChild);
      continue;
    }
    const ChildListNode m = Node(g, c);
    // A member without an object keeps the position copied from its source.
    if (!IsObjectHandle(g, self.address, m.target())) continue;
    for (u32 k = 0; k < 3; ++k) {
      // The offsets are the three floats after the entry's id. A group at (10, 20, 30) with offset
      // (1, 2, 3) puts the member at (11, 22, 33).
      const f64 sum = f64{g.Load<f32>(entry + 4 + 4 * k)} + f64{base[k]};
      m.position()[k] = static_cast<f32>(cpu::ApplyPrecision(g.ctx, sum));
    }
    // The position must be written first, because the matrix handed to the object carries it.
    g.Call(sym::game::MatrixMarkChanged, m.matrix());
    g.Call(sym::game::HandleSetMatrix, table_of_objects, u32{m.target()}, m.matrix());
  }
  return true;
}

}  // namespace

u32 ChildListClone(Env& g, Guest<ChildListOwner> self, u32 id) {
  std::vector<u32> chain;
  return CloneChild(g, self, id, chain);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildListClone),
};

}  // namespace
}  // namespace qv::game
