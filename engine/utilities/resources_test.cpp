/*
 * Exercises resource entries, dictionaries, the search path and their chunked format against a
 * booted engine, with GoogleTest. A fixture registers a small fake kind whose functions record
 * what they are asked to do, so tests can tell when data is read and when an entry is really
 * destroyed. Functions are called by their registered names, and results are checked through
 * return values, guest memory and stream bytes. Reference counts matter throughout: an entry made
 * by the fixture starts with one reference for the test and one for the current dictionary.
 */
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "engine/core/chunks.h"
#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/utilities/resource_dictionaries.h"
#include "engine/utilities/resource_streams.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"

namespace qv::resources_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
using testing::ChunkBytes;
constexpr uint32_t kBlob = 2;  // the fake kind: 8 bytes of data after the header
constexpr uint32_t kBlobData = 8;

// Keeps the test's own references in a list, so that each is given back once, either during the
// test or in TearDown.
class Resources : public testing::BootedEngineFixture {
 protected:
  void SetUp() override {
    BootedEngineFixture::SetUp();
    blob_read = FakeMethod(&Resources::BlobRead);
    blob_write = FakeMethod(&Resources::BlobWrite);
    blob_size = FakeMethod(&Resources::BlobSize);
    blob_destroy = FakeMethod(&Resources::BlobDestroy);
    // The argument order is read, write, size, destroy, which differs from the order of the fields
    // in the kind's record, where destroy comes first.
    CallNamed("game::ResKindRegister", {kBlob, blob_read, blob_write, blob_size, blob_destroy});
  }
  void TearDown() override {
    // The references go back before the base class's TearDown, while the engine can still run the
    // kind's destroy function.
    for (uint32_t entry : held) Call("game::ResRelease", {entry});
    BootedEngineFixture::TearDown();
  }

  // (stream, kind, version, size): a new entry of the kind in the current dictionary.
  u32 BlobRead(Env& g, u32 stream, u32 kind, u32, u32 size) {
    // Counted before the size check, so a call that is refused shows up too.
    ++reads;
    if (size != kBlobData) return 0;
    const u32 entry = g.Call(game::EngineMemory(g).allocate(), game::ResEntry::kSize + kBlobData);
    // Initialising links the entry into the current dictionary, which takes a reference besides
    // the creator's. This is the case that the dictionary reader has to undo.
    game::ResInit(g, entry, kind);
    if (game::StreamRead(g, {stream}, entry + game::ResEntry::kSize, kBlobData) != kBlobData) {
      game::ResRelease(g, entry);
      return 0;
    }
    return entry;
  }
  // Writes the header of the kind data chunk itself, with type 3 and size 8, because the entry
  // writer goes no further than the name.
  u32 BlobWrite(Env& g, u32 entry, u32 stream) {
    if (!game::StreamWriteChunkHeader(g, {stream}, 3, kBlobData, 0x33002, 0xFFFF)) return 0;
    return game::StreamWrite(g, {stream}, entry + game::ResEntry::kSize, kBlobData).address;
  }
  u32 BlobSize(u32) { return kBlobData; }
  u32 BlobDestroy(Env& g, u32 entry) {
    // The address is recorded before the block is freed; tests compare it only as a number.
    destroyed.push_back(entry);
    g.Call(game::EngineMemory(g).free(), entry);
    return 1;
  }

