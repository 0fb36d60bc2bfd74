/*
 * Calls the path functions by guest symbol in a booted engine and checks what they return, what
 * they write to guest memory and which errors they record. The fixture copies host points into
 * guest memory, creates a path from them and evaluates it; the tests compare the resulting
 * positions, frames, stream bytes and reloaded records with known values. A test that provokes a
 * failure takes the recorded error right after the failing call.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/booted_engine.h"
#include "engine/utilities/primitives.h"

namespace qv::primitive_queries_test {
namespace {

using Point3 = std::array<float, 3>;
using testing::Word;
using Error = std::pair<uint32_t, uint32_t>;

// Uneven and asymmetric, so a parameter mapped to the wrong point or run backwards gives a
// different position. Five open points make four spans, so u = 0.25 falls on {1, 2, 0}.
const std::vector<Point3> kFive = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}, {6, 3, 0}};

// One fixture serves four suites; the aliases below only give each suite its own name.
class Queries : public testing::BootedEngineFixture {
 protected:
  // Plants the points as packed floats, 12 bytes each, and returns the guest address of the new
  // path, or 0 on failure.
  uint32_t Create(const std::vector<Point3>& points, uint32_t kind) {
    std::vector<float> flat;
    for (const Point3& p : points) flat.insert(flat.end(), p.begin(), p.end());
    return CallNamed("game::PrimitiveCreate",
                     {static_cast<uint32_t>(points.size()), kind,
                      PlantBytes(flat.data(), static_cast<uint32_t>(4 * flat.size()))});
  }
  // The 9s make a call that writes nothing show up as a wrong position. Without a tangent the
  // guest gets address 0 for it.
  Point3 At(uint32_t p, uint32_t mode, float u, Point3* tangent = nullptr) {
    const uint32_t out = PlantVec({9, 9, 9});
    const uint32_t t = tangent != nullptr ? PlantVec({9, 9, 9}) : 0;
    EXPECT_EQ(CallNamed("game::PrimitiveQueryA", {p, mode, Word(u), out, t}), out);
    if (tangent != nullptr) *tangent = ReadVec(t);
    return ReadVec(out);
  }
  // The result is a float in st0, so it is read from there and not as an integer. A hint of 0
  // means no hint.
  float Frame(uint32_t p, float u, uint32_t hint, uint32_t matrix) {
    return static_cast<float>(
        CallSymbol(SymbolNamed("game::PrimitiveQueryB"), {p, 10, Word(u), hint, matrix}).st0);
  }
};

using PrimitiveQueryA = Queries;
using PrimitiveQueryB = Queries;
using PrimitiveStreamWrite = Queries;
using PrimitiveLoad = Queries;

TEST_F(PrimitiveQueryA, MapsTheParameterOntoTheGivenPoints) {
  ForEachPrecision([&] {
    const uint32_t p = Create(kFive, 1);
    ASSERT_NE(p, 0u);
    ExpectNear(At(p, 10, 0.0f), kFive[0]);
    ExpectNear(At(p, 10, 1.0f), kFive[4]);
    ExpectNear(At(p, 10, 0.5f), kFive[2]);
    const Point3 quarter = At(p, 10, 0.25f);
    ExpectNear(quarter, kFive[1]);
    // Beyond the range u repeats and its sign is dropped: 1.25 and -0.25 both act as 0.25, while
    // 1.0 itself stays on the last point. Wrapping -0.25 to 0.75 would give {4, 4, 2}.
    ExpectNear(At(p, 10, 1.25f), quarter);
    ExpectNear(At(p, 10, -0.25f), quarter);
    // Easing turns 0.25 into 2 * 0.25 * 0.25 = 0.125, so the two modes meet.
    ExpectNear(At(p, 11, 0.25f), At(p, 10, 0.125f));
    Point3 tangent{};
    At(p, 10, 0.3f, &tangent);
    EXPECT_NEAR(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2], 1.0f,
                1e-5f);
    // A mode that is neither 10 nor 11 must return 0 and leave the output alone, which the
    // remaining 9s prove.
    const uint32_t out = PlantVec({9, 9, 9});
    EXPECT_EQ(CallNamed("game::PrimitiveQueryA", {p, 12, Word(0.5f), out, 0}), 0u);
    EXPECT_EQ(TakeError(), (Error{0x102, 1}));
    EXPECT_EQ(ReadVec(out), (Point3{9, 9, 9}));
    CallNamed("game::DestroyPrimitive", {p});

    // The fourth span of a closed path leads back to the first corner, so 1.0 and 0.0 agree and
    // 0.5 is the third corner.
    const uint32_t closed = Create({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 2);
    ExpectNear(At(closed, 10, 1.0f), {0, 0, 0});
    ExpectNear(At(closed, 10, 0.0f), {0, 0, 0});
    ExpectNear(At(closed, 10, 0.5f), {4, 4, 0});
    CallNamed("game::DestroyPrimitive", {closed});
  });
}

TEST_F(PrimitiveQueryB, BuildsAnUprightFrameWithAHintAndAFiniteOneWithout) {
  ForEachPrecision([&] {
    const uint32_t p = Create({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 1);
    const uint32_t m = Plant(testing::HostMatrix{}, 0x80000000);
    Frame(p, 0.4f, PlantVec({0, 1, 0}), m);
    const testing::HostMatrix h = Read(m);
    ExpectNear(h.rows[2], {1, 0, 0});
    ExpectNear(h.rows[1], {0, 1, 0});
    // Row 0 is row 1 cross row 2: (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    ExpectNear(h.rows[0], {0, 0, -1});
    EXPECT_EQ(h.rows[3][1], 0.0f);
    EXPECT_EQ(h.rows[3][2], 0.0f);
    // The type flags describe the axes just written.
    EXPECT_EQ(h.flags, 0x80000003u);
    // A straight path has no bend: L is 0, the error is recorded, the frame stays finite.
    EXPECT_EQ(Frame(p, 0.4f, 0, m), 0.0f);
    EXPECT_EQ(TakeError(), (Error{1, 25}));
    for (const auto& row : Read(m).rows) {
      for (float c : row) EXPECT_TRUE(std::isfinite(c));
    }
    ExpectNear(Read(m).rows[1], {0, 1, 0});
    CallNamed("game::DestroyPrimitive", {p});
  });
}

TEST_F(PrimitiveStreamWrite, WritesTheHeaderAndTheEightyEightBytePayload) {
  const uint32_t p = Create({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}}, 1);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::PrimitiveStreamWrite", {p, stream}), p);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  // The payload is 4 bytes of count, 4 of kind, 32 of name and 4 * 12 of points.
  ASSERT_EQ(bytes.size(), 12u + 88u);
  uint32_t words[5];
  std::memcpy(words, bytes.data(), sizeof words);
  EXPECT_EQ(words[0], 12u);
  EXPECT_EQ(words[1], 88u);
  // The stream counts the 4 given points, not the 6 control points the record counts.
  EXPECT_EQ(words[3], 4u);
  EXPECT_EQ(words[4], 1u);
  float last[3];
  std::memcpy(last, bytes.data() + 12 + 40 + 36, 12);
  EXPECT_EQ(last[0], 4.0f);
  EXPECT_EQ(last[2], 2.0f);
  CallNamed("game::DestroyPrimitive", {p});
}

TEST_F(PrimitiveLoad, RoundTripsThroughAFileWithItsName) {
  // 31 characters leave room for a terminator; 32 fill the name field with none.
  for (const size_t length : {size_t{31}, size_t{32}}) {
    SCOPED_TRACE(length);
    const uint32_t p = Create(kFive, 2);
    const std::string name(length, 'n');
    for (size_t i = 0; i < length; ++i) env().Store<u8>(p + 0x18 + static_cast<uint32_t>(i), 'n');
    // With 32 characters this byte would land at 0x38, on the first control point.
    if (length < 32) env().Store<u8>(p + 0x18 + static_cast<uint32_t>(length), 0);
    EXPECT_EQ(CallNamed("game::PrimitiveSave", {p, PlantString("path.spl")}), 1u);
    const std::vector<uint8_t> file = files.Bytes("path.spl");
    ASSERT_EQ(file.size(), 12u + 40u + 12u * 5);
    EXPECT_EQ(std::string(file.begin() + 20, file.begin() + 20 + static_cast<long>(length)), name);
    if (length == 32) {
      EXPECT_NE(file[20 + 31], 0u);
    }
    const uint32_t q = CallNamed("game::PrimitiveLoad", {PlantString("path.spl")});
    ASSERT_NE(q, 0u);
    EXPECT_EQ(GuestBytes(q + 8, 8), GuestBytes(p + 8, 8));
    // Five closed points have 5 + 3 = 8 control points, which the loader must solve to identical
    // bytes.
    EXPECT_EQ(GuestBytes(q + 0x38, 12 * 8), GuestBytes(p + 0x38, 12 * 8));
    EXPECT_EQ(GuestBytes(q + 0x18, static_cast<uint32_t>(length)),
              GuestBytes(p + 0x18, static_cast<uint32_t>(length)));
    for (float u : {0.1f, 0.45f, 0.8f}) ExpectNear(At(q, 10, u), At(p, 10, u));
    CallNamed("game::DestroyPrimitive", {q});
    CallNamed("game::DestroyPrimitive", {p});
  }
}

TEST_F(PrimitiveLoad, SkipsALeadingChunkAndRefusesAStoredCountThatMakesNoPath) {
  const uint32_t p = Create(kFive, 1);
  CallNamed("game::PrimitiveSave", {p, PlantString("a.spl")});
  std::vector<uint8_t> file = files.Bytes("a.spl");
  // A chunk of type 5 with a 4-byte payload, which the loader has to step over.
  const uint32_t other[] = {5, 4, 0x0C02FFFF, 0xABCDEF01};
  std::vector<uint8_t> lead(reinterpret_cast<const uint8_t*>(other),
                            reinterpret_cast<const uint8_t*>(other) + sizeof other);
  lead.insert(lead.end(), file.begin(), file.end());
  files.Put("b.spl", lead);
  const uint32_t q = CallNamed("game::PrimitiveLoad", {PlantString("b.spl")});
  ASSERT_NE(q, 0u);
  EXPECT_EQ(GuestBytes(q + 0x38, 12 * 7), GuestBytes(p + 0x38, 12 * 7));
  CallNamed("game::DestroyPrimitive", {q});
  // A stored count of -1 or of 3 open points is refused before any points are allocated.
  for (const uint32_t n : {0xFFFFFFFFu, 3u, 0x40000000u}) {
    // Offset 12 is the stored count, the first word after the chunk header. 0x40000000 points of
    // 12 bytes would not fit a 32-bit size.
    std::vector<uint8_t> bad = file;
    std::memcpy(bad.data() + 12, &n, 4);
    files.Put("c.spl", bad);
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::PrimitiveLoad", {PlantString("c.spl")}), 0u);
    EXPECT_EQ(TakeError(), (Error{0, 0x80000016}));
    EXPECT_EQ(LiveBlocks(), live);
  }
  CallNamed("game::DestroyPrimitive", {p});
}

}  // namespace
}  // namespace qv::primitive_queries_test
