// The child-list chunk: a level's chunk laid by the stream builders read field by field,
// written back and read again the same, cloned and freed to the heap as before; the body
// readers' versioned layouts, the motion kinds, the element section, and damaged chunks
// that stop the reading with the children read before kept.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "engine/testing/chunk_bytes.h"
#include "game/commands/child_list.h"
#include "game/commands/child_list_parts.h"
#include "game/commands/testing/child_list_fixture.h"
#include "game/testing/stream_bytes.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/commands.h"

namespace qv::game::child_list_reader_test {
namespace {

using qv::testing::ChunkBytes;
using testing::ChildListFixture;
using testing::Hex;

// Every chunk built here numbers its children from the first id the list gives out, so a read
// child, a fresh ChildListAdd and a chunk's next id can all be written as offsets from kId.
constexpr u32 kId = kFirstChildId;
constexpr u32 kHandle = 0x2000010;
// The value lies in the 0x7000000 range that LevelObjectGetModel accepts, while kHandle does not.
// A child aimed at this id logs "move" in the tests below; one aimed at kHandle logs "place".
constexpr u32 kLevelObject = 0x7000020;

// Gives the length of the common prefix. Equal vectors give their size, but so does a vector that
// is a prefix of the other, so a caller that wants equality must compare the sizes as well.
size_t FirstDifference(const std::vector<u8>& a, const std::vector<u8>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// Copies the word out because `at` need not be aligned. The caller must leave four bytes from `at`
// inside the vector.
u32 Word(const std::vector<u8>& bytes, size_t at) {
  u32 w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

using testing::Bytes;

// One item of the stream: its kind and payload words (the reader's size for the kind).
struct HostItem {
  u32 kind;
  u32 payload_words;
};
// The payload sizes in words by item kind, as the reader takes them from version 0x100C.
constexpr u32 kItemWords[10] = {4, 10, 4, 4, 6, 4, 0, 7, 5, 5};
// Payload words by element kind, laid between the element's five header words and its first item.
constexpr u32 kElementWords[5] = {2, 4, 3, 1, 1};

// Lays five header words, the payload for the kind, then the items. An item is three words, its
// payload and one closing word, 0xDE1A plus its kind, which the reader stores as the delay.
// Element(2, {6}) is 20 + 12 + (12 + 0 + 4) = 48 bytes. The kinds index the two size tables, so an
// unknown kind has to be patched into finished bytes instead of being asked for here.
std::vector<u8> Element(u32 kind, const std::vector<u32>& item_kinds, u32 switch_flags = 0) {
  Bytes e;
  e.U(0xE0 + kind).U(kind).U(0x99).U(0x16).U(static_cast<u32>(item_kinds.size()));
  // The switch flags are the third payload word of a kind 1 element; for the other kinds
  // switch_flags is ignored.
  for (u32 i = 0; i < kElementWords[kind]; ++i) e.U(kind == 1 && i == 2 ? switch_flags : 0xA0 + i);
  for (const u32 k : item_kinds) {
    e.U(0x10 + k).U(0x44).U(k);
    for (u32 i = 0; i < kItemWords[k]; ++i) e.U(0x100 * (k + 1) + i);
    e.U(0xDE1A + k);
  }
  return e.b;
}

// The present flag and the byte size come before the elements. The size counts the elements alone,
// not these two words, and the reader counts it down as it goes.
std::vector<u8> Section(const std::vector<std::vector<u8>>& elements) {
  Bytes s;
  u32 size = 0;
  for (const auto& e : elements) size += static_cast<u32>(e.size());
  s.U(1).U(size);
  for (const auto& e : elements) s.Append(e);
  return s.b;
}

// What varies between test children. The defaults describe a child with no target, no name, no
// mover and no block, standing at 1, 2, 3, so a test sets just the parts it looks at.
struct Body {
  u32 target = kNoTarget;
  u32 parameter = 0xFFFFFFFF;
  bool matrix = true;
  f32 position[3] = {1, 2, 3};
  std::string name;
  bool mover = false;
  u32 mover_flags = 0;
  bool block = false;
};

// The builders nest: BodyBytes, a key table, an element section and a motion make a Child, and
// Children with a tail make a Chunk. The version handed to the builders must be the one set with
// Version(), since the reader picks its layout by the latter.
class ChildListReads : public ChildListFixture {
 protected:
  // A matrix chunk as the engine writes it.
  std::vector<u8> MatrixChunk(f32 x, f32 y, f32 z) {
    const u32 m = PoolMatrix(x, y, z);
    const u32 stream = OpenWrite();
    CallCdecl(sym::game::MatrixStreamWrite.address, m, stream);
    CallCdecl(sym::game::MatrixDestroy.address, m);
    return CloseWrite(stream);
  }
  // Six words come first, 24 bytes, then the matrix chunk. The layout grows with the version:
  // 0x100D adds the last word, 0x100E two words after the matrix, 0x1010 two more behind those.
  // The damage tests compute offsets from this order, so a change here moves them too.
  std::vector<u8> BodyBytes(u32 version, const Body& b) {
    Bytes a;
    a.U(0xB0).U(b.target).U(b.parameter).U(1).U(b.mover ? 1 : 0).U(b.block ? 1 : 0);
    if (b.matrix) a.Append(MatrixChunk(b.position[0], b.position[1], b.position[2]));
    if (version >= 0x100E) a.U(7).U(8);
    if (version >= 0x1010) a.U(0xFFFFFFFF).U(0);
    // The length leaves out the closing zero: "drum" is laid as 4 and then five bytes. An empty
    // name is the zero length alone, with no terminator.
    a.U(static_cast<u32>(b.name.size()));
    if (!b.name.empty()) {
      for (const char ch : b.name) a.B(static_cast<u8>(ch));
      a.B(0);
    }
    if (b.mover) {
      // Path 0x8000003 from phase 0.25, the flags given; words 5 to 35 numbered.
      a.U(0x8000003).U(b.mover_flags).U(2).U(1).U(0).F(0.25f).F(-1.0f).F(0.0f).U(1).U(0);
      a.Fill(26, 0x300);
    }
    if (b.block) a.Fill(6, 0x600);
    for (u32 i = 0; i < 6; ++i) a.F(10.0f + i);
    a.F(0.5f).F(0.25f).F(0.125f).U(0x77);
    if (version >= 0x100D) a.U(0x1D);
    return a.b;
  }
  // Six header words, a block of 42 words, 43 words for each key, then one matrix chunk shared by
  // all keys. Three keys take 24 + 168 + 3 * 172 = 708 bytes before the matrix chunk. The count is
  // the fifth word, at byte 16, where the damage tests patch it.
  std::vector<u8> KeyedMotion(u32 count, bool matrix = true) {
    Bytes m;
    m.U(1).U(kMotionKeyed).U(0x28).U(kMotionTypeKeys).U(count).U(0x2C);
    m.U(0xBAD).Fill(41, 0x400);
    for (u32 k = 0; k < count; ++k) m.Fill(43, 0x1000 * (k + 1));
    if (matrix) m.Append(MatrixChunk(4, 5, 6));
    return m.b;
  }
  // Up to 0x1002 a child has no key table flag at all, so laying a zero there would shift
  // everything after it by a word.
  static std::vector<u8> NoKeys(u32 version) {
    Bytes k;
    if (version > 0x1002) k.U(0);
    return k.b;
  }
  static std::vector<u8> NoElements() { return Bytes().U(0).b; }
  static std::vector<u8> NoMotion() { return Bytes().U(0).U(0).U(0).b; }
  std::vector<u8> Child(u32 id, u32 version, const Body& b, const std::vector<u8>& keys,
                        const std::vector<u8>& elements, const std::vector<u8>& motion) {
    return Bytes()
        .U(id)
        .Append(BodyBytes(version, b))
        .Append(keys)
        .Append(elements)
        .Append(motion)
        .b;
  }
  // The tail is the listed block, a halfword, a word and then the ids. Chunks before 0x1006 have
  // none, and leaving it empty ends the chunk right after the last child.
  std::vector<u8> Chunk(u32 count, u32 next, const std::vector<std::vector<u8>>& children,
                        const std::vector<u8>& tail = {}) {
    Bytes p;
    p.U(count).U(next);
    for (const auto& c : children) p.Append(c);
    p.Append(tail);
    return ChunkBytes().Chunk(kChildListChunk, p.b).bytes();
  }
  // The refusal is armed after the stream is open and lifted before it closes, so the count of
  // allocations starts with the reader's own. Zero refuses none.
  u32 Read(const std::vector<u8>& bytes, u32 refuse = 0) {
    const u32 stream = OpenRead(bytes);
    FailAllocation(refuse);
    const u32 read = Call("game::ChildListRead", stream);
    FailAllocation(0);
    Close(stream);
    return read;
  }
  // Writing is not free of side effects: it refreshes item delays from their payloads and clears
  // some payload words, so checks on values as read must come before this call.
  std::vector<u8> Write() {
    const u32 stream = OpenWrite();
    EXPECT_EQ(Call("game::ChildListWrite", stream), 1u);
    return CloseWrite(stream);
  }
  // The id block is a separate allocation that the test gives back itself; otherwise the
  // LiveBlocks comparisons would count it as lost. Clearing the pointer keeps a second call from
  // freeing it twice.
  void Release() {
    Call<void>("game::ChildListFreeAll");
    Env g = env();
    if (Owner().listed_ids() != 0) g.Call(EngineMemory(g).free(), u32{Owner().listed_ids()});
    Owner().listed_ids() = 0;
    Owner().listed_count() = 0;
  }
  ChildElement E(u32 at) { return env()[Guest<ChildElement>{at}]; }
  ChildItem I(u32 at) { return env()[Guest<ChildItem>{at}]; }
  std::vector<std::string> Logged(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : log) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // A level's chunk: a group child naming two members by id, one placing an object and
  // one a level object; a mover, the block, keyed motion, every element and item kind;
  // the object listed.
  std::vector<u8> LevelChunk(u32 version) {
    // The targets must exist before the chunk is read, because reading a child also places its
    // object.
    PlantObject(kHandle);
    PlantLevelObject(kLevelObject, 0x950);
    Body group;
    group.name = "drum";
    group.mover = true;
    group.mover_flags = 0x4;
    group.block = true;
    group.position[1] = 7.5f;
    Bytes keys;
    // A present flag, three values of mixed width and the entry count in one byte. Each entry is a
    // child id and three floats, 16 bytes, so the second entry's floats are found at entries + 20.
    keys.U(1).U(0x51).H(0x52).U(0x53).B(2);
    keys.U(kId + 1).F(1).F(0).F(0).U(kId + 2).F(0).F(0).F(-2);
    const std::vector<u8> elements =
        Section({Element(0, {0, 1, 2, 3, 4}), Element(1, {5, 6}, 0x4000), Element(2, {7, 8, 9}),
                 Element(3, {}), Element(4, {6})});
    Body member;
    member.target = kHandle;
    member.parameter = 3;
    Body level_member;
    level_member.target = kLevelObject;
    level_member.position[0] = 9;
    Bytes listed;
    // One listed id, naming the child aimed at kHandle; the reader turns it into that object's
    // address and keeps the id beside it.
    listed.H(1).U(1).U(kId + 1);
    return Chunk(3, kId + 3,
                 {Child(kId, version, group, keys.b, elements, KeyedMotion(3)),
                  Child(kId + 1, version, member, NoKeys(version), NoElements(), NoMotion()),
                  Child(kId + 2, version, level_member, NoKeys(version), NoElements(),
                        Bytes().U(1).U(kMotionTriple).U(0).U(0).U(0).U(0).Fill(3, 0x70).b)},
                 listed.b);
  }
};

// From 0x1010 the writer lays the floor's word block where the reader takes it.
TEST_F(ChildListReads, ChildListReadTakesALevelChunkAndWriteGivesItBack) {
  for (const u32 version : {0x100Eu, 0x100Fu, 0x1010u, 0x1015u}) {
    SCOPED_TRACE(Hex(version));
    Version(version);
    log.clear();
    const std::vector<u8> chunk = LevelChunk(version);
    // Counted after LevelChunk on purpose: planting the objects and writing matrix chunks leave
    // blocks of their own that Release does not give back.
    const u32 before = LiveBlocks();
    ASSERT_EQ(Read(chunk), 1u);
    EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2}));
    EXPECT_EQ(u32{Owner().child_count()}, 3u);
    EXPECT_EQ(u32{Owner().next_child_id()}, kId + 3);
    const ChildListNode group = N(Find(kId));
    EXPECT_EQ(Floats(group.position().Address(), 3), (std::vector<f32>{1, 7.5f, 3}));
    EXPECT_EQ(u32{group.casting()}, 7u);
    // The floor id comes out as none either way: laid as 0xFFFFFFFF from 0x1010, filled in by the
    // reader before that.
    EXPECT_EQ(u32{group.floor_id()}, ~0u);
    EXPECT_EQ(u32{group.node_flag()}, 0x1Du);
    // The mover starts as a reset leaves it: running from bit 2, first placement pending.
    const ChildMover m = env()[Guest<ChildMover>{group.mover()}];
    // Path id 0x8000003 has become the entry 0x8803, and phase 0.25 has become time 2.5. The laid
    // flags 0x4 gain the two low bits, giving 0x7.
    EXPECT_EQ(u32{m.path_entry()}, 0x8803u);
    EXPECT_EQ(u32{m.flags()}, 0x7u);
    EXPECT_EQ(f32{m.time()}, 2.5f);
    EXPECT_EQ(u32{m.direction()}, 1u);
    EXPECT_EQ(env().Load<u32>(group.block()), 0x600u);
    const ChildKeyTable t = env()[Guest<ChildKeyTable>{group.key_table()}];
    EXPECT_EQ(u32{t.count()}, 2u);
    EXPECT_EQ(u32{t.word4()}, 0x52u);
    EXPECT_EQ(Floats(t.entries() + 20, 3), (std::vector<f32>{0, 0, -2}));
    // The keys: each its own matrix, all the chunk's.
    const ChildMotion motion = env()[Guest<ChildMotion>{group.motion()}];
    EXPECT_EQ(u32{motion.count()}, 3u);
    // The record's data is the keyed block, whose first word is the address of the key array.
    const u32 keys = env().Load<u32>(motion.data());
    std::vector<u32> matrices;
    for (u32 k = 0; k < 3; ++k) {
      const u32 key = keys + ChildKey::kSize * k;
      EXPECT_EQ(env().Load<u32>(key), 0x1000u * (k + 1));
      matrices.push_back(env()[Guest<ChildKey>{key}].matrix());
      // Byte 48 is the matrix's thirteenth float, where the position starts. One matrix chunk was
      // laid, yet each key holds its own copy, so a key can be freed without touching its
      // neighbour's matrix.
      EXPECT_EQ(Floats(matrices.back() + 48, 3), (std::vector<f32>{4, 5, 6}));
    }
    EXPECT_NE(matrices[0], matrices[1]);
    EXPECT_NE(matrices[1], matrices[2]);
    // Elements in stream order, each with the section's bytes left; the switch disabled.
    std::vector<u32> kinds, lefts;
    u32 e = group.first_element();
    for (u32 at = e; at != 0; at = E(at).next()) {
      kinds.push_back(E(at).kind());
      lefts.push_back(E(at).section_left());
      EXPECT_EQ(u32{E(at).counters()}, 0u);
    }
    EXPECT_EQ(kinds, (std::vector<u32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(lefts.size(), 5u);
    // An element records the section's bytes from itself onward, so the first holds the full size
    // and the next one less.
    EXPECT_GT(lefts[0], lefts[1]);
    EXPECT_EQ(u32{E(e).state()}, 0u);
    // The second element is the kind 1 element laid with flags 0x4000, and its state reads as all
    // ones; the first element's state stays 0.
    EXPECT_EQ(u32{E(E(e).next()).state()}, ~0u);
    const u32 third = E(E(e).next()).next();
    u32 height_item = E(third).first_item();
    while (I(height_item).kind() != 9) height_item = I(height_item).next();
    // Kind 9 lays five payload words, 20 bytes, so the float at byte 20 is not from the stream: it
    // is the child's own height, 7.5.
    EXPECT_EQ(env().Load<f32>(I(height_item).payload() + 20), 7.5f);
    // The item was laid with 0x44 as its second word; the read leaves zero there.
    EXPECT_EQ(u32{I(E(e).first_item()).word4()}, 0u);
    // Each child placed, visited and handed to the audio layer.
    EXPECT_EQ(Logged("place "),
              (std::vector<std::string>{"place " + Hex(kHandle) + " 1.000000 2.000000 3.000000"}));
    EXPECT_EQ(Logged("move "),
              (std::vector<std::string>{"move " + Hex(kLevelObject) + " 9.000000"}));
    EXPECT_EQ(Logged("visit ").size(), 1u);
    // The children without a name are handed over as "amb". The address passed is 244 bytes into
    // the child.
    EXPECT_EQ(Logged("sound "),
              (std::vector<std::string>{"sound drum " + Hex(Find(kId) + 244),
                                        "sound amb " + Hex(Find(kId + 1) + 244),
                                        "sound amb " + Hex(Find(kId + 2) + 244)}));
    EXPECT_EQ(u32{Owner().listed_count()}, 1u);
    EXPECT_EQ(u32{Owner().listed()[0]}, objects.at(kHandle));
    EXPECT_EQ(env().Load<u32>(Owner().listed_ids()), kId + 1);
    EXPECT_EQ(Logged("out "), (std::vector<std::string>{"out " + Hex(objects.at(kHandle)) + " " +
                                                        Hex(kWorld) + " 00000000 00000001"}));

    // Written back, the chunk reads to a list that writes the same bytes.
    const std::vector<u8> written = Write();
    u32 size_word = 0;
    std::memcpy(&size_word, written.data() + 4, 4);
    // Two leading words, three children at an id and 0xE0 bytes each, the listed block's 6-byte
    // head and one id: 8 + 684 + 6 + 4 = 702. Names, elements, keys and matrix chunks are not in
    // it.
    EXPECT_EQ(size_word, 8u + 3 * (4 + 0xE0) + 6 + 4);
    // The items' delays come from their payloads.
    EXPECT_EQ(u32{I(E(e).first_item()).delay()}, 0x100u + 3);
    // The first list has to go before the second read, so that the ids and the block count start
    // over.
    Release();
    ASSERT_EQ(Read(written), 1u);
    // The same bytes but the guest addresses the keyed motion writes as they are: the
    // keyed block's first word (the keys) and each key's matrix word.
    std::vector<u8> again = Write();
    ASSERT_EQ(again.size(), written.size());
    const size_t key_word = FirstDifference(again, written);
    // 0x2C closes the motion header, so finding it just before the first difference shows that the
    // difference is the keyed block's address word and not a lost field.
    EXPECT_EQ(Word(again, key_word - 4), 0x2Cu);
    // The keyed block is 168 bytes, a key 172, and a key's matrix word sits at byte 128. For the
    // third key that is 168 + 344 + 128 = 640 past key_word. These words differ between two reads
    // without any fault, so they are overwritten before the final comparison.
    for (const size_t at : {key_word, key_word + 168 + 128, key_word + 168 + 172 + 128,
                            key_word + 168 + 2 * 172 + 128}) {
      std::memcpy(again.data() + at, written.data() + at, 4);
    }
    EXPECT_EQ(FirstDifference(again, written), written.size());
    EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2}));

