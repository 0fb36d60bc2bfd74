// Shadow projection: a planted level of two collision meshes and one blob-shadow object
// drawn with the grey bytes worked out by hand and the render states in order; the
// emitter's culls, depth fade, flush and the blob buffer's capacity; the answers of the
// object shadow and its quad-index check; the forms without the record's shadow; a weak
// shadow's state; a failed transform.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::shadow_projection_test {
namespace {

using testing::DrawFakes;
using testing::Fake;
using testing::GameFixture;
using Lines = std::vector<std::string>;

// The scene and record addresses hold pointers, which SetUp fills. The buffers and the object
// projection lie in place. Buffer B, the projection and buffer A are adjacent: 0x33BA90 + 900 x 36
// = 0x343920, and 96 bytes later comes 0x343980.
constexpr u32 kScene = 0x32FE3C;
constexpr u32 kRecord = 0x32FE1C;
constexpr u32 kBufferA = 0x343980;
constexpr u32 kCountA = 0x3464B4;
constexpr u32 kBufferB = 0x33BA90;
constexpr u32 kCountB = 0x3464B8;
constexpr u32 kObjectProjection = 0x343920;
constexpr u32 kFog = 0x333308;

// An affine matrix in the engine's layout: rows right, up, at, position; points are rows.
struct M {
  // The fourth column is implied: 0 for the three axis rows and 1 for the position. Doubles keep
  // the fakes' products from adding rounding of their own before the result is stored as f32.
  double r[4][3];
};
// Rows are 16 bytes apart in guest memory, so the fourth float of each row is skipped here, and
// Store leaves it untouched.
M Load(const Env& g, u32 at) {
  M m;
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 3; ++j) m.r[i][j] = g.Load<f32>(at + 16 * i + 4 * j);
  }
  return m;
}
void Store(const Env& g, u32 at, const M& m) {
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 3; ++j) g.Store<f32>(at + 16 * i + 4 * j, static_cast<f32>(m.r[i][j]));
  }
}
// Row 3 is a point with an implied 1, so it also picks up b's position; the axis rows are
// directions and do not. The result is built in a local, so a caller may store it over either
// input.
M Mul(const M& a, const M& b) {  // a, then b
  M out{};
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 3; ++j) {
      double v = i == 3 ? b.r[3][j] : 0.0;
      for (u32 k = 0; k < 3; ++k) v += a.r[i][k] * b.r[k][j];
      out.r[i][j] = v;
    }
  }
  return out;
}
M Identity() {
  M m{};
  m.r[0][0] = m.r[1][1] = m.r[2][2] = 1.0;
  return m;
}

