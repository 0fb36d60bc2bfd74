#pragma once
// The booted engine with the keyframe module attached before the open (so frames carry
// their node links and kind 1 is registered), the slerp's near-parallel threshold planted,
// and helpers that make skeletons, frames and kind-1 animations laid out as the player
// reads them, and read poses and matrices back.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/collision/animations.h"
#include "engine/collision/frame_links.h"
#include "engine/collision/rot_trans_keyframes.h"
#include "engine/collision/skeletons.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/image_ledger.h"

namespace qv::testing {

constexpr float kNearParallel = ledger::kNearParallel;

// One kind-1 keyframe of a node.
struct HostKey {
  float time;
  std::array<float, 4> q;  // x, y, z, w
  std::array<float, 3> t;
};

class KeyframeFixture : public BootedEngineFixture {
 protected:
  KeyframeFixture() { boot_in_setup = false; }
  void SetUp() override;

  uint32_t CreateSkeleton(int32_t nodes, const std::vector<uint32_t>& node_flags,
                          const std::vector<int32_t>& ids, uint32_t flags = 0,
                          int32_t max_size = 36);
  game::Skeleton S(uint32_t skeleton) { return env()[Guest<game::Skeleton>{skeleton}]; }
  game::SkeletonNode NodeOf(uint32_t skeleton, uint32_t i) {
    return env()[Guest<game::SkeletonNode>{game::NodeAt(S(skeleton), i)}];
  }
  uint32_t Frame();
  void AddChild(uint32_t parent, uint32_t child);
  game::FrameNodeLink Link(uint32_t frame) { return game::LinkOf(env(), frame); }
  void SetNodeId(uint32_t frame, int32_t id) {
    EXPECT_EQ(CallNamed("game::FrameSetNodeId", {frame, static_cast<uint32_t>(id)}), 1u);
  }

  // A kind-1 animation of per-node key lists (each starting at time 0 and ending at the
  // duration, the last key's time), its array in the player's order; a first key names
  // itself as its previous keyframe.
  uint32_t CreateAnimation(const std::vector<std::vector<HostKey>>& nodes, uint32_t flags = 0);
  // The array order: (node, key) pairs.
  static std::vector<std::pair<uint32_t, uint32_t>> PlayerOrder(
      const std::vector<std::vector<HostKey>>& nodes);
  void PlantKey(uint32_t at, const HostKey& key, uint32_t previous);
  HostKey ReadKey(uint32_t at);
  uint32_t Pose(uint32_t skeleton, uint32_t i) {
    return game::KeyEntry(S(skeleton), game::kPoseBlock, i);
  }
  uint32_t Keys(uint32_t animation) { return env()[Guest<game::Animation>{animation}].keyframes(); }
};

// The host side of the kind: slerp with the engine's near-parallel threshold (in floats
// throughout, with the C library's single-precision arccos and sine), the keyframe's
// local matrix, and a direct interpolation of one node's keys at a time.
HostKey HostSlerp(const HostKey& k1, HostKey k2, float f);
HostMatrix HostKeyMatrix(const HostKey& key);
HostKey HostPoseAt(const std::vector<HostKey>& keys, float time);

}  // namespace qv::testing
