/*
 * Boots the engine with the keyframe module, lays test skeletons and kind-1 animations into guest
 * memory through the game's own creators, and computes the expected poses on the host.
 * CreateAnimation asks PlayerOrder for the array order, turns it into key addresses, and has
 * PlantKey write the keys there. HostPoseAt picks the two keys around a time and hands them to
 * HostSlerp; HostKeyMatrix turns a key into a matrix. SetUp must have run first, since the
 * creators are called in the started engine.
 */
#include "engine/testing/keyframe_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/core/image_data.h"

namespace qv::testing {

// The constructor clears boot_in_setup, so the boot steps run here by hand. The threshold and the
// module must be in place before OpenWithFakeDevice.
void KeyframeFixture::SetUp() {
  BootedEngineFixture::SetUp();
  PlantImageData(LedgerData({game::kSlerpNearParallel}));
  InitAsGame();
  RegisterStartUpPlugins();
  ASSERT_EQ(CallNamed("game::KeyframeModuleAttach", {}), 1u);
  OpenWithFakeDevice();
  SelectGameVideoMode();
  Start();
}

uint32_t KeyframeFixture::CreateSkeleton(int32_t nodes, const std::vector<uint32_t>& node_flags,
                                         const std::vector<int32_t>& ids, uint32_t flags,
                                         int32_t max_size) {
  // An empty list goes in as address 0 instead of a planted array. The lists' lengths are not
  // compared with `nodes`.
  const uint32_t flag_array =
      node_flags.empty() ? 0 : PlantBytes(node_flags.data(), 4 * node_flags.size());
  const uint32_t id_array = ids.empty() ? 0 : PlantBytes(ids.data(), 4 * ids.size());
  const uint32_t s = CallNamed(
      "game::SkeletonCreate",
      {static_cast<uint32_t>(nodes), flag_array, id_array, flags, static_cast<uint32_t>(max_size)});
  EXPECT_NE(s, 0u);
  return s;
}

uint32_t KeyframeFixture::Frame() {
  const uint32_t f = CallNamed("game::FrameCreate", {});
  EXPECT_NE(f, 0u);
  return f;
}

void KeyframeFixture::AddChild(uint32_t parent, uint32_t child) {
  EXPECT_EQ(CallNamed("game::FrameAddChild", {parent, child}), parent);
}

// The first two keys of each node come first, so a node needs at least two keys. With key times 0,
// 1, 2 for node 0 and 0, 0.5, 2 for node 1, the order is (0,0), (1,0), (0,1), (1,1), (1,2), (0,2):
// node 1's third key follows the key at 0.5, node 0's the key at 1.
std::vector<std::pair<uint32_t, uint32_t>> KeyframeFixture::PlayerOrder(
    const std::vector<std::vector<HostKey>>& nodes) {
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (uint32_t k = 0; k < 2; ++k) {
    for (uint32_t n = 0; n < nodes.size(); ++n) order.push_back({n, k});
  }
  // Later keys by the time of the key they follow, then by node.
  std::vector<std::tuple<float, uint32_t, uint32_t>> rest;
  for (uint32_t n = 0; n < nodes.size(); ++n) {
    for (uint32_t k = 2; k < nodes[n].size(); ++k) rest.push_back({nodes[n][k - 1].time, n, k});
  }
  std::stable_sort(rest.begin(), rest.end());
  for (const auto& [time, n, k] : rest) order.push_back({n, k});
  return order;
}

uint32_t KeyframeFixture::CreateAnimation(const std::vector<std::vector<HostKey>>& nodes,
                                          uint32_t flags) {
  const auto order = PlayerOrder(nodes);
  const float duration = nodes[0].back().time;
  const uint32_t a =
      CallNamed("game::AnimationCreate",
                {game::kRotTransKind, static_cast<uint32_t>(order.size()), flags, Word(duration)});
  EXPECT_NE(a, 0u);
  const uint32_t array = Keys(a);
  std::vector<std::vector<uint32_t>> at(nodes.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    const auto [n, k] = order[i];
    if (at[n].size() <= k) at[n].resize(k + 1);
    // Inverts the order into an address per node and key, 36 bytes apart: a key at index 4 lies at
    // array + 144.
    at[n][k] = array + 36 * i;
  }
  for (uint32_t n = 0; n < nodes.size(); ++n) {
    for (uint32_t k = 0; k < nodes[n].size(); ++k) {
      PlantKey(at[n][k], nodes[n][k], k == 0 ? at[n][k] : at[n][k - 1]);
    }
  }
  return a;
}

// The 36 bytes are the previous key's address at 0, the time at 4, the quaternion at 8 and the
// translation at 24.
void KeyframeFixture::PlantKey(uint32_t at, const HostKey& key, uint32_t previous) {
  Env g = env();
  g.Store<u32>(at, previous);
  g.Store<f32>(at + 4, key.time);
  for (uint32_t i = 0; i < 4; ++i) g.Store<f32>(at + 8 + 4 * i, key.q[i]);
  for (uint32_t i = 0; i < 3; ++i) g.Store<f32>(at + 24 + 4 * i, key.t[i]);
}

HostKey KeyframeFixture::ReadKey(uint32_t at) {
  Env g = env();
  HostKey key{g.Load<f32>(at + 4), {}, {}};
  for (uint32_t i = 0; i < 4; ++i) key.q[i] = g.Load<f32>(at + 8 + 4 * i);
  for (uint32_t i = 0; i < 3; ++i) key.t[i] = g.Load<f32>(at + 24 + 4 * i);
  return key;
}

HostKey HostSlerp(const HostKey& k1, HostKey k2, float f) {
  float d = k1.q[0] * k2.q[0] + k1.q[1] * k2.q[1] + k1.q[2] * k2.q[2] + k1.q[3] * k2.q[3];
  // A quaternion and its negative are the same rotation, so flipping one takes the shorter arc.
  // `k2` is a copy for this reason.
  if (d < 0) {
    d = -d;
    for (float& c : k2.q) c = -c;
  }
  float w1 = 1 - f, w2 = f;
  // Close to parallel the sine nears zero and the division would lose its precision, so the linear
  // weights stay. For d = 0 and f = 0.5 both weights are sin(pi/4), about 0.707.
  if (d < kNearParallel) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    w1 = std::sin(w1 * theta) / s;
    w2 = std::sin(f * theta) / s;
  }
  HostKey out{};
  for (int i = 0; i < 4; ++i) out.q[i] = w1 * k1.q[i] + w2 * k2.q[i];
  for (int i = 0; i < 3; ++i) out.t[i] = k1.t[i] + (k2.t[i] - k1.t[i]) * f;
  return out;
}

// Needs a unit quaternion. The rows are the turned axes, with the translation as the fourth: (0,
// 0, 0.707, 0.707) gives a first row of about (0, 1, 0).
HostMatrix HostKeyMatrix(const HostKey& key) {
  const auto [x, y, z, w] = key.q;
  HostMatrix m;
  m.rows = {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
             {key.t[0], key.t[1], key.t[2]}}};
  m.flags = 3;
  return m;
}

// Needs ascending times and a time no earlier than the first key's; past the end the last key
// holds. For keys at 0, 1 and 3, time 2 blends the last two with factor 0.5.
HostKey HostPoseAt(const std::vector<HostKey>& keys, float time) {
  for (size_t k = 1; k < keys.size(); ++k) {
    if (time <= keys[k].time) {
      // Returns the first key as it stands, and avoids a zero division when the first two keys
      // share a time.
      if (time == keys[k - 1].time) return keys[k - 1];
      HostKey out = HostSlerp(keys[k - 1], keys[k],
                              (time - keys[k - 1].time) / (keys[k].time - keys[k - 1].time));
      out.time = time;
      return out;
    }
  }
  return keys.back();
}

}  // namespace qv::testing
