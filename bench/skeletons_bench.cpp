// game::SkeletonAdvance by 1/60 s and then game::SkeletonUpdateMatrices of a 40-node
// kind-1 skeleton playing a 2-second animation, against the same slerps (math::Acos and
// math::Sin), quaternion-to-matrix conversions and 4 x 3 products in plain C++ on host
// arrays, in one run.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline_reporter.h"
#include "bench/engine_guest.h"
#include "engine/collision/animations.h"
#include "engine/collision/rot_trans_keyframes.h"
#include "engine/collision/skeleton_matrices.h"
#include "engine/collision/skeleton_playback.h"
#include "engine/collision/skeletons.h"
#include "engine/core/image_data.h"
#include "runtime/math/math.h"
#include "runtime/memory.h"
#include "symbols/engine/collision.h"

namespace {

using namespace qv;

// Times one animation step of the same skeleton twice: in guest memory through the game's
// functions, and in HostSkeleton on host vectors. KeyOf and NodeFlags feed both sides, which also
// share the time step and the near-parallel threshold; a change made on one side alone would make
// the work differ. GuestOnce builds the guest skeleton once and leaves its address in g_skeleton,
// so it has to run before that is read. HostSkeleton::Frame does the clock, the slerps and the
// matrix products in one pass over the nodes.
constexpr uint32_t kStackTop = 0x00D10000;
constexpr uint32_t kStackSize = 0x10000;
constexpr uint32_t kHeap = 0x20000000;
constexpr uint32_t kHeapSize = 0x1000000;
constexpr uint32_t kRecords = 0x10000000;
constexpr uint32_t kAnimationRecord = kRecords;
constexpr uint32_t kNodes = 40;
constexpr uint32_t kKeysPerNode = 5;  // at 0, 0.5, 1, 1.5 and 2 seconds
constexpr float kDuration = 2.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kNearParallel = 0.9999f;

using Heap = bench::BumpHeap<kHeap, kHeapSize>;

struct Key {
  float time;
  std::array<float, 4> q;
  std::array<float, 3> t;
};

// The axis has length 1 (0.36 + 0.64), so q is a unit quaternion in x, y, z, w order. Angles run
// from -1.5 to 1.5: node 1, key 2 gives 13 % 11 = 2 and so -0.9. Neighbouring keys of a node are
// 0.9 or 2.4 radians apart, a dot product of about 0.90 or 0.36, so the host slerps take the Acos
// and Sin branch.
Key KeyOf(uint32_t node, uint32_t k) {
  const float angle = 0.3f * static_cast<float>((node * 7 + k * 3) % 11) - 1.5f;
  const float axis[3] = {0.6f, 0.0f, 0.8f};
  const float s = std::sin(angle / 2);
  return {0.5f * static_cast<float>(k),
          {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)},
          {0.1f * static_cast<float>(node), 0.2f * static_cast<float>(k), 1.0f}};
}
// Repeats every four nodes, the first pushing and the fourth popping, so the 40 nodes form ten
// chains of four that each start again from the root.
uint32_t NodeFlags(uint32_t node) {
  return node % 4 == 0 ? game::kNodePush : node % 4 == 3 ? game::kNodePop : 0;
}

uint32_t g_skeleton = 0;

uint8_t* GuestOnce() {
  static uint8_t* const mem = [] {
    if (!memory::Reserve() || !memory::Commit(kStackTop - kStackSize, kStackSize) ||
        !memory::Commit(kHeap, kHeapSize) || !memory::Commit(kRecords, 0x1000) ||
        !memory::Commit(0x340000, game::kPlaceholderEnd - 0x340000)) {
      std::abort();
    }
    uint8_t* base = memory::Base();
    X86Context ctx{};
    ctx.esp = kStackTop - 16;
    ctx.fpu_control = 0x27F;
    Env g{ctx, base};
    Heap::BuildDispatcher(g);
    g.Store<f32>(game::kSlerpNearParallel, kNearParallel);
    const uint32_t kind = Heap::Malloc(40);
    const game::KeyframeKind k = g[Guest<game::KeyframeKind>{kind}];
    k.id() = game::kRotTransKind;
    // 4 bytes of link, 4 of time, 16 of quaternion and 12 of translation.
    k.keyframe_size() = 36;
    k.to_matrix() = sym::game::RotTransToMatrix;
    k.blend() = sym::game::RotTransBlend;
    k.interpolate() = sym::game::RotTransInterpolate;
    k.add() = sym::game::RotTransAdd;
    game::KeyframeKindRegister(g, Guest<game::KeyframeKind>{kind});
    // The array in the player's order: first and second keys of every node, then the rest
    // by the time of the key they follow, node by node.
    const uint32_t array = Heap::Malloc(kNodes * kKeysPerNode * 36);
    for (uint32_t k2 = 0; k2 < kKeysPerNode; ++k2) {
      for (uint32_t n = 0; n < kNodes; ++n) {
        const uint32_t at = array + 36 * (k2 * kNodes + n);
        const Key key = KeyOf(n, k2);
        // The link is the address of the node's previous key, 40 records back; a first key points
        // at itself. Node 3's key 1 lies at array + 1548 and links to array + 108.
        g.Store<u32>(at, k2 == 0 ? at : at - 36 * kNodes);
        g.Store<f32>(at + 4, key.time);
        for (uint32_t i = 0; i < 4; ++i) g.Store<f32>(at + 8 + 4 * i, key.q[i]);
        for (uint32_t i = 0; i < 3; ++i) g.Store<f32>(at + 24 + 4 * i, key.t[i]);
      }
    }
    const game::Animation a = g[Guest<game::Animation>{kAnimationRecord}];
    a.kind() = game::KindSlot(0);
    a.keyframe_count() = static_cast<s32>(kNodes * kKeysPerNode);
    a.flags() = 0;
    a.duration() = kDuration;
    a.keyframes() = array;
    const uint32_t flags = Heap::Malloc(4 * kNodes);
    for (uint32_t n = 0; n < kNodes; ++n) g.Store<u32>(flags + 4 * n, NodeFlags(n));
    g_skeleton = game::SkeletonCreate(g, kNodes, flags, 0, 0, 36).address;
    game::SkeletonSetAnimation(g, Guest<game::Skeleton>{g_skeleton},
                               Guest<game::Animation>{kAnimationRecord});
    return base;
  }();
  return mem;
}

