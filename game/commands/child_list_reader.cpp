// The reader of the level stream's child-list chunk. The chunk is level data: every count
// and size in it is bounded by the record or section that holds it, and damage stops the
// reading with what was read before kept.

#include <array>

#include "engine/core/streams.h"
#include "game/commands/child_list.h"
#include "game/commands/child_list_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace child_parts;

constexpr u32 kMatrixChunkType = 0xD;
// Stands in the word block's id when a child has no such block; data older than the block gets it
// too.
constexpr u32 kNoWordBlock = 0xFFFFFFFF;
constexpr u32 kVersionKeyOffsets = 0x1005;  // whole key entries from it
constexpr u32 kVersionItemBlock = 0x100C;
constexpr u32 kVersionNodeFlag = 0x100D;
constexpr u32 kVersionBodyBytes = 0x100E;
// The five header words ReadElement takes from the stream; their places in the record are not
// adjacent.
constexpr u32 kElementHeaderBytes = 20;
// The least an item can take: its 12 header bytes and the 4-byte delay after the payload. A kind
// without payload is exactly this long.
constexpr u32 kItemFieldBytes = 16;
constexpr u32 kItemHeaderBytes = 12;
// Tested in the third payload word of a case 1 element, which then starts with state 0xFFFFFFFF
// instead of 0.
constexpr u32 kSwitchDisabled = 0x4000;
constexpr u32 kSwitchCase = 1;
constexpr u32 kMoverWordsA = 56;  // +0 to +52
constexpr u32 kListedPartMode = 1;
constexpr u32 kUnknownChild = 0xFFFFFFFF;

// The position of a case in this list, not the element's kind, indexes the payload sizes below, so
// both arrays must keep the same order.
constexpr std::array<u32, 5> kElementCases = {0x58A2A, 0x58A87, 0x58B20, 0x58B8E, 0x58BD7};
constexpr std::array<u32, 5> kElementPayloadBytes = {8, 16, 12, 4, 4};
constexpr std::array<u32, 10> kItemCases = {0x58D02, 0x58D7A, 0x58E47, 0x58EBF, 0x58F8B,
                                            0x59025, 0x5909D, 0x590B5, 0x5913E, 0x591A5};
// Bytes read for each item case; the old form of case 3 and case 9 read word by word.
constexpr std::array<u32, 10> kItemPayloadBytes = {16, 40, 16, 16, 24, 16, 0, 28, 20, 20};
constexpr u32 kItemCaseBlock = 3;
constexpr u32 kItemCaseWide = 1;
constexpr u32 kItemCaseNone = 6;
constexpr u32 kItemCaseHeight = 9;
// Case 3 is given 16 bytes in both forms, though the old form takes only 12 from the stream.
constexpr u32 kItemBlockBytes = 16;
// The 20 bytes read from the stream plus 4 for the child's height, which ReadItem fills in itself.
constexpr u32 kItemHeightBlockBytes = 24;

// The version comes from the current root and not from the stream, so the root must hold it before
// a child list is read.
u32 DataVersion(Env& g) {
  return g[CurrentWorldRoot(g)].level_version();
}

// The reads of one child (or of the chunk's own fields): a short read, a failed allocation
// or a damaged field is noted by name, and the reading stops.
struct Reader {
  Env& g;
  u32 stream;
  // Stays unknown until a child's id word has been read, so damage found earlier is reported under
  // 0xFFFFFFFF.
  u32 id = kUnknownChild;
  const char* damage = nullptr;
  // The bytes the data can fill: what the stream still holds where it knows it. The chunk's
  // size word is no bound: its writer counts a part of each child's bytes, not all of them.
  u64 limit = 0xFFFFFFFFu;

  // Keeps the first name only, so the report tells where the trouble began even when callers up
  // the chain fail again. Returning false lets a caller note the damage and leave in one
  // statement.
  bool Fail(const char* field) {
    if (damage == nullptr) damage = field;
    return false;
  }
  bool Read(u32 at, u32 size, const char* field) {
    if (g.Call(sym::game::StreamRead, stream, at, size) != size) return Fail(field);
    return true;
  }
  // Converts only after a full read; on a short one the target may hold some unconverted bytes and
  // must not be used.
  bool Words(u32 at, u32 size, const char* field) {
    if (!Read(at, size, field)) return false;
    g.Call(sym::game::MemFromLittleEndian32, at, size);
    return true;
  }
  // Floats go through both conversions, the word step first and the float step second.
  bool Floats(u32 at, u32 size, const char* field) {
    if (!Words(at, size, field)) return false;
    g.Call(sym::game::MemFloatsFromLittleEndian, at, size);
    return true;
  }
  // A block of a size computed in 64 bits; 0 when it does not fit or is refused.
  u32 Allocate(u64 size, const char* field) {
    // A count of 0x40000000 four-byte words makes 0x100000000 bytes, which is refused here; cut to
    // 32 bits it would ask for 0 bytes and be overrun by the read.
    if (size > 0xFFFFFFFFu) return Fail(field), 0;
    const u32 block = child_parts::Allocate(g, static_cast<u32>(size));
    if (block == 0) Fail(field);
    return block;
  }
  // A block filled with `read` bytes of the stream: refused before it is allocated when the
  // stream cannot hold them, so that a damaged count asks for no more than the data.
  u32 AllocateRead(u64 size, u64 read, const char* field) {
    if (read > limit) return Fail(field), 0;
    return Allocate(size, field);
  }
  void Report() const { ReportDamage(id, damage); }
};

