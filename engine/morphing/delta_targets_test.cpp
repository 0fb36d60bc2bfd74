/*
 * Exercises delta targets end to end through the named guest functions: building runs and deltas
 * from edited copies of a geometry's arrays, streaming them, and blending them at render. Most
 * tests follow one path: make a shape, create its target set, build targets, then check the target
 * record, the payload bytes or the base arrays. Two pieces of state carry the blend: the weights
 * of each part and the applied weights of the geometry, which parts on one geometry share. A
 * render moves the arrays by the difference between the two, so the expected values depend on the
 * order of renders.
 */
#include "engine/morphing/delta_targets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/morph_fixture.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::delta_targets_test {
namespace {

using testing::Bits;
using testing::ChunkBytes;

// Arrays a shape lacks have address 0, so the format chosen here decides which deltas a target can
// be built from and which flags a read accepts.
constexpr uint32_t kPrelightNormals = game::kFormatPrelight | game::kFormatNormals;
constexpr uint32_t kAllAttributes = kPrelightNormals | game::kFormatOneTextureSet;

// Records the geometry lock calls of the blend.
struct Locks {
  // Geometry and lock flags of each call, in call order, so a test can tell which target caused a
  // lock and not just how many there were.
  std::vector<std::pair<uint32_t, uint32_t>> locks;
  uint32_t unlocks = 0;
  // Answers the geometry, as the fake unlock does, so that the blend carries on as after a lock
  // that worked.
  u32 Lock(u32 geometry, u32 flags) {
    locks.emplace_back(geometry, flags);
    return geometry;
  }
  u32 Unlock(u32 geometry) {
    ++unlocks;
    return geometry;
  }
};

// Records the rotations of the targets.
struct Seen {
  // One row per call: out, in, count, matrix. Equal out and in addresses show a rotation done in
  // place.
  std::vector<std::vector<uint32_t>> calls;
  u32 Transform(u32 out, u32 in, u32 count, u32 matrix) {
    calls.push_back({out, in, count, matrix});
    return out;
  }
};

// Fixture for the delta target tests. It edits copies of the base arrays and hands them to the
// build, so the geometry itself stays at its base shape until a render blends into it. The two
// recorders are members because the fakes keep pointing at them while a test runs.
class DeltaTargets : public testing::MorphFixture {
 protected:
  // Target arrays: copies of the geometry's base arrays.
  struct Arrays {
    // Guest addresses of full arrays with an entry for every vertex; 0 stands for an attribute the
    // geometry does not have.
    uint32_t positions, normals, colours, uvs;
  };
  // Strides are 12 bytes for positions and normals, 4 for colours and 8 for texture coordinates.
  // An unedited copy equals the base and so gives no changed vertex; tests therefore change just
  // the components they want to see as deltas.
  Arrays CopyBase(uint32_t geometry, uint32_t vertices) {
    return {CopyOf(BasePositions(geometry), 12 * vertices),
            BaseNormals(geometry) != 0 ? CopyOf(BaseNormals(geometry), 12 * vertices) : 0,
            BaseColours(geometry) != 0 ? CopyOf(BaseColours(geometry), 4 * vertices) : 0,
            BaseTextureCoordinates(geometry) != 0
                ? CopyOf(BaseTextureCoordinates(geometry), 8 * vertices)
                : 0};
  }
  // The flags, not the arrays passed, select what is stored: callers hand over all the copies and
  // still get a target of colours alone.
  uint32_t Build(uint32_t geometry, uint32_t index, const Arrays& a, uint32_t flags) {
    return CallNamed("game::GeometryDeltaTargetBuild",
                     {geometry, index, a.positions, a.normals, a.colours, a.uvs, flags});
  }
  game::DeltaTarget TargetRecord(uint32_t geometry, uint32_t index) {
    return env()[Guest<game::DeltaTarget>{Target(geometry, index)}];
  }
  void SetFloat(uint32_t address, float value) { env().Store<f32>(address, value); }
  // Four vertices with two targets: "smile" moves vertices 1 and 3 and recolours vertex 1
  // from 250 to 4 in byte 2; the unnamed one turns the normal of vertex 0.
  uint32_t TwoTargetShape() {
    // Base vertex v lies at (v, 2v, 3v) with normal (0, 0, 1), so the edits below give deltas that
    // can be worked out by hand.
    const uint32_t geometry = NewShape(4, kPrelightNormals);
    EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 2}), geometry);
    Arrays smile = CopyBase(geometry, 4);
    // Byte 12 is the x of vertex 1: 1 to 1.5, a delta of 0.5. Byte 44 is the z of vertex 3: 9 to
    // 10, a delta of 1.
    SetFloat(smile.positions + 12, 1.5f);
    SetFloat(smile.positions + 36 + 8, 10.0f);
    env().Store<u8>(smile.colours + 4 + 2, 4);
    EXPECT_EQ(Build(geometry, 0, smile, game::kDeltaPositions | game::kDeltaColours), geometry);
    const uint32_t name = Allocate(8);
    // Six bytes take the terminator along; the payload test counts it in the name length.
    std::memcpy(env().mem + name, "smile", 6);
    CallNamed("game::DeltaTargetSetName", {Target(geometry, 0), name});
    Arrays turn = CopyBase(geometry, 4);
    // The normal goes from (0, 0, 1) to (0, 1, 0), a delta of (0, 1, -1).
    SetFloat(turn.normals + 4, 1.0f);
    SetFloat(turn.normals + 8, 0.0f);
    EXPECT_EQ(Build(geometry, 1, turn, game::kDeltaNormals), geometry);
    return geometry;
  }
  // Writes only the plugin's own bytes, with no chunk header before them, so tests can compare
  // them from the target count on.
  std::vector<uint8_t> Payload(uint32_t geometry) {
    const uint32_t stream = OpenMemoryWrite();
    const uint32_t offset = env().Load<u32>(game::kDeltaTargetGeometryOffset);
    EXPECT_EQ(CallNamed("game::DeltaTargetStreamWrite", {stream, 0, geometry, offset, 4}), stream);
    return CloseMemory(stream);
  }
  // Reads the payload into the geometry; the result of the read.
  uint32_t ReadPayload(uint32_t geometry, const std::vector<uint8_t>& bytes) {
    // The byte count goes in as the length, so a truncated payload also announces its truncated
    // size.
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t offset = env().Load<u32>(game::kDeltaTargetGeometryOffset);
    const uint32_t result =
        CallNamed("game::DeltaTargetStreamRead",
                  {stream, static_cast<uint32_t>(bytes.size()), geometry, offset, 4});
    Close(stream);
    // The reader answers the stream on success and 0 on failure. Only the address is compared, so
    // closing the stream first does no harm.
    return result == stream ? 1 : 0;
  }

  Locks geometry_locks;
  Seen rotations;
};