class Projection : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2B9B30, 0.0f);   // C
    PlantF32At(0x2B9BD4, 1.0f);   // K
    // Divided by the shadow camera's view window of 20 this gives 1 / 40, the texture step per
    // world unit in the expected u and v.
    PlantF32At(0x2BAE64, 0.5f);   // texture scale numerator
    PlantF32At(0x2BAC9C, 0.0f);   // record box top drop
    PlantF32At(0x2BAC90, 0.0f);   // record and object boxes' bottom drop
    PlantF32At(0x2BAC88, 0.0f);   // object box top rise
    PlantF32At(0x2BA7CC, 30.0f);  // blob shadow reach
    PlantF32At(0x2B9B2C, 2.0f);   // object box half extent
    draw = std::make_unique<DrawFakes>();
    InstallMaths();
    scene = Allocate(68);
    // The scene's words at +12, +20 and +24 are plain tokens that the fakes compare or add to,
    // never addresses they read. For example 0x7800 becomes 0x7802 through GetMember48, and
    // CameraTestSphere expects exactly that.
    E().Store<u32>(kScene, scene);
    holder = Allocate(0x1A4);
    E().Store<u32>(scene + 16, holder);
    E().Store<u32>(scene + 20, 0x7700);
    E().Store<u32>(scene + 24, 0x7800);
    E().Store<u32>(scene + 12, 0x7600);
    record = Allocate(1664);
    E().Store<u32>(kRecord, record);
  }
  Env E() { return Env{ctx, mem}; }
  template <class Sig, Convention C = Convention::kCdecl, class F>
  void On(const char* name, F body) {
    // Each signature makes a different Fake type. Holding them as shared_ptr<void> lets one vector
    // own them all and still run the right destructor when the fixture goes.
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  void InstallMaths() {
    On<u32(u32, u32)>("game::MatrixInvert", [](Env& g, u32 out, u32 in) {
      // Orthonormal rows: the transpose, and the position brought back through it.
      const M m = Load(g, in);
      // The input is already copied into m, so inverting a matrix onto itself works.
      M inv{};
      for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) inv.r[i][j] = m.r[j][i];
      }
      for (u32 j = 0; j < 3; ++j) {
        // For the shadow camera at (0, 50, 0) this gives the position (0, 0, 50): the world origin
        // lies 50 ahead along the viewing direction.
        inv.r[3][j] =
            -(m.r[3][0] * inv.r[0][j] + m.r[3][1] * inv.r[1][j] + m.r[3][2] * inv.r[2][j]);
      }
      Store(g, out, inv);
      return out;
    });
    // Mode 2 applies the scale after the existing matrix, so the position row is scaled too. No
    // other mode is modelled, hence the check.
    On<u32(u32, u32, u32)>("game::MatrixScale", [](Env& g, u32 m, u32 v, u32 mode) {
      EXPECT_EQ(mode, 2u);
      M s{};
      for (u32 i = 0; i < 3; ++i) s.r[i][i] = g.Load<f32>(v + 4 * i);
      Store(g, m, Mul(Load(g, m), s));
      return m;
    });
    On<u32(u32, u32, u32)>("game::MatrixTranslate", [](Env& g, u32 m, u32 v, u32 mode) {
      M t = Identity();
      for (u32 i = 0; i < 3; ++i) t.r[3][i] = g.Load<f32>(v + 4 * i);
      // Mode 0 replaces whatever the matrix held; every other mode moves the result after the
      // existing transform.
      Store(g, m, mode == 0 ? t : Mul(Load(g, m), t));
      return m;
    });
    On<u32(u32, u32, u32)>("game::MatrixMultiply", [](Env& g, u32 out, u32 a, u32 b) {
      Store(g, out, Mul(Load(g, a), Load(g, b)));
      return out;
    });
    On<u32(u32)>("game::MatrixMarkChanged", [](u32 m) { return m; });
    On<u32(u32, u32, u32, u32)>(
        "game::Vec3TransformPoints", [](Env& g, u32 out, u32 in, u32 n, u32 matrix) {
          const M m = Load(g, matrix);
          for (u32 k = 0; k < n; ++k) {
            double p[3];
            // A whole point is read before any of it is written, so transforming an array in place
            // gives the same result.
            for (u32 j = 0; j < 3; ++j) p[j] = g.Load<f32>(in + 12 * k + 4 * j);
            for (u32 j = 0; j < 3; ++j) {
              const double v = p[0] * m.r[0][j] + p[1] * m.r[1][j] + p[2] * m.r[2][j] + m.r[3][j];
              g.Store<f32>(out + 12 * k + 4 * j, static_cast<f32>(v));
            }
          }
          return out;
        });
    On<f64(u32, u32)>("game::Vec3Normalize", testing::NormalizeVector);
    On<f64(u32)>("game::Vec3Length", [](Env& g, u32 v) {
      double n = 0;
      for (u32 j = 0; j < 3; ++j) n += double{g.Load<f32>(v + 4 * j)} * g.Load<f32>(v + 4 * j);
      return std::sqrt(n);
    });
  }
  // Answers the scene queries of ShadowCasterRender. The handle and camera fakes capture the
  // fixture, so a test can change `active` or `visible` between calls without installing them
  // again.
  void InstallScene() {
    // The two getters add different amounts, so a result taken from the wrong one would not match
    // the token checked later.
    On<u32(u32), Convention::kThiscall>("game::GetMember1", [](u32 h) { return h + 1; });
    On<u32(u32), Convention::kThiscall>("game::GetMember48", [](u32 h) { return h + 2; });
    On<u32(u32), Convention::kThiscall>("game::GetTableEntryWithFallback",
                                        [](u32) { return 0x2000006u; });
    On<u32(u32, u32, u32), Convention::kThiscall>("game::HandleRefreshInWorld",
                                                  [this](u32 table, u32 handle, u32 value) {
                                                    EXPECT_EQ(table, 0x7600u);
                                                    EXPECT_EQ(handle, 0x2000006u);
                                                    EXPECT_EQ(value, 0u);
                                                    return active;
                                                  });
    On<u32(u32, u32)>("game::CameraTestSphere", [this](Env& g, u32 camera, u32 sphere) {
      EXPECT_EQ(camera, 0x7802u);
      // The float after the sphere's centre is its radius, expected to be 15 for each object
      // tested.
      EXPECT_EQ(g.Load<f32>(sphere + 12), 15.0f);
      return visible;
    });
  }

  // A child appended to the level's list; gives its address.
  u32 AddChild(u32 id, u32 kind) {
    // The fields the tests rely on are the id at +0, the matrix at +80, an enabling word at +224,
    // the kind at +232, the mesh at +236 and the next child at +0xF0.
    const u32 c = Allocate(0xF4);
    E().Store<u32>(c, id);
    E().Store<u32>(c + 232, kind);
    E().Store<u32>(c + 224, 1);
    Store(E(), c + 80, Identity());
    // `at` is the address of a link, not of a child, so the empty list needs no special case. The
    // walk ends at a zero link, which means a new child's own link must be zero.
    u32 at = holder + 0x1A0;
    while (E().Load<u32>(at) != 0) at = E().Load<u32>(at) + 0xF0;
    E().Store<u32>(at, c);
    return c;
  }
  // A collision mesh of axis-aligned square quads in the plane y, by their centres.
  u32 AddMesh(u32 child, std::initializer_list<std::array<f32, 3>> centres, f32 half = 1.0f) {
    const u32 count = static_cast<u32>(centres.size());
    const u32 quads = Allocate(172 * count);
    // The mesh reaches its quads through one more pointer: mesh + 12 holds the address of this
    // word, and this word holds the address of the array.
    const u32 holder_word = Allocate(4);
    E().Store<u32>(holder_word, quads);
    const u32 mesh = Allocate(16);
    // Type 1 is the one whose quads are used; the CastObjectShadow test changes this word to 2 to
    // have a mesh refused.
    E().Store<u32>(mesh, 1);
    E().Store<u32>(mesh + 4, count);
    E().Store<u32>(mesh + 12, holder_word);
    u32 i = 0;
    for (const auto& c : centres) {
      const u32 q = quads + 172 * i++;
      // The order runs round the square, so triangles 1 2 3 and 3 4 1 cover it without overlap.
      // The expected vertices in the tests depend on this order.
      const f32 corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
      for (u32 k = 0; k < 4; ++k) {
        E().Store<f32>(q + 4 + 12 * k, c[0] + corners[k][0]);
        E().Store<f32>(q + 8 + 12 * k, c[1]);
        E().Store<f32>(q + 12 + 12 * k, c[2] + corners[k][1]);
      }
      // Any use of it without normalising shows up as a factor of 5: a lift of 0.2 along it would
      // move a point by 1.0.
      E().Store<f32>(q + 56, 5.0f);  // normal (0, 5, 0): up, not unit
      E().Store<f32>(q + 64, c[0]);
      E().Store<f32>(q + 68, c[1]);
      E().Store<f32>(q + 72, c[2]);
    }
    // A child that never gets here keeps no mesh, which is how the tests make their "bare"
    // children.
    E().Store<u32>(child + 236, mesh);
    return mesh;
  }
  u32 AddBlobObject(std::array<f32, 3> at, s32 floor_id, std::initializer_list<u32> quads) {
    // The object names its floor by child id at +152 and lists the floor's quads by index, with
    // the count at +156 and the list's address at +160. The quads are therefore positions within
    // that child's mesh, not addresses.
    const u32 o = AddChild(30, 2);
    E().Store<s32>(o + 52, 7);
    E().Store<u32>(o + 144, 1);
    E().Store<s32>(o + 152, floor_id);
    E().Store<u32>(o + 156, static_cast<u32>(quads.size()));
    // The extra word gives an object without quads a list of its own too, so the count alone says
    // that it is empty.
    const u32 list = Allocate(4 * static_cast<u32>(quads.size()) + 4);
    u32 i = 0;
    for (const u32 k : quads) E().Store<u32>(list + 4 * i++, k);
    E().Store<u32>(o + 160, list);
    for (u32 j = 0; j < 3; ++j) E().Store<f32>(o + 128 + 4 * j, at[j]);
    return o;
  }
  // The shadow camera: looking straight down from (0, 50, 0), view window 20.
  u32 ShadowCamera() {
    const u32 camera = Allocate(140);
    const u32 frame = Allocate(160);
    E().Store<u32>(camera + 4, frame);
    // Right is +x, up is +z and the view runs along -y. A world point (x, y, z) thus lands at (x,
    // z) in the picture with depth 50 - y.
    M m{};
    m.r[0][0] = 1;
    m.r[1][2] = 1;
    m.r[2][1] = -1;
    m.r[3][1] = 50;
    Store(E(), frame + 16, m);
    E().Store<f32>(camera + 104, 20.0f);
    return camera;
  }
  // A projection with the identity texture matrix, facing along +z.
  u32 PlainProjection(u8 intensity, u32 fade) {
    // With the identity matrix a corner's x, y and z come out directly as u, v and depth, so a
    // test can write texture coordinates as positions. The direction is at +0, the flush count at
    // +88 and the object at +92.
    const u32 p = Allocate(96);
    E().Store<f32>(p + 8, 1.0f);
    Store(E(), p + 16, Identity());
    E().Store<u8>(p + 80, intensity);
    E().Store<u32>(p + 84, fade);
    return p;
  }
  // A triangle facing -z with corners at the given (u, v, depth) points.
  u32 Triangle(std::array<std::array<f32, 3>, 3> corners, f32 normal_z = -1.0f) {
    // The normal comes first, the three corner pointers sit at +28, and the corners themselves
    // follow the 40-byte head in the same block. A negative normal z opposes the projection's +z
    // direction and so faces it.
    const u32 t = Allocate(40 + 36);
    E().Store<f32>(t + 8, normal_z);
    for (u32 i = 0; i < 3; ++i) {
      for (u32 j = 0; j < 3; ++j) E().Store<f32>(t + 40 + 12 * i + 4 * j, corners[i][j]);
      E().Store<u32>(t + 28 + 4 * i, t + 40 + 12 * i);
    }
    return t;
  }
  // A vertex is 36 bytes: position at +0, colour at +24, u at +28 and v at +32.
  u32 Grey(u32 buffer, u32 vertex) { return E().Load<u32>(buffer + 36 * vertex + 24); }

  u32 scene = 0, holder = 0, record = 0;
  // The defaults let everything through. For `visible`, 0 hides an object while 1 and 2 both keep
  // it.
  u32 active = 1, visible = 2;
  std::vector<std::shared_ptr<void>> fakes;
  std::unique_ptr<DrawFakes> draw;
};