void Convert32(Env& g, u32 at, u32 size) {
  g.Call(sym::game::MemFromLittleEndian32, at, size);
}

// A target is either an object handle or the id of a level object, and each has its own way to a
// model. A target that does not exist is no damage: the visit is left out and the reading goes on.
void VisitTargetModel(Env& g, Guest<ChildListOwner> self, const ChildListNode& c) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 target = c.target();
  u32 model = 0;
  if (IsObjectHandle(g, self.address, target)) {
    if (g.Call(sym::game::HandleExists, root.object_table().Get().address, target) != 1) return;
    model = g.Call(sym::game::HandleGetModel, root.object_table().Get().address, target);
  } else {
    const u32 object =
        g.Call(sym::game::LevelObjectFindById, root.level_objects().Get().address, target);
    if (object == 0) return;
    model = LevelObjectGetModel(g, root.level_objects().Get(), object);
  }
  g.Call(sym::game::ModelTreeForAllParts, root.model_trees().Get().address, model,
         u32{c.model_parameter()});
}

// An object handle takes the child's whole matrix, while a level object is only given the
// position. An unknown level object is passed over.
void PlaceTarget(Env& g, Guest<ChildListOwner> self, const ChildListNode& c) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const u32 target = c.target();
  if (IsObjectHandle(g, self.address, target)) {
    g.Call(sym::game::HandleSetMatrix, root.object_table().Get().address, target, c.matrix());
    return;
  }
  const u32 object =
      g.Call(sym::game::LevelObjectFindById, root.level_objects().Get().address, target);
  if (object != 0) {
    g.Call(sym::game::LevelObjectSetTransform, root.level_objects().Get().address, object,
           c.position().Address());
  }
}

// The mover starts as the movers' reset leaves it.
void StartMover(Env& g, u32 mover) {
  const ChildMover m = g[Guest<ChildMover>{mover}];
  const u32 paths = g[CurrentWorldRoot(g)].path_list().Get().address;
  // Looked up again from the path id, because a pointer read from the stream means nothing in this
  // run.
  m.path_entry() = g.Call(sym::game::FindActiveEntryById, paths, u32{m.path_id()});
  m.direction() = u32{m.initial_direction()};
  m.segment() = u32{m.initial_segment()};
  const f64 length = g.Call(sym::game::EntryGetFloats, paths, u32{m.path_id()});
  // The start phase is a share of the path's length: phase 0.25 on a length of 8 starts the mover
  // at 2. The product is rounded to the guest's precision before it is narrowed to a float.
  m.time() = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{m.start_phase()} * length));
  m.direction() = u32{m.initial_direction()};
  if ((m.flags() & kMoverStartWhenReset) != 0) {
    m.flags() |= kMoverRunning;
  } else {
    // A running bit that came with the level data does not survive by itself; only the
    // start-when-reset flag sets a mover going.
    m.flags() &= ~(kMoverRunning | kMoverStartWhenReset);
  }
  m.flags() |= kMoverFirstPlacement;
}

