/*
 * Exercises materials and material lists by calling the engine functions by name on guest memory,
 * then checking fields, reference counts, list storage, stream bytes and raised errors. The
 * fixture tracks the lists a test makes and frees them before the base fixture is torn down.
 * Stream tests write to a memory stream and compare the bytes or read them back, or build damaged
 * chunks by hand to drive the failure paths. Expected counts include the reference the test itself
 * holds, so a texture just set on one material counts 2.
 */
#include "engine/worlds/materials.h"

#include <bit>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/mesh_fixture.h"

namespace qv::materials_test {
namespace {

using Words = std::vector<uint32_t>;
// What TakeError gives when nothing was raised; some failures are expected to be silent.
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};
// Core codes are recorded without their module.
constexpr std::pair<uint32_t, uint32_t> kOutOfMemory{0, 0x80000013};
// Expected from both struct readers when the payload is longer than their 28-byte record.
constexpr std::pair<uint32_t, uint32_t> kRefused{0, 0x80000004};

// Chunks and planted records are built from 32-bit words, so a float goes in by its bit pattern:
// 0.5f becomes 0x3F000000.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

class Materials : public testing::MeshFixture {
 protected:
  // Freeing a list drops the references its entries hold, so this runs while the base fixture is
  // still up. A list the test has already freed is empty and can be passed again.
  void TearDown() override {
    for (const uint32_t list : lists) CallNamed("game::MaterialListFree", {list});
    MeshFixture::TearDown();
  }

  // The 12 bytes are only the list record; the entry array is allocated later, as entries are
  // added. The list is recorded for TearDown, so tests need not free it.
  uint32_t NewList() {
    const uint32_t list = Allocate(12);
    CallNamed("game::MaterialListInit", {list});
    lists.push_back(list);
    return list;
  }
  // A view of guest memory rather than a copy: its fields show later changes, and assigning to one
  // changes the list.
  game::MaterialList ListAt(uint32_t list) { return env()[Guest<game::MaterialList>{list}]; }
  // MaterialListGet adds no reference, so collecting the entries leaves the counts that tests
  // check afterwards unchanged.
  std::vector<uint32_t> Entries(uint32_t list) {
    std::vector<uint32_t> entries;
    for (int32_t i = 0; i < ListAt(list).count(); ++i) {
      entries.push_back(CallNamed("game::MaterialListGet", {list, static_cast<uint32_t>(i)}));
    }
    return entries;
  }
  // Signed, so that the failure result compares as -1 and not as 0xFFFFFFFF.
  int32_t Append(uint32_t list, uint32_t material) {
    return static_cast<int32_t>(CallNamed("game::MaterialListAppend", {list, material}));
  }
  // Opens a memory stream, lets the callback write to it and returns the collected bytes once it
  // is closed.
  std::vector<uint8_t> Written(auto write) {
    const uint32_t stream = OpenMemoryWrite();
    write(stream);
    return CloseMemory(stream);
  }
  // The bytes start at the struct chunk, since the reader expects the material chunk's header to
  // be consumed already. Returns 0 on failure; otherwise the caller has a material to give to
  // Hold.
  uint32_t ReadMaterial(const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t material = CallNamed("game::MaterialStreamRead", {stream});
    Close(stream);
    return material;
  }