u32 GreyOf(u8 b) {
  // Repeats the byte in all four channels, alpha included: 82 is 0x52 and gives 0x52525252.
  return u32{b} * 0x01010101u;
}

TEST_F(Projection, ShadowCasterRenderOverAPlantedLevel) {
  InstallScene();
  E().Store<f32>(record + 196, 1.0f);  // the record at (0, 1, 0)
  // The first state written turns 14 to 0; the last write of each pass puts this value back, so 1
  // here is what makes both end in "state 14 1".
  E().Store<u32>(kFog, 1);
  const u32 floor = AddChild(1, 1);
  AddMesh(floor, {{0, 0, 0}, {100, 0, 0}});  // the second lies outside the record's box
  const u32 ledge = AddChild(2, 1);
  AddMesh(ledge, {{5, 0, 5}});
  const u32 object = AddBlobObject({5, 1, 5}, 2, {0});
  const u32 caster = Allocate(20);
  E().Store<u32>(caster + 4, ShadowCamera());
  // 0xA5 and 0xB5 appear in the log as the decimal values 165 and 181 of state 1. The word at +16
  // is never logged, but the later blob test needs it for its batches.
  E().Store<u32>(caster + 8, 0xA5);
  E().Store<u32>(caster + 12, 0xB5);
  E().Store<u32>(caster + 16, 0xB0);
  E().Store<s32>(kCountB, 0);
  EXPECT_EQ(CallThiscall(sym::game::ShadowCasterRender.address, caster), 1u);

  // Two passes of thirteen entries with the same frame of states. The first draws 12 vertices, two
  // quads of two triangles each; the second draws the 6 of the one quad under the object.
  Lines expected = {
      "state 14 0", "state 1 165",     "state 2 3",      "state 12 1", "state 9 2",  "state 10 1",
      "state 11 4", "transform 12 25", "draw 3",         "end",        "state 11 6", "state 10 5",
      "state 14 1", "state 14 0",      "state 1 181",    "state 2 3",  "state 12 1", "state 9 2",
      "state 10 1", "state 11 4",      "transform 6 25", "draw 3",     "end",        "state 11 6",
      "state 10 5", "state 14 1"};
  EXPECT_EQ(draw->log, expected);
  ASSERT_EQ(draw->batches.size(), 2u);
  // Both counts are back at zero after drawing, so the next frame starts with empty buffers.
  EXPECT_EQ(E().Load<s32>(kCountA), 0);
  EXPECT_EQ(E().Load<s32>(kCountB), 0);

  // Buffer A: the floor quad at the origin, then the ledge's, corners 1 2 3 and 3 4 1,
  // lifted 0.2. Seen from (0, 50, 0): u = x / 40 + 0.5, v = z / 40 + 0.5, depth
  // (50 - 0.2) / 120, grey 100 x (1 - depth^2) truncated: 82.
  const std::vector<u8>& a = draw->batches[0].vertices;
  // The corners of AddMesh in the order 1 2 3, 3 4 1, relative to the quad's centre.
  const f32 floor_xz[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (u32 quad = 0; quad < 2; ++quad) {
    const f32 shift = quad == 0 ? 0.0f : 5.0f;
    for (u32 i = 0; i < 6; ++i) {
      const u32 at = 36 * (6 * quad + i);
      const f32 x = floor_xz[i][0] + shift, z = floor_xz[i][1] + shift;
      EXPECT_FLOAT_EQ(DrawFakes::F32At(a, at), x);
      EXPECT_FLOAT_EQ(DrawFakes::F32At(a, at + 4), 0.2f);
      EXPECT_FLOAT_EQ(DrawFakes::F32At(a, at + 8), z);
      // The floor's corner at x = -1 gives 0.475, and the ledge's at x = 6 gives 0.65.
      EXPECT_NEAR(DrawFakes::F32At(a, at + 28), x / 40 + 0.5f, 1e-6);
      EXPECT_NEAR(DrawFakes::F32At(a, at + 32), z / 40 + 0.5f, 1e-6);
      // Both quads lie at the same height, so they share one depth of 0.415, and 100 x (1 - 0.172)
      // = 82.8 holds for all twelve vertices.
      EXPECT_EQ(DrawFakes::U32At(a, at + 24), GreyOf(82)) << quad << " " << i;
    }
  }
  // Buffer B: the ledge's quad under the object, lifted 0.4 and projected straight down
  // from the object: u = (x - 5) / 40 + 0.5, depth 0.6 / 120, grey 150 x (1 - depth^2): 149.
  const std::vector<u8>& b = draw->batches[1].vertices;
  for (u32 i = 0; i < 6; ++i) {
    const f32 x = floor_xz[i][0] + 5, z = floor_xz[i][1] + 5;
    EXPECT_FLOAT_EQ(DrawFakes::F32At(b, 36 * i + 4), 0.4f);
    EXPECT_NEAR(DrawFakes::F32At(b, 36 * i + 28), (x - 5) / 40 + 0.5f, 1e-6);
    EXPECT_NEAR(DrawFakes::F32At(b, 36 * i + 32), (z - 5) / 40 + 0.5f, 1e-6);
    // The value is cut, not rounded: depth 0.005 leaves 150 x 0.999975 = 149.996, which rounding
    // would turn into 150.
    EXPECT_EQ(DrawFakes::U32At(b, 36 * i + 24), GreyOf(149)) << i;
  }
  // The last object projection is kept: intensity 150, fade on, the object.
  EXPECT_EQ(E().Load<u8>(kObjectProjection + 80), 150);
  EXPECT_EQ(E().Load<u32>(kObjectProjection + 84), 1u);
  EXPECT_EQ(E().Load<u32>(kObjectProjection + 92), object);
  // The word at +4 is the direction's y: the blob is cast straight down whatever the camera does.
  EXPECT_EQ(E().Load<f32>(kObjectProjection + 4), -1.0f);
}

TEST_F(Projection, ShadowCasterRenderSkipsTheRecordsShadowInFormsAndWhenSuppressed) {
  InstallScene();
  AddMesh(AddChild(1, 1), {{0, 0, 0}});
  const u32 caster = Allocate(20);
  E().Store<u32>(caster + 4, ShadowCamera());
  struct Case {
    u32 form, suppressed, active;
    bool drawn;
  };
  // The first row draws; each other row changes one value from it, so a wrong result points at one
  // condition.
  const Case cases[] = {
      {0, 0, 1, true}, {22, 0, 1, false}, {53, 0, 1, false}, {0, 1, 1, false}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    E().Store<u32>(record + 308, c.form);
    E().Store<u32>(record + 836, c.suppressed);
    active = c.active;
    // The log builds up across calls, so it must be emptied for each row to be judged alone.
    draw->log.clear();
    CallThiscall(sym::game::ShadowCasterRender.address, caster);
    // No blob texture: only the record's shadow could set states.
    EXPECT_EQ(!draw->log.empty(), c.drawn) << c.form << " " << c.suppressed;
  }
  // Without the scene's world holder nothing is drawn.
  E().Store<u32>(record + 308, 0);
  E().Store<u32>(scene + 20, 0);
  draw->log.clear();
  EXPECT_EQ(CallThiscall(sym::game::ShadowCasterRender.address, caster), 1u);
  EXPECT_TRUE(draw->log.empty());
}

TEST_F(Projection, ShadowCasterRenderBlobObjectsOutOfReachOrViewAreSkipped) {
  InstallScene();
  AddMesh(AddChild(2, 1), {{5, 0, 5}});
  const u32 object = AddBlobObject({5, 1, 5}, 2, {0});
  const u32 caster = Allocate(20);
  E().Store<u32>(caster + 4, ShadowCamera());
  E().Store<u32>(caster + 16, 0xB0);
  // Suppresses the record's own shadow, so every batch counted below comes from the blob pass.
  E().Store<u32>(record + 836, 1);
  struct Case {
    f32 reach;
    u32 visible, casting, kind;
    bool cast;
  };
  // The object at (5, 1, 5) is sqrt(51), about 7.14, from the origin: within a reach of 30 and
  // just beyond 7. The remaining rows vary visibility, the casting flag and the kind one at a
  // time.
  const Case cases[] = {{30, 2, 1, 2, true}, {7, 2, 1, 2, false},  {30, 0, 1, 2, false},
                        {30, 1, 1, 2, true}, {30, 2, 0, 2, false}, {30, 2, 1, 3, false}};
  for (const Case& c : cases) {
    PlantF32At(0x2BA7CC, c.reach);
    visible = c.visible;
    E().Store<u32>(object + 144, c.casting);
    E().Store<u32>(object + 232, c.kind);
    draw->batches.clear();
    CallThiscall(sym::game::ShadowCasterRender.address, caster);
    EXPECT_EQ(draw->batches.size(), c.cast ? 1u : 0u) << c.reach << " " << c.visible;
  }
}

TEST_F(Projection, EmitShadowTriangleCullsFadesAndFlushes) {
  struct Case {
    const char* what;
    std::array<std::array<f32, 3>, 3> corners;
    f32 normal_z;
    u32 fade;
    std::array<u8, 3> grey;  // 0, 0, 0 with `kept` false: skipped
    bool kept;
  };
  // A triangle is dropped for depth, u or v only when all three corners lie beyond the same limit.
  // One corner at depth 0.5 keeps "some behind", and "straddling" stays because its corners are
  // out on different sides.
  const Case cases[] = {
      {"facing away",
       {{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}},
       1,
       0,
       {},
       false},
      {"all behind", {{{0.5f, 0.5f, -0.1f}, {0.5f, 0.5f, -1}, {0.5f, 0.5f, -2}}}, -1, 0, {}, false},
      {"some behind",
       {{{0.5f, 0.5f, -0.1f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -2}}},
       -1,
       0,
       {100, 100, 100},
       true},
      {"left of u", {{{-1, 0.5f, 0.5f}, {-0.1f, 0.5f, 0.5f}, {-2, 0.5f, 0.5f}}}, -1, 0, {}, false},
      {"right of u", {{{1.5f, 0.5f, 0.5f}, {1.1f, 0.5f, 0.5f}, {2, 0.5f, 0.5f}}}, -1, 0, {}, false},
      {"below v", {{{0.5f, -1, 0.5f}, {0.5f, -0.1f, 0.5f}, {0.5f, -2, 0.5f}}}, -1, 0, {}, false},
      {"above v", {{{0.5f, 1.5f, 0.5f}, {0.5f, 1.1f, 0.5f}, {0.5f, 2, 0.5f}}}, -1, 0, {}, false},
      {"straddling",
       {{{-1, -1, 0.5f}, {2, 0.5f, 0.5f}, {0.5f, 2, 0.5f}}},
       -1,
       0,
       {100, 100, 100},
       true},
      // With the fade: 1 - depth^2 of 0, 0.5 and 1.2: 100, 75 and below C.
      {"faded",
       {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.2f}}},
       -1,
       1,
       {100, 75, 0},
       true},
  };
  for (const Case& c : cases) {
    const u32 p = PlainProjection(100, c.fade);
    E().Store<s32>(kCountA, 0);
    const u32 t = Triangle(c.corners, c.normal_z);
    EXPECT_EQ(CallCdecl(sym::game::EmitShadowTriangle.address, t, p), t);
    EXPECT_EQ(E().Load<s32>(kCountA), c.kept ? 3 : 0) << c.what;
    // A dropped triangle writes nothing, so the buffer would still show vertices of an earlier
    // row.
    if (!c.kept) continue;
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(Grey(kBufferA, i), GreyOf(c.grey[i])) << c.what << " " << i;
      EXPECT_EQ(E().Load<f32>(kBufferA + 36 * i + 28), c.corners[i][0]);
      EXPECT_EQ(E().Load<f32>(kBufferA + 36 * i + 32), c.corners[i][1]);
      // The position is stored unprojected; it equals the depth here just because the texture
      // matrix is the identity.
      EXPECT_EQ(E().Load<f32>(kBufferA + 36 * i + 8), c.corners[i][2]);
    }
  }
  EXPECT_TRUE(draw->log.empty());

  // Above 297 vertices the buffer is drawn first and the flush counted; at 297 it is not.
  const u32 p = PlainProjection(100, 0);
  const u32 t = Triangle({{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}});
  // 297 + 3 fills the buffer to exactly 300 vertices, so this triangle still fits. The next one
  // finds 300, above the limit, and has the buffer drawn before it is stored as the first 3.
  E().Store<s32>(kCountA, 297);
  CallCdecl(sym::game::EmitShadowTriangle.address, t, p);
  EXPECT_EQ(E().Load<s32>(kCountA), 300);
  EXPECT_TRUE(draw->log.empty());
  CallCdecl(sym::game::EmitShadowTriangleAt.address, 0u, 0u, t, 0u, p);
  EXPECT_EQ(E().Load<s32>(kCountA), 3);
  EXPECT_EQ(E().Load<u32>(p + 88), 1u);
  EXPECT_EQ(draw->log, (Lines{"transform 300 25", "draw 3", "end"}));
  EXPECT_EQ(Grey(kBufferA, 0), GreyOf(100));
}