// Reads the fields in stream order, each gated by the data version where it was added. A block is
// hung on the child before it is filled, so that when a read fails ChildListRead can free it
// through ReleaseChild.
bool ReadBody(Reader& r, Guest<ChildListOwner> self, u32 body) {
  Env& g = r.g;
  const u32 child = body - ChildListNode::kBodyOffset;
  const ChildListNode c = Node(g, child);
  const u32 version = DataVersion(g);
  if (!r.Read(child + 48, 12, "target")) return false;
  if (c.model_parameter() != 0xFFFFFFFF && c.target() != kNoTarget) VisitTargetModel(g, self, c);
  if (!r.Words(child + 60, 12, "body words")) return false;
  // The stream routines write their results to guest addresses, so these two words need a place in
  // a guest frame rather than host variables.
  GuestFrame locals(g, self.address, 8);
  const u32 size_word = locals.Local(8, 4);
  const u32 length_word = locals.Local(12, 4);
  // The matrix is optional: without its chunk the child's matrix stays as it was and the target is
  // not moved.
  if (g.Call(sym::game::StreamFindChunk, r.stream, kMatrixChunkType, size_word, 0u) != 0) {
    if (g.Call(sym::game::ReadMatrixChunk, r.stream, c.matrix()) == 0) return r.Fail("matrix");
    PlaceTarget(g, self, c);
  }
  if (version >= kVersionBodyBytes && !r.Read(child + 144, 8, "body bytes")) return false;
  if (version >= kVersionWordBlock) {
    if (!r.Words(child + 152, 8, "word block header")) return false;
    const u32 n = c.floor_count();
    // Only a tagged block is released.
    if (n != 0 && c.floor_id() == kNoWordBlock) return r.Fail("word block header");
    // A count of 0 is valid and allocates nothing, whatever the id says.
    if (n != 0) {
      const u32 block = r.AllocateRead(u64{n} * 4, u64{n} * 4, "word block");
      if (block == 0) return false;
      c.floor_quads() = block;
      if (!r.Words(block, 4 * n, "word block")) return false;
    }
  } else {
    // Data older than the word block gets the same tag, count and pointer as a child that has
    // none, so the release leaves it alone.
    c.floor_id() = kNoWordBlock;
    c.floor_count() = 0;
    c.floor_quads() = 0;
  }
  if (!r.Words(length_word, 4, "name length")) return false;
  const u32 length = g.Load<u32>(length_word);
  if (length != 0) {
    // The length leaves out the terminator, which the stream does carry: length 5 reads 6 bytes.
    // Adding 1 in 64 bits lets a length of 0xFFFFFFFF be refused instead of wrapping to an empty
    // block.
    const u32 name = r.AllocateRead(u64{length} + 1, u64{length} + 1, "name");
    if (name == 0) return false;
    c.sound_name() = name;
    if (!r.Read(name, length + 1, "name")) return false;
    // Ends the name whatever the last byte read was, so later users cannot run past the block.
    g.Store<u8>(name + length, 0);
  }
  if (c.has_mover() != 0) {
    const u32 mover = r.Allocate(ChildMover::kSize, "mover");
    if (mover == 0) return false;
    c.mover() = mover;
    if (!r.Read(mover, ChildMover::kSize, "mover")) return false;
    Convert32(g, mover, kMoverWordsA);
    Convert32(g, mover + 60, 16);
    Convert32(g, mover + 80, 16);
    // Must follow the conversions, since it works from the mover's path id, flags and start
    // values.
    StartMover(g, mover);
  }
  if (c.has_block() != 0) {
    const u32 block = r.Allocate(kChildBlockSize, "block");
    if (block == 0) return false;
    c.block() = block;
    if (!r.Read(block, kChildBlockSize, "block")) return false;
    Convert32(g, block, 16);
    g.Call(sym::game::MemFloatsFromLittleEndian, block + 8, 8u);
    Convert32(g, block + 16, 8);
  }
  if (!r.Floats(c.box(), 24, "box") || !r.Floats(c.margins(), 12, "margins") ||
      !r.Words(c.box_parameter().Address(), 4, "box parameter")) {
    return false;
  }
  if (version >= kVersionNodeFlag) return r.Words(c.node_flag().Address(), 4, "node flag");
  c.node_flag() = 0;
  return true;
}

bool ReadKeyTable(Reader& r, const ChildListNode& c, u32 version) {
  Env& g = r.g;
  const u32 table = r.Allocate(ChildKeyTable::kSize, "key table");
  if (table == 0) return false;
  const ChildKeyTable t = g[Guest<ChildKeyTable>{table}];
  // The record is fresh memory and is linked to the child two lines on, so the pointer must
  // already say that no entries exist in case a read below fails.
  t.entries() = 0;
  c.key_table() = table;
  // The fields are read one at a time to their own offsets: 11 bytes of the stream fill a record
  // that has gaps between them.
  if (!r.Read(table, 4, "key table") || !r.Read(table + 4, 2, "key table") ||
      !r.Read(table + 8, 4, "key table") || !r.Read(table + 12, 1, "key table")) {
    return false;
  }
  Convert32(g, table, 4);
  g.Call(sym::game::MemFromLittleEndian16, table + 4, 2u);
  Convert32(g, table + 8, 4);
  const u32 n = t.count();
  if (n == 0) return true;
  // Old data holds 4 bytes for each entry but still needs full entries in memory, so the size to
  // allocate and the size to read differ. 100 old entries need 400 bytes of the stream.
  const u32 entries = r.AllocateRead(
      u64{n} * kChildKeyEntrySize, u64{n} * (version < kVersionKeyOffsets ? 4 : kChildKeyEntrySize),
      "key entries");
  if (entries == 0) return false;
  t.entries() = entries;
  if (version < kVersionKeyOffsets) {
    // Only the first word of each old entry arrives, so the rest has to be cleared here.
    GuestMemset(g, entries, 0, n * kChildKeyEntrySize);
    for (u32 i = 0; i < n; ++i) {
      if (!r.Words(entries + kChildKeyEntrySize * i, 4, "key entries")) return false;
    }
    return true;
  }
  if (!r.Read(entries, n * kChildKeyEntrySize, "key entries")) return false;
  for (u32 i = 0; i < n; ++i) {
    const u32 e = entries + kChildKeyEntrySize * i;
    Convert32(g, e, 4);
    Convert32(g, e + 4, 12);
    g.Call(sym::game::MemFloatsFromLittleEndian, e + 4, 12u);
  }
  return true;
}

