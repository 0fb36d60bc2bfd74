/*
 * Models live as records in guest memory, and the functions here create, copy, fill, walk, draw
 * and destroy them. A model heads three circular lists, for parts, lights and cameras; new entries
 * go in at the front, so walks meet the newest first. A part carries its model word and link in
 * its own record, while lights and cameras carry theirs in a plugin block whose offset
 * ModelMembershipRegister stores, so that registration has to come before lights or cameras are
 * added. The model word doubles as the "is in a list" flag that removal relies on. Destroying a
 * model destroys its members and its frame hierarchy too.
 */
#include "engine/worlds/models.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/list_links.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Guest address written in place of a null callback. ModelSetCallback puts it in and
// ModelGetCallback turns it back into 0, so callers don't see it.
constexpr u32 kDefaultCallback = sym::game::ModelDefaultCallback.address;

// Gives a view, not a copy: assigning to its fields writes the guest record at that address.
Model ModelAt(const Env& g, u32 model) {
  return g[Guest<Model>{model}];
}

// A light's or camera's membership record, at the data offset its registry gave.
ModelMembership MembershipOf(const Env& g, u32 object, u32 offset_word) {
  return g[Guest<ModelMembership>{object + g.Load<u32>(offset_word)}];
}

// The record must be in no list when it comes here, since its link words are overwritten without
// an unlink from an earlier neighbour.
void AddMember(Env& g, Guest<ListLink> list, u32 model, const ModelMembership& m) {
  ListLinkFront(g, list.address, m.link().address);
  m.model() = model;
}

void RemoveMember(Env& g, const ModelMembership& m) {
  // A model word of 0 means the link is in no list and its words are null, so a second removal
  // must stop before ListUnlink.
  if (m.model() == 0) return;
  ListUnlink(g, m.link().address);
  m.model() = 0;
  g[m.link()].next() = 0;
  g[m.link()].previous() = 0;
}

// Walks a list from its head, taking each next node before the callback may unlink the
// current one; `member` gives the object of a node.
template <typename Member>
void Walk(Env& g, Guest<ListLink> list, ModelWalkFn callback, u32 data, Member member) {
  // The list head is itself a link, and an empty list points at itself, so the loop ends at the
  // head's address and not at null.
  u32 node = g[list].next();
  while (node != list.address) {
    const u32 next = g[Guest<ListLink>{node}].next();
    if (g.Call(callback, member(node), data) == 0) return;
    node = next;
  }
}

// Guest callbacks get one data word, so the counter sits on the guest stack and its address is
// passed as that word. It is zeroed before the walk and read before Release gives the space up.
u32 Count(Env& g, u32 model, u32 (*walk)(Env&, u32, ModelWalkFn, u32)) {
  StackLocal counter(g, 4);
  g.Store<u32>(counter.Address(), 0);
  walk(g, model, sym::game::CountingCallback, counter.Address());
  const u32 count = g.Load<u32>(counter.Address());
  counter.Release();
  return count;
}

// Inserts at the front: linking A and then B leaves the list as B, A. The part must be in no
// model's list beforehand.
void LinkPart(Env& g, u32 model, u32 part) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  ListLinkFront(g, ModelAt(g, model).parts().address, p.model_link().address);
  p.model() = model;
}

}  // namespace

// Returns 0 when the pool has no block to give or when a plugin constructor fails.
u32 ModelCreate(Env& g) {
  const u32 model = g.Call(EngineMemory(g).pool_allocate(), ModelModuleBlock(g).model_pool());
  if (model == 0) return 0;
  const Model m = ModelAt(g, model);
  m.type() = kObjectModel;
  m.sub_type() = 0;
  m.object_flags() = 0;
  m.private_flags() = 0;
  m.frame() = Guest<Frame>{};
  // An empty list is a head whose two words hold its own address: the part list of a model at 1000
  // holds 1008 twice. This must be done before anything walks or links into it.
  ListMakeEmpty(g, m.parts().address);
  ListMakeEmpty(g, m.lights().address);
  ListMakeEmpty(g, m.cameras().address);
  // This is a node and not a list head, so null marks it as unlinked.
  g[m.world_link()].next() = 0;
  g[m.world_link()].previous() = 0;
  m.callback() = ModelWalkFn{kDefaultCallback};
  // Plugin constructors run last and so find the base fields filled in. On failure only the block
  // is handed back, as the lists were left empty and no frame was set.
  if (!PluginsConstruct(g, ModelRegistry(), model)) {
    g.Call(EngineMemory(g).pool_free(), ModelModuleBlock(g).model_pool(), model);
    return 0;
  }
  return model;
}