TEST_F(Projection, EmitObjectShadowTriangleStopsAtTheBuffersEnd) {
  const u32 p = PlainProjection(150, 0);
  // Outside the texture on u: blob triangles are not culled by coverage.
  const u32 t = Triangle({{{-1, 0.5f, -1}, {-2, 0.5f, -1}, {-3, 0.5f, -1}}});
  struct Case {
    s32 before, after;
  };
  // A triangle goes in whole or not at all: 897 + 3 reaches 900, while 898 + 3 would be 901 and
  // leaves the count as it was. Unlike buffer A, a full buffer B is not drawn to make room.
  for (const Case& c : {Case{0, 3}, Case{897, 900}, Case{898, 898}, Case{900, 900}}) {
    E().Store<s32>(kCountB, c.before);
    EXPECT_EQ(CallCdecl(sym::game::EmitObjectShadowTriangle.address, t, p), t);
    EXPECT_EQ(E().Load<s32>(kCountB), c.after) << c.before;
  }
  EXPECT_EQ(Grey(kBufferB, 899), GreyOf(150));
  // Nothing was written past the buffer: the first byte after it is the kept projection's.
  EXPECT_EQ(kBufferB + 900 * 36, kObjectProjection);
  EXPECT_TRUE(draw->log.empty());
}