  std::vector<uint32_t> lists;
};

TEST_F(Materials, MaterialCreateIsOpaqueWhiteWithDefaultFactorsAndReleaseCountsDown) {
  const uint32_t m = NewMaterial();
  ASSERT_NE(m, 0u);
  const game::Material r = MaterialAt(m);
  EXPECT_EQ(r.texture(), 0u);
  EXPECT_EQ(r.colour(), 0xFFFFFFFFu);
  EXPECT_EQ(r.pipeline(), 0u);
  EXPECT_EQ(r.ambient(), 1.0f);
  EXPECT_EQ(r.second(), 1.0f);
  EXPECT_EQ(r.diffuse(), 1.0f);
  EXPECT_EQ(References(m), 1);

  // With count 2 a release only decrements: the slot is not handed out again.
  r.references() = 2;
  EXPECT_EQ(CallNamed("game::MaterialRelease", {m}), 1u);
  EXPECT_EQ(References(m), 1);
  // m still has a reference, so this material must come from a different slot.
  const uint32_t other = NewMaterial();
  EXPECT_NE(other, m);
  Release(other);
  Release(m);
  // The slot of `other` is free too, so this also relies on the pool choosing m's slot ahead of
  // it.
  EXPECT_EQ(NewMaterial(), m);  // the last release gave the slot back
  Release(m);
}

TEST_F(Materials, MaterialSetDefaultSurfaceGivesNewMaterialsItsFactors) {
  const uint32_t factors = PlantWords({Bits(0.5f), Bits(0.25f), Bits(2.0f)});
  CallNamed("game::MaterialSetDefaultSurface", {factors});
  const uint32_t m = Held();
  EXPECT_EQ(MaterialAt(m).ambient(), 0.5f);
  EXPECT_EQ(MaterialAt(m).second(), 0.25f);
  EXPECT_EQ(MaterialAt(m).diffuse(), 2.0f);
  // A null argument puts the factors back to 1 for materials created from here on.
  CallNamed("game::MaterialSetDefaultSurface", {0});
  EXPECT_EQ(MaterialAt(Held()).ambient(), 1.0f);
}

// The order matters when the old and new texture are the same: releasing first could drop the last
// reference and free the texture about to be stored.
TEST_F(Materials, MaterialSetTextureAddsTheNewReferenceFirst) {
  const uint32_t m = Held();
  const uint32_t t = NewTexture(1);
  const uint32_t u = NewTexture(2);
  EXPECT_EQ(CallNamed("game::MaterialSetTexture", {m, t}), m);
  // One reference is the test's own and one is the material's.
  EXPECT_EQ(TextureReferences(t), 2);
  // Setting the texture it has keeps it alive: one reference for the material.
  CallNamed("game::MaterialSetTexture", {m, t});
  EXPECT_EQ(TextureReferences(t), 2);
  CallNamed("game::MaterialSetTexture", {m, u});
  EXPECT_EQ(TextureReferences(t), 1);
  EXPECT_EQ(TextureReferences(u), 2);
  // Texture 0 removes the current one: its reference is dropped and none is added.
  CallNamed("game::MaterialSetTexture", {m, 0});
  EXPECT_EQ(TextureReferences(u), 1);
  EXPECT_EQ(MaterialAt(m).texture(), 0u);
}

TEST_F(Materials, MaterialCloneCopiesTheFieldsWithAReferenceToTheTexture) {
  const uint32_t m = Held();
  const uint32_t t = NewTexture(1);
  CallNamed("game::MaterialSetTexture", {m, t});
  // Values that differ from a new material's defaults, so a field the clone failed to copy would
  // show.
  MaterialAt(m).colour() = 0x80402010;
  MaterialAt(m).pipeline() = 0x1234;
  MaterialAt(m).diffuse() = 0.75f;
  const uint32_t clone = CallNamed("game::MaterialClone", {m});
  Hold(clone);
  EXPECT_EQ(MaterialAt(clone).texture(), t);
  // The test, the original and the clone hold one reference each.
  EXPECT_EQ(TextureReferences(t), 3);
  EXPECT_EQ(MaterialAt(clone).colour(), 0x80402010u);
  EXPECT_EQ(MaterialAt(clone).pipeline(), 0x1234u);
  EXPECT_EQ(MaterialAt(clone).diffuse(), 0.75f);
  EXPECT_EQ(References(clone), 1);
}

TEST_F(Materials, MaterialListAppendGrowsByTwentyAndFindSearchesFromTheTop) {
  const uint32_t list = NewList();
  const uint32_t a = Held(), b = Held();
  // Append returns the new entry's index. Even indices take a, so a fills ten of the twenty
  // entries and the append below makes its eleventh.
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(Append(list, i % 2 == 0 ? a : b), i);
  EXPECT_EQ(ListAt(list).capacity(), 20);
  // The 21st entry no longer fits and makes the array grow by another 20.
  EXPECT_EQ(Append(list, a), 20);
  EXPECT_EQ(ListAt(list).capacity(), 40);
  EXPECT_EQ(ListAt(list).count(), 21);
  EXPECT_EQ(References(a), 12);  // the test's and eleven entries

  const uint32_t small = NewList();
  Append(small, a);
  Append(small, b);
  Append(small, a);
  // a sits at 0 and 2, and a search from the top meets 2 first.
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::MaterialListFind", {small, a})), 2);
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::MaterialListFind", {small, b})), 1);
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::MaterialListFind", {small, 0x999})), -1);

  // The free gives back the two references this list held on a, taking it from 14 to 12. The
  // record itself stays readable with its fields zeroed.
  CallNamed("game::MaterialListFree", {small});
  EXPECT_EQ(ListAt(small).entries(), 0u);
  EXPECT_EQ(ListAt(small).count(), 0);
  EXPECT_EQ(ListAt(small).capacity(), 0);
  EXPECT_EQ(References(a), 12);
}

TEST_F(Materials, MaterialListCopyAddsAReferencePerEntryAndClearsTheTail) {
  const uint32_t from = NewList();
  const uint32_t a = Held(), b = Held();
  Append(from, a);
  Append(from, b);
  Append(from, a);
  const uint32_t to = NewList();
  EXPECT_EQ(CallNamed("game::MaterialListCopy", {to, from}), to);
  EXPECT_EQ(Entries(to), (Words{a, b, a}));
  // Three entries are copied, but the array is given the source's full capacity.
  EXPECT_EQ(ListAt(to).capacity(), 20);
  // Slots 3 and 19 are the first and last unused ones; both must read 0.
  EXPECT_EQ(Load<uint32_t>(mem, ListAt(to).entries() + 4 * 3), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, ListAt(to).entries() + 4 * 19), 0u);
  // One reference from the test and two from each list; b has one from each list and one from the
  // test, making 3.
  EXPECT_EQ(References(a), 5);
  EXPECT_EQ(References(b), 3);
}