  // The entries the kind's destroy was given, and the reads it was asked for.
  std::vector<uint32_t> destroyed;
  uint32_t reads = 0;

  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallNamed(name, words);
  }
  // A blob entry in the current dictionary, named and filled with `fill`; the test holds
  // its creator's reference until TearDown unless it releases it.
  uint32_t Blob(const std::string& name, uint8_t fill = 0x5A) {
    const uint32_t entry =
        env().Call(game::EngineMemory(env()).allocate(), game::ResEntry::kSize + kBlobData);
    Call("game::ResInit", {entry, kBlob});
    Call("game::ResSetName", {entry, PlantString(name)});
    // The data begins right after the 48-byte header.
    for (uint32_t i = 0; i < kBlobData; ++i) env().Store<u8>(entry + 48 + i, fill);
    held.push_back(entry);
    return entry;
  }
  void Drop(uint32_t entry) {
    // Taken off the list first, so that TearDown does not release the same reference again.
    std::erase(held, entry);
    Call("game::ResRelease", {entry});
  }
  game::ResEntry Entry(uint32_t entry) { return env()[Guest<game::ResEntry>{entry}]; }
  int32_t References(uint32_t entry) { return Entry(entry).references(); }
  std::string Name(uint32_t entry) {
    return ReadGuestCString(mem, Entry(entry).name().Address(), 64);
  }
  // The entries of a dictionary from the first.
  std::vector<uint32_t> Entries(uint32_t dictionary) {
    std::vector<uint32_t> entries;
    // Links point at links, so each is moved back by 0x28 to give the entry's address, and the
    // walk ends on returning to the dictionary.
    for (uint32_t link = env().Load<u32>(dictionary); link != dictionary;
         link = env().Load<u32>(link)) {
      entries.push_back(link - game::kResEntryLink);
    }
    return entries;
  }
  uint32_t Current() { return Call("game::ResDictGetCurrent", {}); }

  uint32_t blob_read = 0, blob_write = 0, blob_size = 0, blob_destroy = 0;
  std::vector<uint32_t> held;
};

using ResModuleOpen = Resources;
using ResInit = Resources;
using ResDictDestroy = Resources;
using ResDictAdd = Resources;
using ResPathSet = Resources;
using ResDictFind = Resources;
using ResStreamSize = Resources;
using ResDictStreamWrite = Resources;
using ResFind = Resources;
using ResStreamRead = Resources;

TEST_F(ResModuleOpen, LeavesTheDefaultDictionaryCurrentAndAnEmptyPath) {
  EXPECT_NE(Current(), 0u);
  EXPECT_EQ(Current(), env().Load<u32>(game::kResDefaultDictionary));
  EXPECT_EQ(ReadGuestCString(mem, Call("game::ResPathGet", {}), 64), "");
  EXPECT_EQ(game::ResModuleBlock(env()).capacity(), 256);
  EXPECT_EQ(env().Load<u32>(game::kResPluginCount), 1u);
  // Checks the 144-byte table word by word, 36 words in all, and stops at the first that is not
  // zero.
  for (uint32_t i = 0; i < game::kMaterialExtensionSlotsSize; i += 4) {
    ASSERT_EQ(env().Load<u32>(game::kMaterialExtensionSlots + i), 0u);
  }
}

// A created entry has one reference and no dictionary; giving it a kind links it and raises the
// count to 2. After the creator's release the dictionary alone keeps it alive.
TEST_F(ResInit, AnEntryOfAKindJoinsTheCurrentDictionary) {
  const uint32_t entry = Call("game::ResCreate", {});
  EXPECT_EQ(References(entry), 1);
  EXPECT_EQ(Call("game::ResInit", {entry, 5}), entry);
  EXPECT_EQ(References(entry), 2);
  EXPECT_EQ(Entries(Current()), (std::vector<uint32_t>{entry}));
  Call("game::ResRelease", {entry});
  EXPECT_EQ(References(entry), 1);
  EXPECT_EQ(Entries(Current()), (std::vector<uint32_t>{entry}));
  // Bare entries join nothing; removing the last holder's entry frees it (kind 5 has no
  // destroy function here).
  Call("game::ResRemove", {entry});
  EXPECT_TRUE(Entries(Current()).empty());
}

