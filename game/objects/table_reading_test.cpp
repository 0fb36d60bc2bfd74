// The object table's reading and writing: the resource chunk read from a memory stream (and a
// count larger than the chunk or the stream), the allocators raised past what was read, and
// the table's write.

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/table_operations_fixture.h"

namespace qv::game::table_testing::table_reading_test {
namespace {

// The chunk of kind 3 in front has to be skipped to reach the resource chunk. The second half
// reads a further chunk into the same table, so its counts build on the first.
TEST_F(TableOperations, ObjectTableReadResourcesReadsAChunkOfAMemoryStream) {
  folder = PlantText("d:\\anims\\");
  const std::vector<u8> crate = Record("crate", 0x2800010);
  const std::vector<u8> box = Record("box", 0x2800012);
  const u32 stream = OpenRead(ChunkBytes()
                                  .Chunk(3, std::vector<u8>(8, 0))
                                  .Open(kResourceChunk)
                                  .Word(2)
                                  .Bytes(crate)
                                  .Bytes(box)
                                  .Close()
                                  .bytes());
  EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 1u);
  Close(stream);
  // The list runs newest first: crate (0x2800010) is read before box (0x2800012), yet box comes
  // out in front.
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800012, 0x2800010}));
  EXPECT_EQ(log, (std::vector<std::string>(2, "read in d:\\anims\\")));
  EXPECT_EQ(destroyed.size(), 2u);

  // A failed record counts, the others are kept.
  log.clear();
  const u32 bad = OpenRead(ChunkBytes()
                               .Open(kResourceChunk)
                               .Word(2)
                               .Bytes(Record("bad", 0x2800020))
                               .Bytes(Record("barrel", 0x2800022))
                               .Close()
                               .bytes());
  // One failed record turns the answer to 0 but does not stop the loop, so barrel, which follows
  // it, is still read.
  EXPECT_EQ(CallThiscall(kReadResources, table, bad, folder, 1u), 0u);
  Close(bad);
  // barrel is the newest entry, and the size is 3: the two from the first read plus this one, with
  // nothing added for the failed record.
  EXPECT_EQ(ResourceIds().front(), 0x2800022u);
  EXPECT_EQ(ResourceIds().size(), 3u);
}

// The number of reads is limited by the payload as well as by the stored count. With 68-byte
// records, two of them make a payload of 4 + 136 = 140 bytes, and (140 - 4) / 68 = 2 reads
// although the count says 5.
TEST_F(TableOperations, ObjectTableReadResourcesReadsNoMoreRecordsThanTheChunkHolds) {
  folder = PlantText("d:\\");
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    // Record reads expected in the log, counted whether or not the record is kept.
    u32 reads;
  };
  const std::vector<u8> one = Record("crate", 0x2800010);
  const Case cases[] = {
      {"a count of 5 over two records",
       ChunkBytes().Open(kResourceChunk).Word(5).Bytes(one).Bytes(one).Close().bytes(), 2},
      {"a count of 2^32 - 1 over one",
       ChunkBytes().Open(kResourceChunk).Word(0xFFFFFFFF).Bytes(one).Close().bytes(), 1},
      {"an empty chunk", ChunkBytes().Open(kResourceChunk).Close().bytes(), 0},
      {"no chunk", ChunkBytes().Chunk(3, one).bytes(), 0},
      {"a payload under 4 bytes", ChunkBytes().Chunk(kResourceChunk, std::vector<u8>(3, 1)).bytes(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const u32 stream = OpenRead(c.bytes);
    // A count larger than the chunk holds gives 0 even though the records present were read; a
    // chunk that is missing or too short for its count word gives 0 as well.
    EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 0u);
    Close(stream);
    // The table is not emptied between cases, so the check counts log entries, not resources.
    EXPECT_EQ(log.size(), c.reads);
  }
}