TEST_F(Materials, MaterialListAllocationFailuresLeaveTheListAsItWas) {
  const uint32_t list = NewList();
  const uint32_t a = Held();
  // Armed again before each call under test, since it applies to a single allocation.
  FailAllocation(1);
  EXPECT_EQ(Append(list, a), -1);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(ListAt(list).entries(), 0u);
  EXPECT_EQ(ListAt(list).capacity(), 0);
  EXPECT_EQ(References(a), 1);

  // Fills the list to its capacity of 20, so that the next append has to grow the array.
  for (int i = 0; i < 20; ++i) Append(list, a);
  const uint32_t entries = ListAt(list).entries();
  FailAllocation(1);
  EXPECT_EQ(Append(list, a), -1);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::MaterialListEnsureCapacity", {list, 30}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  // A failed growth must keep the old array in place, with its address, count and capacity
  // unchanged.
  EXPECT_EQ(ListAt(list).entries(), entries);
  EXPECT_EQ(ListAt(list).count(), 20);
  EXPECT_EQ(ListAt(list).capacity(), 20);
  // The test's reference plus twenty entries; the failed append added none.
  EXPECT_EQ(References(a), 21);

  const uint32_t copy = NewList();
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::MaterialListCopy", {copy, list}), 0u);
  EXPECT_EQ(TakeError(), kOutOfMemory);
  EXPECT_EQ(ListAt(copy).entries(), 0u);
  EXPECT_EQ(References(a), 21);
  // The copy's counts say what it would have held; it owns nothing to free.
  ListAt(copy).count() = 0;
}