// Once dropped, the second entry has only the dictionary's reference, so destroying the dictionary
// destroys it. The first goes from 2 references to 1 and ends with both links 0. Destroying the
// current dictionary also leaves none current.
TEST_F(ResDictDestroy, KeepsEntriesOthersHoldAndDestroysTheRest) {
  const uint32_t dictionary = Call("game::ResDictCreate", {});
  Call("game::ResDictSetCurrent", {dictionary});
  const uint32_t kept = Blob("kept");
  const uint32_t gone = Blob("gone");
  Drop(gone);
  EXPECT_EQ(References(kept), 2);
  EXPECT_EQ(References(gone), 1);
  Call("game::ResDictDestroy", {dictionary});
  EXPECT_EQ(Current(), 0u);
  EXPECT_EQ(destroyed, (std::vector<uint32_t>{gone}));
  EXPECT_EQ(References(kept), 1);
  EXPECT_EQ(Entry(kept).next(), 0u);
  EXPECT_EQ(Entry(kept).previous(), 0u);
}

TEST_F(ResDictAdd, MovesAnEntryToTheFrontOfItsOwnDictionaryWithItsCount) {
  const uint32_t a = Blob("a");
  const uint32_t b = Blob("b");
  EXPECT_EQ(Entries(Current()), (std::vector<uint32_t>{b, a}));
  // Adding an entry to the dictionary it is already in only changes its place; the count stays 2.
  EXPECT_EQ(Call("game::ResDictAdd", {Current(), a}), Current());
  EXPECT_EQ(Entries(Current()), (std::vector<uint32_t>{a, b}));
  EXPECT_EQ(References(a), 2);
  // Into another dictionary: the old one's reference goes.
  const uint32_t other = Call("game::ResDictCreate", {});
  Call("game::ResDictAdd", {other, a});
  EXPECT_EQ(Entries(Current()), (std::vector<uint32_t>{b}));
  EXPECT_EQ(Entries(other), (std::vector<uint32_t>{a}));
  // The old dictionary's reference is exchanged for the new one's, so the total is again 2.
  EXPECT_EQ(References(a), 2);
  Call("game::ResDictDestroy", {other});
}

TEST_F(ResPathSet, GrowsTheBufferForALongPathAndNeverShrinks) {
  const std::string path(300, 'p');
  const uint32_t text = PlantString(path);
  EXPECT_EQ(Call("game::ResPathSet", {text}), text);
  const game::ResModule m = game::ResModuleBlock(env());
  // A path of 300 characters needs 301 bytes with its terminator. The block holds that capacity
  // twice plus 32 bytes for a name: 301 + 301 + 32 = 634. The second part is the scratch area
  // where path and name are joined.
  EXPECT_EQ(BlockSize(m.path_buffer()), 634u);
  EXPECT_EQ(m.capacity(), 301);
  EXPECT_EQ(m.scratch() - m.path_buffer(), 301u);
  EXPECT_EQ(ReadGuestCString(mem, Call("game::ResPathGet", {}), 400), path);
  const uint32_t shorter = PlantString("short\\");
  EXPECT_EQ(Call("game::ResPathSet", {shorter}), shorter);
  // A shorter path reuses the block, so the capacity and the start of the scratch area stay where
  // the long path put them.
  EXPECT_EQ(m.capacity(), 301);
  EXPECT_EQ(m.scratch() - m.path_buffer(), 301u);
  EXPECT_EQ(ReadGuestCString(mem, Call("game::ResPathGet", {}), 400), "short\\");
}

TEST_F(ResDictFind, ComparesNamesCaseSensitively) {
  const uint32_t a = Blob("a");
  EXPECT_EQ(Call("game::ResDictFind", {Current(), PlantString("a")}), a);
  EXPECT_EQ(Call("game::ResDictFind", {Current(), PlantString("A")}), 0u);
  // This lookup adds no reference, unlike ResFind: the two are still the test's and the
  // dictionary's.
  EXPECT_EQ(References(a), 2);
}

