#pragma once
// Lighting on the processor: the node that adds every listed light's contribution into the
// float colours of an object's vertices (ambient, directional, point, spot and soft-spot
// lights, in the object's own space), and the node after it that modulates, clamps and
// packs those colours into device colours.

#include "engine/pipelines/pipeline_records.h"
#include "runtime/guest.h"

namespace qv::game {

// Light types.
constexpr u8 kLightDirectional = 0x01;
constexpr u8 kLightAmbient = 0x02;
constexpr u8 kLightPoint = 0x80;
constexpr u8 kLightSpot = 0x81;
constexpr u8 kLightSoftSpot = 0x82;

u32 VertexLightingNodeDefinition();
u32 VertexLightingNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
void VertexLightDispatch(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                         f32 scale);
void VertexLightAmbient(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                        f32 scale);
void VertexLightDirectional(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                            f32 scale);
void VertexLightPoint(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse, f32 scale);
void VertexLightSpot(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse, f32 scale);
void VertexLightSoftSpot(Env& g, Guest<Packet> packet, u32 light, u32 factors, u32 inverse,
                         f32 scale);

u32 ColourPackNodeDefinition();
u32 ColourPackNodeBody(Env& g, Guest<PipelineNode> node, u32 data);
s32 FloatToInt(f32 value);

}  // namespace qv::game