TEST_F(Projection, CastObjectShadowAnswersAndSkipsIndicesPastTheMesh) {
  const u32 ledge = AddChild(2, 1);
  const u32 mesh = AddMesh(ledge, {{5, 0, 5}, {5, 3, 5}, {9, 0, 5}});
  AddChild(4, 3);                   // a child that is no mesh
  const u32 bare = AddChild(5, 1);  // a mesh child without its mesh
  const u32 odd = AddChild(6, 1);
  const u32 odd_mesh = AddMesh(odd, {{5, 0, 5}});
  // Everything else about this mesh is valid, so the type word alone makes the cast yield no
  // vertices.
  E().Store<u32>(odd_mesh, 2);
  (void)bare;
  const u32 box = Allocate(24);
  // A box is stored with its upper corner first and its lower corner at +12; the tests build each
  // box this way.
  const f32 hi[3] = {9, 3, 9}, lo[3] = {1, -1, 1};
  for (u32 j = 0; j < 3; ++j) {
    E().Store<f32>(box + 4 * j, hi[j]);
    E().Store<f32>(box + 12 + 4 * j, lo[j]);
  }
  const u32 p = PlainProjection(150, 0);
  // Projected straight along y: direction (0, -1, 0), texture matrix identity.
  E().Store<f32>(p + 8, 0.0f);
  // The meshes' normals point up, so the direction has to run down to meet them. The default +z
  // would be at right angles to them.
  E().Store<f32>(p + 4, -1.0f);
  struct Case {
    s32 floor_id;
    std::vector<u32> quads;
    u32 answer;
    s32 vertices;
  };
  // The answer does not say whether anything was cast: 1 also comes back for a missing floor or
  // for quads outside the box. The vertex count is what tells these apart.
  const Case cases[] = {
      {-1, {0}, 0, 0},       // no floor child
      {9, {0}, 1, 0},        // not found
      {4, {0}, 1, 0},        // not a mesh child
      {5, {0}, 0, 0},        // no mesh
      {6, {0}, 1, 0},        // a mesh of another type
      {2, {}, 0, 0},         // no quads listed
      {2, {0}, 1, 6},        // under the object
      {2, {1}, 1, 0},        // above the object
      {2, {2}, 1, 0},        // centre on the box's face x = 9
      {2, {3, 0, 7}, 1, 6},  // indices past the mesh's three quads are skipped
  };
  for (const Case& c : cases) {
    // The object is not linked into the level's list. The cast reaches it through the projection's
    // +92, and only its floor is looked up by id.
    const u32 o = Allocate(0xF4);
    E().Store<f32>(o + 132, 1.0f);
    E().Store<s32>(o + 152, c.floor_id);
    E().Store<u32>(o + 156, static_cast<u32>(c.quads.size()));
    const u32 list = Allocate(4 * static_cast<u32>(c.quads.size()) + 4);
    for (u32 i = 0; i < c.quads.size(); ++i) E().Store<u32>(list + 4 * i, c.quads[i]);
    E().Store<u32>(o + 160, list);
    E().Store<u32>(p + 92, o);
    E().Store<s32>(kCountB, 0);
    EXPECT_EQ(CallCdecl(sym::game::CastObjectShadow.address, box, p), c.answer) << c.floor_id;
    EXPECT_EQ(E().Load<s32>(kCountB), c.vertices) << c.floor_id << " " << c.quads.size();
    // The projection is copied to the kept place in every row, even in those that cast no quads.
    EXPECT_EQ(E().Load<u32>(kObjectProjection + 92), o);
  }
  EXPECT_EQ(E().Load<f32>(kBufferB + 4), 0.4f);  // lifted 0.4
  (void)mesh;
}

