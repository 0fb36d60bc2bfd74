// The crystal: its effect template, the octahedron it builds with its material and part,
// its four effect bodies with their failure path, release, alpha and effect stop, and its
// placement with the frame accessors. Engine routines are the fixture's fakes; the
// matrices and vectors are the engine's own.

#include "game/bodies/crystal.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/crystal_fixture.h"

namespace qv::game::crystal_test {
namespace {

using testing::CrystalFixture;
using testing::kWorld;

// Fixed guest address where nearly every test builds its crystal; only the delete test takes a
// heap block instead.
constexpr u32 kCrystal = 0x10A00000;
// Scratch memory 0x1000 bytes above the crystal. Besides the template, it serves as the source
// record of the assign test and as the out buffer of the accessor test, so no test may rely on its
// earlier contents.
constexpr u32 kTemplateAt = 0x10A01000;
constexpr u32 kSource = 0x7F00006;
constexpr u32 kBlue = 0x80C02010;  // red 0x10, green 0x20, blue 0xC0, alpha 0x80

u32 At(const char* name) {
  return testing::SymbolNamed(name);
}

class Crystals : public CrystalFixture {
 protected:
  void SetUp() override {
    CrystalFixture::SetUp();
    AddLevelObject(kSource);
  }
  // Follows the model's first part to the geometry word at part + 24. It needs a crystal whose
  // model is built, because at(0) throws when the model has no part.
  u32 Geometry() { return qv::Load<u32>(mem, parts[CrystalView(kCrystal).model()].at(0) + 24); }
  // Two loads: geometry + 32 holds the address of a list, and the first word of that list is the
  // material.
  u32 Material() { return qv::Load<u32>(mem, qv::Load<u32>(mem, Geometry() + 32)); }
  u32 VertexColour(u32 v) {
    return qv::Load<u32>(mem, qv::Load<u32>(mem, Geometry() + 48) + 4 * v);
  }
  // Reads the vertex kept in the crystal record, not the geometry's copy. It holds an offset from
  // the crystal's centre and does not change when the frame turns.
  Vec3Value Vertex(u32 v) { return LoadVec3(env(), CrystalView(kCrystal).Vertex(v)); }
  u32 Effect(u32 k) { return CrystalView(kCrystal).effects()[k]; }
};

TEST_F(Crystals, EffectTemplateSetsItsFieldsAndClearsEveryOtherByte) {
  ConstructCrystal(kCrystal);
  CrystalView(kCrystal).size() = 2.5f;
  // The 0xAB fill makes any byte the routine forgets to clear visible, since fresh memory could
  // already be zero.
  std::memset(mem + kTemplateAt, 0xAB, SimBody::kSize);
  CallThiscall<void>(At("game::CrystalFillEffectTemplate"), kCrystal, kTemplateAt);
  EXPECT_TRUE(KeepsEax());
  struct Word {
    u32 offset;
    u32 bytes;
    u32 value;
  };
  // Floats are compared by their bits, so one table can hold floats, integers and addresses.
  const auto f = [](f32 v) { return std::bit_cast<u32>(v); };
  // The first two words are twice the crystal's size: 2 * 2.5 = 5.0. The word at 40 must point
  // into the crystal itself, 16 bytes past its start.
  const Word words[] = {
      {0, 4, f(5.0f)},  {4, 4, f(5.0f)}, {20, 4, f(1.0f)}, {24, 4, f(1.0f)},
      {28, 4, f(1.0f)}, {32, 4, 20},     {36, 1, 1},       {40, 4, kCrystal + 16},
      {44, 4, 1},       {80, 1, 8},      {100, 4, 1},      {104, 4, 1},
      {168, 4, 2},      {172, 4, 2},
  };
  std::vector<bool> set(SimBody::kSize, false);
  for (const Word& w : words) {
    // Starts at zero because a one-byte field fills only the low byte; the other three must be
    // zero for the comparison to hold.
    u32 got = 0;
    std::memcpy(&got, mem + kTemplateAt + w.offset, w.bytes);
    EXPECT_EQ(got, w.value) << "+" << w.offset;
    for (u32 i = 0; i < w.bytes; ++i) set[w.offset + i] = true;
  }
  // Each byte not covered by the table must be zero, so a new field in the template has to be
  // added to the table too.
  for (u32 i = 0; i < SimBody::kSize; ++i) {
    if (!set[i]) {
      EXPECT_EQ(mem[kTemplateAt + i], 0) << "+" << i;
    }
  }
}

// With size 3 the top apex stands at y = 2 * 3 = 6 and the ring vertices 1 to 4 lie 3 from the
// centre at y = 0, in the order +x, +z, -x, -z.
TEST_F(Crystals, BuildsTheOctahedronAroundItsCentre) {
  ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  const Crystal c = CrystalView(kCrystal);
  const struct {
    u32 v;
    f32 x, y, z;
  } expected[] = {
      {0, 0.0f, 6.0f, 0.0f},  {1, 3.0f, 0.0f, 0.0f},  {2, 0.0f, 0.0f, 3.0f},
      {3, -3.0f, 0.0f, 0.0f}, {4, 0.0f, 0.0f, -3.0f}, {5, 0.0f, -3.0f * testing::kBottomApex, 0.0f},
  };
  const u32 geo = Geometry();
  const u32 positions = qv::Load<u32>(mem, qv::Load<u32>(mem, geo + 104) + 20);
  const u32 normals = qv::Load<u32>(mem, qv::Load<u32>(mem, geo + 104) + 24);
  for (const auto& e : expected) {
    const Vec3Value p = Vertex(e.v);
    EXPECT_NEAR(p.x.value(), e.x, 1e-5) << e.v;
    EXPECT_NEAR(p.y.value(), e.y, 1e-5) << e.v;
    EXPECT_NEAR(p.z.value(), e.z, 1e-5) << e.v;
    // The geometry's position and the crystal's own copy must agree bit for bit, although the
    // expected values above allow a rounding error.
    EXPECT_EQ(std::memcmp(mem + positions + 12 * e.v, mem + c.Vertex(e.v).address, 12), 0);
    EXPECT_EQ(qv::Load<f32>(mem, normals + 12 * e.v + 8), -1.0f);
    EXPECT_EQ(qv::Load<f32>(mem, normals + 12 * e.v), 0.0f);
  }
  // Checked exactly, because the loop's tolerance of 1e-5 would hide a small error from the ring's
  // trigonometry.
  EXPECT_EQ(Vertex(1).z.value(), 0.0);  // vertex 1 lies on +x exactly
  const auto create = CallsOf("GeometryCreate");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].args, (std::vector<u32>{6, 8, 0x7B}));
  // Two fans around the ring. The top fan runs 1, 2, 3, 4 around vertex 0 and the bottom fan runs
  // the other way around vertex 5, so that the faces of both halves wind outward alike.
  const u16 triangles[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                               {5, 1, 4}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}};
  // A triangle takes 8 bytes: three 16-bit indices and a fourth 16-bit word that must be zero.
  // Triangle 3, for example, starts at tri + 24 and its last word is at tri + 30.
  const u32 tri = qv::Load<u32>(mem, geo + 44);
  for (u32 t = 0; t < 8; ++t) {
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(qv::Load<u16>(mem, tri + 8 * t + 2 * i), triangles[t][i]);
    EXPECT_EQ(qv::Load<u16>(mem, tri + 8 * t + 6), 0);
  }
  EXPECT_EQ(qv::Load<u32>(mem, geo + 36), 1u);
  EXPECT_EQ(qv::Load<u32>(mem, Material() + 4), kBlue);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(qv::Load<f32>(mem, Material() + 12 + 4 * i), 1.0f);
  // The part on its own frame, that frame a child of the model's.
  const u32 model = c.model();
  const u32 part = parts[model].at(0);
  const u32 part_frame = qv::Load<u32>(mem, part + 4);
  ASSERT_EQ(CallsOf("FrameAddChild").size(), 1u);
  // The parent comes first: the crystal's frame takes the part's frame as its child, so moving the
  // crystal carries the part along.
  EXPECT_EQ(CallsOf("FrameAddChild")[0].args, (std::vector<u32>{FrameOf(kCrystal), part_frame}));
  EXPECT_NE(part_frame, FrameOf(kCrystal));
  EXPECT_EQ(CallsOf("ModelPartsCallbackA")[0].args, (std::vector<u32>{model}));
  EXPECT_EQ(CallsOf("ModelPartsCallbackB")[0].args, (std::vector<u32>{model, 1}));
  EXPECT_EQ(model_world[model], kWorld);
  EXPECT_EQ(c.world(), kWorld);
  // The fixture checks the heap at its end, so each test that makes a crystal here must also
  // release it.
  DeleteCrystal(kCrystal);
}

