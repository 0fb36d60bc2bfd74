#pragma once
// The device drawing fixture with packet nodes run on their own: a pipeline of two nodes,
// the node under test (its definition planted at its image record, its body the real
// entry) wired at output 0 to a sink that copies every cluster that reaches it, over a
// packet of eight slots whose local indexes map one to one. Clusters are set by hand
// (caller-owned data, written in place) or left to the node; the image's default normal and
// refresh table are planted.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/device_draw_fixture.h"

namespace qv::testing {

constexpr uint32_t kRigSlots = 8;
constexpr std::array<float, 3> kDefaultNormal = {
    ledger::kDefaultNormal[0], ledger::kDefaultNormal[1], ledger::kDefaultNormal[2]};
// Lock flags 0 to 6: nothing, positions and normals (1 to 3), everything (4 to 6).
constexpr std::array<uint8_t, 7> kRefreshTable = {
    ledger::kRefreshTable[0], ledger::kRefreshTable[1], ledger::kRefreshTable[2],
    ledger::kRefreshTable[3], ledger::kRefreshTable[4], ledger::kRefreshTable[5],
    ledger::kRefreshTable[6]};

// A cluster as it reached the sink: its words and a copy of its used elements.
struct ClusterCopy {
  uint32_t flags = 0, stride = 0, data = 0, used = 0, allocated = 0;
  std::vector<uint8_t> bytes;
  uint32_t Word(uint32_t at) const;
  float Float(uint32_t at) const;
};
using SeenPacket = std::array<ClusterCopy, kRigSlots>;

class PacketNodesFixture : public DeviceDrawFixture {
 protected:
  void SetUp() override;

  struct Rig {
    uint32_t pipeline = 0, packet = 0, node = 0;
  };
  // The node of the definition record with the named body, and the sink.
  Rig MakeRig(uint32_t definition_record, const char* body);
  // Runs the rig's node with `object` as the caller's data word, its packet pending.
  uint32_t Run(const Rig& rig, uint32_t object);
  game::Cluster ClusterOf(const Rig& rig, uint32_t index);
  // Caller-owned data the nodes write in place.
  void SetCluster(const Rig& rig, uint32_t index, uint32_t data, uint32_t stride, uint32_t used);
  // A vertex selection of `used` vertices over the bytes.
  void SetSelection(const Rig& rig, uint32_t index, const std::vector<uint8_t>& bytes,
                    uint32_t used);
  void SetPrecisionSingle(bool single);

  static inline std::vector<SeenPacket> seen;
  const char* body_ = nullptr;

 private:
  static u32 Sink(Env& g, u32 node, u32 data);
};

}  // namespace qv::testing
