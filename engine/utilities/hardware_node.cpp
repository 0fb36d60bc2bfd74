/*
 * Draws the objects of an immediate-mode render node straight from memory. The node's body takes
 * the pending packet, reads an instance from one cluster, and uses its matrix, primitive type and
 * counts to draw the vertices of another, through an index list if there is one. The packet then
 * goes on to the next stage whether or not anything was drawn.
 */
#include "engine/utilities/hardware_node.h"

#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/utilities/device_layer.h"
#include "engine/utilities/immediate_nodes.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kWorldTransform = 6;
constexpr u32 kObjectFormat = 0x152;
constexpr u32 kObjectStride = 36;
constexpr u32 kObjectVertices = 0;
constexpr u32 kIndexList = 1;
constexpr u32 kInstance = 2;

// The instance's matrix as a 4 x 4 world matrix: its four rows with (0, 0, 0, 1) as the
// fourth column, whatever the flag word holds.
void StoreWorldMatrix(const Env& g, u32 to, u32 matrix) {
  for (u32 row = 0; row < 4; ++row) {
    for (u32 column = 0; column < 3; ++column) {
      // Copied as words, so the bits of the floats are kept as they are.
      g.Store<u32>(to + 16 * row + 4 * column, g.Load<u32>(matrix + 16 * row + 4 * column));
    }
    g.Store<f32>(to + 16 * row + 12, row == 3 ? 1.0f : 0.0f);
  }
}

}  // namespace

u32 ImmediateRenderNodeBody(Env& g, Guest<PipelineNode> node, u32 /*input*/) {
  const Guest<Packet> packet = PacketTakePending(g);
  Guest<Cluster> c[3];
  for (u32 i = 0; i < 3; ++i) {
    c[i] = PacketCluster(g, packet, i);
    // Sets the cursor back to the start of the data; the instance below is read through it.
    if (c[i]) g[c[i]].current() = u32{g[c[i]].data()};
  }
  if (c[kInstance] && c[kObjectVertices]) {
    const RenderInstance instance = g[Guest<RenderInstance>{g[c[kInstance]].current()}];
    // Guest stack space, which must last until the transform call has returned.
    StackLocal world(g, 64);
    StoreWorldMatrix(g, world.Address(), instance.ObjectMatrix());
    g.Call(sym::game::SdkDeviceSetTransform, kWorldTransform, world.Address());
    world.Release();
    // From here on the stage multiplies the vertex colour by the texture, for colour and alpha
    // alike.
    SetWantedRenderState(g, kRsLighting, 0);
    g.Call(sym::game::DeviceSetVertexShaderCached, kObjectFormat);
    g.Call(sym::game::DeviceSetPixelShaderCached, 0);
    SetWantedStageState(g, 0, kTssColourOp, kStageModulate);
    SetWantedStageState(g, 0, kTssColourArg1, kArgDiffuse);
    SetWantedStageState(g, 0, kTssColourArg2, kArgTexture);
    SetWantedStageState(g, 0, kTssAlphaOp, kStageModulate);
    SetWantedStageState(g, 0, kTssAlphaArg1, kArgDiffuse);
    SetWantedStageState(g, 0, kTssAlphaArg2, kArgTexture);
    const u32 primitive = g.Load<u32>(kHardwarePrimitiveTypes + 4 * instance.primitive_type());
    const u32 vertices = g[c[kObjectVertices]].data();
    const Guest<Cluster> indices = c[kIndexList];
    // An index list that is present but empty counts as none, and the instance's own vertex count
    // is used.
    if (indices && g[indices].used() > 0) {
      g.Call(sym::game::DeviceDrawIndexedVerticesUP, primitive, g[indices].used(),
             g[indices].data(), vertices, kObjectStride);
    } else {
      g.Call(sym::game::DeviceDrawVerticesUP, primitive, instance.vertex_count(), vertices,
             kObjectStride);
    }
  }
  NodePassOn(g, node, 0, kRunParameters);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ImmediateRenderNodeBody),
};

}  // namespace
}  // namespace qv::game