    // Cloning the group child and freeing all leaves the heap as before the read.
    const u32 clone = Call("game::ChildListClone", kId);
    EXPECT_EQ(clone, kId + 3);
    // The group's key table names the other two children, so cloning it copies them as well: three
    // children become six.
    EXPECT_EQ(Ids().size(), 6u);
    Release();
    EXPECT_EQ(LiveBlocks(), before);
  }
}

// The writer's size word counts a child's id and body size, not its keys: a child of many
// keys, as a walkable patch has, reads back from what the writer wrote.
TEST_F(ChildListReads, ChildListReadTakesBackKeysTheSizeWordDoesNotCount) {
  Version(0x1010);
  constexpr u32 kKeys = 6;
  ASSERT_EQ(
      Read(Chunk(1, kId + 1,
                 {Child(kId, 0x1010, Body{}, NoKeys(0x1010), NoElements(), KeyedMotion(kKeys))},
                 Bytes().H(0).U(0).b)),
      1u);
  const std::vector<u8> written = Write();
  u32 size_word = 0;
  std::memcpy(&size_word, written.data() + 4, 4);
  // By the same sum as in the level test the size word is 8 + 228 + 6 = 242, while six keys of 43
  // words alone take 1032 bytes. A reader that took the size word as a limit would stop inside the
  // keys.
  EXPECT_LT(size_word, kKeys * ChildKey::kSize);
  Release();
  ASSERT_EQ(Read(written), 1u);
  ASSERT_EQ(Ids(), (std::vector<u32>{kId}));
  const ChildMotion motion = env()[Guest<ChildMotion>{N(Find(kId)).motion()}];
  ASSERT_EQ(u32{motion.count()}, kKeys);
  const u32 keys = env().Load<u32>(motion.data());
  for (u32 k = 0; k < kKeys; ++k)
    EXPECT_EQ(env().Load<u32>(keys + ChildKey::kSize * k), 0x1000u * (k + 1)) << k;
  Release();
}