TEST_F(Materials, MaterialStreamWriteGoldenChunkWithATextureReadsBack) {
  const uint32_t m = Held();
  const uint32_t t = NewTexture(0x77);
  CallNamed("game::MaterialSetTexture", {m, t});
  MaterialAt(m).colour() = 0x80C0E0F0;  // R F0, G E0, B C0, A 80
  MaterialAt(m).ambient() = 0.5f;
  MaterialAt(m).second() = 0.25f;
  MaterialAt(m).diffuse() = 2.0f;
  // 40 for the struct chunk (12 header, 28 payload), 16 for the texture chunk (12 and 4) and 12
  // for the empty extension chunk. The material chunk's own header is not included, so the stream
  // holds 80 bytes.
  EXPECT_EQ(CallNamed("game::MaterialStreamSize", {m}), 68u);
  const std::vector<uint8_t> bytes = Written([&](uint32_t stream) {
    EXPECT_EQ(CallNamed("game::MaterialStreamWrite", {m, stream}), m);
  });
  EXPECT_EQ(testing::DumpBytes(bytes),
            "07 00 00 00 44 00 00 00 FF FF 02 0C 01 00 00 00\n"
            "1C 00 00 00 FF FF 02 0C 00 00 00 00 F0 E0 C0 80\n"
            "00 00 00 00 01 00 00 00 00 00 00 3F 00 00 80 3E\n"
            "00 00 00 40 06 00 00 00 04 00 00 00 FF FF 02 0C\n"
            "77 00 00 00 03 00 00 00 00 00 00 00 FF FF 02 0C");

  // The reader is given the payload after the material chunk's header.
  const uint32_t read = ReadMaterial({bytes.begin() + 12, bytes.end()});
  ASSERT_NE(read, 0u);
  Hold(read);
  // The texture chunk carries only the id 0x77, so reading it back finds the same texture and adds
  // a reference.
  EXPECT_EQ(MaterialAt(read).texture(), t);
  EXPECT_EQ(MaterialAt(read).colour(), 0x80C0E0F0u);
  EXPECT_EQ(MaterialAt(read).ambient(), 0.5f);
  EXPECT_EQ(MaterialAt(read).second(), 0.25f);
  EXPECT_EQ(MaterialAt(read).diffuse(), 2.0f);
  EXPECT_EQ(TextureReferences(t), 3);
}

TEST_F(Materials, MaterialStreamReadOfShortStructsAndUnreadableTextures) {
  const uint32_t factors = PlantWords({Bits(0.5f), Bits(0.25f), Bits(2.0f)});
  CallNamed("game::MaterialSetDefaultSurface", {factors});
  const uint32_t t = NewTexture(5);
  // A 16-byte struct takes the default factors; its texture flag is still read.
  testing::ChunkBytes old;
  // Flags, colour, reserved and textured = 1. The payload ends at offset 16, where the three
  // factors would begin.
  old.Open(1).Words({0, 0xFF102030, 0, 1}).Close();
  old.Open(6).Word(5).Close();
  old.Open(3).Close();
  const uint32_t m = ReadMaterial(old.bytes());
  ASSERT_NE(m, 0u);
  Hold(m);
  EXPECT_EQ(MaterialAt(m).colour(), 0xFF102030u);
  EXPECT_EQ(MaterialAt(m).ambient(), 0.5f);
  EXPECT_EQ(MaterialAt(m).second(), 0.25f);
  EXPECT_EQ(MaterialAt(m).diffuse(), 2.0f);
  EXPECT_EQ(MaterialAt(m).texture(), t);

  // A texture that cannot be read leaves the material untextured.
  unreadable_textures.insert(5);
  const uint32_t bare = ReadMaterial(old.bytes());
  ASSERT_NE(bare, 0u);
  Hold(bare);
  EXPECT_EQ(MaterialAt(bare).texture(), 0u);
  // The unreadable texture is not reported as an error; the material still counts as read.
  EXPECT_EQ(TakeError(), kNoError);

  // A flagged texture chunk that is missing fails and gives the material back.
  testing::ChunkBytes missing;
  missing.Open(1).Words({0, 0xFF102030, 0, 1}).Close();
  // Taken before the read, so that a block left behind by the failed read would show as a
  // difference.
  const uint32_t before = LiveBlocks();
  EXPECT_EQ(ReadMaterial(missing.bytes()), 0u);
  EXPECT_EQ(LiveBlocks(), before);
}