u32 ModelDestroy(Env& g, u32 model) {
  const Model m = ModelAt(g, model);
  // Plugin destructors run first, while the parts, lights, cameras and frames can still be reached
  // from the model.
  PluginsDestruct(g, ModelRegistry(), model);
  for (u32 node = g[m.parts()].next(); node != m.parts().address;) {
    // The node lies inside the part about to be destroyed, so the next address has to be read
    // first.
    const u32 next = g[Guest<ListLink>{node}].next();
    ModelPartDestroy(g, ModelPartOfNode(node));
    node = next;
  }
  for (u32 node = g[m.lights()].next(); node != m.lights().address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    const u32 light = ModelMemberOfNode(g, node, kLightModelMembershipOffset);
    // Unlinking comes before LightDestroy, so the light's own plugin destructors already see a
    // model word of 0.
    RemoveMember(g, MembershipOf(g, light, kLightModelMembershipOffset));
    LightDestroy(g, light);
    node = next;
  }
  for (u32 node = g[m.cameras()].next(); node != m.cameras().address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    const u32 camera = ModelMemberOfNode(g, node, kCameraModelMembershipOffset);
    RemoveMember(g, MembershipOf(g, camera, kCameraModelMembershipOffset));
    CameraDestroy(g, Guest<Camera>{camera});
    node = next;
  }
  // The hierarchy goes after the parts that hang on its frames. A model that was given no frame
  // skips this.
  if (m.frame().Get()) FrameDestroyHierarchy(g, m.frame());
  g.Call(EngineMemory(g).pool_free(), ModelModuleBlock(g).model_pool(), model);
  return 1;
}

// Copies the frame hierarchy, the parts, the callback and the plugin data; lights and cameras stay
// with the source alone. Any failure destroys the partial copy and returns 0.
u32 ModelClone(Env& g, u32 model) {
  const Model s = ModelAt(g, model);
  // The parts are placed through the copied hierarchy: a model without one has nothing to
  // place them on.
  const Guest<Frame> root = s.frame();
  if (!root) return 0;
  const u32 copy = ModelCreate(g);
  if (copy == 0) return 0;
  const Model c = ModelAt(g, copy);
  c.frame() = FrameCloneHierarchyMapped(g, root);
  if (!c.frame().Get()) {
    ModelDestroy(g, copy);
    return 0;
  }
  // Failures inside the loop set this flag and break instead of returning, because FrameUpdateRoot
  // has to run on both outcomes.
  bool success = true;
  // The source is read from its head and each copy is linked at the front, so the order turns
  // round: B, A becomes A', B'.
  for (u32 node = g[s.parts()].next(); node != s.parts().address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    const u32 part = ModelPartOfNode(node);
    const u32 part_copy = ModelPartClone(g, part);
    if (part_copy == 0) {
      success = false;
      break;
    }
    const Guest<Frame> frame = g[Guest<ModelPart>{part}].frame();
    if (!frame) {
      // This copy is not linked into the new model yet, so ModelDestroy would not reach it.
      ModelPartDestroy(g, part_copy);
      RaiseError(g, kWorldModule, kErrorPartWithoutFrame);
      success = false;
      break;
    }
    // While the copy exists, each source frame's root word names its copy.
    ObjectSetFrame(g, Guest<FramedObject>{part_copy}, g[frame].root());
    // The part has just moved to another frame, so its sphere is marked for recomputing.
    g[Guest<ModelPart>{part_copy}].private_flags() |= kPartSphereStale;
    LinkPart(g, copy, part_copy);
    node = next;
  }
  // Puts the source hierarchy's root words back, which named the copied frames during the loop. It
  // must wait until the last part has been placed.
  FrameUpdateRoot(g, root);
  if (!success) {
    ModelDestroy(g, copy);
    return 0;
  }
  c.callback() = s.callback().Get();
  PluginsCopy(g, ModelRegistry(), copy, model);
  return copy;
}

// Makes all four objects before joining them, so each failure can release, one by one, just what
// exists so far.
u32 ModelCreateWithSphere(Env& g, Guest<Vec3> position, f32 radius) {
  const u32 geometry = GeometryCreateWithRadius(g, radius);
  if (geometry == 0) return 0;
  const Guest<Frame> frame = FrameCreate(g);
  if (!frame) {
    GeometryRelease(g, geometry);
    return 0;
  }
  // Row 3 of the modelling matrix holds the translation, so this places the sphere's centre at the
  // given position.
  const Vec3 at = g[MatrixRow(g[frame].modelling(), 3)];
  const Vec3 p = g[position];
  at.x() = f32{p.x()};
  at.y() = f32{p.y()};
  at.z() = f32{p.z()};
  const u32 part = ModelPartCreate(g);
  if (part == 0) {
    FrameDestroy(g, frame);
    GeometryRelease(g, geometry);
    return 0;
  }
  const u32 model = ModelCreate(g);
  if (model == 0) {
    ModelPartDestroy(g, part);
    FrameDestroy(g, frame);
    GeometryRelease(g, geometry);
    return 0;
  }
  ObjectSetFrame(g, Guest<FramedObject>{part}, frame);
  g[Guest<ModelPart>{part}].private_flags() |= kPartSphereStale;
  ModelPartSetGeometry(g, part, geometry, 0);
  // Drops the reference held since creation; the part now keeps the geometry alive, and it goes
  // when the part does.
  GeometryRelease(g, geometry);
  LinkPart(g, model, part);
  // The model now owns the frame: ModelDestroy takes it down with the rest.
  ModelAt(g, model).frame() = frame;
  return model;
}