// Lays each float out lowest byte first, as the payload holds it: 1.0f is 0x3F800000 and becomes
// 00 00 80 3F.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (const float v : values) {
    const uint32_t w = Bits(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

// Checks the run coding alone, with positions as the single attribute. Runs alternate between
// changed and unchanged, beginning with a changed one, which has length 0 when vertex 0 does not
// change. A stretch longer than 126 is split into several bytes of the same kind.
TEST_F(DeltaTargets, RunBytesCodeChangedAndUnchangedStretchesFromAChangedStart) {
  struct Case {
    uint32_t vertices;
    std::vector<uint32_t> changed;  // empty: none; {~0u}: all
    std::vector<uint8_t> runs;
  };
  // 300 changed vertices split into 126 + 126 + 48, giving 0xFE, 0xFE and 0x80 | 48 = 0xB0. With
  // none changed the same split follows an empty changed run: 0x80, 0x7E, 0x7E, 0x30. For vertices
  // 1 and 3 of four, the lengths are 0, 1, 1, 1, 1.
  const Case cases[] = {
      {300, {~0u}, {0xFE, 0xFE, 0xB0}},
      {4, {1, 3}, {0x80, 0x01, 0x81, 0x01, 0x81}},
      {300, {}, {0x80, 0x7E, 0x7E, 0x30}},
      {3, {0}, {0x81, 0x02}},
  };
  for (const Case& c : cases) {
    const uint32_t geometry = NewShape(c.vertices, 0);
    ASSERT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 1}), geometry);
    Arrays a = CopyBase(geometry, c.vertices);
    uint32_t expected_changed = 0;
    for (uint32_t v = 0; v < c.vertices; ++v) {
      // The empty check has to come first, since the next operand reads element 0.
      const bool changes = !c.changed.empty() &&
                           (c.changed[0] == ~0u ||
                            std::find(c.changed.begin(), c.changed.end(), v) != c.changed.end());
      if (changes) {
        // The base y is 2v and so never negative; -1 makes a difference at every vertex, vertex 0
        // included.
        SetFloat(a.positions + 12 * v + 4, -1.0f);
        ++expected_changed;
      }
    }
    ASSERT_EQ(Build(geometry, 0, a, game::kDeltaPositions), geometry);
    const game::DeltaTarget t = TargetRecord(geometry, 0);
    EXPECT_EQ(Bytes(t.runs(), t.run_count()), c.runs) << c.vertices;
    EXPECT_EQ(t.changed_count(), expected_changed);
    EXPECT_EQ(t.lock_mask(), game::kDeltaLockPositions);
    EXPECT_EQ(t.geometry(), geometry);
    CallNamed("game::GeometryDestroy", {geometry});
  }
}

