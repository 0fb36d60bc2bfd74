/*
 * Checks the paint chunk byte by byte, then its round trip and its failures. Write and ReadInto
 * run the guest functions over in-memory streams, with ReadInto placed after the 12-byte header as
 * the reader expects. Payload offsets are therefore 12 less than the offsets into the byte vector.
 * The tests with a texture use a planted one, whose own chunk has 4 bytes of data.
 */
#include "engine/fonts/paint_streams.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"

namespace qv::paint_streams_test {
namespace {

class PaintStreams : public testing::Object2DFixture {
 protected:
  std::vector<uint8_t> Write(uint32_t paint) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(Call("game::PaintStreamWrite", {paint, stream}), paint);
    return CloseMemory(stream);
  }
  uint32_t ReadInto(uint32_t paint, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = StreamAfterHeader(bytes);
    const uint32_t result = Call("game::PaintStreamReadInto", {paint, stream});
    CloseStream(stream);
    return result;
  }
  // The whole record, slots included, so a comparison also catches stray writes to the vertices.
  std::vector<uint8_t> PaintBytes(uint32_t paint) { return GuestBytes(paint, game::Paint::kSize); }
};

TEST_F(PaintStreams, AWhitePaintIsAHeaderOf124AndItsPayload) {
  const uint32_t paint = NewPaint();
  EXPECT_EQ(Call("game::PaintStreamSize", {paint}), 124u);
  const std::vector<uint8_t> bytes = Write(paint);
  ASSERT_EQ(bytes.size(), 124u);
  EXPECT_EQ(WordAt(bytes, 0), 0x1A2u);
  EXPECT_EQ(WordAt(bytes, 4), 124u);
  for (uint32_t at = 12; at < 124; at += 4) {
    const uint32_t p = at - 12;
    // Colours A and C lie at payload offsets 4 to 19 and 52 to 67, and for white their components
    // are 255. The differences and uvs between and after them are zero.
    const bool colour = (p >= 4 && p < 20) || (p >= 52 && p < 68);
    if (p == 0) {
      EXPECT_EQ(WordAt(bytes, at), 1u);
    } else if (colour) {
      EXPECT_EQ(FloatAt(bytes, at), 255.0f) << p;
    } else if (p == 104) {
      EXPECT_EQ(FloatAt(bytes, at), 0.5f);
    } else {
      EXPECT_EQ(WordAt(bytes, at), 0u) << p;
    }
  }

  const uint32_t fresh = NewPaint();
  // Given other colours first, so that equal floats after the read can only come from the stream.
  SetColours(fresh, 0x10203040, 0x10203040, 0x10203040, 0x10203040);
  ASSERT_EQ(ReadInto(fresh, bytes), fresh);
  EXPECT_EQ(Floats(fresh + 9216, 24), Floats(paint + 9216, 24));
  // The stored flags were 0; the reader adds the colour bit itself.
  EXPECT_EQ(PaintAt(fresh).flags(), 1u);
  EXPECT_EQ(PaintAt(fresh).texture(), 0u);
  EXPECT_EQ(f32{PaintAt(fresh).half_width()}, 0.5f);
  for (uint32_t p : {paint, fresh}) EXPECT_EQ(Call("game::PaintDestroy", {p}), 1u);
}

TEST_F(PaintStreams, AnotherFormatOrAShortPayloadLeavesThePaintUntouched) {
  const uint32_t paint = NewPaint();
  std::vector<uint8_t> bytes = Write(paint);
  const uint32_t target = NewPaint();
  SetColours(target, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
  const std::vector<uint8_t> before = PaintBytes(target);
  // Changes the low byte of the format word from 1 to 2.
  bytes[12] = 2;
  EXPECT_EQ(ReadInto(target, bytes), 0u);
  // Leaves 88 of the 112 payload bytes. The format is set back to 1 so that the length is the sole
  // reason for the failure.
  bytes.resize(100);
  bytes[12] = 1;
  EXPECT_EQ(ReadInto(target, bytes), 0u);
  EXPECT_EQ(PaintBytes(target), before);
  for (uint32_t p : {paint, target}) EXPECT_EQ(Call("game::PaintDestroy", {p}), 1u);
}

TEST_F(PaintStreams, ATextureChunkFollowsAndIsReadBackWithItsFlag) {
  const uint32_t paint = NewPaint();
  const uint32_t texture = PlantTexture(0x7400, 0x2202);
  Call("game::PaintSetTexture", {paint, texture});
  // The declared size is 124 plus the texture's 4 bytes, without the texture chunk's header.
  EXPECT_EQ(Call("game::PaintStreamSize", {paint}), 128u);
  const std::vector<uint8_t> bytes = Write(paint);
  // In the stream the texture takes 16 bytes, 12 of header and 4 of data, right after the first
  // 124.
  ASSERT_EQ(bytes.size(), 124u + 16u);
  // The texture marker is the last payload word, at offset 108.
  EXPECT_EQ(WordAt(bytes, 12 + 108), 1u);
  EXPECT_EQ(WordAt(bytes, 124), 6u);

  const uint32_t stream = StreamAfterHeader(bytes);
  const uint32_t read = Call("game::PaintStreamRead", {stream});
  CloseStream(stream);
  ASSERT_NE(read, 0u);
  EXPECT_EQ(PaintAt(read).texture(), texture);
  // Both bits are set: the colour bit on any successful read, the uv bit because a texture was
  // read.
  EXPECT_EQ(PaintAt(read).flags() & 3u, 3u);
  EXPECT_EQ(Call("game::PaintDestroy", {read}), 1u);
  EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
}

TEST_F(PaintStreams, AMissingTextureChunkFailsTheReadAndGivesThePaintBack) {
  const uint32_t paint = NewPaint();
  Call("game::PaintSetTexture", {paint, PlantTexture(0x7400, 0x2202)});
  std::vector<uint8_t> bytes = Write(paint);
  // Cuts off the texture chunk while the payload still says that one follows.
  bytes.resize(124);
  // Destroyed before the read so that its record is free in the pool for the reader to take.
  EXPECT_EQ(Call("game::PaintDestroy", {paint}), 1u);
  // Drops the release that PaintDestroy just made, so the check at the end sees the failed read
  // alone.
  released_textures.clear();
  // The pool hands the given-back record out again.
  const uint32_t stream = StreamAfterHeader(bytes);
  EXPECT_EQ(Call("game::PaintStreamRead", {stream}), 0u);
  CloseStream(stream);
  const uint32_t next = NewPaint();
  // Getting the same address again shows that the failed read returned the record to the pool.
  EXPECT_EQ(next, paint);
  EXPECT_TRUE(released_textures.empty());
  EXPECT_EQ(Call("game::PaintDestroy", {next}), 1u);
}

}  // namespace
}  // namespace qv::paint_streams_test