u32 ModelAddPart(Env& g, u32 model, u32 part) {
  LinkPart(g, model, part);
  return model;
}

// The part's own model word decides whether it is unlinked; the model argument is only returned.
// The link words keep their old values, so that word alone guards against unlinking twice.
u32 ModelRemovePart(Env& g, u32 model, u32 part) {
  const ModelPart p = g[Guest<ModelPart>{part}];
  // A part in no model is in no list to leave.
  if (p.model() == 0) return model;
  ListUnlink(g, p.model_link().address);
  p.model() = 0;
  return model;
}

u32 ModelAddLight(Env& g, u32 model, u32 light) {
  AddMember(g, ModelAt(g, model).lights(), model,
            MembershipOf(g, light, kLightModelMembershipOffset));
  return model;
}

// Works from the light's own membership record and merely returns the model argument. Removing a
// light that is in no model changes nothing.
u32 ModelRemoveLight(Env& g, u32 model, u32 light) {
  RemoveMember(g, MembershipOf(g, light, kLightModelMembershipOffset));
  return model;
}

u32 ModelAddCamera(Env& g, u32 model, u32 camera) {
  AddMember(g, ModelAt(g, model).cameras(), model,
            MembershipOf(g, camera, kCameraModelMembershipOffset));
  return model;
}

u32 ModelRemoveCamera(Env& g, u32 model, u32 camera) {
  RemoveMember(g, MembershipOf(g, camera, kCameraModelMembershipOffset));
  return model;
}

// Gives 0 for a light in no model, since construction and removal both clear the word.
u32 LightGetModel(Env& g, u32 light) {
  return MembershipOf(g, light, kLightModelMembershipOffset).model();
}

u32 CameraGetModel(Env& g, u32 camera) {
  return MembershipOf(g, camera, kCameraModelMembershipOffset).model();
}

// Draws from the head, newest part first. A failed part turns the result to 0 but the remaining
// parts are still drawn.
u32 ModelRender(Env& g, u32 model) {
  const Model m = ModelAt(g, model);
  u32 result = model;
  for (u32 node = g[m.parts()].next(); node != m.parts().address;) {
    const u32 next = g[Guest<ListLink>{node}].next();
    const ModelPart p = g[Guest<ModelPart>{ModelPartOfNode(node)}];
    // A part without a frame has no place to be drawn at.
    if ((p.object_flags() & kPartDrawn) != 0 && p.frame().Get()) {
      // Called for its effect, not its result: it brings the frame's world matrices up to date
      // before the part is drawn.
      FrameGetWorldMatrix(g, p.frame());
      if (g.Call(p.render(), p.Address()) == 0) result = 0;
    }
    node = next;
  }
  return result;
}

// Returns the model even when the callback stopped the walk early, so the result doesn't tell
// whether the walk was complete.
u32 ModelForAllParts(Env& g, u32 model, ModelWalkFn callback, u32 data) {
  Walk(g, ModelAt(g, model).parts(), callback, data, ModelPartOfNode);
  return model;
}

// The membership offset is known only at run time, so going from node to light needs guest memory.
// With an offset of 100, a node at light + 104 gives back the light.
u32 ModelForAllLights(Env& g, u32 model, ModelWalkFn callback, u32 data) {
  Walk(g, ModelAt(g, model).lights(), callback, data,
       [&g](u32 node) { return ModelMemberOfNode(g, node, kLightModelMembershipOffset); });
  return model;
}

u32 ModelForAllCameras(Env& g, u32 model, ModelWalkFn callback, u32 data) {
  Walk(g, ModelAt(g, model).cameras(), callback, data,
       [&g](u32 node) { return ModelMemberOfNode(g, node, kCameraModelMembershipOffset); });
  return model;
}

u32 ModelCountParts(Env& g, u32 model) {
  return Count(g, model, ModelForAllParts);
}

u32 ModelCountLights(Env& g, u32 model) {
  return Count(g, model, ModelForAllLights);
}

