// game::SkinCameraConstants, game::SkinLightConstants and game::SkinBoneConstants of one
// part with 48 used bones, 2 directional and 4 point lights (frames' world matrices
// planted), against the same 4x4 products, inversion, light transforms and bone products
// with their transposes in plain C++ on host arrays, in one run.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/collision/skeletons.h"
#include "engine/core/image_data.h"
#include "engine/skins/skin_constants.h"
#include "engine/skins/skins.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/vectors.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"

namespace {

using namespace qv;

constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x400000;
constexpr uint32_t kBones = 48;
constexpr uint32_t kDirectional = 2;
constexpr uint32_t kPoint = 4;
constexpr uint32_t kPartBytes = 112;  // the model part with no plugin data

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

// A frame here is its world matrix: the query gives the frame's own address.
u32 WorldMatrixOf(u32 frame) {
  return frame;
}

// Gives rows right, up, at and position for a small turn about the third axis, taking the sine as
// the angle itself and the cosine as 1 - angle * angle / 2: angle 0.1 gives 0.1 and 0.995. The
// last element of the position row is 0 and not 1, so host code passes the result through Affine
// before it multiplies.
std::array<float, 16> RigidMatrix(float angle, float x, float y, float z) {
  const float c = 1.0f - angle * angle / 2;
  const float s = angle;
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 0};
}
// Takes a new 64-byte block of the guest heap on each call, so no two frames share a matrix, and
// returns its guest address. That address can serve directly as a frame because WorldMatrixOf maps
// a frame to itself.
uint32_t PlantMatrix(Env& g, const std::array<float, 16>& m) {
  const uint32_t at = Heap::Malloc(64);
  for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(at + 4 * i, m[i]);
  return at;
}

// Guest addresses, not host pointers. GuestOnce fills them in, and they are zero until it has run.
struct Scene {
  uint32_t part, skin, scale, directional, point, out;
};
Scene g_scene;