// The cases sit on both sides of the versions where the layout changes, and one child pair is read
// under each. Laying the wrong form for a version would shift the later fields, so the values
// checked also show that the reader stayed in step.
TEST_F(ChildListReads, ChildListReadVersionsChooseTheLayout) {
  struct Case {
    u32 version;
    u32 casting, node_flag;
  };
  for (const Case c : {Case{0x1002, 0, 0}, Case{0x1004, 0, 0}, Case{0x1005, 0, 0},
                       Case{0x100C, 1, 0}, Case{0x100D, 1, 0x1D}, Case{0x1010, 7, 0x1D}}) {
    SCOPED_TRACE(Hex(c.version));
    Version(c.version);
    log.clear();
    // A marker value: before 0x1006 the chunk has no listed block, and the count must come through
    // the read unchanged.
    Owner().listed_count() = 0x55;
    Bytes keys;
    keys.U(1).U(0).H(0).U(0).B(2);
    if (c.version >= 0x1005) {
      // From 0x1005 an entry carries three floats; before that it is a bare id and the reader
      // fills the floats with zero. kId + 2 names no child in this chunk, and the table keeps it
      // all the same.
      keys.U(kId + 1).F(0).F(0).F(0).U(kId + 2).F(0).F(0).F(0);
    } else {
      keys.U(kId + 1).U(kId + 2);
    }
    const std::vector<u8> motion2 = Bytes().U(1).U(2).U(0).U(0x2B).U(0).U(0).b;
    std::vector<u8> tail;
    if (c.version >= 0x1006) tail = Bytes().H(0).U(0).b;
    ASSERT_EQ(
        Read(Chunk(
            2, kId + 9,
            {Child(kId, c.version, Body{}, c.version > 0x1002 ? keys.b : NoKeys(c.version),
                   NoElements(), motion2),
             Child(kId + 1, c.version, Body{}, NoKeys(c.version), NoElements(), KeyedMotion(0))},
            tail)),
        1u);
    ASSERT_EQ(Ids().size(), 2u);
    const ChildListNode a = N(Find(kId));
    const ChildListNode b = N(Find(kId + 1));
    // Before 0x100E the casting flag comes from the motion: kind 2 gives 1, kind 1 gives 0.
    EXPECT_EQ(u32{a.casting()}, c.version <= 0x100D ? 1u : 7u);
    EXPECT_EQ(u32{b.casting()}, c.version <= 0x100D ? 0u : 7u);
    EXPECT_EQ(u32{a.body_word148()}, c.version <= 0x100D ? 0u : 8u);
    EXPECT_EQ(u32{a.floor_id()}, ~0u);
    EXPECT_EQ(u32{a.node_flag()}, c.version >= 0x100D ? 0x1Du : 0u);
    if (c.version > 0x1002) {
      const ChildKeyTable t = env()[Guest<ChildKeyTable>{a.key_table()}];
      EXPECT_EQ(env().Load<u32>(t.entries() + 16), kId + 2);
      EXPECT_EQ(Floats(t.entries() + 20, 3), std::vector<f32>(3, 0.0f));
    } else {
      EXPECT_EQ(u32{a.key_table()}, 0u);
    }
    // Kind 2: a record with its header and no data.
    const ChildMotion r = env()[Guest<ChildMotion>{a.motion()}];
    EXPECT_EQ(u32{r.type()}, 0x2Bu);
    EXPECT_EQ(u32{r.data()}, 0u);
    // Kind 1 with no keys: the matrix chunk still read.
    const ChildMotion k = env()[Guest<ChildMotion>{b.motion()}];
    EXPECT_EQ(u32{k.count()}, 0u);
    EXPECT_EQ(u32{Owner().listed_count()}, c.version >= 0x1006 ? 0u : 0x55u);
    // The marker goes before Release, so that ChildListFreeAll does not run with a count that no
    // list stands behind.
    Owner().listed_count() = 0;
    Release();
  }
}