// The element section: `left` counts the bytes to its end. A kind no table case reads or a
// record longer than what is left damages the section, which is stepped over to its end.
enum class Section { kDone, kDamaged, kStopped };

// Appends one item to the element. Damaged means that `left` still matches the stream's place and
// the caller can skip to the section's end; stopped means that a read, an allocation or the jump
// table failed and nothing more may be read.
Section ReadItem(Reader& r, const ChildListNode& c, u32 element, u32& last, u32& left,
                 u32 version) {
  Env& g = r.g;
  if (left < kItemFieldBytes) return Section::kDamaged;
  const u32 item = r.Allocate(ChildItem::kSize, "item");
  if (item == 0) return Section::kStopped;
  const ChildItem it = g[Guest<ChildItem>{item}];
  // Linked before anything is read, so the child's release reaches the item on every early return.
  // The next and payload pointers are cleared before the first read for the same reason.
  if (last == 0) {
    g[Guest<ChildElement>{element}].first_item() = item;
  } else {
    g[Guest<ChildItem>{last}].next() = item;
  }
  last = item;
  it.next() = 0;
  it.payload() = 0;
  if (!r.Words(item, 4, "item") || !r.Words(item + 4, 4, "item") || !r.Words(item + 8, 4, "item")) {
    return Section::kStopped;
  }
  it.word4() = 0;
  left -= kItemHeaderBytes;
  // Must come before the table lookup, which would otherwise index past the ten entries.
  if (it.kind() >= kItemCases.size()) return Section::kDamaged;
  const u32 which = JumpTableCase(g, kChildReadItems, it.kind(), kItemCases);
  if (which == kJumpedAway) return r.Fail("item kind"), Section::kStopped;
  const bool old_block = which == kItemCaseBlock && version < kVersionItemBlock;
  const u32 bytes = old_block ? 12 : kItemPayloadBytes[which];
  // The 4 is the delay that follows the payload: the wide case with its 40 bytes needs 44 left.
  // Checking before the read keeps `left` exact for the skip.
  if (bytes + 4 > left) return Section::kDamaged;
  if (which != kItemCaseNone) {
    const u32 size = which == kItemCaseHeight  ? kItemHeightBlockBytes
                     : which == kItemCaseBlock ? kItemBlockBytes
                                               : bytes;
    const u32 payload = r.Allocate(size, "item payload");
    if (payload == 0) return Section::kStopped;
    it.payload() = payload;
    if (old_block) {
      // The old form's three words go to the places they have in the four-word form, passing over
      // the one at 8.
      for (const u32 at : {0u, 4u, 12u}) {
        if (!r.Words(payload + at, 4, "item payload")) return Section::kStopped;
      }
    } else if (which == kItemCaseHeight) {
      for (u32 at = 0; at < bytes; at += 4) {
        if (!r.Words(payload + at, 4, "item payload")) return Section::kStopped;
      }
      // Takes the height from the child's position, so the body must have been read before the
      // element section.
      g.Store<f32>(payload + 20, c.position()[1]);
    } else {
      if (!r.Read(payload, bytes, "item payload")) return Section::kStopped;
      if (which == kItemCaseWide) {
        Convert32(g, payload, 20);
        Convert32(g, payload + 24, 16);
      } else {
        Convert32(g, payload, bytes);
      }
    }
    left -= bytes;
  }
  if (!r.Words(it.delay().Address(), 4, "item")) return Section::kStopped;
  left -= 4;
  return Section::kDone;
}