TEST_F(ResStreamSize, AnEntryMeasuresItsChunks) {
  const uint32_t entry = Blob("ab");
  // Three chunks with 12-byte headers: 12 + 4 for the kind, 12 + 4 for the name and 12 + 8 for the
  // data make 52. The entry's own header brings the stream to 64 bytes.
  EXPECT_EQ(Call("game::ResStreamSize", {entry}), 52u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_NE(Call("game::ResStreamWrite", {entry, stream}), 0u);
  const std::vector<uint8_t> data(kBlobData, 0x5A);
  EXPECT_EQ(CloseMemory(stream), ChunkBytes()
                                     .Open(0x20)
                                     .Open(1)
                                     .Word(kBlob)
                                     .Close()
                                     .StringChunk("ab")
                                     .Chunk(3, data)
                                     .Close()
                                     .bytes());
}

TEST_F(ResDictStreamWrite, AnEmptyDictionaryIsTwoHeadersAndACount) {
  const uint32_t dictionary = Call("game::ResDictCreate", {});
  EXPECT_EQ(Call("game::ResDictStreamSize", {dictionary}), 16u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(Call("game::ResDictStreamWrite", {dictionary, stream}), dictionary);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  EXPECT_EQ(bytes, ChunkBytes().Open(0x21).Open(1).Word(0).Close().Close().bytes());
  Call("game::ResDictDestroy", {dictionary});
  // Starts at byte 12, past the dictionary's own header, because the reader expects that header to
  // be consumed already.
  const uint32_t in = OpenMemoryRead(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
  const uint32_t read = Call("game::ResDictStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  EXPECT_TRUE(Entries(read).empty());
  Call("game::ResDictDestroy", {read});
}

TEST_F(ResDictStreamWrite, ReadsBackInTheReverseOrderWithOneReferenceEach) {
  const uint32_t dictionary = Call("game::ResDictCreate", {});
  Call("game::ResDictSetCurrent", {dictionary});
  const uint32_t b = Blob("B", 0xB0);
  const uint32_t a = Blob("A", 0xA0);
  // New entries go to the front, so A, made last, is written first.
  ASSERT_EQ(Entries(dictionary), (std::vector<uint32_t>{a, b}));
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(Call("game::ResDictStreamWrite", {dictionary, stream}), dictionary);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  // Each entry takes 52 bytes plus a 12-byte header, so the dictionary measures 16 + 2 * 64 = 144
  // and the stream 156.
  EXPECT_EQ(bytes.size(), 12 + Call("game::ResDictStreamSize", {dictionary}));
  const uint32_t in = OpenMemoryRead(bytes);
  ASSERT_EQ(CallNamed("game::StreamFindChunk", {in, 0x21, 0, 0}), 1u);
  // The source dictionary is still current, so the fake kind links each new entry there first and
  // the reader has to move it.
  const uint32_t read = Call("game::ResDictStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  const std::vector<uint32_t> entries = Entries(read);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Name(entries[0]), "B");
  EXPECT_EQ(Name(entries[1]), "A");
  EXPECT_EQ(env().Load<u8>(entries[0] + 48), 0xB0);
  for (uint32_t entry : entries) EXPECT_EQ(References(entry), 1);
  Call("game::ResDictDestroy", {read});
  // The read entries had no other holder, so all are destroyed, from first to last. The originals
  // are still held by the test and outlive their dictionary.
  EXPECT_EQ(destroyed, entries);
  Call("game::ResDictDestroy", {dictionary});
}

TEST_F(ResFind, LoadsAMissingEntryFromTheSearchPathPlusItsName) {
  boot::fixtures::TempFolder folder;
  files.UseFolder(folder.Path());
  // A name of 40 characters, longer than the 31 that an entry keeps, shows that saving and loading
  // settle on the same shortened file name.
  const std::string name(40, 'n');
  const std::string cut = name.substr(0, 31);
  // Saved under its own name, cut to 31 characters, then gone from every dictionary.
  const uint32_t entry = Blob(name, 0x77);
  EXPECT_EQ(Name(entry), cut);
  ASSERT_NE(Call("game::ResSave", {entry}), 0u);
  // The dictionary's reference goes here and the test's in the next call; only then is the entry
  // destroyed, so the later find has to load from disk.
  Call("game::ResRemove", {entry});
  Drop(entry);
  ASSERT_EQ(destroyed, (std::vector<uint32_t>{entry}));
  // No separator is added between the path and the name.
  std::filesystem::copy_file(folder.Path() / cut, folder.Path() / ("res" + cut));
  Call("game::ResPathSet", {PlantString("res")});
  const uint32_t loaded = Call("game::ResFind", {PlantString(name)});
  ASSERT_NE(loaded, 0u);
  held.push_back(loaded);
  EXPECT_EQ(files.Opens().back().first, "res" + cut);
  EXPECT_EQ(Name(loaded), cut);
  EXPECT_EQ(env().Load<u8>(loaded + 48), 0x77);
  // One reference belongs to the current dictionary, which the fake kind joined, and one to the
  // caller.
  EXPECT_EQ(References(loaded), 2);
  // Found now in the current dictionary, with a reference for the caller.
  EXPECT_EQ(Call("game::ResFind", {PlantString(cut)}), loaded);
  EXPECT_EQ(References(loaded), 3);
  Call("game::ResRelease", {loaded});
  EXPECT_EQ(Call("game::ResFind", {PlantString("nowhere")}), 0u);
}

// The table has kinds 0 to 8, so 9 and -1 fall on either side of it. The overlong names exceed the
// 32-byte buffer. In each case the reader must give up before calling the kind's read function,
// which the read counter confirms.
TEST_F(ResStreamRead, AKindOutsideTheTableOrAnOverlongNameGivesNull) {
  const std::vector<uint8_t> data(kBlobData, 1);
  const std::vector<uint8_t> long_name(36, 'x');
  const std::vector<uint8_t> long_wide(68, 'x');
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    Error error;
  } cases[] = {
      {"kind 9",
       ChunkBytes().Open(1).Word(9).Close().StringChunk("a").Chunk(3, data).bytes(),
       {0, 0x80000000}},
      {"kind -1",
       ChunkBytes().Open(1).Word(0xFFFFFFFF).Close().StringChunk("a").Chunk(3, data).bytes(),
       {0, 0x80000000}},
      {"36-byte name",
       ChunkBytes().Open(1).Word(kBlob).Close().Chunk(2, long_name).Chunk(3, data).bytes(),
       {0, 0x8000001A}},
      {"68-byte wide name",
       ChunkBytes().Open(1).Word(kBlob).Close().Chunk(19, long_wide).Chunk(3, data).bytes(),
       {0, 0x8000001A}},
  };
  // A known pattern in guest memory, checked after the failing reads to see that its first word is
  // unchanged.
  const uint32_t fill = PlantWords({0x11111111, 0x11111111, 0x11111111, 0x11111111});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t stream = OpenMemoryRead(c.bytes);
    EXPECT_EQ(Call("game::ResStreamRead", {stream}), 0u);
    Close(stream);
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(reads, 0u);
  }
  EXPECT_EQ(env().Load<u32>(fill), 0x11111111u);
  // A 32-byte name fits.
  const std::vector<uint8_t> fits(32, 'y');
  const uint32_t stream = OpenMemoryRead(
      ChunkBytes().Open(1).Word(kBlob).Close().Chunk(2, fits).Chunk(3, data).bytes());
  const uint32_t entry = Call("game::ResStreamRead", {stream});
  Close(stream);
  ASSERT_NE(entry, 0u);
  held.push_back(entry);
  // The 32 bytes carry no terminator and just fill the read buffer; the entry keeps 31 of them so
  // that its name can end in one.
  EXPECT_EQ(Name(entry), std::string(31, 'y'));
}

}  // namespace
}  // namespace qv::resources_test