// Vertices 0, 2 and 4 take the crystal's colour and 1, 3 and 5 are white. The colour 0 shows that
// white is not derived from the given colour.
TEST_F(Crystals, OddVerticesAreWhiteWhateverTheColourAndLaterColoursChangeNothing) {
  for (u32 colour : {kBlue, 0x00000000u, 0xFFFFFFFFu}) {
    // The log and the spawn colours would otherwise pile up over the three rounds, and the check
    // for exactly four colours would fail in the second.
    ClearLog();
    spawn_colours.clear();
    ASSERT_EQ(MakeCrystal(kCrystal, colour, 3.0f), 1u);
    for (u32 v = 0; v < 6; ++v) {
      EXPECT_EQ(VertexColour(v), v % 2 == 0 ? colour : 0xFFFFFFFFu) << v;
    }
    // The colour is read only while the crystal is built, so writing the field afterwards must
    // leave the vertices, material and bodies as they were.
    CrystalView(kCrystal).colour() = 0x12345678;
    for (u32 v = 0; v < 6; v += 2) EXPECT_EQ(VertexColour(v), colour);
    EXPECT_EQ(qv::Load<u32>(mem, Material() + 4), colour);
    EXPECT_EQ(spawn_colours, std::vector<u32>(4, colour));
    DeleteCrystal(kCrystal);
  }
}