// Appends one element and then reads its items, with the same meaning of damaged and stopped as in
// ReadItem. Items read before the damage stay on the element.
Section ReadElement(Reader& r, const ChildListNode& c, u32& last, u32& left, u32 version) {
  Env& g = r.g;
  if (left < kElementHeaderBytes) return Section::kDamaged;
  const u32 element = r.Allocate(ChildElement::kSize, "element");
  if (element == 0) return Section::kStopped;
  const ChildElement el = g[Guest<ChildElement>{element}];
  if (last == 0) {
    c.first_element() = element;
  } else {
    g[Guest<ChildElement>{last}].next() = element;
  }
  last = element;
  // The pointers are cleared before the first read, because the element already hangs on the child
  // and a release may follow at once.
  el.next() = 0;
  el.first_item() = 0;
  el.payload() = 0;
  for (const u32 at : {0u, 8u, 12u, 16u, 32u}) {
    if (!r.Words(element + at, 4, "element")) return Section::kStopped;
  }
  el.state() = 0;
  el.counters() = 0;
  // Holds the bytes from this element's own start to the section's end, header included: in a
  // section of 100 bytes the first element keeps 100, while `left` goes on with 80.
  el.section_left() = left;
  left -= kElementHeaderBytes;
  if (el.kind() >= kElementCases.size()) return Section::kDamaged;
  const u32 which = JumpTableCase(g, kChildReadElements, el.kind(), kElementCases);
  if (which == kJumpedAway) return r.Fail("element kind"), Section::kStopped;
  const u32 bytes = kElementPayloadBytes[which];
  if (bytes > left) return Section::kDamaged;
  const u32 payload = r.Allocate(bytes, "element payload");
  if (payload == 0) return Section::kStopped;
  el.payload() = payload;
  if (!r.Words(payload, bytes, "element payload")) return Section::kStopped;
  left -= bytes;
  if (which == kSwitchCase && (g.Load<u32>(payload + 8) & kSwitchDisabled) != 0) {
    el.state() = 0xFFFFFFFF;
  }
  u32 last_item = 0;
  // A count that is too high cannot run on: each item takes at least 16 bytes from `left`, and the
  // first that does not fit ends the section as damaged.
  for (u32 m = el.item_count(); m != 0; --m) {
    const Section s = ReadItem(r, c, element, last_item, left, version);
    if (s != Section::kDone) return s;
  }
  return Section::kDone;
}

// Reads the optional key table and then the element section. The section gives its size in bytes
// and no count of elements, so the loop runs until those bytes are used up.
bool ReadEventLists(Reader& r, Guest<ChildListOwner> self, u32 body) {
  Env& g = r.g;
  const u32 child = body - ChildListNode::kBodyOffset;
  const ChildListNode c = Node(g, child);
  const u32 version = DataVersion(g);
  if (version >= kVersionKeyTable) {
    if (!r.Words(c.keys_followed().Address(), 4, "key-table flag")) return false;
    if (c.keys_followed() != 0 && !ReadKeyTable(r, c, version)) return false;
  }
  if (!r.Words(c.has_elements().Address(), 4, "element-list flag")) return false;
  if (c.has_elements() == 0) return true;
  GuestFrame locals(g, self.address, 4);
  const u32 size_word = locals.Local(8, 4);
  if (!r.Words(size_word, 4, "element section size")) return false;
  u32 left = g.Load<u32>(size_word);
  u32 last = 0;
  while (left != 0) {
    // Every element that succeeds takes at least its 20 header bytes, so `left` falls on each turn
    // and the loop ends.
    const Section s = ReadElement(r, c, last, left, version);
    if (s == Section::kStopped) return false;
    if (s == Section::kDamaged) {
      // Reported here because the child is kept and the caller sees success. Skipping the rest
      // puts the stream at the motion data, so the loss is limited to this child's remaining
      // elements.
      ReportDamage(c.id(), "element section");
      return g.Call(sym::game::StreamSkip, r.stream, left) != 0 || r.Fail("element section");
    }
  }
  return true;
}