// After the flag, kind and word, a record starts with three words, the type first. Kind 2 ends
// there. Kind 0 adds three words, kind 1 type 0 adds 36, and kind 4 adds two for type 7 but none
// for type 4. Flag 0 and kind 3 make no record and read nothing further.
TEST_F(ChildListReads, ChildReadMotionKindsAndTypes) {
  struct Case {
    const char* name;
    std::vector<u32> words;  // after flag, kind and word
    u32 flag, kind;
    u32 data_bytes;  // 0: no record data
    bool record;
  };
  const std::vector<Case> cases = {
      {"flag 0", {}, 0, 1, 0, false},
      {"kind 3", {}, 1, 3, 0, false},
      {"kind 2", {5, 6, 7}, 1, 2, 0, true},
      {"kind 4 type 7", {7, 6, 5, 0x3F800000, 9}, 1, 4, 8, true},
      {"kind 4 type 4", {4, 6, 5}, 1, 4, 0, true},
      {"kind 0", {4, 6, 5, 1, 2, 3}, 1, 0, 12, true},
      {"kind 1 type 0", {0, 6, 5}, 1, 1, 144, true},
  };
  Close(OpenRead({0}));  // the stream module takes its block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 before = LiveBlocks();
    const u32 child = Find(Call("game::ChildListAdd"));
    Bytes s;
    s.U(c.flag).U(c.kind).U(0x28);
    for (const u32 w : c.words) s.U(w);
    if (c.data_bytes == 144) s.Fill(36, 0x90);
    s.U(0xEEEE);  // what follows stays unread
    const u32 stream = OpenRead(s.b);
    // Called directly with the address 16 bytes into the child, so the motion is tested without a
    // body or chunk around it.
    Call<void>("game::ChildReadMotion", stream, child + 16);
    const u32 rest = Allocate(4);
    // Reading the marker next proves that the reader took exactly its own words, neither fewer nor
    // more.
    EXPECT_EQ(CallCdecl(sym::game::StreamRead.address, stream, rest, 4u), 4u);
    EXPECT_EQ(env().Load<u32>(rest), 0xEEEEu);
    Close(stream);
    const ChildListNode n = N(child);
    // The flag and the word are stored even where no record is made.
    EXPECT_EQ(u32{n.motion_flag()}, c.flag);
    EXPECT_EQ(u32{n.motion_word()}, 0x28u);
    EXPECT_EQ(u32{n.motion()} != 0, c.record);
    if (c.record) {
      const ChildMotion r = env()[Guest<ChildMotion>{n.motion()}];
      EXPECT_EQ(u32{r.type()}, c.words[0]);
      EXPECT_EQ(r.data() != 0, c.data_bytes != 0);
      if (c.data_bytes != 0) {
        EXPECT_EQ(BlockSize(r.data()), c.data_bytes);
      }
    }
    Call<void>("game::ChildListFreeAll");
    EXPECT_EQ(LiveBlocks(), before);
  }
}