// Body k belongs to ring vertex k + 1, so bodies 0 to 3 stand on vertices 1 to 4 and the two
// apexes get none.
TEST_F(Crystals, EffectBodiesTakeTheSourceTextureAndStandOnTheRingVertices) {
  ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  const auto spawns = CallsOf("Spawn");
  ASSERT_EQ(spawns.size(), 4u);
  for (const auto& s : spawns) EXPECT_EQ(s.args[0], kWorld);
  EXPECT_EQ(CallsOf("FindById").at(0).args, (std::vector<u32>{testing::kManager, kSource}));
  const auto textures = CallsOf("CopyTexture");
  const auto moves = CallsOf("Transform");
  ASSERT_EQ(textures.size(), 4u);
  ASSERT_EQ(moves.size(), 4u);
  for (u32 k = 0; k < 4; ++k) {
    // Both arguments are the first word of a node: the source object's for the copy's origin, body
    // k's for its target.
    EXPECT_EQ(textures[k].args[0], qv::Load<u32>(mem, NodeOf(kSource)));
    EXPECT_EQ(textures[k].args[1], qv::Load<u32>(mem, Effect(k)));
    EXPECT_EQ(moves[k].args[0], Effect(k));
    const Vec3Value v = Vertex(k + 1);
    // The crystal has not been moved yet, so a body's position equals the raw vertex offset.
    EXPECT_EQ(moves[k].vector, (std::vector<f32>{v.x.Single(), v.y.Single(), v.z.Single()}));
  }
  DeleteCrystal(kCrystal);
  EXPECT_EQ(CallsOf("DestroyInstance").size(), 4u);
}

// A missing source object is not a failure: creation still returns 1, only the texture copy is
// skipped, and all four bodies are still placed.
TEST_F(Crystals, WithoutTheSourceObjectTheBodiesKeepTheirOwnTexture) {
  RemoveLevelObject(kSource);
  ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  EXPECT_TRUE(CallsOf("CopyTexture").empty());
  EXPECT_EQ(CallsOf("Transform").size(), 4u);
  DeleteCrystal(kCrystal);
}