bool ReadKeys(Reader& r, const ChildMotion& record, u32 data) {
  Env& g = r.g;
  const u32 count = record.count();
  const s32 keys_count = static_cast<s32>(count);
  // A count with its top bit set is negative to the routine and reads nothing, but its size is
  // over 32 bits and Allocate refuses it. Only a count of 0 gets past this with no keys.
  const u32 keys = r.AllocateRead(u64{count} * ChildKey::kSize,
                                  keys_count > 0 ? u64{count} * ChildKey::kSize : 0, "key count");
  if (keys == 0) return false;
  // Stored before the keys are read, so that from here on the motion block owns the array and the
  // child's release can find it.
  g.Store<u32>(data, keys);
  const u32 n = keys_count > 0 ? count : 0;
  if (!r.Read(keys, n * ChildKey::kSize, "keys")) {
    // The release destroys every key's matrix word.
    for (u32 i = 0; i < n; ++i) g[Guest<ChildKey>{keys + ChildKey::kSize * i}].matrix() = 0;
    return false;
  }
  for (u32 i = 0; i < n; ++i) {
    const u32 k = keys + ChildKey::kSize * i;
    Convert32(g, k, 4);
    Convert32(g, k + 132, 16);
    Convert32(g, k + 156, 4);
    Convert32(g, k + 168, 4);
    Convert32(g, k + 164, 4);
    Convert32(g, k + 4, 48);
    Convert32(g, k + 52, 12);
    Convert32(g, k + 64, 12);
    Convert32(g, k + 76, 48);
    g.Call(sym::game::MemFloatsFromLittleEndian, k + 4, 48u);
    g.Call(sym::game::MemFloatsFromLittleEndian, k + 52, 12u);
    g.Call(sym::game::MemFloatsFromLittleEndian, k + 64, 12u);
    g.Call(sym::game::MemFloatsFromLittleEndian, k + 76, 48u);
    // Without a matrix chunk a key has no matrix.
    g[Guest<ChildKey>{k}].matrix() = 0;
  }
  GuestFrame locals(g, 0, 4);
  if (g.Call(sym::game::StreamFindChunk, r.stream, kMatrixChunkType, locals.Local(8, 4), 0u) == 0)
    return true;
  // One matrix is read as a pattern and each key gets its own pool copy, because the release
  // destroys the keys' matrices one by one. A shared one would be destroyed several times.
  const u32 m = g.Call(sym::game::MatrixCreate);
  if (m == 0) return r.Fail("key matrix");
  const bool read = g.Call(sym::game::ReadMatrixChunk, r.stream, m) != 0;
  for (u32 i = 0; read && i < n; ++i) {
    const u32 copy = PoolMatrixCopy(g, m);
    // Keys already served keep their copies for the child's release to destroy; the pattern
    // belongs to no key and has to go here.
    if (copy == 0) {
      g.Call(sym::game::MatrixDestroy, m);
      return r.Fail("key matrix");
    }
    g[Guest<ChildKey>{keys + ChildKey::kSize * i}].matrix() = copy;
  }
  // Reached when the chunk could not be read as well, in which case the loop has made no copies.
  g.Call(sym::game::MatrixDestroy, m);
  return read || r.Fail("key matrix");
}

// The record of the motion, made unless one is there, with its header read.
u32 MotionRecord(Reader& r, const ChildListNode& c) {
  Env& g = r.g;
  u32 record = c.motion();
  if (record == 0) {
    record = r.Allocate(ChildMotion::kSize, "motion record");
    if (record == 0) return 0;
    // The header below fills only the first 12 bytes, so the rest of a new record has to start at
    // 0.
    GuestMemset(g, record, 0, ChildMotion::kSize);
    c.motion() = record;
  }
  for (const u32 at : {0u, 4u, 8u}) {
    if (!r.Words(record + at, 4, "motion record")) return 0;
  }
  return record;
}

bool ReadMotion(Reader& r, u32 body) {
  Env& g = r.g;
  // Nothing to read counts as success, so ChildReadMotion makes no report for a null stream or
  // body.
  if (r.stream == 0 || body == 0) return true;
  const ChildListNode c = Node(g, body - ChildListNode::kBodyOffset);
  for (const u32 at :
       {c.motion_flag().Address(), c.motion_kind().Address(), c.motion_word().Address()}) {
    if (!r.Read(at, 4, "motion")) return false;
  }
  Convert32(g, c.motion_kind().Address(), 4);
  Convert32(g, c.motion_flag().Address(), 4);
  Convert32(g, c.motion_word().Address(), 4);
  // The three words are in the stream even for a child without motion; a zero flag means that no
  // record follows them.
  if (c.motion_flag() == 0) return true;
  const u32 kind = c.motion_kind();
  if (kind == kMotionNone) return true;
  const u32 record = MotionRecord(r, c);
  if (record == 0) return false;
  const ChildMotion rec = g[Guest<ChildMotion>{record}];
  if (kind == kMotionKeyed) {
    if (rec.type() == kMotionTypeKeys) {
      const u32 d = r.Allocate(kKeyedBlockSize, "keyed block");
      if (d == 0) return false;
      rec.data() = d;
      const bool whole = r.Read(d, kKeyedBlockSize, "keyed block");
      // The stream's word is no key array of ours.
      g.Store<u32>(d, 0);
      // Tested only after the first word is cleared: a short read may have filled it already, and
      // the release that follows a failure would take it for a key array.
      if (!whole) return false;
      Convert32(g, d + 8, 24);
      Convert32(g, d + 36, 4);
      Convert32(g, d + 40, 128);
      if (!ReadKeys(r, rec, d)) return false;
    }
    if (rec.type() == kMotionTypeWords) {
      const u32 d = r.Allocate(kWordsBlockSize, "motion block");
      if (d == 0) return false;
      rec.data() = d;
      if (!r.Read(d, kWordsBlockSize, "motion block")) return false;
      Convert32(g, d + 12, 4);
      Convert32(g, d, 12);
      Convert32(g, d + 16, 128);
    }
    return true;
  }
  if (kind == kMotionTyped) {
    // Only the pair type gets a block here. Another type without data has nothing to read into,
    // and this counts as success.
    if (rec.data() == 0 && rec.type() == kMotionTypePair) {
      const u32 d = r.Allocate(kPairBlockSize, "motion block");
      if (d == 0) return false;
      rec.data() = d;
    }
    if (rec.data() == 0) return true;
    if (!r.Read(rec.data(), kPairBlockSize, "motion block")) return false;
    Convert32(g, rec.data(), 4);
    g.Call(sym::game::MemFloatsFromLittleEndian, u32{rec.data()}, 4u);
    Convert32(g, rec.data() + 4, 4);
    return true;
  }
  if (kind == kMotionTriple) {
    if (rec.data() == 0) {
      const u32 d = r.Allocate(kTripleBlockSize, "motion block");
      if (d == 0) return false;
      rec.data() = d;
    }
    return r.Words(rec.data(), kTripleBlockSize, "motion block");
  }
  // A kind not handled above takes nothing beyond the record's header from the stream.
  return true;
}

