/*
 * Creates, removes and frees the nodes of a singly linked child list that lives in guest memory,
 * with its head, count and next id on the owner. A new node is reset by ChildInit and becomes the
 * head. Removal by id and freeing the whole list both go through ReleaseChild, which frees what a
 * child owns but leaves the node itself, so the caller can still read its link before freeing it.
 * A release can stop early, and the caller then returns at once. Damage reporting and the matrix
 * copy are shared helpers.
 */
#include "game/commands/child_list.h"

#include <array>

#include "base/log.h"
#include "base/log_limit.h"
#include "engine/transforms/matrix.h"
#include "game/commands/child_list_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"

namespace qv::game {
namespace child_parts {
namespace {

constexpr u32 kNoSound = 0xFFFFFFFF;
constexpr u32 kElementKinds = 5;
constexpr u32 kItemKinds = 10;
constexpr u32 kWordsBlockWords = 32;

// The item cases of each copy: eight that free the payload, then the switch's end.
using ItemCases = std::array<u32, 9>;
// The position in the array is the meaning: cases 0 to 7 free the item's payload, case 8 leaves
// it. The three arrays must keep this order, since ReleaseChild compares the matched position with
// kItemCaseEnd.
constexpr ItemCases kHeadItemCases = {0x5528C, 0x552AE, 0x552D0, 0x552F2, 0x55311,
                                      0x55330, 0x5534F, 0x5536E, 0x5538B};
constexpr ItemCases kLaterItemCases = {0x558A3, 0x558CE, 0x558F9, 0x55924, 0x5594F,
                                       0x55977, 0x5599F, 0x559C7, 0x559ED};
constexpr ItemCases kFreeAllItemCases = {0x548BD, 0x548DF, 0x54901, 0x54923, 0x54942,
                                         0x54961, 0x54980, 0x5499F, 0x549BC};
constexpr u32 kItemCaseEnd = 8;

log::LineBudget g_damage_lines(16);

// Frees the entries before the table that points to them, and clears each pointer so that a second
// release finds nothing.
void ReleaseKeyTable(Env& g, const ChildListNode& c) {
  const u32 table = c.key_table();
  if (table == 0) return;
  const ChildKeyTable t = g[Guest<ChildKeyTable>{table}];
  if (t.entries() != 0) {
    Free(g, t.entries());
    t.entries() = 0;
  }
  Free(g, table);
  c.key_table() = 0;
}

// Frees the motion record from the inside out. What its data holds depends on the child's motion
// kind and, for a keyed motion, on the record's type.
void ReleaseMotion(Env& g, const ChildListNode& c) {
  const u32 record = c.motion();
  if (record == 0) return;
  const ChildMotion r = g[Guest<ChildMotion>{record}];
  if (c.motion_kind() == kMotionKeyed) {
    const u32 d = r.data();
    if (r.type() == kMotionTypeKeys && d != 0) {
      const u32 keys = g.Load<u32>(d);
      if (keys != 0) {
        // The count is signed, so a negative one gives no pass through the loop, and the key block
        // is still freed.
        const s32 count = static_cast<s32>(u32{r.count()});
        for (s32 i = 0; i < count; ++i) {
          const u32 matrix =
              g[Guest<ChildKey>{keys + ChildKey::kSize * static_cast<u32>(i)}].matrix();
          // Key matrices come from the matrix pool, so they go back through MatrixDestroy and not
          // through Free.
          if (matrix != 0) g.Call(sym::game::MatrixDestroy, matrix);
        }
        Free(g, keys);
        g.Store<u32>(d, 0);
      }
      Free(g, d);
      r.data() = 0;
    } else if (r.type() == kMotionTypeWords && d != 0) {
      // Clears the four leading words and then 32 words from +16, the last at +140, before the
      // block is given back.
      for (const u32 at : {12u, 0u, 4u, 8u}) g.Store<u32>(d + at, 0);
      for (u32 i = 0; i < kWordsBlockWords; ++i) g.Store<u32>(d + 16 + 4 * i, 0);
      Free(g, d);
      r.data() = 0;
    }
  } else if (r.data() != 0) {
    Free(g, r.data());
    r.data() = 0;
  }
  Free(g, record);
  c.motion() = 0;
}

}  // namespace

// Frees everything hanging on the child but neither unlinks nor frees the child. False means that
// an item's jump table led away from the known cases; the elements are then only partly freed and
// the caller must stop.
bool ReleaseChild(Env& g, u32 child, ReleaseCopy copy) {
  const ChildListNode c = Node(g, child);
  ReleaseKeyTable(g, c);
  if (c.voice() != kNoSound) c.voice() = g.Call(sym::game::StopSoundHandle, c.sound_record(), 0u);
  if (c.sound_name() != 0) {
    Free(g, c.sound_name());
    c.sound_name() = 0;
  }
  if (c.has_mover() != 0) Free(g, c.mover());
  if (c.has_block() != 0 && c.block() != 0) {
    Free(g, c.block());
    c.block() = 0;
  }
  // Every copy frees the word block: the one of a single removal would otherwise leak.
  if (c.floor_id() != 0xFFFFFFFF && c.floor_count() != 0) {
    Free(g, c.floor_quads());
    c.floor_quads() = 0;
  }
  ReleaseMotion(g, c);
  // The copy for a later child goes by the list pointer, the other two by the flag, so a child
  // with the flag at 0 and a linked element is treated differently.
  const bool has_elements =
      copy == ReleaseCopy::kLater ? c.first_element() != 0 : c.has_elements() != 0;
  if (!has_elements) return true;
  const u32 items_table = copy == ReleaseCopy::kHead    ? kChildReleaseHeadItems
                          : copy == ReleaseCopy::kLater ? kChildReleaseLaterItems
                                                        : kChildFreeAllItems;
  const ItemCases& cases = copy == ReleaseCopy::kHead    ? kHeadItemCases
                           : copy == ReleaseCopy::kLater ? kLaterItemCases
                                                         : kFreeAllItemCases;
  for (u32 e = c.first_element(); e != 0;) {
    const ChildElement el = g[Guest<ChildElement>{e}];
    for (u32 t = el.first_item(); t != 0;) {
      const ChildItem it = g[Guest<ChildItem>{t}];
      // Read before the item is freed, as the link lies inside the block.
      const u32 next = it.next();
      if (it.kind() < kItemKinds) {
        // The kind goes through the table in guest memory, so the table's content decides whether
        // the payload is freed. Kinds of 10 and above skip this and lose just the item block.
        const u32 which = JumpTableCase(g, items_table, it.kind(), cases);
        if (which == kJumpedAway) return false;
        if (which != kItemCaseEnd) Free(g, it.payload());
      }
      Free(g, t);
      t = next;
    }
    if (el.kind() < kElementKinds) Free(g, el.payload());
    const u32 next = el.next();
    Free(g, e);
    e = next;
  }
  return true;
}

// Writes a warning while the line budget lasts, so badly damaged data cannot flood the log.
void ReportDamage(u32 id, const char* field) {
  if (g_damage_lines.Take()) {
    log::Write(log::Severity::kWarn, "child list: damaged level data in child %08X (%s)", id,
               field);
  }
}

void ResetDamageLinesForTest() {
  g_damage_lines.ResetForTest();
}

// Returns a pool matrix holding the 64 bytes at from, or 0 when the pool gives none. The caller
// owns it.
u32 PoolMatrixCopy(Env& g, u32 from) {
  const u32 m = g.Call(sym::game::MatrixCreate);
  if (m != 0) GuestMemcpy(g, m, from, 64);
  return m;
}

}  // namespace child_parts

using child_parts::Free;
using child_parts::Node;
using child_parts::ReleaseChild;
using child_parts::ReleaseCopy;

// Resets the body and the links. It leaves the id and the sound fields alone, so a caller with a
// fresh block has to set those itself.
u32 ChildInit(Env& g, Guest<ChildListOwner>, u32 child) {
  if (child == 0) return 0;
  const ChildListNode c = Node(g, child);
  c.body_size() = ChildListNode::kBodySize;
  c.keys_followed() = 0;
  c.has_elements() = 0;
  c.key_table() = 0;
  c.first_element() = 0;
  c.target_word() = 0xB0;
  c.target() = kNoTarget;
  c.model_parameter() = 0xFFFFFFFF;
  c.body_word60() = 1;
  c.has_mover() = 0;
  c.has_block() = 0;
  SetMatrixIdentity(g, Guest<Matrix>{c.matrix()});
  c.casting() = 1;
  c.body_word148() = 0;
  c.floor_id() = 0xFFFFFFFF;
  c.floor_count() = 0;
  c.floor_quads() = 0;
  GuestMemset(g, c.box(), 0, 36);
  c.box_parameter() = 0;
  c.node_flag() = 0;
  c.sound_name() = 0;
  c.mover() = 0;
  c.block() = 0;
  c.box_clock() = 0;
  c.motion_flag() = 0;
  c.motion_kind() = 0;
  c.motion() = 0;
  c.next() = 0;
  return 1;
}

u32 ChildListAdd(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner owner = g[self];
  const u32 head = owner.first_child();
  const u32 node = child_parts::Allocate(g, ChildListNode::kSize);
  // Leaves before the owner is touched, so a failed allocation uses up no id.
  if (node == 0) return 0xFFFFFFFF;
  const ChildListNode c = Node(g, node);
  c.id() = u32{owner.next_child_id()};
  owner.next_child_id() += 1;
  ChildInit(g, self, node);
  // No sound: the movers and the release must not hand the block's bytes to the audio layer.
  c.voice() = child_parts::kNoSound;
  c.sound_start() = child_parts::kNoSound;
  c.has_sound() = 0;
  // Must come after ChildInit, which sets the link to zero.
  c.next() = head;
  owner.first_child() = node;
  owner.child_count() += 1;
  return c.id();
}

// Returns 1 when the child was removed and 0 when the id is not found or the release stopped
// early. The head is handled apart because its link is held by the owner and not by a previous
// node.
u32 ChildListRemoveById(Env& g, Guest<ChildListOwner> self, u32 id) {
  const ChildListOwner owner = g[self];
  const u32 head = owner.first_child();
  if (head == 0) return 0;
  if (Node(g, head).id() == id) {
    if (!ReleaseChild(g, head, ReleaseCopy::kHead)) return 0;
    owner.first_child() = u32{Node(g, head).next()};
    Free(g, head);
    owner.child_count() -= 1;
    return 1;
  }
  for (u32 previous = head, cur = Node(g, head).next(); cur != 0;
       previous = cur, cur = Node(g, cur).next()) {
    if (Node(g, cur).id() != id) continue;
    // With A, B, C and the id of B, A now points to C, and B is reachable through cur alone.
    Node(g, previous).next() = u32{Node(g, cur).next()};
    if (!ReleaseChild(g, cur, ReleaseCopy::kLater)) return 0;
    Free(g, cur);
    owner.child_count() -= 1;
    return 1;
  }
  return 0;
}

void ChildListFreeAll(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner owner = g[self];
  for (u32 cur = owner.first_child(); cur != 0;) {
    if (!ReleaseChild(g, cur, ReleaseCopy::kFreeAll)) return;
    const u32 next = Node(g, cur).next();
    Free(g, cur);
    cur = next;
  }
  owner.first_child() = 0;
  owner.child_count() = 0;
  // Ids start over here; a single removal does not give its id back.
  owner.next_child_id() = kFirstChildId;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildListAdd),
    QV_SYMBOL_ROW(Thiscall, game::ChildListRemoveById),
    QV_SYMBOL_ROW(Thiscall, game::ChildListFreeAll),
    QV_SYMBOL_ROW(Thiscall, game::ChildInit),
};

}  // namespace
}  // namespace qv::game