TEST_F(Projection, EmitObjectShadowQuadUsesTheKeptProjection) {
  const u32 ledge = AddChild(2, 1);
  AddMesh(ledge, {{5, 0, 5}, {50, 0, 50}});
  const u32 bare = AddChild(5, 1);
  (void)bare;
  const u32 p = PlainProjection(60, 0);
  E().Store<f32>(p + 8, 0.0f);
  E().Store<f32>(p + 4, -1.0f);
  // EmitObjectShadowQuad gets no projection as an argument, so all 96 bytes are planted where the
  // last cast would have left them.
  std::memcpy(mem + kObjectProjection, mem + p, 96);
  struct Case {
    u32 child, quad, answer;
    s32 vertices;
  };
  // The mesh has quads 0 and 1. Index 2 is one past the end, and 0xFFFFFFFF would be -1 in a
  // signed comparison and slip under the count, so both must leave the buffer empty.
  for (const Case& c : {Case{2, 1, 1, 6}, Case{2, 2, 1, 0}, Case{2, 0xFFFFFFFF, 1, 0},
                        Case{5, 0, 0, 0}, Case{9, 0, 1, 0}}) {
    E().Store<s32>(kCountB, 0);
    EXPECT_EQ(CallCdecl(sym::game::EmitObjectShadowQuad.address, c.child, c.quad), c.answer);
    EXPECT_EQ(E().Load<s32>(kCountB), c.vertices) << c.child << " " << c.quad;
  }
  E().Store<s32>(kCountB, 0);
  CallCdecl(sym::game::EmitObjectShadowQuad.address, 2u, 1u);
  EXPECT_EQ(Grey(kBufferB, 0), GreyOf(60));
  // The second quad's first corner is at 50 - 1 = 49.
  EXPECT_EQ(E().Load<f32>(kBufferB), 49.0f);  // the far quad, with no box test
}