TEST_F(Materials, MaterialStreamReadHeaderGivesOnesForShortStructsAndTheBytesTaken) {
  testing::ChunkBytes old;
  old.Open(1).Words({7, 0xFF102030, 9, 0}).Close();
  const uint32_t stream = OpenMemoryRead(old.bytes());
  const uint32_t record = Allocate(28);
  const uint32_t consumed = Plant<uint32_t>(0).address;
  EXPECT_EQ(CallNamed("game::MaterialStreamReadHeader", {stream, record, consumed}), record);
  Close(stream);
  // The 12-byte chunk header plus the 16 bytes of payload.
  EXPECT_EQ(Load<uint32_t>(mem, consumed), 28u);
  EXPECT_EQ(Load<uint32_t>(mem, record), 7u);
  EXPECT_EQ(Load<uint32_t>(mem, record + 4), 0xFF102030u);
  // Offsets 16, 20 and 24 are the three factors that the short payload does not reach.
  for (uint32_t at = 16; at < 28; at += 4) EXPECT_EQ(Load<float>(mem, record + at), 1.0f);
}

TEST_F(Materials, StructPayloadsAboveTwentyEightBytesAreRefusedByBothReaders) {
  testing::ChunkBytes big;
  // Eight words make 32 bytes, one word more than the struct holds.
  big.Open(1).Words({0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0x11111111}).Close();
  EXPECT_EQ(ReadMaterial(big.bytes()), 0u);
  EXPECT_EQ(TakeError(), kRefused);
  // No material was taken: the pool never grew.
  EXPECT_EQ(env()[game::MaterialModuleBlock(env()).pool().Get()].total_slots(), 0u);

  const uint32_t stream = OpenMemoryRead(big.bytes());
  // Seven filler words cover the 28-byte record, and the eighth stands just past its end to reveal
  // an overrun.
  const uint32_t record = PlantWords({0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA,
                                      0xAAAAAAAA, 0xAAAAAAAA, 0xBBBBBBBB});
  const uint32_t consumed = Plant<uint32_t>(0).address;
  EXPECT_EQ(CallNamed("game::MaterialStreamReadHeader", {stream, record, consumed}), 0u);
  Close(stream);
  EXPECT_EQ(TakeError(), kRefused);
  // The size is refused before any payload is copied, so even the first word keeps its filler.
  EXPECT_EQ(Load<uint32_t>(mem, record), 0xAAAAAAAAu);
  EXPECT_EQ(Load<uint32_t>(mem, record + 28), 0xBBBBBBBBu);
  EXPECT_EQ(Load<uint32_t>(mem, consumed), 0u);
}