// A vertex counts as changed when any selected attribute differs, and each selected array then
// holds an entry for it, zero where that attribute did not move. This keeps one run list valid for
// all the arrays.
TEST_F(DeltaTargets, BuildStoresOnlyTheSelectedDeltasOfChangedVerticesInOneBlock) {
  const uint32_t geometry = NewShape(4, kAllAttributes);
  ASSERT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 2}), geometry);
  Arrays a = CopyBase(geometry, 4);
  SetFloat(a.positions + 12 * 2, 7.0f);       // vertex 2: x 2 -> 7
  SetFloat(a.normals + 12 * 3, 0.5f);         // vertex 3: normal x 0 -> 0.5
  env().Store<u8>(a.colours + 4 * 2 + 2, 4);  // vertex 2: byte 2 250 -> 4
  SetFloat(a.uvs + 8 * 3 + 4, 3.0f);          // vertex 3: v 1 -> 3
  // 0x1E selects all four attributes: 0x02 | 0x04 | 0x08 | 0x10.
  ASSERT_EQ(Build(geometry, 0, a, 0x1E), geometry);
  const game::DeltaTarget t = TargetRecord(geometry, 0);
  // Vertex 2 changes in position, colour and v-less attributes aside, vertex 3 in normal and
  // texture coordinate, so together they form one changed run of two after two unchanged vertices.
  EXPECT_EQ(Bytes(t.runs(), t.run_count()), (std::vector<uint8_t>{0x80, 0x02, 0x82}));
  EXPECT_EQ(t.changed_count(), 2u);
  EXPECT_EQ(t.lock_mask(), 2u | 4u | 8u | 16u);
  // Positions, normals, colours and texture coordinates back to back.
  EXPECT_EQ(t.positions(), t.delta_block());
  // Two changed vertices take 2 * 12 = 24 bytes of positions, 24 of normals and 8 of colours,
  // which puts the later arrays at 24, 48 and 56.
  EXPECT_EQ(t.normals(), t.delta_block() + 24);
  EXPECT_EQ(t.colours(), t.delta_block() + 48);
  EXPECT_EQ(t.texture_coordinates(), t.delta_block() + 56);
  EXPECT_EQ(Floats(t.positions(), 6), (std::vector<float>{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Floats(t.normals(), 6), (std::vector<float>{0, 0, 0, 0.5f, 0, 0}));
  // 4 - 250 modulo 256.
  EXPECT_EQ(Bytes(t.colours(), 8), (std::vector<uint8_t>{0, 0, 10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Floats(t.texture_coordinates(), 4), (std::vector<float>{0, 0, 0, 2}));

  // Colours alone: the other arrays stay unset and the sphere is the first morph target's.
  Arrays b = CopyBase(geometry, 4);
  env().Store<u8>(b.colours + 4, 9);
  ASSERT_EQ(Build(geometry, 1, b, game::kDeltaColours), geometry);
  const game::DeltaTarget c = TargetRecord(geometry, 1);
  // An address of 0 marks an attribute the target does not carry. The one array it has begins the
  // block, since nothing is stored before it.
  EXPECT_EQ(c.positions(), 0u);
  EXPECT_EQ(c.normals(), 0u);
  EXPECT_EQ(c.texture_coordinates(), 0u);
  EXPECT_EQ(c.colours(), c.delta_block());
  EXPECT_EQ(c.lock_mask(), game::kDeltaLockColours);
  EXPECT_EQ(SphereAt(c.Sphere()),
            SphereAt(env()[game::GeometryAt(env(), geometry).TargetAt(0)].Sphere()));
  // Released, a target reads as all zero.
  CallNamed("game::GeometryDeltaTargetRelease", {geometry, 1});
  // The set keeps its 64-byte slot after a release, so the indices of the other targets do not
  // shift.
  EXPECT_EQ(Bytes(Target(geometry, 1), 64), std::vector<uint8_t>(64, 0));
  CallNamed("game::GeometryDestroy", {geometry});
}

// The box spans (0, 0, 0) to (2, 4, 6), so its centre is (1, 2, 3) and the farthest point is at
// the root of 1 + 4 + 9 = 14. The third point moves the mean of the points off that centre, so an
// average would fail here.
TEST_F(DeltaTargets, SphereOfPointsIsTheBoxCentreAndTheFarthestPointScaled) {
  const uint32_t points = Allocate(36);
  const float xyz[] = {0, 0, 0, 2, 4, 6, 1, 1, 1};
  for (uint32_t i = 0; i < 9; ++i) SetFloat(points + 4 * i, xyz[i]);
  const uint32_t out = Allocate(16);
  EXPECT_EQ(CallNamed("game::SphereFromPoints", {out, points, 3}), out);
  const std::array<float, 4> sphere = SphereAt(out);
  EXPECT_EQ(sphere[0], 1.0f);
  EXPECT_EQ(sphere[1], 2.0f);
  EXPECT_EQ(sphere[2], 3.0f);
  EXPECT_FLOAT_EQ(sphere[3], std::sqrt(14.0f) * testing::kSphereScale);
  // One point: a zero radius, kept unrooted.
  EXPECT_EQ(CallNamed("game::SphereFromPoints", {out, points + 12, 1}), out);
  EXPECT_EQ(SphereAt(out), (std::array<float, 4>{2, 4, 6, 0}));
}

// Deltas are differences, so they are turned as vectors, in place, and by changed count rather
// than vertex count. Colours hold no direction: the first target has both positions and colours
// yet causes a single call.
TEST_F(DeltaTargets, TransformTurnsPositionAndNormalDeltasOnly) {
  FakeMethodAt(sym::game::Vec3TransformVectors.address, &rotations, &Seen::Transform);
  const uint32_t bare = NewShape(2, 0);
  // The matrix is a mere marker, passed through to the fake and never read. A geometry without a
  // set is answered as a success with nothing turned.
  EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsTransform", {bare, 0x1234}), bare);
  EXPECT_TRUE(rotations.calls.empty());
  const uint32_t geometry = TwoTargetShape();
  EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsTransform", {geometry, 0x1234}), geometry);
  const game::DeltaTarget a = TargetRecord(geometry, 0);
  const game::DeltaTarget b = TargetRecord(geometry, 1);
  EXPECT_EQ(rotations.calls,
            (std::vector<std::vector<uint32_t>>{{a.positions(), a.positions(), 2, 0x1234},
                                                {b.normals(), b.normals(), 1, 0x1234}}));
  CallNamed("game::GeometryDestroy", {bare});
  CallNamed("game::GeometryDestroy", {geometry});
}

// A set exists whole or not at all: after either failure the geometry's set address is still 0,
// and a later create on the same geometry works.
TEST_F(DeltaTargets, SetsFailWithoutARecordAndGeometryCopiesCarryNone) {
  const uint32_t geometry = NewShape(2, 0);
  EXPECT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {geometry}), 0u);
  // 0x04000000 targets of 68 bytes do not fit 32 bits.
  EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 0x04000000}), 0u);
  EXPECT_EQ(game::GeometryDeltaSet(env(), geometry), 0u);
  EXPECT_EQ(TakeError().second, 0x80000000u);
  // Lets the first allocation through and fails the next, so the create has something to undo
  // before it answers 0.
  FailAllocation(2);
  EXPECT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 3}), 0u);
  EXPECT_EQ(game::GeometryDeltaSet(env(), geometry), 0u);
  EXPECT_EQ(TakeError().second, 0x80000000u);
  ASSERT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 3}), geometry);
  const game::DeltaTargetSet s =
      env()[Guest<game::DeltaTargetSet>{game::GeometryDeltaSet(env(), geometry)}];
  EXPECT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {geometry}), 3u);
  // The applied weights lie right behind the 64-byte records, one float per target, here 192 bytes
  // after the first record. They start at zero because the arrays still hold the base shape.
  EXPECT_EQ(s.applied(), s.targets() + 3 * 64);
  EXPECT_EQ(Floats(s.applied(), 3), (std::vector<float>{0, 0, 0}));
  const uint32_t copy = NewShape(2, 0);
  Env g = env();
  // Runs the registry's copy step directly on a new shape; the source has three targets and the
  // copy must still report none.
  game::PluginsCopy(g, Guest<game::PluginRegistry>{game::kGeometryRegistry}, copy, geometry);
  EXPECT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {copy}), 0u);
  CallNamed("game::GeometryDestroy", {copy});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Pins the payload byte for byte, then reads it into a second geometry, then cuts it at every
