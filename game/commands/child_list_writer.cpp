// The writer of the child-list chunk. Its header's size word keeps the game's sum, which
// is not the bytes the children take.

#include <array>

#include "engine/transforms/matrix.h"
#include "game/commands/child_list.h"
#include "game/commands/child_list_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

using namespace child_parts;

constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
// The sum starts at the eight bytes of child_count and next_child_id, which ChildListWrite puts
// out ahead of the children.
constexpr u32 kHeaderWords = 8;
// Two bytes of listed_count and four of register_parts, ahead of the listed ids.
constexpr u32 kListedHeader = 6;

// JumpTableCase gives back a position in this list, and that position also indexes
// kElementPayloadBytes, so the two arrays must keep the same order. The item arrays below are tied
// together in the same way.
constexpr std::array<u32, 5> kElementCases = {0x5A51F, 0x5A546, 0x5A56A, 0x5A58E, 0x5A5B2};
constexpr std::array<u32, 5> kElementPayloadBytes = {8, 16, 12, 4, 4};
constexpr std::array<u32, 10> kItemCases = {0x5A649, 0x5A67C, 0x5A6AF, 0x5A6F6, 0x5A729,
                                            0x5A75C, 0x5A78F, 0x5A79E, 0x5A7CF, 0x5A802};
// A zero means the case writes no payload at all, as for case 6.
constexpr std::array<u32, 10> kItemPayloadBytes = {16, 40, 16, 16, 24, 16, 0, 28, 20, 20};
// The payload word an item's +16 becomes; kNoDelayWord makes it 0.
constexpr u32 kNoDelayWord = 0xFF;
constexpr std::array<u32, 10> kItemDelayWord = {12,           32,           4,  12, 20, 12,
                                                kNoDelayWord, kNoDelayWord, 16, 16};
// The case whose payload words at +8 and +12 are zeroed in guest memory before the payload is
// written.
constexpr u32 kItemCaseCleared = 2;
// The case whose 20 bytes go out as five writes of four instead of one write; the bytes are the
// same.
constexpr u32 kItemCaseWords = 9;

// The level's version, not kChunkVersion in the header, decides which optional blocks are written.
u32 DataVersion(Env& g) {
  return g[CurrentWorldRoot(g)].level_version();
}

// The stream takes a guest address, so a computed value must first be stored in a guest local
// before it can be written.
void Write(Env& g, u32 stream, u32 at, u32 size) {
  g.Call(sym::game::StreamWrite, stream, at, size);
}

// Writes five words of the element, its payload, then its item list. A kind of 5 or more has no
// payload here but still gets its items written. For example, case 2 writes 12 payload bytes.
void WriteElement(Env& g, u32 stream, u32 element) {
  const ChildElement e = g[Guest<ChildElement>{element}];
  for (const u32 at : {0u, 8u, 12u, 16u, 32u}) Write(g, stream, element + at, 4);
  if (e.kind() < kElementCases.size()) {
    const u32 which = JumpTableCase(g, kChildWriteElements, e.kind(), kElementCases);
    // Ends the element's output at once, so its items are not written either.
    if (which == kJumpedAway) return;
    Write(g, stream, e.payload(), kElementPayloadBytes[which]);
  }
  // The items go out in list order until a zero link; an element with no items adds nothing.
  for (u32 item = e.first_item(); item != 0; item = g[Guest<ChildItem>{item}].next()) {
    const ChildItem t = g[Guest<ChildItem>{item}];
    for (const u32 at : {0u, 4u, 8u}) Write(g, stream, item + at, 4);
    // An item of kind 10 or more writes no payload, and its delay keeps the value it had.
    if (t.kind() < kItemCases.size()) {
      const u32 which = JumpTableCase(g, kChildWriteItems, t.kind(), kItemCases);
      if (which == kJumpedAway) return;
      const u32 payload = t.payload();
      // This changes the live item, not a copy, so the two words stay zero after the write.
      if (which == kItemCaseCleared) {
        g.Store<u32>(payload + 8, 0);
        g.Store<u32>(payload + 12, 0);
      }
      if (which == kItemCaseWords) {
        for (u32 at = 0; at < kItemPayloadBytes[which]; at += 4) Write(g, stream, payload + at, 4);
      } else if (kItemPayloadBytes[which] != 0) {
        Write(g, stream, payload, kItemPayloadBytes[which]);
      }
      // The delay is refreshed in the live item from its own payload: case 1 takes the word at
      // payload +32, while cases 6 and 7 get 0. It must be set before the write below, which puts
      // it in the stream after the payload.
      const u32 word = kItemDelayWord[which];
      t.delay() = word == kNoDelayWord ? 0 : g.Load<u32>(payload + word);
    }
    Write(g, stream, t.delay().Address(), 4);
  }
}

}  // namespace