// Version 0x1005 has no listed block, so nothing follows the keys. Both matrix words must then be
// 0: the numbers laid in their place are no addresses and must not be kept, or freeing the keys
// would follow them.
TEST_F(ChildListReads, ChildReadMotionKeysWithoutAMatrixChunkHaveNoMatrix) {
  Version(0x1005);
  // The last child's keys end the stream.
  ASSERT_EQ(Read(Chunk(
                1, kId + 1,
                {Child(kId, 0x1005, Body{}, NoKeys(0x1005), NoElements(), KeyedMotion(2, false))})),
            1u);
  const ChildMotion r = env()[Guest<ChildMotion>{N(Find(kId)).motion()}];
  const u32 keys = env().Load<u32>(r.data());
  EXPECT_EQ(u32{env()[Guest<ChildKey>{keys}].matrix()}, 0u);
  EXPECT_EQ(u32{env()[Guest<ChildKey>{keys + ChildKey::kSize}].matrix()}, 0u);
}

TEST_F(ChildListReads, ChildReadBodyReadsOneBodyOrReportsWhereItStops) {
  Version(0x100F);
  Close(OpenRead({0}));  // the stream module takes its block
  const u32 rest = Allocate(4);
  Body b;
  b.name = "hum";
  const std::vector<u8> body = BodyBytes(0x100F, b);  // the matrix pool keeps its block
  const u32 before = LiveBlocks();
  const u32 child = Find(Call("game::ChildListAdd"));
  const u32 stream = OpenRead(Bytes().Append(body).U(0xEEEE).b);
  Call<void>("game::ChildReadBody", stream, child + ChildListNode::kBodyOffset);
  EXPECT_EQ(CallCdecl(sym::game::StreamRead.address, stream, rest, 4u), 4u);
  EXPECT_EQ(env().Load<u32>(rest), 0xEEEEu);
  Close(stream);
  const u32 name = N(child).sound_name();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + name)), "hum");

  qv::app::testing::LogCapture capture(1);
  child_parts::ResetDamageLinesForTest();
  const u32 other = Find(Call("game::ChildListAdd"));
  // Twenty bytes end after the fifth of the six leading words, so the body stops before its matrix
  // chunk.
  const u32 cut = OpenRead(std::vector<u8>(body.begin(), body.begin() + 20));
  Call<void>("game::ChildReadBody", cut, other + ChildListNode::kBodyOffset);
  Close(cut);
  EXPECT_TRUE(capture.Has("child list: damaged level data in child ")) << capture.Text();
  Release();
  EXPECT_EQ(LiveBlocks(), before);
}