bool ReadListed(Reader& r, Guest<ChildListOwner> self) {
  Env& g = r.g;
  const ChildListOwner owner = g[self];
  if (!r.Read(owner.listed_count().Address(), 2, "listed count")) return false;
  g.Call(sym::game::MemFromLittleEndian16, owner.listed_count().Address(), 2u);
  if (!r.Words(owner.register_parts().Address(), 4, "listed flag")) return false;
  const u32 count = owner.listed_count();
  // The count is copied out and the field starts again at 0, so that it only ever covers filled
  // slots, even when the reading stops halfway.
  owner.listed_count() = 0;
  u32 stored = count;
  if (stored > ChildListOwner::kListedSlots) {
    ReportDamage(kUnknownChild, "listed count");
    stored = ChildListOwner::kListedSlots;
  }
  const u32 ids = r.Allocate(u64{stored} * 4, "listed ids");
  if (ids == 0) return false;
  owner.listed_ids() = ids;
  for (u32 i = 0; i < stored; ++i) owner.listed()[i] = 0;
  const Guest<WorldRoot> scene = CurrentWorldRoot(g);
  const WorldRoot root = g[scene];
  GuestFrame locals(g, self.address, 4);
  const u32 id_word = locals.Local(8, 4);
  u32 kept = 0;
  for (u32 i = 0; i < count; ++i) {
    if (!r.Words(id_word, 4, "listed ids")) return false;
    // Surplus ids are still taken from the stream but dropped: a count of 120 reads 120 words and
    // considers the first 100.
    if (i >= stored) continue;
    const u32 id = g.Load<u32>(id_word);
    // The id is looked up in the owner's list, so the children must be linked before this runs.
    const u32 child = g.Call(sym::game::ChildListFindById, self.address, id);
    const u32 object = child != 0
                           ? g.Call(sym::game::ObjectFromHandle, root.object_table().Get().address,
                                    u32{Node(g, child).target()})
                           : 0;
    if (object == 0) {
      ReportDamage(id, "listed id");
      // A bad id leaves no gap, since `kept` does not move: of three ids with the second unknown,
      // the first and third land in slots 0 and 1 of both arrays.
      continue;
    }
    g.Store<u32>(ids + 4 * kept, id);
    owner.listed()[kept] = object;
    owner.listed_count() = static_cast<u16>(++kept);
    const u32 world = EngineWorldOf(g, scene).address;
    g.Call(sym::game::ObjectSetInWorld, object, world, 0u, 1u);
    if (owner.register_parts() != 0) {
      g.Call(sym::game::ModelPartsCallbackA, g.Call(sym::game::ObjectGetModel, object));
      g.Call(sym::game::ModelPartsCallbackB, g.Call(sym::game::ObjectGetModel, object),
             kListedPartMode);
    }
  }
  return true;
}

}  // namespace

void ChildReadMotion(Env& g, Guest<ChildListOwner>, u32 stream, u32 body) {
  Reader r{g, stream};
  // The id is only for the report, and a null body has no node to take it from.
  if (body != 0) r.id = Node(g, body - ChildListNode::kBodyOffset).id();
  if (!ReadMotion(r, body)) r.Report();
}