// length. A change to the field order or to a size shows up here first.
TEST_F(DeltaTargets, PayloadOfTwoTargetsHasItsBytesAndReadsBackWithZeroAppliedWeights) {
  const uint32_t geometry = TwoTargetShape();
  const game::DeltaTarget a = TargetRecord(geometry, 0);
  const game::DeltaTarget b = TargetRecord(geometry, 1);
  // The moved points span (0, 0, 0) to (3, 6, 10), with centre (1.5, 3, 5); the squared distance
  // to a corner is 2.25 + 9 + 25 = 36.25.
  EXPECT_FLOAT_EQ(env().Load<f32>(a.Sphere() + 12), std::sqrt(36.25f) * testing::kSphereScale);
  ChunkBytes expected;
  // The target count comes once, then for each target the name length, the name, and four words:
  // flags, lock mask, run byte count and changed count. Runs, deltas and the sphere follow. Flags
  // and mask are both 0x0A here, as positions and colours have the same bit in each.
  expected.Words({2, 6}).Bytes(std::vector<uint8_t>{'s', 'm', 'i', 'l', 'e', 0});
  expected.Words({0x0A, 0x0A, 5, 2}).Bytes(std::vector<uint8_t>{0x80, 0x01, 0x81, 0x01, 0x81});
  expected.Bytes(FloatBytes({0.5f, 0, 0, 0, 0, 1}));
  expected.Bytes(std::vector<uint8_t>{0, 0, 10, 0, 0, 0, 0, 0}).Bytes(Bytes(a.Sphere(), 16));
  // An unnamed target writes a name length of 0 and no name bytes. Its flag 0x10 and lock mask 4
  // differ, which shows that the two words are separate values.
  expected.Words({0, 0x10, 4, 2, 1}).Bytes(std::vector<uint8_t>{0x81, 0x03});
  expected.Bytes(FloatBytes({0, 1, -1})).Bytes(Bytes(b.Sphere(), 16));
  const std::vector<uint8_t> payload = Payload(geometry);
  EXPECT_EQ(payload, expected.bytes());
  const uint32_t offset = env().Load<u32>(game::kDeltaTargetGeometryOffset);
  EXPECT_EQ(CallNamed("game::DeltaTargetStreamSize", {geometry, offset, 4}), payload.size());

  const uint32_t copy = NewShape(4, kPrelightNormals);
  ASSERT_EQ(ReadPayload(copy, payload), 1u);
  ASSERT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {copy}), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const game::DeltaTarget from = TargetRecord(geometry, i);
    const game::DeltaTarget to = TargetRecord(copy, i);
    EXPECT_EQ(to.geometry(), copy);
    EXPECT_EQ(to.flags(), from.flags());
    EXPECT_EQ(to.lock_mask(), from.lock_mask());
    EXPECT_EQ(Bytes(to.runs(), to.run_count()), Bytes(from.runs(), from.run_count()));
    EXPECT_EQ(to.changed_count(), from.changed_count());
    // For the first target 2 * (12 + 4) = 32 bytes, for the second 1 * 12. The blocks are compared
    // by content, since their addresses differ between the geometries.
    const uint32_t deltas = from.changed_count() * game::DeltaBytesPerVertex(from.flags());
    EXPECT_EQ(Bytes(to.delta_block(), deltas), Bytes(from.delta_block(), deltas));
    EXPECT_EQ(to.normals() != 0, from.normals() != 0);
    EXPECT_EQ(SphereAt(to.Sphere()), SphereAt(from.Sphere()));
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(env().mem + TargetRecord(copy, 0).name())),
            "smile");
  EXPECT_EQ(TargetRecord(copy, 1).name(), 0u);
  const game::DeltaTargetSet s =
      env()[Guest<game::DeltaTargetSet>{game::GeometryDeltaSet(env(), copy)}];
  // Applied weights are not part of the payload. The copy's arrays are at base, so zero is the
  // only value from which the first render adds the right amount.
  EXPECT_EQ(Floats(s.applied(), 2), (std::vector<float>{0, 0}));
  // Cut short, the payload fails the read where a read gets no byte at all. A sphere read
  // takes what is left (the stream records the short read), so a target whose sphere has
  // begun is read whole, and a cut inside the last sphere reads as the whole payload. The
  // first sphere follows the count, the name, the header, the runs and two positions and
  // colours; the second follows the first, a header and runs of two and one normal.
  const size_t first_sphere = 4 + (4 + 6) + 16 + 5 + 2 * (12 + 4);
  const size_t second_sphere = first_sphere + 16 + 4 + 16 + 2 + 12;
  for (size_t cut = 0; cut < payload.size(); ++cut) {
    const uint32_t part = NewShape(4, kPrelightNormals);
    const auto end = payload.begin() + static_cast<std::ptrdiff_t>(cut);
    EXPECT_EQ(ReadPayload(part, {payload.begin(), end}), cut > second_sphere ? 1u : 0u) << cut;
    // From four bytes on the count is complete and the set is made, and it stays on the geometry
    // even when a later target fails. A target's geometry field is filled only once its sphere has
    // been read, which makes it the sign of a finished target.
    if (cut >= 4) {
      EXPECT_EQ(CallNamed("game::GeometryGetDeltaTargetCount", {part}), 2u) << cut;
      EXPECT_EQ(TargetRecord(part, 0).geometry() == part, cut > first_sphere) << cut;
      EXPECT_EQ(TargetRecord(part, 1).geometry() == part, cut > second_sphere) << cut;
    }
    // Clears the error left by this cut so that it does not carry over into the next one.
    TakeError();
    CallNamed("game::GeometryDestroy", {part});
  }
  // Without targets there is no payload.
  const uint32_t bare = NewShape(2, 0);
  EXPECT_EQ(CallNamed("game::DeltaTargetStreamSize", {bare, offset, 4}), 0u);
  for (const uint32_t g : {geometry, copy, bare}) CallNamed("game::GeometryDestroy", {g});
}