TEST_F(Crystals, ASpawnFailingAtSlotTwoDestroysTheFirstTwoAndTheReleaseFindsNone) {
  // The third spawn fails, so slots 0 and 1 are already filled and slot 2 is the one that gets
  // nothing.
  FailSpawn(3);
  EXPECT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 0u);
  const auto destroyed = CallsOf("DestroyInstance");
  ASSERT_EQ(destroyed.size(), 2u);
  // All four slots must read zero after the rollback. A stale word in slot 0 or 1 would make the
  // later release destroy the same body twice.
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Effect(k), 0u);
  // No body is moved before the failure, so placement must come after all four spawns.
  EXPECT_TRUE(CallsOf("Transform").empty());
  EXPECT_TRUE(spawned.empty());
  ClearLog();
  // The failed creation leaves the model in place; it is the release that takes it out of the
  // world and destroys it, once.
  DeleteCrystal(kCrystal);
  EXPECT_TRUE(CallsOf("DestroyInstance").empty());
  EXPECT_EQ(CallsOf("WorldRemoveModel").size(), 1u);
  EXPECT_EQ(CallsOf("ModelDestroy").size(), 1u);
}

TEST_F(Crystals, AFailedCreationAfterTheGeometryGivesEverythingBack) {
  // Each case fails the n-th creation of its kind. Frames appear twice because the model and the
  // part each need one, and the second failure leaves more to undo.
  const struct {
    const char* kind;
    u32 n;
  } cases[] = {{"GeometryCreate", 1}, {"MaterialCreate", 1},  {"ModelCreate", 1},
               {"FrameCreate", 1},    {"ModelPartCreate", 1}, {"FrameCreate", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.n));
    ClearLog();
    FailCreate(c.kind, c.n);
    ConstructCrystal(kCrystal);
    // The build routine is called directly here, so the world that it would add the model to must
    // be set by hand. No effect bodies are involved.
    CrystalView(kCrystal).world() = kWorld;
    EXPECT_EQ(CallThiscall(At("game::CrystalBuildModel"), kCrystal), 0u);
    EXPECT_EQ(CrystalView(kCrystal).model(), 0u);
    // The model joins the world only after everything else has succeeded, so no failure may leave
    // an entry here.
    EXPECT_TRUE(model_world.empty());
    EXPECT_TRUE(CallsOf("WorldAddModel").empty());
    if (std::string(c.kind) == "GeometryCreate") {
      EXPECT_TRUE(CallsOf("MaterialCreate").empty());
    }
    // Count 0 switches the failure off again, so the next case fails only at its own creation.
    FailCreate(c.kind, 0);
  }
  // Nothing is left in the heap: the fixture checks at its end.
}

TEST_F(Crystals, AlphaRewritesOnlyTheFourthByteOfEachMaterialColour) {
  ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  // Only the low byte 0x33 counts; the upper three bytes of the argument are noise that must be
  // ignored. The material goes from 0x80C02010 to 0x33C02010.
  CallThiscall<void>(At("game::CrystalSetAlpha"), kCrystal, 0x12345633u);
  EXPECT_EQ(qv::Load<u32>(mem, Material() + 4), (kBlue & 0x00FFFFFF) | 0x33000000);
  EXPECT_EQ(VertexColour(0), kBlue);
  EXPECT_EQ(VertexColour(1), 0xFFFFFFFFu);
  DeleteCrystal(kCrystal);
}