TEST_F(ChildListReads, ChildReadEventListsCountsTheSectionDown) {
  // One element with a 12-byte payload and one item without payload: 48 bytes.
  const std::vector<u8> element = Element(2, {6});
  ASSERT_EQ(element.size(), 48u);
  ASSERT_EQ(Read(Chunk(1, kId + 1,
                       {Child(kId, 0x100E, Body{}, NoKeys(0x100E),
                              Bytes().U(1).U(48).Append(element).b, NoMotion())},
                       Bytes().H(0).U(0).b)),
            1u);
  const ChildListNode c = N(Find(kId));
  const ChildElement e = E(c.first_element());
  EXPECT_EQ(u32{e.section_left()}, 48u);
  EXPECT_EQ(u32{e.next()}, 0u);
  EXPECT_EQ(u32{e.item_count()}, 1u);
  EXPECT_EQ(u32{I(e.first_item()).payload()}, 0u);
  EXPECT_EQ(u32{I(e.first_item()).delay()}, 0xDE1Au + 6);
  EXPECT_EQ(u32{Owner().child_count()}, 1u);
}

// The child is put together by hand from heap blocks, since the list frees the element, item,
// payloads and motion itself when it is released.
TEST_F(ChildListReads, ChildListWriteClearsCaseWordsAndGivesKeylessMotionAMatrix) {
  const u32 child = Find(Call("game::ChildListAdd"));
  const ChildListNode c = N(child);
  c.has_elements() = 1;
  const u32 e = Block(ChildElement::kSize);
  E(e).kind() = 3;
  // What the element takes on the stream: 20 header bytes and a 4-byte payload, then an item of 12
  // + 16 + 4 bytes, 56 in all.
  E(e).section_left() = 56;
  E(e).payload() = Block(4);
  E(e).next() = 0;
  const u32 t = Block(ChildItem::kSize);
  I(t).kind() = 2;
  I(t).next() = 0;
  const u32 payload = Block(16);
  for (u32 i = 0; i < 4; ++i) env().Store<u32>(payload + 4 * i, 0x50 + i);
  I(t).payload() = payload;
  E(e).first_item() = t;
  c.first_element() = e;
  c.motion_flag() = 1;
  c.motion_kind() = kMotionKeyed;
  const u32 record = Block(ChildMotion::kSize);
  env()[Guest<ChildMotion>{record}].type() = kMotionTypeKeys;
  env()[Guest<ChildMotion>{record}].count() = 0;
  const u32 d = Block(kKeyedBlockSize);
  // No keys means a null key array; the writer then has no key to take a matrix from and lays an
  // identity chunk, which the reader expects even for a count of 0.
  env().Store<u32>(d, 0);
  env()[Guest<ChildMotion>{record}].data() = d;
  c.motion() = record;
  const std::vector<u8> written = Write();
  EXPECT_EQ(env().Load<u32>(payload + 8), 0u);
  EXPECT_EQ(env().Load<u32>(payload + 12), 0u);
  // An item of kind 2 takes its delay from payload word 1, here 0x51; the kind 0 item in the level
  // test takes word 3.
  EXPECT_EQ(u32{I(t).delay()}, 0x51u);
  Release();
  ASSERT_EQ(Read(written), 1u);
  const ChildListNode back = N(Find(kId));
  const ChildMotion r = env()[Guest<ChildMotion>{back.motion()}];
  EXPECT_EQ(u32{r.count()}, 0u);
  EXPECT_EQ(u32{I(E(back.first_element()).first_item()).delay()}, 0x51u);
  // The identity chunk was read: a next child would follow it at once.
  EXPECT_EQ(Ids(), (std::vector<u32>{kId}));
}