TEST_F(Materials, MaterialListStreamWriteNamesEarlierEntriesAndReadsBackOneReferenceEach) {
  const uint32_t list = NewList();
  const uint32_t a = Held(), b = Held();
  MaterialAt(a).colour() = 0xFF0000AA;
  MaterialAt(b).colour() = 0xFF0000BB;
  for (const uint32_t m : {a, b, a, a}) Append(list, m);
  // 16 for the struct header and count, 16 for four entry values, then 64 for each of the two
  // distinct materials: a 12-byte header and 52 of payload, as neither has a texture. That is 160,
  // or A0 in the dump.
  EXPECT_EQ(CallNamed("game::MaterialListStreamSize", {list}), 16u + 16 + 2 * (52 + 12));
  const std::vector<uint8_t> bytes = Written([&](uint32_t stream) {
    EXPECT_EQ(CallNamed("game::MaterialListStreamWrite", {list, stream}), list);
  });
  ASSERT_EQ(bytes.size(), 12u + 160);
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 44);
  // After the count 4, the entry values are -1, -1, 0 and 2. -1 means a material chunk follows for
  // that entry; another value is the index of an earlier entry. The last a names entry 2 rather
  // than 0, because the search for an earlier match runs from the top.
  EXPECT_EQ(testing::DumpBytes(head),
            "08 00 00 00 A0 00 00 00 FF FF 02 0C 01 00 00 00\n"
            "14 00 00 00 FF FF 02 0C 04 00 00 00 FF FF FF FF\n"
            "FF FF FF FF 00 00 00 00 02 00 00 00");
  // Material chunks A, then B.
  EXPECT_EQ(Load<uint32_t>(bytes.data(), 44), 7u);
  // Within a material chunk the colour is at 28: two 12-byte headers and the flags word. The
  // second chunk begins 64 bytes later.
  EXPECT_EQ(Load<uint32_t>(bytes.data(), 44 + 28), 0xFF0000AAu);
  EXPECT_EQ(Load<uint32_t>(bytes.data(), 44 + 64 + 28), 0xFF0000BBu);

  const uint32_t stream = OpenMemoryRead({bytes.begin() + 12, bytes.end()});
  const uint32_t read = NewList();
  EXPECT_EQ(CallNamed("game::MaterialListStreamRead", {stream, read}), read);
  Close(stream);
  const std::vector<uint32_t> entries = Entries(read);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2], entries[0]);
  EXPECT_EQ(entries[3], entries[0]);
  EXPECT_NE(entries[1], entries[0]);
  EXPECT_EQ(MaterialAt(entries[0]).colour(), 0xFF0000AAu);
  // Entries 0, 2 and 3 share this material with one reference each; the reader keeps none for
  // itself.
  EXPECT_EQ(References(entries[0]), 3);
  EXPECT_EQ(References(entries[1]), 1);
}

TEST_F(Materials, MaterialListStreamReadFailuresFreeTheList) {
  const uint32_t a = Held();
  // One valid material chunk, placed after the list struct in each case below.
  const std::vector<uint8_t> material = Written([&](uint32_t stream) {
    CallNamed("game::MaterialStreamWrite", {a, stream});
  });
  struct Case {
    const char* name;
    std::vector<uint32_t> values;  // the count, then the entries' values
    std::pair<uint32_t, uint32_t> error;
  };
  // An entry value may only name an entry before it. In the first case entry 1 names 1, in the
  // second it names 2. The third asks for two materials where only one chunk follows.
  const Case cases[] = {
      {"a value naming its own entry", {2, 0xFFFFFFFF, 1}, kNoError},
      {"a value naming a later entry", {3, 0xFFFFFFFF, 2, 0}, kNoError},
      // The stream reports its end.
      {"a missing material chunk", {2, 0xFFFFFFFF, 0xFFFFFFFF}, {1, 5}},
      // 4 x count wraps in 32 bits to 4: both arrays would be one entry long.
      {"a count whose arrays do not fit", {0x40000001, 0xFFFFFFFF}, kOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ChunkBytes chunk;
    chunk.Open(1);
    for (const uint32_t v : c.values) chunk.Word(v);
    chunk.Close();
    chunk.Bytes(std::span(material).subspan(0));
    const uint32_t stream = OpenMemoryRead(chunk.bytes());
    const uint32_t list = NewList();
    // Counted after the list record is allocated, so only blocks made by the read can change it.
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::MaterialListStreamRead", {stream, list}), 0u);
    Close(stream);
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(ListAt(list).entries(), 0u);
    EXPECT_EQ(ListAt(list).count(), 0);
    EXPECT_EQ(LiveBlocks(), live);
  }
  ExpectTexturesReleased();
}

TEST_F(Materials, MaterialListStreamWriteFailsWithItsStream) {
  const uint32_t list = NewList();
  Append(list, Held());
  testing::RecordingCallbacks callbacks;
  // The stream opens normally, but its writes fail, and the list writer must pass that on as 0.
  callbacks.refuse_writes = true;
  const uint32_t stream = OpenCallbacks(callbacks);
  EXPECT_EQ(CallNamed("game::MaterialListStreamWrite", {list, stream}), 0u);
  Close(stream);
}

}  // namespace
}  // namespace qv::materials_test
