/*
 * Checks the byte layout of written paths, the round trip and the ways a read can fail. Paths are
 * written to a memory stream and compared word by word; reads start from those bytes or from
 * hand-made chunks, with the stream placed after the first chunk header. Failure tests compare the
 * number of live blocks before and after, so a leaked node or vertex block is caught.
 */
#include "engine/fonts/path_streams.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"

namespace qv::path_streams_test {
namespace {

using testing::Word;

class PathStreams : public testing::Object2DFixture {
 protected:
  std::vector<uint8_t> Write(uint32_t path) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(Call("game::PathStreamWrite", {path, stream}), path);
    return CloseMemory(stream);
  }
  // A new path read from the bytes (positioned after the first header); 0 on failure.
  uint32_t ReadNew(const std::vector<uint8_t>& bytes) {
    const uint32_t stream = StreamAfterHeader(bytes);
    const uint32_t path = Call("game::PathStreamReadNew", {stream});
    CloseStream(stream);
    return path;
  }
  // The second move starts a new sub-path, which gives a chain of 2 and then 3 vertices.
  uint32_t TwoSubPaths() {
    const uint32_t path = NewPath();
    Call("game::PathMoveTo", {path, Word(1), Word(2)});
    Call("game::PathLineTo", {path, Word(5), Word(2)});
    Call("game::PathMoveTo", {path, Word(10), Word(10)});
    Call("game::PathLineTo", {path, Word(20), Word(10)});
    Call("game::PathLineTo", {path, Word(20), Word(30)});
    return path;
  }
};

TEST_F(PathStreams, ARectangleIsOneChunkOf148Bytes) {
  const uint32_t path = RectPath(10, 20, 30, 40);
  EXPECT_EQ(Call("game::PathStreamGetSize", {path}), 148u);
  const std::vector<uint8_t> bytes = Write(path);
  ASSERT_EQ(bytes.size(), 148u);
  EXPECT_EQ(WordAt(bytes, 0), 0x1A1u);
  EXPECT_EQ(WordAt(bytes, 4), 148u);
  EXPECT_EQ(WordAt(bytes, 8), 0x0C02FFFFu);
  EXPECT_EQ(WordAt(bytes, 12), 1u);
  // The words from offset 12 on are the sub-path header: marker, 5 vertices, flags for closed and
  // flat, and an inset of zero.
  EXPECT_EQ(WordAt(bytes, 16), 5u);
  EXPECT_EQ(WordAt(bytes, 20), 3u);
  EXPECT_EQ(WordAt(bytes, 24), 0u);
  // The vertices follow at 28, after 12 bytes of chunk header and 16 of sub-path header, and equal
  // guest memory as they stand: 5 * 24 = 120 bytes.
  EXPECT_EQ(0 == std::memcmp(bytes.data() + 28, mem + game::Vertices(env(), {path}).data, 120),
            true);
  DestroyPath(path);
}

TEST_F(PathStreams, TwoSubPathsChainTheirChunksAndReadBackCompactUnderTheHead) {
  const uint32_t path = TwoSubPaths();
  const std::vector<uint8_t> bytes = Write(path);
  // The first node takes 28 + 2 * 24 = 76 bytes and the second 28 + 3 * 24 = 100. The first
  // chunk's size covers both, so it is 176 as well.
  ASSERT_EQ(bytes.size(), 176u);
  EXPECT_EQ(WordAt(bytes, 4), 176u);
  // The flags are at 12 + 8 = 20 in a chunk, hence at 76 + 20 = 96 for the second; only the first
  // has a follower.
  EXPECT_EQ(WordAt(bytes, 20) & 4, 4u);
  EXPECT_EQ(WordAt(bytes, 76), 0x1A1u);
  EXPECT_EQ(WordAt(bytes, 80), 100u);
  EXPECT_EQ(WordAt(bytes, 96) & 4, 0u);

  const uint32_t read = ReadNew(bytes);
  ASSERT_NE(read, 0u);
  const std::vector<uint32_t> chain = Chain(read);
  ASSERT_EQ(chain.size(), 2u);
  for (uint32_t node : chain) {
    EXPECT_EQ(Node(node).current().Get().address, read);
    EXPECT_NE(Node(node).count(), game::kEditable);
  }
  EXPECT_EQ(SubPaths(read), SubPaths(path));
  // Written again after a change of form, the path must still give the same bytes.
  ASSERT_EQ(Call("game::PathMakeEditable", {read}), read);
  EXPECT_EQ(Write(read), bytes);
  DestroyPath(read);
  DestroyPath(path);
}

TEST_F(PathStreams, AMarkerOtherThanOneLeavesThePathAsItWas) {
  const uint32_t path = RectPath(0, 0, 4, 4);
  const std::vector<std::vector<testing::HostVertex>> before = SubPaths(path);
  testing::ChunkBytes chunk;
  // The marker is 2, so the count of 7 must not be used although no vertices follow.
  chunk.Open(0x1A1).Words({2, 7, 0, 0}).Close();
  const uint32_t stream = StreamAfterHeader(chunk.bytes());
  EXPECT_EQ(Call("game::PathStreamRead", {path, stream}), path);
  CloseStream(stream);
  EXPECT_EQ(SubPaths(path), before);
  // Releasing the data would have left a compact count of 0, so this shows that the release was
  // not reached.
  EXPECT_EQ(Node(path).count(), game::kEditable);
  DestroyPath(path);
}

TEST_F(PathStreams, AnEmptySubPathWritesItsHeaderAndReadsOnlyWithAZeroByteBlock) {
  const uint32_t path = NewPath();
  const std::vector<uint8_t> bytes = Write(path);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(WordAt(bytes, 16), 0u);
  const uint32_t before = Allocations();
  const uint32_t read = ReadNew(bytes);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(Node(read).count(), 0);
  EXPECT_EQ(BlockSize(Node(read).vertices()), 0u);
  DestroyPath(read);

  // The zero-byte block is the read's last allocation.
  const uint32_t live = LiveBlocks();
  // The difference is how many allocations the first read made, so the same read now fails at its
  // last one. The node and all it took before must then be given back.
  FailAllocation(Allocations() - before);
  EXPECT_EQ(ReadNew(bytes), 0u);
  FailAllocation(0);
  EXPECT_EQ(LiveBlocks(), live);
  DestroyPath(path);
}

TEST_F(PathStreams, AVertexCountWhoseBlockWouldWrapFailsWithoutWritingPastAnything) {
  // At 24 bytes a vertex the first count wraps to 8 in 32 bits and the second to just under 4 GiB.
  // The third gives 2^31 + 16, which does not wrap but passes 31 bits.
  for (uint32_t count : {0x0AAAAAABu, 0xFFFFFFFFu, 0x05555556u}) {
    testing::ChunkBytes chunk;
    chunk.Open(0x1A1).Words({1, count, 0, 0}).Words({1, 0, 0, 0, 0, 0}).Close();
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(ReadNew(chunk.bytes()), 0u) << count;
    EXPECT_EQ(LiveBlocks(), live) << count;
  }
}

TEST_F(PathStreams, AShortVertexReadFailsAndKeepsNoBlock) {
  testing::ChunkBytes chunk;
  // The header promises two vertices, 48 bytes, and the chunk holds one, 24 bytes.
  chunk.Open(0x1A1).Words({1, 2, 0, 0}).Words({1, 0, 0, 0, 0, 0}).Close();
  const uint32_t live = LiveBlocks();
  EXPECT_EQ(ReadNew(chunk.bytes()), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

}  // namespace
}  // namespace qv::path_streams_test