TEST_F(Crystals, RenderStopAndReleaseReachTheModelAndEveryBody) {
  ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  const u32 model = CrystalView(kCrystal).model();
  ClearLog();
  CallThiscall<void>(At("game::CrystalRender"), kCrystal);
  CallThiscall<void>(At("game::CrystalStopEffects"), kCrystal);
  EXPECT_EQ(CallsOf("ModelRender").at(0).args, (std::vector<u32>{model}));
  const auto stops = CallsOf("ClearIfRunning");
  ASSERT_EQ(stops.size(), 4u);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(stops[k].args, (std::vector<u32>{Effect(k), 0}));
  ClearLog();
  DeleteCrystal(kCrystal);
  // The whole log is compared, so the order matters: the bodies go first, then the model leaves
  // the world, and only then is it destroyed.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"DestroyInstance", "DestroyInstance", "DestroyInstance",
                                      "DestroyInstance", "WorldRemoveModel", "ModelDestroy"}));
  EXPECT_EQ(CrystalView(kCrystal).vtable(), 0x2BAC60u);
}

// Flags 1 and 3 have bit 0 set and free the block; flag 0 only tears the crystal down, so the test
// must free the block itself.
TEST_F(Crystals, DeleteFreesTheRecordOnlyForFlagBitZeroInBothCopies) {
  for (const char* name : {"game::CrystalDelete", "game::CrystalDeleteCopy"}) {
    for (u32 flags : {0u, 1u, 3u}) {
      // The block has to come from the guest heap, because a block size of zero is how the test
      // sees that it was freed.
      const u32 block = CallCdecl<u32>(At("game::CrtOperatorNew"), u32{Crystal::kSize});
      ConstructCrystal(block);
      // The record's address is returned even when its memory has just been freed.
      EXPECT_EQ(CallThiscall(At(name), block, flags), block);
      EXPECT_EQ(BlockSize(block) == 0, (flags & 1) != 0) << name << flags;
      if ((flags & 1) == 0) CallCdecl<void>(At("game::CrtOperatorDelete"), block);
    }
  }
}

TEST_F(Crystals, AssignCopiesTheDescriptionAndKeepsModelWorldAndBodies) {
  ConstructCrystal(kCrystal);
  const Crystal c = CrystalView(kCrystal);
  // Cleared so that the later check proves that the assignment writes the vtable word itself.
  c.vtable() = 0;
  // These are marker values, not real objects, so this test must not release the crystal.
  c.model() = 0x111;
  c.world() = 0x222;
  c.effects()[2] = 0x333;
  const u32 source = kTemplateAt;
  // The bytes run from 1 to 160, all different and none zero, so a shifted or shortened copy
  // cannot pass.
  for (u32 i = 0; i < 160; ++i) mem[source + i] = static_cast<u8>(i + 1);
  EXPECT_EQ(CallThiscall(At("game::CrystalAssign"), kCrystal, source), kCrystal);
  EXPECT_EQ(c.vtable(), 0x2BAC60u);
  EXPECT_EQ(std::memcmp(mem + kCrystal + 16, mem + source, 160), 0);
  EXPECT_EQ(c.model(), 0x111u);
  EXPECT_EQ(c.world(), 0x222u);
  EXPECT_EQ(c.effects()[2], 0x333u);
}

// Placement.

class CrystalPlacement : public Crystals {
 protected:
  // Every placement test starts with a finished crystal of size 3 at the origin.
  void SetUp() override {
    Crystals::SetUp();
    ASSERT_EQ(MakeCrystal(kCrystal, kBlue, 3.0f), 1u);
  }
  void TearDown() override {
    // Must precede the base teardown, which would otherwise find the crystal's memory still in
    // use.
    DeleteCrystal(kCrystal);
    Crystals::TearDown();
  }
  // The first three values are a change of position and the next three are angles in degrees about
  // x, y and z. One scale serves all three axes.
  void Place(f32 dx, f32 dy, f32 dz, f32 ax, f32 ay, f32 az, f32 s = 1.0f) {
    CallThiscall<void>(At("game::CrystalPlace"), kCrystal, dx, dy, dz, ax, ay, az, s, s, s);
  }
  void MoveTo(f32 x, f32 y, f32 z) {
    CallThiscall<void>(At("game::CrystalMoveTo"), kCrystal, x, y, z);
  }
  // Where the frame's modelling matrix puts a point.
  std::array<f32, 3> Apply(const Vec3Value& v) {
    // The matrix starts 16 bytes into the frame. Its rows are 16 bytes apart with the position at
    // + 48, and points multiply from the left, so out x = x * m[0] + y * m[4] + z * m[8] + m[12].
    const u32 m = FrameOf(kCrystal) + 16;
    std::array<f32, 3> out{};
    for (u32 i = 0; i < 3; ++i) {
      out[i] = static_cast<f32>(v.x.value() * qv::Load<f32>(mem, m + 4 * i) +
                                v.y.value() * qv::Load<f32>(mem, m + 16 + 4 * i) +
                                v.z.value() * qv::Load<f32>(mem, m + 32 + 4 * i) +
                                qv::Load<f32>(mem, m + 48 + 4 * i));
    }
    return out;
  }
};