u32 ModelCountCameras(Env& g, u32 model) {
  return Count(g, model, ModelForAllCameras);
}

// Null is replaced by the default, so the callback word stays callable.
u32 ModelSetCallback(Env& g, u32 model, ModelWalkFn callback) {
  ModelAt(g, model).callback() = callback.address != 0 ? callback : ModelWalkFn{kDefaultCallback};
  return model;
}

// Reports the default as 0, which also means that installing the default by its address reads back
// as no callback.
u32 ModelGetCallback(Env& g, u32 model) {
  const u32 callback = ModelAt(g, model).callback().Get().address;
  return callback == kDefaultCallback ? 0 : callback;
}

// Returning the model, which is not null, is the "carry on" answer of a walk callback.
u32 ModelDefaultCallback(u32 model, u32 /*data*/) {
  return model;
}

s32 ModelRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                        PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, ModelRegistry(), size, id, constructor, destructor, copy);
}

s32 ModelSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, ModelRegistry(), id, read, write, size);
}

s32 ModelSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, ModelRegistry(), id, function);
}

s32 ModelGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, ModelRegistry(), id);
}

// Returns 1 only when both registrations succeed. Each offset is stored before it is checked, so a
// refused registration leaves a negative value in its word.
u32 ModelMembershipRegister(Env& g) {
  const s32 camera = CameraRegisterPlugin(g, ModelMembership::kSize, kModelMembershipPlugin,
                                          sym::game::ModelMembershipConstruct,
                                          sym::game::ModelMembershipDestruct, {});
  g.Store<s32>(kCameraModelMembershipOffset, camera);
  if (camera < 0) return 0;
  const s32 light = g.Call(sym::game::LightRegisterPlugin, static_cast<s32>(ModelMembership::kSize),
                           kModelMembershipPlugin, sym::game::ModelMembershipConstruct.address,
                           sym::game::ModelMembershipDestruct.address, 0u);
  g.Store<s32>(kLightModelMembershipOffset, light);
  return light >= 0 ? 1 : 0;
}

// Three zero words mean "in no model", the state that RemoveMember and the two model getters
// depend on. Only bytes from offset to offset + 12 are touched.
u32 ModelMembershipConstruct(Env& g, u32 object, u32 offset, u32 /*size*/) {
  for (u32 i = 0; i < ModelMembership::kSize; i += 4) g.Store<u32>(object + offset + i, 0);
  return object;
}

// Nothing is unlinked here, so a light or camera has to leave its model before it is destroyed, as
// ModelDestroy sees to.
u32 ModelMembershipDestruct(u32 object, u32 /*offset*/, u32 /*size*/) {
  return object;
}

namespace {

// The functions that models.h declares without a body, each bound to its symbol for guest callers;
// a new one needs its row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelCreate),
    QV_SYMBOL_ROW(Cdecl, game::ModelDestroy),
    QV_SYMBOL_ROW(Cdecl, game::ModelClone),
    QV_SYMBOL_ROW(Cdecl, game::ModelCreateWithSphere),
    QV_SYMBOL_ROW(Cdecl, game::ModelAddPart),
    QV_SYMBOL_ROW(Cdecl, game::ModelRemovePart),
    QV_SYMBOL_ROW(Cdecl, game::ModelAddLight),
    QV_SYMBOL_ROW(Cdecl, game::ModelRemoveLight),
    QV_SYMBOL_ROW(Cdecl, game::ModelAddCamera),
    QV_SYMBOL_ROW(Cdecl, game::ModelRemoveCamera),
    QV_SYMBOL_ROW(Cdecl, game::LightGetModel),
    QV_SYMBOL_ROW(Cdecl, game::CameraGetModel),
    QV_SYMBOL_ROW(Cdecl, game::ModelRender),
    QV_SYMBOL_ROW(Cdecl, game::ModelForAllParts),
    QV_SYMBOL_ROW(Cdecl, game::ModelForAllLights),
    QV_SYMBOL_ROW(Cdecl, game::ModelForAllCameras),
    QV_SYMBOL_ROW(Cdecl, game::ModelCountParts),
    QV_SYMBOL_ROW(Cdecl, game::ModelCountLights),
    QV_SYMBOL_ROW(Cdecl, game::ModelCountCameras),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelGetCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelDefaultCallback),
    QV_SYMBOL_ROW(Cdecl, game::ModelRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::ModelSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::ModelGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::ModelMembershipRegister),
    QV_SYMBOL_ROW(Cdecl, game::ModelMembershipConstruct),
    QV_SYMBOL_ROW(Cdecl, game::ModelMembershipDestruct),
};

}  // namespace
}  // namespace qv::game
