#pragma once
// Model parts: a geometry hung on a frame with its bounding sphere in the geometry's space,
// the cached sphere in world space, a render callback and the blend of the local sphere
// between two morph targets; and the model module (engine plugin 0x504) that owns the part
// and model pools.

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

struct ModelPart : GuestRecord<112> {
  auto type() const { return Field<u8, 0>(); }
  auto sub_type() const { return Field<u8, 1>(); }
  auto object_flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto header() const { return Field<u32, 0>(); }
  auto frame() const { return Field<Guest<Frame>, 4>(); }
  Guest<ListLink> frame_link() const { return {Address() + 8}; }
  auto sync() const { return Field<GuestFn<u32(u32)>, 16>(); }
  auto resource() const { return Field<u32, 20>(); }
  auto geometry() const { return Field<u32, 24>(); }
  Guest<Sphere> local_sphere() const { return {Address() + 28}; }
  Guest<Sphere> world_sphere() const { return {Address() + 44}; }
  auto model() const { return Field<u32, 60>(); }
  Guest<ListLink> model_link() const { return {Address() + 64}; }
  auto render() const { return Field<GuestFn<u32(u32)>, 72>(); }
  auto morph_flags() const { return Field<u32, 76>(); }
  auto first_target() const { return Field<u16, 80>(); }
  auto second_target() const { return Field<u16, 82>(); }
  auto duration() const { return Field<f32, 84>(); }
  auto rate() const { return Field<f32, 88>(); }
  auto position() const { return Field<f32, 92>(); }
  auto stamp() const { return Field<u16, 96>(); }
  Guest<ListLink> ties() const { return {Address() + 100}; }
  auto pipeline() const { return Field<u32, 108>(); }
};

struct ModelModule : GuestRecord<8> {
  auto part_pool() const { return Field<Guest<FixedPool>, 0>(); }
  auto model_pool() const { return Field<Guest<FixedPool>, 4>(); }
};

constexpr u32 kModelPlugin = 0x504;
constexpr u8 kObjectModelPart = 1;
constexpr u32 kPartsPerBlock = 20;
constexpr u32 kModelsPerBlock = 10;

// Object flags of a part.
constexpr u8 kPartFirstList = 0x01;
constexpr u8 kPartDrawn = 0x04;
// Private flag bit 0: the world sphere is out of date.
constexpr u8 kPartSphereStale = 0x01;
// Morph flag bits.
constexpr u32 kMorphInstanceStale = 0x01;
constexpr u32 kMorphSphereStale = 0x02;
// The bytes +76..+95 a clone copies: morph flags, targets, duration, rate and position.
constexpr u32 kMorphFieldsOffset = 76;
constexpr u32 kMorphFieldsSize = 20;

inline Guest<PluginRegistry> ModelPartRegistry() {
  return {kModelPartRegistry};
}
ModelModule ModelModuleBlock(const Env& g);

u32 ModelPartCreate(Env& g);
u32 ModelPartDestroy(Env& g, u32 part);
u32 ModelPartClone(Env& g, u32 part);
u32 ModelPartSetGeometry(Env& g, u32 part, u32 geometry, u32 keep);
u32 ModelPartSetFrame(Env& g, u32 part, Guest<Frame> frame);
// The part's world sphere (+44), brought up to date first.
u32 ModelPartGetWorldSphere(Env& g, u32 part);
u32 ModelPartUpdateLocalSphere(Env& g, u32 part);
u32 ModelPartFrameSync(Env& g, u32 part);
u32 ModelPartMakeNative(Env& g, u32 part);
s32 ModelPartRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                            PluginConstructor destructor, PluginCopyFn copy);
s32 ModelPartSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                                PluginSizeFn size);
s32 ModelPartSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 ModelPartSetPluginSelectFn(Env& g, u32 id, PluginSelectFn function);
s32 ModelPartGetPluginOffset(Env& g, u32 id);
u32 ModelModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 ModelModuleClose(Env& g, u32 globals, u32 offset, u32 size);

}  // namespace qv::game