TEST_F(Projection, ProjectShadowTextureWeakStrengthFailedTransformAndFog) {
  AddMesh(AddChild(1, 1), {{0, 0, 0}});
  const u32 camera = ShadowCamera();
  const u32 box = Allocate(24);
  for (u32 j = 0; j < 3; ++j) {
    E().Store<f32>(box + 4 * j, 20.0f);
    E().Store<f32>(box + 12 + 4 * j, -20.0f);
  }
  // Makes the vertex transform report failure for the rest of this test, including both blob
  // flushes.
  draw->transform_result = 0;
  E().Store<u32>(kFog, 0);
  // A strength of -0.5 selects "state 11 3", where the full render logs "state 11 4". The last
  // argument is the fade depth.
  EXPECT_EQ(CallCdecl(sym::game::ProjectShadowTexture.address, camera, 0xA5u, 0u, box, -0.5f, 0.0f),
            1u);
  // After the failed transform there is no draw or end, yet the closing states are still written,
  // so the failure does not leak into later drawing.
  EXPECT_EQ(draw->log, (Lines{"state 14 0", "state 1 165", "state 2 3", "state 12 1", "state 9 2",
                              "state 10 1", "state 11 3", "transform 6 25", "state 11 6",
                              "state 10 5", "state 14 0"}));
  EXPECT_EQ(E().Load<s32>(kCountA), 0);
  // Depth 0: no fade, the full intensity.
  EXPECT_EQ(DrawFakes::U32At(draw->batches.at(0).vertices, 24), GreyOf(100));

  // The blob flush draws nothing when buffer B is empty, and zeroes it after a failed
  // transform.
  draw->log.clear();
  E().Store<s32>(kCountB, 0);
  CallCdecl(sym::game::FlushObjectShadows.address, camera, 0xB5u, 0u, box, 0.6f, 100.0f);
  EXPECT_EQ(std::count(draw->log.begin(), draw->log.end(), "transform 0 25"), 0);
  // Setting the count is enough: the flush goes by this number, whatever the vertices hold.
  E().Store<s32>(kCountB, 6);
  CallCdecl(sym::game::FlushObjectShadows.address, camera, 0xB5u, 0u, box, 0.6f, 100.0f);
  EXPECT_EQ(E().Load<s32>(kCountB), 0);
}