// A placement without change still calls each body, but with a motion of zero.
TEST_F(CrystalPlacement, NoChangeLeavesTheCrystalAndMovesNoBody) {
  MoveTo(4.0f, 5.0f, 6.0f);
  ClearLog();
  Place(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(PositionOf(kCrystal, i), 4.0f + i, 1e-5);
  const auto moves = CallsOf("ApplyMotion");
  ASSERT_EQ(moves.size(), 4u);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(moves[k].args[0], Effect(k));
    for (f32 d : moves[k].vector) EXPECT_NEAR(d, 0.0f, 1e-5);
  }
}

// The crystal is brought to the origin, scaled, turned, shifted by the change and put back.
// Without the first step the scale of 2 would also stretch its position (4, 5, 6) to (8, 10, 12).
TEST_F(CrystalPlacement, SevenFrameOperationsInOrderWithThePostCombine) {
  MoveTo(4.0f, 5.0f, 6.0f);
  ClearLog();
  Place(1.0f, 2.0f, 3.0f, 10.0f, 20.0f, 30.0f, 2.0f);
  const std::vector<std::string> frame_ops = {"FrameTranslate", "FrameScale",  "FrameRotate",
                                              "FrameRotate",    "FrameRotate", "FrameTranslate",
                                              "FrameTranslate"};
  std::vector<std::string> got;
  // Keeps the frame calls only, since the log also holds the bodies' motions.
  for (const std::string& n : Names()) {
    if (n.rfind("Frame", 0) == 0) got.push_back(n);
  }
  EXPECT_EQ(got, frame_ops);
  const auto translates = CallsOf("FrameTranslate");
  EXPECT_EQ(translates[0].vector, (std::vector<f32>{-4.0f, -5.0f, -6.0f}));
  EXPECT_EQ(translates[1].vector, (std::vector<f32>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(translates[2].vector, (std::vector<f32>{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(CallsOf("FrameScale")[0].vector, (std::vector<f32>{2.0f, 2.0f, 2.0f}));
  const auto rotates = CallsOf("FrameRotate");
  // The turns run y, x, z although the arguments come as x, y, z: 10, 20, 30 is applied as 20, 10,
  // 30.
  const std::vector<f32> axes[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  const f32 angles[] = {20.0f, 10.0f, 30.0f};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(rotates[i].vector, axes[i]);
    EXPECT_EQ(std::bit_cast<f32>(rotates[i].args[1]), angles[i]);
  }
  for (const auto& c : translates) EXPECT_EQ(c.args[1], 2u);
  for (const auto& c : rotates) EXPECT_EQ(c.args[2], 2u);
}

TEST_F(CrystalPlacement, AnAngleTurnsItAboutItsOwnPositionAndDragsTheBodies) {
  MoveTo(10.0f, 0.0f, 0.0f);
  ClearLog();
  Place(1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.0f);
  // The old position plus the change: 10 + 1 = 11. A turn about the world's origin would have
  // swung the crystal off the x axis.
  EXPECT_NEAR(PositionOf(kCrystal, 0), 11.0f, 1e-4);
  EXPECT_NEAR(PositionOf(kCrystal, 1), 2.0f, 1e-4);
  EXPECT_NEAR(PositionOf(kCrystal, 2), 3.0f, 1e-4);
  const auto moves = CallsOf("ApplyMotion");
  ASSERT_EQ(moves.size(), 4u);
  for (u32 k = 0; k < 4; ++k) {
    // Before, vertex k + 1 stood at its offset from (10, 0, 0); now where the frame puts it.
    const Vec3Value v = Vertex(k + 1);
    const std::array<f32, 3> after = Apply(v);
    const f32 before[3] = {v.x.Single() + 10.0f, v.y.Single(), v.z.Single()};
    // A body receives the difference between its vertex's new and old places, not the new place
    // itself.
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(moves[k].vector[i], after[i] - before[i], 1e-4);
    // A quarter turn: the vertex ends a quarter of the ring further on.
    const Vec3Value turned = Vertex(k == 0 ? 4 : k);
    const Vec3Value other = Vertex((k + 1) % 4 + 1);
    const bool one_way = std::fabs(after[0] - 11.0f - turned.x.value()) < 1e-4 &&
                         std::fabs(after[2] - 3.0f - turned.z.value()) < 1e-4;
    const bool other_way = std::fabs(after[0] - 11.0f - other.x.value()) < 1e-4 &&
                           std::fabs(after[2] - 3.0f - other.z.value()) < 1e-4;
    EXPECT_TRUE(one_way || other_way) << k;
  }
}

TEST_F(CrystalPlacement, MoveToAfterATurnUsesTheUnrotatedOffsets) {
  Place(0.0f, 0.0f, 0.0f, 0.0f, 45.0f, 0.0f);
  ClearLog();
  MoveTo(5.0f, 6.0f, 7.0f);
  const auto translate = CallsOf("FrameTranslate");
  ASSERT_EQ(translate.size(), 1u);
  // Combine word 0, where a placement passes 2: the new position is set outright and not added to
  // the old one.
  EXPECT_EQ(translate[0].args[1], 0u);
  EXPECT_EQ(translate[0].vector, (std::vector<f32>{5.0f, 6.0f, 7.0f}));
  const auto moves = CallsOf("Transform");
  ASSERT_EQ(moves.size(), 4u);
  for (u32 k = 0; k < 4; ++k) {
    const Vec3Value v = Vertex(k + 1);
    EXPECT_EQ(moves[k].args[0], Effect(k));
    // The turn of 45 degrees does not enter: each body goes to the raw vertex offset plus the new
    // position. The sum is narrowed to single precision after the addition, and the comparison is
    // exact.
    EXPECT_EQ(moves[k].vector,
              (std::vector<f32>{(v.x + 5.0).Single(), (v.y + 6.0).Single(), (v.z + 7.0).Single()}));
  }
}

TEST_F(CrystalPlacement, AccessorsCopyTheMatricesAndGiveTheirOutArgument) {
  MoveTo(1.0f, 2.0f, 3.0f);
  const u32 out = kTemplateAt;
  const u32 frame = FrameOf(kCrystal);
  EXPECT_EQ(CallThiscall(At("game::CrystalGetMatrix"), kCrystal, out), out);
  EXPECT_EQ(std::memcmp(mem + out, mem + frame + 16, 64), 0);
  // Cleared between calls, so that the bytes left by the previous accessor cannot satisfy the next
  // check.
  std::memset(mem + out, 0, 64);
  EXPECT_EQ(CallThiscall(At("game::CrystalGetWorldMatrix"), kCrystal, out), out);
  EXPECT_EQ(std::memcmp(mem + out, mem + frame + 16, 64), 0);
  std::memset(mem + out, 0, 64);
  EXPECT_EQ(CallThiscall(At("game::CrystalGetPosition"), kCrystal, out), out);
  EXPECT_EQ(qv::Load<f32>(mem, out), 1.0f);
  EXPECT_EQ(qv::Load<f32>(mem, out + 4), 2.0f);
  EXPECT_EQ(qv::Load<f32>(mem, out + 8), 3.0f);
  // The position accessor writes 12 bytes; the word after them must stay untouched.
  EXPECT_EQ(qv::Load<u32>(mem, out + 12), 0u);
}

}  // namespace
}  // namespace qv::game::crystal_test