// An entry point without a result: damage is reported and not returned, and what was read until
// then stays on the child.
void ChildReadEventLists(Env& g, Guest<ChildListOwner> self, u32 stream, u32 body) {
  if (stream == 0) return;
  Reader r{g, stream, Node(g, body - ChildListNode::kBodyOffset).id()};
  if (!ReadEventLists(r, self, body)) r.Report();
}

void ChildReadBody(Env& g, Guest<ChildListOwner> self, u32 stream, u32 body) {
  Reader r{g, stream, Node(g, body - ChildListNode::kBodyOffset).id()};
  if (!ReadBody(r, self, body)) r.Report();
}

// Returns 0 only for a null stream or an empty chunk. A stream without the chunk gives 1, and so
// does damaged data, so the result does not tell a caller that every child was read.
u32 ChildListRead(Env& g, Guest<ChildListOwner> self, u32 stream) {
  if (stream == 0) return 0;
  u32 size = 0;
  {
    GuestFrame locals(g, self.address, 4);
    if (g.Call(sym::game::StreamFindChunk, stream, kChildListChunk, locals.Local(8, 4), 0u) == 0)
      return 1;
    size = g.Load<u32>(locals.Local(8, 4));
  }
  if (size == 0) return 0;
  const ChildListOwner owner = g[self];
  Reader r{g, stream};
  r.limit = StreamBytesKnownLeft(g, Guest<Stream>{stream});
  u32 linked = 0;
  const auto stop = [&] {
    // The field was filled from the stream, so it has to be brought back to the number of children
    // really in the list.
    owner.child_count() = linked;
    r.Report();
    return 1u;
  };
  if (!r.Words(owner.child_count().Address(), 4, "child count") ||
      !r.Words(owner.next_child_id().Address(), 4, "next id")) {
    return stop();
  }
  const u32 count = owner.child_count();
  // Each child takes at least its id's four bytes of the chunk.
  if (u64{count} * 4 > size) return r.Fail("child count"), stop();
  // Holds the address of the pointer to fill next, first the owner's head and later the last
  // child's next field, so the first child needs no case of its own.
  u32 link = owner.first_child().Address();
  for (u32 i = 0; i < count; ++i) {
    r.id = kUnknownChild;
    const u32 child = r.Allocate(ChildListNode::kSize, "child");
    if (child == 0) return stop();
    // Must come before any read, because a failed child goes to ReleaseChild, which follows the
    // pointers in it.
    ChildInit(g, self, child);
    const ChildListNode c = Node(g, child);
    const u32 body = child + ChildListNode::kBodyOffset;
    // The parts are read in the order they have in the stream, and the first failure skips the
    // others. The comma stores the id in the reader, so later damage is reported under this child.
    const bool read = r.Words(child, 4, "id") && (r.id = c.id(), ReadBody(r, self, body)) &&
                      ReadEventLists(r, self, body) && ReadMotion(r, body);
    if (!read) {
      // Not handed to the audio layer yet: nothing to stop.
      c.voice() = 0xFFFFFFFF;
      // This child was never linked, so its blocks and then the node are freed here; children read
      // before it stay in the list.
      ReleaseChild(g, child, ReleaseCopy::kFreeAll);
      Free(g, child);
      return stop();
    }
    // Up to 0x100D the body bytes are not in the data, so the value is derived: a set motion flag
    // with kind 2 gives 1, anything else 0.
    if (DataVersion(g) <= kVersionNodeFlag) {
      c.casting() = c.motion_flag() != 0 && c.motion_kind() == 2 ? 1 : 0;
      c.body_word148() = 0;
    }
    const u32 name = c.sound_name() != 0 ? u32{c.sound_name()} : kChildDefaultSoundName;
    // Passes the address of the voice word and not its value; it is asked only for a child that
    // was read whole.
    g.Call(sym::game::AudioLoadRequest, name, c.voice().Address());
    g.Store<u32>(link, child);
    // Ends the list after every child, so it can be walked even if the next one fails.
    c.next() = 0;
    link = c.next().Address();
    ++linked;
  }
  if (DataVersion(g) < kVersionListed) return 1;
  r.id = kUnknownChild;
  // Damage among the listed objects costs no children: all of them are linked by now and the
  // result is still 1.
  if (!ReadListed(r, self)) r.Report();
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildReadMotion),
    QV_SYMBOL_ROW(Thiscall, game::ChildReadEventLists),
    QV_SYMBOL_ROW(Thiscall, game::ChildReadBody),
    QV_SYMBOL_ROW(Thiscall, game::ChildListRead),
};

}  // namespace
}  // namespace qv::game