void BM_SkeletonFrame(benchmark::State& state) {
  uint8_t* mem = GuestOnce();
  X86Context ctx{};
  ctx.fpu_control = 0x27F;
  ctx.esp = kStackTop - 16;
  Env g{ctx, mem};
  const Guest<game::Skeleton> s{g_skeleton};
  for (auto _ : state) {
    game::SkeletonAdvance(g, s, kStep);
    game::SkeletonUpdateMatrices(g, s);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkeletonFrame);

// The host side: per node the keys and the index of its next key, a pose, and matrices
// of 12 floats (rows right, up, at, position).
struct HostSkeleton {
  std::vector<std::vector<Key>> keys;
  // Stays between 1 and 4, so next - 1 is a valid key too.
  std::vector<uint32_t> next;
  std::vector<std::array<float, 12>> matrices;
  float time = 0;

  HostSkeleton() : keys(kNodes), next(kNodes, 1), matrices(kNodes) {
    for (uint32_t n = 0; n < kNodes; ++n) {
      for (uint32_t k = 0; k < kKeysPerNode; ++k) keys[n].push_back(KeyOf(n, k));
    }
  }
  static Key Slerp(const Key& a, Key b, float f) {
    float d = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
    // q and -q are the same rotation; flipping b, a copy, takes the shorter arc.
    if (d < 0) {
      d = -d;
      for (float& c : b.q) c = -c;
    }
    float w1 = 1 - f, w2 = f;
    // Near-parallel keys keep the linear weights, as the divisor sin(theta) would be close to 0.
    // Otherwise d = 0.5 and f = 0.5 give theta = 60 degrees and weights of 0.5 / 0.866 = 0.577
    // each.
    if (d < kNearParallel) {
      const float theta = static_cast<float>(math::Acos(d));
      const float s = static_cast<float>(math::Sin(theta));
      w1 = static_cast<float>(math::Sin(w1 * theta)) / s;
      w2 = static_cast<float>(math::Sin(f * theta)) / s;
    }
    Key out{};
    for (int i = 0; i < 4; ++i) out.q[i] = w1 * a.q[i] + w2 * b.q[i];
    for (int i = 0; i < 3; ++i) out.t[i] = a.t[i] + (b.t[i] - a.t[i]) * f;
    return out;
  }
  static std::array<float, 12> ToMatrix(const Key& k) {
    const auto [x, y, z, w] = k.q;
    return {1 - 2 * (y * y + z * z),
            2 * (x * y + z * w),
            2 * (x * z - y * w),
            2 * (x * y - z * w),
            1 - 2 * (x * x + z * z),
            2 * (y * z + x * w),
            2 * (x * z + y * w),
            2 * (y * z - x * w),
            1 - 2 * (x * x + y * y),
            k.t[0],
            k.t[1],
            k.t[2]};
  }
  // Applies a first, then b, with an implied last column of 0, 0, 0, 1, so only row 3 adds b's
  // position. Pure moves by (1, 0, 0) and (0, 2, 0) give (1, 2, 0).
  static std::array<float, 12> Multiply(const std::array<float, 12>& a,
                                        const std::array<float, 12>& b) {
    std::array<float, 12> m{};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        m[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c] +
                       (r == 3 ? b[9 + c] : 0.0f);
      }
    }
    return m;
  }
  void Frame() {
    time += kStep;
    // Exactly 2.0 does not wrap, as the last key still covers it. The key search only moves
    // forward, so a wrap has to set the indices back to 1.
    if (time > kDuration) {
      time -= kDuration;
      std::fill(next.begin(), next.end(), 1);
    }
    std::array<std::array<float, 12>, 32> stack;
    uint32_t depth = 0;
    std::array<float, 12> parent = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    stack[0] = parent;
    for (uint32_t n = 0; n < kNodes; ++n) {
      while (keys[n][next[n]].time < time) ++next[n];
      // At 0.6 s the search stops at index 2, so a and b are the keys at 0.5 and 1.0 and the
      // fraction is 0.2.
      const Key& a = keys[n][next[n] - 1];
      const Key& b = keys[n][next[n]];
      const Key pose = Slerp(a, b, (time - a.time) / (b.time - a.time));
      // Saved before parent becomes this node's matrix, so the matching pop hands the next node
      // the parent this one had. The limit of 31 is the last slot of the stack.
      if ((NodeFlags(n) & game::kNodePush) != 0 && depth < 31) stack[++depth] = parent;
      const std::array<float, 12> m = Multiply(ToMatrix(pose), parent);
      matrices[n] = m;
      if ((NodeFlags(n) & game::kNodePop) != 0) {
        // At depth 0 this reads the identity root and depth stays at 0.
        parent = stack[depth];
        if (depth > 0) --depth;
      } else {
        parent = m;
      }
    }
  }
};

void BM_SkeletonFrameHostReference(benchmark::State& state) {
  HostSkeleton host;
  for (auto _ : state) {
    host.Frame();
    benchmark::DoNotOptimize(host.matrices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkeletonFrameHostReference);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBaselines(argc, argv,
                                 {{"BM_SkeletonFrame", "BM_SkeletonFrameHostReference"}});
}