// Plants the scene on the first call; later calls return the same base. The benchmark library may
// enter a benchmark function several times while it settles the iteration count, and replanting
// would take more of the bump heap each time.
uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    uint8_t* base = bench::CommitEngineGuest(kStackTop, kStackSize, kHeap, kHeapSize, 0x340000);
    X86Context ctx = bench::EngineGuestContext(kStackTop);
    Env g{ctx, base};
    // The transforms' default bodies in place of the vector module's replaceable words.
    const dispatch::Row fakes[] = {
        bench::FakeRow("game::FrameGetWorldMatrix", Cdecl<WorldMatrixOf>),
        bench::FakeRow("game::Vec3TransformPoints", Cdecl<game::Vec3TransformPointsDefault>),
        bench::FakeRow("game::Vec3TransformVectors", Cdecl<game::Vec3TransformVectorsDefault>)};
    Heap::BuildDispatcher(g, fakes);
    // The skin data of a part starts right after its 112 bytes, so the skeleton address is stored
    // at part + 112 below, and the part is allocated with 4 extra bytes to hold it.
    g.Store<u32>(game::kSkinPartOffset, kPartBytes);
    g.Store<u32>(game::kSkinStateBlock, Heap::Malloc(game::SkinState::kSize));

    const uint32_t camera = Heap::Malloc(game::Camera::kSize);
    const game::Camera c = g[Guest<game::Camera>{camera}];
    c.frame() = Guest<game::Frame>{PlantMatrix(g, RigidMatrix(0.1f, 1, 2, -10))};
    c.projection() = 1;
    c.inverse_window_x() = 1.5f;
    c.inverse_window_y() = 2.0f;
    c.near_clip() = 0.5f;
    c.far_clip() = 500.0f;
    g.Store<u32>(game::kEngineGlobals, camera);

    const uint32_t part = Heap::Malloc(kPartBytes + 4);
    g[Guest<game::ModelPart>{part}].frame() =
        Guest<game::Frame>{PlantMatrix(g, RigidMatrix(0.2f, 3, 0, 1))};
    const uint32_t skeleton = Heap::Malloc(game::Skeleton::kSize);
    const uint32_t matrices = Heap::Malloc(64 * kBones);
    // Bone b turns by 0.01 * b and moves 0.1 * b along x, so the last one, 47, has angle 0.47 and
    // x 4.7. The bind matrices below turn the other way and move along y.
    for (uint32_t b = 0; b < kBones; ++b) {
      const auto m = RigidMatrix(0.01f * b, 0.1f * b, 0, 0);
      for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(matrices + 64 * b + 4 * i, m[i]);
    }
    g[Guest<game::Skeleton>{skeleton}].matrices() = matrices;
    g.Store<u32>(part + kPartBytes, skeleton);

    const uint32_t skin = Heap::Malloc(game::kSkinBytes);
    const game::Skin s = g[Guest<game::Skin>{skin}];
    const uint32_t bind = Heap::Malloc(64 * kBones);
    for (uint32_t b = 0; b < kBones; ++b) {
      const auto m = RigidMatrix(-0.01f * b, 0, 0.1f * b, 0);
      for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(bind + 64 * b + 4 * i, m[i]);
      // An identity table: slot b names bone b, which matches the host loop pairing bind[b] with
      // pose[b].
      s.slot_table()[b] = static_cast<s32>(b);
    }
    s.bone_matrices() = bind;
    s.used_bones() = static_cast<s32>(kBones);

    const auto light = [&](uint8_t type, float x) {
      const uint32_t l = Heap::Malloc(game::Light::kSize);
      const game::Light r = g[Guest<game::Light>{l}];
      r.light_type() = type;
      // The host loop writes the reciprocal of this radius as the constant 1 / 5, so the two have
      // to change together.
      r.radius() = 5.0f;
      for (uint32_t i = 0; i < 4; ++i) r.colour()[i] = 0.5f;
      r.frame() = Guest<game::Frame>{PlantMatrix(g, RigidMatrix(0.3f, x, 1, 2))};
      return l;
    };
    const uint32_t directional = Heap::Malloc(4 * kDirectional);
    for (uint32_t i = 0; i < kDirectional; ++i)
      g.Store<u32>(directional + 4 * i, light(1, float(i)));
    const uint32_t point = Heap::Malloc(4 * kPoint);
    for (uint32_t i = 0; i < kPoint; ++i) g.Store<u32>(point + 4 * i, light(0x80, float(i)));
    const uint32_t scale = Heap::Malloc(16);
    g.Store<f32>(scale, 320.0f);
    g.Store<f32>(scale + 4, -240.0f);
    g.Store<f32>(scale + 8, 16777215.0f);
    g_scene = {part, skin, scale, directional, point, g.Load<u32>(game::kSkinStateBlock)};
    return base;
  }();
  return mem;
}