// Covers a target equal to the base: it keeps its flags, lock mask, runs and sphere but has no
// deltas. After a read its array addresses are 0 although the flags name the attributes, so a flag
// alone does not promise an array.
TEST_F(DeltaTargets, PayloadWithoutChangedVerticesHasNoDeltasAndReadsBackWithoutABlock) {
  const uint32_t geometry = NewShape(3, kPrelightNormals);
  ASSERT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 1}), geometry);
  ASSERT_EQ(Build(geometry, 0, CopyBase(geometry, 3), 0x1A), geometry);
  const game::DeltaTarget t = TargetRecord(geometry, 0);
  const std::vector<uint8_t> payload = Payload(geometry);
  ChunkBytes expected;
  // 0x1A is positions, colours and normals, whose lock flags add up to 2 + 8 + 4 = 0x0E. The two
  // run bytes are an empty changed run and three unchanged vertices.
  expected.Words({1, 0, 0x1A, 0x0E, 2, 0}).Bytes(std::vector<uint8_t>{0x80, 0x03});
  expected.Bytes(Bytes(t.Sphere(), 16));
  EXPECT_EQ(payload, expected.bytes());
  const uint32_t copy = NewShape(3, kPrelightNormals);
  ASSERT_EQ(ReadPayload(copy, payload), 1u);
  EXPECT_EQ(TargetRecord(copy, 0).delta_block(), 0u);
  EXPECT_EQ(TargetRecord(copy, 0).positions(), 0u);
  CallNamed("game::GeometryDestroy", {geometry});
  CallNamed("game::GeometryDestroy", {copy});
}