TEST_F(TableOperations, ObjectTableReadResourcesStopsAtTheEndOfTheStream) {
  folder = PlantText("d:\\");
  // The chunk's length promises a million records where the stream holds one.
  std::vector<u8> bytes = ChunkBytes()
                              .Open(kResourceChunk)
                              .Word(1000000)
                              .Bytes(Record("crate", 0x2800010))
                              .Close()
                              .bytes();
  // The length covers the count word and a million 68-byte records, 68000004 bytes, which still
  // fits in 32 bits. It agrees with the count, so the limit taken from the chunk length cannot end
  // the loop here; running out of stream has to.
  const u32 promised = 4 + 68 * 1000000;
  // The length is the second word of the chunk header. It is patched after Close, which filled in
  // the real length.
  std::memcpy(bytes.data() + 4, &promised, 4);
  const u32 stream = OpenRead(bytes);
  EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 0u);
  Close(stream);
  // The record there, then the one the stream ends inside.
  EXPECT_EQ(log.size(), 2u);
  // The attempt that ran off the end adds nothing to the table.
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800010}));
}

// Reading must leave both allocators above the ids already in use, or a new resource or object
// would share an id with one that was read. The larger resource id comes first in the chunk, so
// going by the last record would give a wrong answer.
TEST_F(TableOperations, ObjectTableReadRaisesTheAllocatorsPastWhatItRead) {
  folder = PlantText("d:\\base\\");
  // The handle created below is expected two above this: 0x2000040 gives 0x2000042.
  highest_handle = 0x2000040;
  const u32 stream = OpenRead(ChunkBytes()
                                  .Open(kResourceChunk)
                                  .Word(2)
                                  .Bytes(Record("crate", 0x2800030))
                                  .Bytes(Record("box", 0x2800014))
                                  .Close()
                                  .bytes());
  EXPECT_EQ(CallThiscall(kRead, table, stream), 1u);
  Close(stream);
  // Order matters here: the set and the objects are loaded first, then the resource records are
  // read, and the objects come last.
  EXPECT_EQ(log, (std::vector<std::string>{"load set", "load objects", "read in d:\\base\\",
                                           "read in d:\\base\\", "read objects d:\\base\\ 1"}));
  // Ids go up in steps of two, so the largest one read, 0x2800030, leads to 0x2800032. Counting
  // from the last one read, 0x2800014, would give 0x2800016.
  EXPECT_EQ(ResourceNamed("barrel"), 0x2800032u) << "above every id read";
  log.clear();
  folder = PlantText("d:\\");
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 1u, 0u), 0x2000042u)
      << "above every handle read";

  // Not loaded: no resource set to drop; a failed object read fails the read.
  log.clear();
  T().load_state() = 1;
  read_answer = 0;
  const u32 empty = OpenRead(ChunkBytes().Open(kResourceChunk).Word(0).Close().bytes());
  EXPECT_EQ(CallThiscall(kRead, table, empty), 0u);
  Close(empty);
  // The first entry is the object load, which shows that no "load set" came before it.
  EXPECT_EQ(log.front(), "load objects");
  // A null stream raises a guest assertion instead of answering 0.
  EXPECT_THROW(CallThiscall(kRead, table, 0u), testing::GuestAssertion);
}

// The objects are written only if the resources were, so a failed resource write ends the routine
// with 0.
TEST_F(TableOperations, ObjectTableWriteWritesTheObjectsOnlyAfterTheResources) {
  T().load_state() = 1;
  EXPECT_EQ(CallThiscall(kWrite, table, 0x7000u), 1u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"load objects", "write resources 1", "write objects 1"}));
  log.clear();
  write_answer = 0;
  EXPECT_EQ(CallThiscall(kWrite, table, 0x7000u), 0u);
  // There is no "write objects" after the failure, and the load logged by the first write does not
  // occur again.
  EXPECT_EQ(log, (std::vector<std::string>{"write resources 1"}));
}

}  // namespace
}  // namespace qv::game::table_testing::table_reading_test
