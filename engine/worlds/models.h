#pragma once
// Models: a frame hierarchy with the parts hung on its frames and the lights and cameras
// that belong to it, created empty, around a sphere or as a copy, drawn part by part and
// destroyed with everything they hold; and the membership record (plugin 0x10 of cameras
// and lights) through which a light or camera knows its model.

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/frames.h"
#include "runtime/guest.h"

namespace qv::game {

struct Model : GuestRecord<46> {
  auto type() const { return Field<u8, 0>(); }
  auto sub_type() const { return Field<u8, 1>(); }
  auto object_flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto frame() const { return Field<Guest<Frame>, 4>(); }
  Guest<ListLink> parts() const { return {Address() + 8}; }
  Guest<ListLink> lights() const { return {Address() + 16}; }
  Guest<ListLink> cameras() const { return {Address() + 24}; }
  Guest<ListLink> world_link() const { return {Address() + 32}; }
  auto callback() const { return Field<GuestFn<u32(u32, u32)>, 40>(); }
  auto stamp() const { return Field<u16, 44>(); }
};

struct ModelMembership : GuestRecord<12> {
  auto model() const { return Field<u32, 0>(); }
  Guest<ListLink> link() const { return {Address() + kLinkOffset}; }

  static constexpr u32 kLinkOffset = 4;
};

constexpr u8 kObjectModel = 2;
// Where a part's link in its model's part list lies.
constexpr u32 kPartModelLinkOffset = 64;
constexpr u32 kModelMembershipPlugin = 0x10;
// A model holding a part without a frame cannot be copied.
constexpr u32 kErrorPartWithoutFrame = 5;

// (object, data) -> the object, or NULL to stop the walk.
using ModelWalkFn = GuestFn<u32(u32, u32)>;

inline Guest<PluginRegistry> ModelRegistry() {
  return {kModelRegistry};
}
// The part whose model link is the node.
inline u32 ModelPartOfNode(u32 node) {
  return node - kPartModelLinkOffset;
}
// The light or camera whose membership link is the node; the word holds the membership's
// data offset.
inline u32 ModelMemberOfNode(const Env& g, u32 node, u32 offset_word) {
  return node - g.Load<u32>(offset_word) - ModelMembership::kLinkOffset;
}

u32 ModelCreate(Env& g);
u32 ModelDestroy(Env& g, u32 model);
u32 ModelClone(Env& g, u32 model);
u32 ModelCreateWithSphere(Env& g, Guest<Vec3> position, f32 radius);
u32 ModelAddPart(Env& g, u32 model, u32 part);
u32 ModelRemovePart(Env& g, u32 model, u32 part);
u32 ModelAddLight(Env& g, u32 model, u32 light);
u32 ModelRemoveLight(Env& g, u32 model, u32 light);
u32 ModelAddCamera(Env& g, u32 model, u32 camera);
u32 ModelRemoveCamera(Env& g, u32 model, u32 camera);
u32 LightGetModel(Env& g, u32 light);
u32 CameraGetModel(Env& g, u32 camera);
u32 ModelRender(Env& g, u32 model);
u32 ModelForAllParts(Env& g, u32 model, ModelWalkFn callback, u32 data);
u32 ModelForAllLights(Env& g, u32 model, ModelWalkFn callback, u32 data);
u32 ModelForAllCameras(Env& g, u32 model, ModelWalkFn callback, u32 data);
u32 ModelCountParts(Env& g, u32 model);
u32 ModelCountLights(Env& g, u32 model);
u32 ModelCountCameras(Env& g, u32 model);
u32 ModelSetCallback(Env& g, u32 model, ModelWalkFn callback);
u32 ModelGetCallback(Env& g, u32 model);
u32 ModelDefaultCallback(u32 model, u32 data);
s32 ModelRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy);
s32 ModelSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size);
s32 ModelSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 ModelGetPluginOffset(Env& g, u32 id);
u32 ModelMembershipRegister(Env& g);
u32 ModelMembershipConstruct(Env& g, u32 object, u32 offset, u32 size);
u32 ModelMembershipDestruct(u32 object, u32 offset, u32 size);

}  // namespace qv::game