TEST_F(Projection, CollectShadowReceiversBoxFacesAndIgnoredChildren) {
  const u32 box = Allocate(24);
  const f32 hi[3] = {2, 1, 2}, lo[3] = {-2, -1, -2};
  for (u32 j = 0; j < 3; ++j) {
    E().Store<f32>(box + 4 * j, hi[j]);
    E().Store<f32>(box + 12 + 4 * j, lo[j]);
  }
  const u32 p = PlainProjection(100, 0);
  E().Store<f32>(p + 8, 0.0f);
  E().Store<f32>(p + 4, -1.0f);
  Store(E(), p + 16, Identity());
  // Centres after the 0.2 lift: (0, 0.2, 0) inside, (2, 0.2, 0) on the face x = 2,
  // (0, 0.8, 0) on the face y = 1 (0.8 + 0.2).
  const u32 meshes = AddChild(1, 1);
  // The centre decides, and a centre on a face counts as outside. The second quad spans x from 1.6
  // to 2.4 and is dropped although part of it lies in the box.
  AddMesh(meshes, {{0, 0, 0}, {2, 0, 0}, {0, 0.8f, 0}}, 0.4f);
  const u32 parked = AddChild(2, 1);
  AddMesh(parked, {{0, 0, 0}}, 0.4f);
  // This quad sits at the origin inside the box; without the cleared word it would add 6 vertices
  // and make the total 12.
  E().Store<u32>(parked + 224, 0);
  E().Store<s32>(kCountA, 0);
  EXPECT_EQ(CallCdecl(sym::game::CollectShadowReceivers.address, box, p), 1u);
  EXPECT_EQ(E().Load<s32>(kCountA), 6);
}

}  // namespace
}  // namespace qv::game::shadow_projection_test