TEST_F(ChildListReads, ChildListReadStopsAtDamagedData) {
  Version(0x100E);
  PlantObject(kHandle);
  const std::vector<u8> good = Child(kId, 0x100E, Body{}, NoKeys(0x100E), NoElements(), NoMotion());
  Body named;
  named.name = "abc";
  named.mover = true;
  // The damaged child uses a name, a mover, an element section and a key, so that cuts and patches
  // can reach each part of variable length.
  const std::vector<u8> second =
      Child(kId + 1, 0x100E, named, NoKeys(0x100E), Section({Element(0, {0, 9})}), KeyedMotion(1));
  const std::vector<u8> whole = Chunk(2, kId + 2, {good, second}, Bytes().H(0).U(0).b);
  // The children read: exactly, or at most where the damage leaves the rest unknown.
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 refuse;
    size_t children;
    bool exact = true;
  };
  std::vector<Case> cases;
  // Each cut inside the second child keeps the first; a cut inside the header of the
  // keys' matrix chunk only leaves the chunk missing.
  const size_t start = whole.size() - second.size() - 6;
  const size_t last_chunk = whole.size() - 6 - MatrixChunk(4, 5, 6).size();
  // A step of 7 is not a multiple of the word size, so the cuts fall inside words as well as
  // between them.
  for (size_t cut = start + 1; cut < last_chunk; cut += 7) {
    cases.push_back({"truncated", std::vector<u8>(whole.begin(), whole.begin() + cut), 0, 1});
  }
  cases.push_back(
      {"truncated matrix", std::vector<u8>(whole.begin(), whole.begin() + last_chunk + 30), 0, 1});
  const auto with = [&](const std::vector<u8>& bad) {
    return Chunk(2, kId + 2, {good, bad}, Bytes().H(0).U(0).b);
  };
  // `at` counts from the second child's id word, not from the start of the chunk.
  const auto patched = [&](size_t at, u32 word) {
    std::vector<u8> bad = second;
    std::memcpy(bad.data() + at, &word, 4);
    return with(bad);
  };
  // The id, the six leading words and the matrix chunk, then the two words that 0x100E adds; the
  // name's length follows.
  const size_t name_at = 4 + 24 + MatrixChunk(1, 2, 3).size() + 8;
  cases.push_back({"name length", patched(name_at, 0xFFFFFFFF), 0, 1});
  cases.push_back({"name past the end", patched(name_at, 0x7FF0), 0, 1});
  cases.push_back({"child count", Chunk(0xFFFFFFFF, kId, {good}), 0, 0});
  const size_t keyed_at = second.size() - KeyedMotion(1).size();
  cases.push_back({"key count", patched(keyed_at + 16, 0xFFFFFFFF), 0, 1});
  // 0x1800000 keys of 172 bytes are 0x102000000, which in 32 bits wraps to 0x2000000. A size check
  // on the wrapped product alone would see far less than the keys need.
  cases.push_back({"key count wraps", patched(keyed_at + 16, 0x1800000), 0, 1});
  // Counts that the stream cannot hold are refused before their blocks are asked for.
  cases.push_back({"name longer than the stream", patched(name_at, 0x4000000), 0, 1});
  cases.push_back({"key count past the stream", patched(keyed_at + 16, 0x100000), 0, 1});
  // The element section: an unknown kind, a size too small and too large.
  const size_t section_at = keyed_at - Section({Element(0, {0, 9})}).size();
  cases.push_back({"element kind", patched(section_at + 12, 7), 0, 2});
  // Skips the section's two words, the element's five, its two payload words and the item's first
  // two, and lands on the item's kind. 12 is past the last known kind, 9.
  cases.push_back({"item kind", patched(section_at + 8 + 20 + 8 + 8, 12), 0, 2});
  cases.push_back({"section too small", patched(section_at + 4, 40), 0, 2, false});
  cases.push_back({"section too large", patched(section_at + 4, 0x7FFFFFFF), 0, 1, false});
  Bytes listed;
  // One more than the list's limit of 100. The ids alternate between a child that exists and one
  // that does not.
  listed.H(101).U(0);
  for (u32 i = 0; i < 101; ++i) listed.U(i % 2 == 0 ? kId : kId + 0x50);
  cases.push_back({"listed count", Chunk(2, kId + 2, {good, second}, listed.b), 0, 2});
  // Refuses the 1st, 4th, and so on to the 37th allocation. Where the read ends depends on which
  // block is missing, so only an upper bound on the children is checked, and no damage line is
  // demanded.
  for (u32 refuse = 1; refuse < 40; refuse += 3) {
    cases.push_back({"refused allocation", whole, refuse, 2, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.refuse);
    qv::app::testing::LogCapture capture(1);
    child_parts::ResetDamageLinesForTest();
    const u32 before = LiveBlocks();
    // Damage does not make the read report failure: it returns 1 and keeps the children it has,
    // with the count matching the list.
    EXPECT_EQ(Read(c.bytes, c.refuse), 1u);
    // The child being read when the chunk stopped was never handed to the audio layer.
    EXPECT_TRUE(stopped_sounds.empty());
    const size_t read = Ids().size();
    if (c.exact) {
      EXPECT_EQ(read, c.children);
    } else {
      EXPECT_LE(read, c.children);
    }
    if (c.refuse == 0) {
      EXPECT_TRUE(capture.Has("child list: damaged level data in child ")) << capture.Text();
    }
    EXPECT_EQ(u32{Owner().child_count()}, read);
    EXPECT_LE(u32{Owner().listed_count()}, 100u);
    Release();
    // Cleared after Release, so that sounds stopped by freeing these children are not held against
    // the next case.
    stopped_sounds.clear();
    EXPECT_EQ(LiveBlocks(), before);
  }
}

// Ids 0x7000000 to 0x70FFFFF take the model from one word of the object's data, 0x7100000 to
// 0x7F000FF from another, and ids outside both give 0. The cases are the first and last id of each
// range and the neighbours just outside.
TEST_F(ChildListReads, LevelObjectGetModelByTheIdsRange) {
  struct Case {
    u32 id, model;
  };
  for (const Case c : {Case{0x7000000, 0x40}, Case{0x70FFFFF, 0x40}, Case{0x7100000, 0x208},
                       Case{0x7F000FF, 0x208}, Case{0x6FFFFFF, 0}, Case{0x7F00100, 0}}) {
    SCOPED_TRACE(Hex(c.id));
    const u32 node = PlantLevelObject(c.id, 0);
    const u32 data = env().Load<u32>(node);
    // The offsets are decimal and the stored values hexadecimal: byte 40 holds 0x40 and byte 208
    // holds 0x208, so the result tells which field was read.
    env().Store<u32>(data + 40, 0x40);
    env().Store<u32>(data + 208, 0x208);
    EXPECT_EQ(CallThiscall(sym::game::LevelObjectGetModel.address, level_objects, node), c.model);
  }
}

}  // namespace
}  // namespace qv::game::child_list_reader_test