// Each payload carries as many delta bytes as its changed count and flags call for, so a refusal
// comes from the checks on the values and not from the stream running out.
TEST_F(DeltaTargets, ReadRefusesCountsAndRunsThatDoNotFitTheGeometry) {
  // One target over four vertices: runs, changed count and flags as each case gives them.
  struct Case {
    const char* what;
    std::vector<uint8_t> runs;
    uint32_t changed, flags;
    uint32_t format;
    uint32_t error;  // 0: the read succeeds
  };
  // The second case adds up to 0 + 1 + 1 + 2 + 1 = 5 vertices on a shape of four. The third marks
  // two changed vertices but states three, and the fourth marks four but states three: the stated
  // count must match the marked one exactly, as it sizes the deltas.
  const Case cases[] = {
      {"runs in range", {0x80, 0x01, 0x81, 0x01, 0x81}, 2, 0x02, 0, 0},
      {"one vertex too many", {0x80, 0x01, 0x81, 0x02, 0x81}, 2, 0x02, 0, 0x80000004},
      {"more changed than marked", {0x80, 0x01, 0x81, 0x01, 0x81}, 3, 0x02, 0, 0x80000004},
      {"fewer changed than marked", {0x84}, 3, 0x02, 0, 0x80000004},
      {"colours without prelit colours", {0x81, 0x03}, 1, 0x08, 0, 0x80000004},
      {"colours with prelit colours", {0x81, 0x03}, 1, 0x08, game::kFormatPrelight, 0},
      {"normals without normals", {0x81}, 1, 0x10, game::kFormatPrelight, 0x80000004},
      {"texture coordinates without a set", {0x81}, 1, 0x04, 0, 0x80000004},
  };
  for (const Case& c : cases) {
    ChunkBytes bytes;
    bytes.Words({1, 0, c.flags, 0, static_cast<uint32_t>(c.runs.size()), c.changed}).Bytes(c.runs);
    bytes.Bytes(std::vector<uint8_t>(c.changed * game::DeltaBytesPerVertex(c.flags), 0));
    bytes.Bytes(FloatBytes({0, 0, 0, 1}));
    const uint32_t geometry = NewShape(4, c.format);
    EXPECT_EQ(ReadPayload(geometry, bytes.bytes()), c.error == 0 ? 1u : 0u) << c.what;
    // Taken in the succeeding cases too, so that nothing recorded by one case reaches the next.
    const auto [module, code] = TakeError();
    if (c.error != 0) {
      // Core codes are recorded without the module.
      EXPECT_EQ(module, 0u) << c.what;
      EXPECT_EQ(code, c.error) << c.what;
    }
    CallNamed("game::GeometryDestroy", {geometry});
  }
  // A target count whose set does not fit 32 bits fails the read as a failed allocation does.
  const uint32_t geometry = NewShape(4, 0);
  // The payload is the count word alone; the read must give up on the size of the set before it
  // looks for a target.
  EXPECT_EQ(ReadPayload(geometry, ChunkBytes().Word(0x04000000).bytes()), 0u);
  EXPECT_EQ(game::GeometryDeltaSet(env(), geometry), 0u);
  CallNamed("game::GeometryDestroy", {geometry});
}

// Positions move by weight change times delta, while colours are bytes that wrap. For those the
// share of the old weight is taken out in full before the new one is added, so rounding does not
// build up over many renders.
TEST_F(DeltaTargets, BlendAddsWeightChangesAndTakesColoursOutAndBackIn) {
  const uint32_t geometry = TwoTargetShape();
  const uint32_t part = DeltaPart(geometry);
  const uint32_t colours = BaseColours(geometry);
  const uint32_t positions = BasePositions(geometry);
  // Base 250 and target 4 in byte 2 of vertex 1: delta 10.
  struct Step {
    float weight;
    uint8_t byte;
    float x;  // vertex 1
  };
  // With delta 10 the byte is 250 + 5 = 255 at weight 0.5 and 260 modulo 256 = 4 at weight 1, then
  // 250 again at 0. The x of vertex 1 goes through 1 + 0.5 * 0.5 = 1.25, then 1.5, and returns to
  // 1.
  const Step steps[] = {{0.5f, 255, 1.25f}, {1.0f, 4, 1.5f}, {0.0f, 250, 1.0f}};
  for (const Step& s : steps) {
    SetWeight(part, 0, s.weight);
    EXPECT_EQ(Render(part), part);
    EXPECT_EQ(env().Load<u8>(colours + 4 + 2), s.byte) << s.weight;
    EXPECT_EQ(env().Load<f32>(positions + 12), s.x) << s.weight;
  }
  // At weight 1 the positions are the target's; back at 0 the base colours are exact.
  SetWeight(part, 0, 1.0f);
  Render(part);
  EXPECT_EQ(Floats(positions + 36, 3), (std::vector<float>{3, 6, 10}));
  // After any weights the colours equal those of the last weight set directly.
  const uint32_t other = NewShape(4, kPrelightNormals);
  // The weights go up and down on purpose: a blend that added rounded weight changes could end on
  // other bytes than one going straight to 0.5.
  for (const float w : {0.3f, 0.9f, 0.5f}) {
    SetWeight(part, 0, w);
    Render(part);
  }
  std::vector<uint8_t> stepped = Bytes(colours, 16);
  SetWeight(part, 0, 0.0f);
  Render(part);
  EXPECT_EQ(Bytes(colours, 16), Bytes(BaseColours(other), 16));
  SetWeight(part, 0, 0.5f);
  Render(part);
  EXPECT_EQ(Bytes(colours, 16), stepped);
  // Three steps, one render at weight 1, three stepped weights, then 0 and 0.5 make nine: the
  // saved callback ran once for each render.
  EXPECT_EQ(renders.size(), 9u);
  EXPECT_EQ(renders.back(), part);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {other});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Gives each target a different attribute, and compares whole arrays, so a delta applied to the