// Picks the model word by the id at object +4; both ends of each range count. Id 0x7000005 reads
// data +40, 0x7100000 reads data +208, and 0x7F00100 lies past the second range and gives 0. The
// data pointer is followed only for an id within a range.
u32 LevelObjectGetModel(Env& g, Guest<LevelObjectManager>, u32 object) {
  const u32 id = g.Load<u32>(object + 4);
  const u32 data = g.Load<u32>(object);
  if (id >= 0x7000000 && id <= 0x70FFFFF) return g.Load<u32>(data + 40);
  if (id >= 0x7100000 && id <= 0x7F000FF) return g.Load<u32>(data + 208);
  return 0;
}

// The `at` argument is the child's address plus 48, and the subtraction below recovers the child.
// The order of the writes is the stream's layout, so it has to match what the reader expects.
void ChildWriteBody(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at) {
  const u32 child = at - 48;
  const ChildListNode c = Node(g, child);
  Write(g, stream, child + 48, 12);
  Write(g, stream, child + 60, 12);
  g.Call(sym::game::MatrixStreamWrite, c.matrix(), stream);
  Write(g, stream, child + 144, 8);
  // From the version the reader takes the floor's word block at, the block goes where it
  // reads it: without it every field after would be read four words early.
  if (DataVersion(g) >= kVersionWordBlock) {
    // Eight bytes starting at floor_id, then one word per floor_count: a count of 2 adds eight
    // more bytes, and a count of 0 adds none.
    Write(g, stream, c.floor_id().Address(), 8);
    if (c.floor_count() != 0) Write(g, stream, c.floor_quads(), 4 * c.floor_count());
  }
  GuestFrame locals(g, self.address, 4);
  const u32 length_word = locals.Local(8, 4);
  // A null name is written as length 0 with no text after it. Otherwise the length leaves out the
  // terminator but the text includes it: "abc" gives the word 3 and then four bytes.
  const u32 length = c.sound_name() != 0 ? GuestStrlen(g, c.sound_name()) : 0;
  g.Store<u32>(length_word, length);
  Write(g, stream, length_word, 4);
  if (length != 0) Write(g, stream, c.sound_name(), length + 1);
  // The flag decides here, not the pointer: a mover held while has_mover is 0 stays out of the
  // stream. The block below follows the same rule.
  if (c.has_mover() != 0) Write(g, stream, c.mover(), ChildMover::kSize);
  if (c.has_block() != 0) Write(g, stream, c.block(), kChildBlockSize);
  Write(g, stream, c.box(), 24);
  Write(g, stream, c.margins(), 12);
  Write(g, stream, c.box_parameter().Address(), 4);
  Write(g, stream, c.node_flag().Address(), 4);
}

// Takes the child's address plus 20 and writes the key table, then the elements. A zero stream or
// address writes nothing.
void ChildWriteEventLists(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at) {
  if (stream == 0 || at == 0) return;
  const u32 child = at - 20;
  const ChildListNode c = Node(g, child);
  if (DataVersion(g) >= kVersionKeyTable) {
    Write(g, stream, c.keys_followed().Address(), 4);
    const u32 table = c.key_table();
    if (c.keys_followed() != 0 && table != 0) {
      const ChildKeyTable t = g[Guest<ChildKeyTable>{table}];
      Write(g, stream, table, 4);
      // The table goes out as 4, 2, 4 and 1 bytes, 11 in all, which leaves out the two bytes at
      // +6. The entries follow as their own run, sized by the count.
      Write(g, stream, table + 4, 2);
      Write(g, stream, table + 8, 4);
      Write(g, stream, table + 12, 1);
      if (t.entries() != 0) Write(g, stream, t.entries(), kChildKeyEntrySize * t.count());
    }
  }
  Write(g, stream, c.has_elements().Address(), 4);
  if (c.has_elements() == 0) return;
  const u32 first = c.first_element();
  if (first != 0) {
    Write(g, stream, g[Guest<ChildElement>{first}].section_left().Address(), 4);
  } else {
    // A flagged list without elements: an empty section.
    GuestFrame locals(g, self.address, 4);
    g.Store<u32>(locals.Local(8, 4), 0);
    Write(g, stream, locals.Local(8, 4), 4);
  }
  for (u32 e = first; e != 0; e = g[Guest<ChildElement>{e}].next()) WriteElement(g, stream, e);
}