void BM_SkinPartConstants(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx = bench::EngineGuestContext(kStackTop);
  Env g{ctx, mem};
  const Scene& s = g_scene;
  const uint32_t block = s.out;
  for (auto _ : state) {
    game::SkinCameraConstants(g, block + 3200, block + 3264, block + 16, s.part, s.scale);
    // The address returned here is where the bone constants start, so this call has to come before
    // SkinBoneConstants.
    const uint32_t end = game::SkinLightConstants(g, block + 96, kDirectional, kDirectional,
                                                  s.directional, kPoint, kPoint, s.point, s.part);
    game::SkinBoneConstants(g, end, s.part, s.skin);
    // Makes the compiler assume that the constants written to guest memory are observed, so the
    // stores stay in the loop.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkinPartConstants);

// The host side: the same matrices as row-major 4x4 arrays (rows right, up, at, position).
using M4 = std::array<float, 16>;
// Plain row-by-column product. For row vectors Mul(a, b) applies a first and then b; with
// transposed matrices, as in the view and projection product, the right operand applies first.
M4 Mul(const M4& a, const M4& b) {
  M4 o{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      o[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                     a[4 * r + 3] * b[12 + c];
  return o;
}
// Sets the fourth column to 0, 0, 0, 1. With the 0 that RigidMatrix leaves at element 15, Mul(a,
// b) would lose b's position row from the position of the product.
M4 Affine(const M4& m) {
  M4 o = m;
  o[3] = o[7] = o[11] = 0;
  o[15] = 1;
  return o;
}
// Holds only for unit, perpendicular rotation rows without scale. RigidMatrix comes close to that:
// its turned rows have a squared length of 1 + angle^4 / 4, which is 1.0004 at angle 0.2.
M4 Invert(const M4& m) {
  // Rigid: the transposed rotation and the negated, rotated position.
  M4 o{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) o[4 * r + c] = m[4 * c + r];
  // Reads the rotation already written to o, so it has to follow the loop above. For the camera at
  // (1, 2, -10) with angle 0.1, o[12] is -(1 * 0.995 + 2 * 0.1 - 10 * 0) = -1.195.
  for (int c = 0; c < 3; ++c) o[12 + c] = -(m[12] * o[c] + m[13] * o[4 + c] + m[14] * o[8 + c]);
  o[15] = 1;
  return o;
}
M4 Transposed(const M4& m) {
  M4 o{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) o[4 * r + c] = m[4 * c + r];
  return o;
}

void BM_SkinPartConstantsHostReference(benchmark::State& state) {
  const M4 camera = Affine(RigidMatrix(0.1f, 1, 2, -10));
  const M4 world = Affine(RigidMatrix(0.2f, 3, 0, 1));
  std::vector<M4> bind, pose, lights;
  for (uint32_t b = 0; b < kBones; ++b) {
    bind.push_back(Affine(RigidMatrix(-0.01f * b, 0, 0.1f * b, 0)));
    pose.push_back(Affine(RigidMatrix(0.01f * b, 0.1f * b, 0, 0)));
  }
  // The modulus gives x = 0, 1 to the directional lights and 2, 3, 0, 1 to the point lights, the
  // same four point positions as on the guest side in another order.
  for (uint32_t i = 0; i < kDirectional + kPoint; ++i) {
    lights.push_back(Affine(RigidMatrix(0.3f, float(i % kPoint), 1, 2)));
  }
  // Uses the offsets of the guest block, counted in floats: the matrix at 4 is byte 16 and the
  // lights at 24 are byte 96. Lights take 6 * 8 floats and bones 48 * 12, so writing ends at 24 +
  // 48 + 576 = 648 of 768.
  std::vector<float> out(192 * 4);
  // In column-vector form. 480 and -480 are the guest's scale words 320 and -240 times its inverse
  // window sizes 1.5 and 2.0. Being a constant, it costs the host loop no projection setup.
  const M4 p = {480, 0, 0, 0, 0, -480, 0, 0, 0, 0, 16777215.0f, -8000, 0, 0, 1, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(out.data());
    M4 v = Transposed(Invert(camera));
    // Negates the first row of the transposed view matrix, which flips view x, its position term
    // v[3] included.
    for (int c = 0; c < 4; ++c) v[c] = -v[c];
    const M4 wvp = Mul(p, Mul(v, Transposed(world)));
    for (int i = 0; i < 16; ++i) out[4 + i] = wvp[i];
    const M4 l = Invert(world);
    uint32_t at = 24;
    for (uint32_t i = 0; i < kDirectional + kPoint; ++i, at += 8) {
      const M4& m = lights[i];
      const bool directional = i < kDirectional;
      // A directional light supplies its at row, a direction, and a point light its position row.
      // Only the position gets the translation l[12..14] below, since a direction must not move
      // with the part.
      const float* q = &m[directional ? 8 : 12];
      for (int c = 0; c < 3; ++c) {
        out[at + c] =
            q[0] * l[c] + q[1] * l[4 + c] + q[2] * l[8 + c] + (directional ? 0 : l[12 + c]);
        out[at + 4 + c] = 0.5f;
      }
      if (!directional) out[at + 7] = 1.0f / 5.0f;
    }
    for (uint32_t b = 0; b < kBones; ++b, at += 12) {
      // Row-vector order: the bind matrix, then the pose, then the part's inverse world matrix.
      // Three rows of the transpose are stored; the fourth would be 0, 0, 0, 1 for these affine
      // matrices.
      const M4 m = Mul(Mul(bind[b], pose[b]), l);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[at + 4 * r + c] = m[4 * c + r];
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkinPartConstantsHostReference);

}  // namespace

int main(int argc, char** argv) {
  // The strings have to match the names of the functions registered with BENCHMARK, the measured
  // one first and its baseline second.
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_SkinPartConstants", "BM_SkinPartConstantsHostReference"}});
}