// wrong vertex or the wrong array shows as well as a wrong amount.
TEST_F(DeltaTargets, BlendMovesTheNormalsAndTextureCoordinatesOfTheTargetsWhoseWeightsChanged) {
  // Target 0 moves a position and keeps weight 0; targets 1 and 2 turn a normal and slide a
  // texture coordinate, so that a blend of the wrong target shows in the positions.
  const uint32_t geometry = NewShape(4, kAllAttributes);
  ASSERT_EQ(CallNamed("game::GeometryDeltaTargetsCreate", {geometry, 3}), geometry);
  const uint32_t positions = BasePositions(geometry), normals = BaseNormals(geometry);
  const uint32_t uvs = BaseTextureCoordinates(geometry);
  Arrays lift = CopyBase(geometry, 4);
  SetFloat(lift.positions + 24 + 4, env().Load<f32>(positions + 24 + 4) + 8.0f);
  ASSERT_EQ(Build(geometry, 0, lift, game::kDeltaPositions), geometry);
  Arrays turn = CopyBase(geometry, 4);
  SetFloat(turn.normals + 24, env().Load<f32>(normals + 24) + 2.0f);
  ASSERT_EQ(Build(geometry, 1, turn, game::kDeltaNormals), geometry);
  Arrays slide = CopyBase(geometry, 4);
  // Byte 24 is the u of vertex 3 at 8 bytes a vertex, while in the normals above the same offset
  // is the x of vertex 2 at 12 bytes a vertex. Both are float 6 of their array.
  SetFloat(slide.uvs + 24, env().Load<f32>(uvs + 24) + 4.0f);
  SetFloat(slide.uvs + 28, env().Load<f32>(uvs + 28) - 1.0f);
  ASSERT_EQ(Build(geometry, 2, slide, game::kDeltaTextureCoordinates), geometry);
  const uint32_t part = DeltaPart(geometry);
  const std::vector<float> p0 = Floats(positions, 12), n0 = Floats(normals, 12);
  const std::vector<float> t0 = Floats(uvs, 8);
  SetWeight(part, 0, 0.0f);
  SetWeight(part, 1, 0.5f);
  SetWeight(part, 2, 0.5f);
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(Floats(positions, 12), p0);
  std::vector<float> n1 = n0, t1 = t0;
  // Half of each delta: 2 * 0.5 for the normal, 4 * 0.5 for u and -1 * 0.5 for v.
  n1[6] = n0[6] + 1.0f;  // vertex 2's normal x
  t1[6] = t0[6] + 2.0f;  // vertex 3's u
  t1[7] = t0[7] - 0.5f;  // and v
  EXPECT_EQ(Floats(normals, 12), n1);
  EXPECT_EQ(Floats(uvs, 8), t1);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry});
}

// A target is blended when the part's weight differs from the weight applied to the geometry,
// whichever part put it there. The rows run in order on one geometry, and each starts from the
// applied weights the row before it left.
TEST_F(DeltaTargets, BlendLocksOncePerChangedTargetAndStoresEveryWeight) {
  const uint32_t geometry = TwoTargetShape();
  const uint32_t part = DeltaPart(geometry);
  const uint32_t shared = DeltaPart(geometry);
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::GeometryLock.address, &geometry_locks, &Locks::Lock);
    FakeMethodAt(sym::game::GeometryUnlock.address, &geometry_locks, &Locks::Unlock);
  }
  const game::DeltaTargetSet s =
      env()[Guest<game::DeltaTargetSet>{game::GeometryDeltaSet(env(), geometry)}];
  const float nan = std::nanf("");
  struct Case {
    uint32_t part;
    float w0, w1;
    std::vector<std::pair<uint32_t, uint32_t>> locks;
  };
  // The third row locks for the second target alone, as 0.3 is already applied. The shared part
  // then finds 0.3 and 0.2 in place and locks for both. NaN is unequal even to itself, so the last
  // row locks again although its weights repeat those of the row before.
  const Case cases[] = {
      {part, 0.0f, 0.0f, {}},
      {part, 0.3f, 0.0f, {{geometry, 0x0A}}},
      {part, 0.3f, 0.2f, {{geometry, 0x04}}},
      {shared, 0.7f, 0.5f, {{geometry, 0x0A}, {geometry, 0x04}}},
      {shared, 0.7f, 0.5f, {}},
      {shared, nan, 0.5f, {{geometry, 0x0A}}},
      {shared, nan, 0.5f, {{geometry, 0x0A}}},
  };
  // The shared part's weights start at 0.0.
  CallNamed("game::PartDeltaGetWeights", {shared});
  for (const Case& c : cases) {
    geometry_locks.locks.clear();
    geometry_locks.unlocks = 0;
    SetWeight(c.part, 0, c.w0);
    SetWeight(c.part, 1, c.w1);
    Render(c.part);
    EXPECT_EQ(geometry_locks.locks, c.locks) << c.w0 << " " << c.w1;
    EXPECT_EQ(geometry_locks.unlocks, c.locks.size());
    // Compared as bits because a stored NaN would not equal the expected NaN as a float. The
    // second weight is never NaN and needs no such care.
    EXPECT_EQ(Bits(env().Load<f32>(s.applied())), Bits(c.w0));
    EXPECT_EQ(env().Load<f32>(s.applied() + 4), c.w1);
  }
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::ModelPartDestroy", {shared});
  CallNamed("game::GeometryDestroy", {geometry});
}