// Takes the child's address plus 224. The flag, kind and word are always written, even for a child
// without motion, and only a set flag lets the record follow.
void ChildWriteMotion(Env& g, Guest<ChildListOwner> self, u32 stream, u32 at) {
  if (stream == 0 || at == 0) return;
  const u32 child = at - 224;
  const ChildListNode c = Node(g, child);
  Write(g, stream, c.motion_flag().Address(), 4);
  Write(g, stream, c.motion_kind().Address(), 4);
  Write(g, stream, c.motion_word().Address(), 4);
  if (c.motion_flag() == 0) return;
  const u32 record = c.motion();
  if (c.motion_kind() != kMotionKeyed) {
    if (record == 0) return;
    const ChildMotion r = g[Guest<ChildMotion>{record}];
    for (const u32 off : {0u, 4u, 8u}) Write(g, stream, record + off, 4);
    if (r.data() == 0) return;
    // This test looks at the record's type and the next at the child's motion_kind, so the two are
    // independent of each other.
    if (r.type() == kMotionTypePair) Write(g, stream, r.data(), kPairBlockSize);
    if (c.motion_kind() == kMotionTriple) Write(g, stream, r.data(), kTripleBlockSize);
    return;
  }
  const ChildMotion r = g[Guest<ChildMotion>{record}];
  for (const u32 off : {0u, 4u, 8u}) Write(g, stream, record + off, 4);
  if (r.type() == kMotionTypeKeys) {
    const u32 d = r.data();
    Write(g, stream, d, kKeyedBlockSize);
    const u32 keys = g.Load<u32>(d);
    // The count is read as signed, so a negative one writes no keys instead of a huge run.
    const s32 count = static_cast<s32>(u32{r.count()});
    if (keys != 0 && count > 0) Write(g, stream, keys, ChildKey::kSize * static_cast<u32>(count));
    // Just the first key's matrix is written, after all the keys; the matrices of later keys are
    // left out.
    const u32 matrix = keys != 0 && count > 0 ? u32{g[Guest<ChildKey>{keys}].matrix()} : 0;
    if (matrix != 0) {
      g.Call(sym::game::MatrixStreamWrite, matrix, stream);
    } else {
      // The reader expects a matrix chunk here: an identity one.
      GuestFrame locals(g, self.address, 64);
      const u32 m = locals.Local(68, 64);
      GuestMemset(g, m, 0, 64);
      // Steps of 20 bytes hit the diagonal at +0, +20 and +40. The position row stays zero from
      // the memset, and the type bits go into the spare word at +12.
      for (u32 i = 0; i < 3; ++i) g.Store<f32>(m + 20 * i, 1.0f);
      g.Store<u32>(m + 12, kMatrixTypeBits);
      g.Call(sym::game::MatrixStreamWrite, m, stream);
    }
  }
  if (r.type() == kMotionTypeWords) Write(g, stream, r.data(), kWordsBlockSize);
}

// Walks the children twice, first to sum the size for the header and then to write them. One child
// with a body_size of 0xE0 and two listed ids gives 8 + 228 + 14 = 250. Returns 0 for a null
// stream or a refused header, otherwise 1.
u32 ChildListWrite(Env& g, Guest<ChildListOwner> self, u32 stream) {
  if (stream == 0) return 0;
  const ChildListOwner owner = g[self];
  const bool listed = DataVersion(g) >= kVersionListed;
  u32 size = kHeaderWords;
  for (u32 c = g.Call(sym::game::ChildListFirst, self.address); c != 0;
       c = g.Call(sym::game::ChildListNext, self.address, c)) {
    size += 4 + Node(g, c).body_size();
  }
  if (listed) size += kListedHeader + 4 * u32{owner.listed_count()};
  // A refused header ends the write before any list data has gone out.
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kChildListChunk, size, kChunkVersion,
             kChunkBuild) == 0) {
    return 0;
  }
  Write(g, stream, owner.child_count().Address(), 4);
  Write(g, stream, owner.next_child_id().Address(), 4);
  for (u32 c = g.Call(sym::game::ChildListFirst, self.address); c != 0;
       c = g.Call(sym::game::ChildListNext, self.address, c)) {
    // The child's first word, its id, leads each record. The offsets 48, 20 and 224 below must
    // match the ones the three routines subtract.
    Write(g, stream, c, 4);
    ChildWriteBody(g, self, stream, c + 48);
    ChildWriteEventLists(g, self, stream, c + 20);
    ChildWriteMotion(g, self, stream, c + 224);
  }
  if (!listed) return 1;
  Write(g, stream, owner.listed_count().Address(), 2);
  Write(g, stream, owner.register_parts().Address(), 4);
  const s32 count = owner.listed_count();
  for (s32 i = 0; i < count; ++i) {
    Write(g, stream, owner.listed_ids() + 4 * static_cast<u32>(i), 4);
  }
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildListWrite),
    QV_SYMBOL_ROW(Thiscall, game::ChildWriteBody),
    QV_SYMBOL_ROW(Thiscall, game::ChildWriteEventLists),
    QV_SYMBOL_ROW(Thiscall, game::ChildWriteMotion),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectGetModel),
};

}  // namespace
}  // namespace qv::game