// The second render starts from what the first one left: x is 1 + 0.3 * 0.5 = 1.15, then gains
// (0.7 - 0.3) * 0.5 = 0.2. Adding the full 0.7 would be wrong, as the parts share the arrays.
TEST_F(DeltaTargets, TwoPartsOnOneGeometryEachBringItToTheirWeights) {
  const uint32_t geometry = TwoTargetShape();
  const uint32_t first = DeltaPart(geometry);
  const uint32_t second = DeltaPart(geometry);
  SetWeight(first, 0, 0.3f);
  SetWeight(second, 0, 0.7f);
  const uint32_t positions = BasePositions(geometry);
  Render(first);
  const float after_first = env().Load<f32>(positions + 12);
  Render(second);
  // The tolerance allows for float rounding in the added change; the applied weight checked below
  // is stored as given and so compares exactly.
  EXPECT_NEAR(env().Load<f32>(positions + 12) - after_first, 0.4f * 0.5f, 1e-6);
  const game::DeltaTargetSet s =
      env()[Guest<game::DeltaTargetSet>{game::GeometryDeltaSet(env(), geometry)}];
  EXPECT_EQ(env().Load<f32>(s.applied()), 0.7f);
  EXPECT_EQ(renders, (std::vector<uint32_t>{first, second}));
  CallNamed("game::ModelPartDestroy", {first});
  CallNamed("game::ModelPartDestroy", {second});
  CallNamed("game::GeometryDestroy", {geometry});
}

TEST_F(DeltaTargets, RenderOnlyCallsTheSavedCallbackAndAlwaysAnswersThePart) {
  const uint32_t bare = NewShape(2, 0);
  const uint32_t plain = DeltaPart(bare);
  // Makes the saved callback answer 0, to show that its result is dropped and the part returned in
  // its place.
  render_answer = 0;
  EXPECT_EQ(Render(plain), plain);
  // Targets but weights never allocated: no lock, the callback still runs.
  const uint32_t geometry = TwoTargetShape();
  const uint32_t part = DeltaPart(geometry);
  const std::vector<uint8_t> before = Bytes(BasePositions(geometry), 48);
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(Bytes(BasePositions(geometry), 48), before);
  EXPECT_EQ(renders, (std::vector<uint32_t>{plain, part}));
  CallNamed("game::ModelPartDestroy", {plain});
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {bare});
  CallNamed("game::GeometryDestroy", {geometry});
}

// If the second enable saved the current callback again, it would save the delta callback itself,
// and a render would then call itself without end.
TEST_F(DeltaTargets, EnablingTwiceKeepsTheFirstSavedCallback) {
  const uint32_t geometry = TwoTargetShape();
  const uint32_t part = DeltaPart(geometry);
  CallNamed("game::PartDeltaEnable", {part});
  EXPECT_EQ(PartAt(part).render().Get().address, sym::game::DeltaTargetRenderCallback.address);
  EXPECT_EQ(game::PartDeltaData(env(), part).saved_render(), render);
  // The part's own callback, as the render path calls it: one blend, one saved render.
  EXPECT_EQ(CallSymbol(PartAt(part).render().Get().address, {part}).eax, part);
  EXPECT_EQ(renders, (std::vector<uint32_t>{part}));
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Follows a part's plugin data through cloning, a failed allocation, a read and destruction.
// Cloning gives each part a weights array of its own, sized by the target count of the geometry.
TEST_F(DeltaTargets, PartDataIsCopiedZeroedWhenMissingAndFreedWithThePart) {
  const uint32_t geometry = TwoTargetShape();
  const uint32_t part = DeltaPart(geometry);
  // A clone of a part without weights gets zeroed ones of the target count.
  const uint32_t clone = CallNamed("game::ModelPartClone", {part});
  ASSERT_NE(clone, 0u);
  const game::PartDeltaWeights c = game::PartDeltaData(env(), clone);
  ASSERT_NE(c.weights(), 0u);
  // Two targets at one float each make 8 bytes.
  EXPECT_EQ(BlockSize(c.weights()), 8u);
  EXPECT_EQ(Floats(c.weights(), 2), (std::vector<float>{0, 0}));
  EXPECT_EQ(c.saved_render(), render);
  EXPECT_EQ(c.animation_state(), 0u);
  // With weights, they are copied.
  SetWeight(part, 1, 0.25f);
  const uint32_t second = CallNamed("game::ModelPartClone", {part});
  EXPECT_EQ(Floats(game::PartDeltaData(env(), second).weights(), 2),
            (std::vector<float>{0, 0.25f}));
  // A weights allocation that fails records its byte count's error.
  const uint32_t third = DeltaPart(geometry);
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::PartDeltaGetWeights", {third}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000013}));
  // A part read without targets on its geometry keeps its callback.
  const uint32_t bare = NewShape(2, 0);
  const uint32_t loose = NewPart();
  CallNamed("game::ModelPartSetGeometry", {loose, bare, 0});
  const uint32_t before = PartAt(loose).render().Get().address;
  // Answers 1 even when there is nothing to enable, so a part on a geometry without targets does
  // not fail its read.
  EXPECT_EQ(CallNamed("game::DeltaTargetPartPostRead", {loose, 0, 12}), 1u);
  EXPECT_EQ(PartAt(loose).render().Get().address, before);
  // The same part on a geometry with targets gets the delta callback, so the geometry has to be
  // set on the part before this step runs.
  CallNamed("game::ModelPartSetGeometry", {loose, geometry, 0});
  CallNamed("game::DeltaTargetPartPostRead", {loose, 0, 12});
  EXPECT_EQ(PartAt(loose).render().Get().address, sym::game::DeltaTargetRenderCallback.address);
  for (const uint32_t p : {part, clone, second, third, loose})
    CallNamed("game::ModelPartDestroy", {p});
  CallNamed("game::GeometryDestroy", {bare});
  CallNamed("game::GeometryDestroy", {geometry});
}

}  // namespace
}  // namespace qv::delta_targets_test
