#pragma once
// The running level's root record, which the guest word kWorldRootPointer points to (0
// while no level is set up): the one view of it that every folder of the game reads.

#include "game/records/image_data.h"
#include "game/records/level_object_manager.h"
#include "game/records/ribbon.h"
#include "runtime/guest.h"
#include "symbols/game/common.h"

namespace qv::game {

// The records the root links to that live in the folders building them, declared here so that
// this record, which every folder reads, includes none of those folders.
struct ActionRunner;
struct Camera;
struct CameraController;
struct ChildListOwner;
struct EntryList;
struct LightList;
struct ObjectTable;
struct ShadowCaster;
struct TextureEffectTable;
struct World;
struct WorldHolder;

// The record of the running game's managers (level control names it the world record, the
// front end the level run): its virtual table, whether it keeps a copy of the level's path
// and that copy (its own block of the engine's allocator), its object table, the owner of its child
// list, the holders of its engine world (whose word +4 is the world) and of its camera (the camera
// controller), its light and path lists, the level-object manager, the model-tree owner (the table
// the texture effects and the model-part visitor run on), the action runner, the shadow caster, the
// ribbon, the scene clock of this and of the previous frame in milliseconds, and the level format
// version (0x1000 at construction).
struct WorldRoot : GuestRecord<68> {
  auto vtable() const { return Field<u32, 0>(); }
  auto path_held() const { return Field<u32, 4>(); }
  auto name() const { return Field<u32, 8>(); }
  auto object_table() const { return Field<Guest<ObjectTable>, 12>(); }
  auto child_list_owner() const { return Field<Guest<ChildListOwner>, 16>(); }
  auto world_holder() const { return Field<Guest<WorldHolder>, 20>(); }
  auto camera_holder() const { return Field<Guest<CameraController>, 24>(); }
  auto light_list() const { return Field<Guest<LightList>, 28>(); }
  auto path_list() const { return Field<Guest<EntryList>, 32>(); }
  auto level_objects() const { return Field<Guest<LevelObjectManager>, 36>(); }
  auto model_trees() const { return Field<Guest<TextureEffectTable>, 40>(); }
  auto action_runner() const { return Field<Guest<ActionRunner>, 44>(); }
  auto shadow_caster() const { return Field<Guest<ShadowCaster>, 48>(); }
  auto ribbon() const { return Field<Guest<Ribbon>, 52>(); }
  auto time() const { return Field<u32, 56>(); }
  auto previous_time() const { return Field<u32, 60>(); }
  auto level_version() const { return Field<u32, 64>(); }
};

// The root record's address, 0 while no level is set up.
inline Guest<WorldRoot> CurrentWorldRoot(const Env& g) {
  return g[kWorldRootPointer];
}

// The camera controller, 0 while no level is set up. The unchecked form reads the root's
// word even when the root is 0, as the routines that use it do.
inline Guest<CameraController> CurrentCameraController(const Env& g) {
  const Guest<WorldRoot> root = CurrentWorldRoot(g);
  if (!root) return {};
  return g[root].camera_holder();
}
inline Guest<CameraController> CurrentCameraControllerUnchecked(const Env& g) {
  return g[CurrentWorldRoot(g)].camera_holder();
}

// The engine camera a camera controller holds (member 48 of the controller, a call the tests
// fake), fetched afresh at each use.
inline Guest<Camera> EngineCameraOf(Env& g, Guest<CameraController> controller) {
  return {g.Call(sym::game::GetMember48, controller.address)};
}
// The running level's engine camera. It asks even while no level is set up, as the routines
// that use it do.
inline Guest<Camera> CurrentEngineCamera(Env& g) {
  return EngineCameraOf(g, CurrentCameraControllerUnchecked(g));
}

// Whether a root is set up with a holder of its engine world.
inline bool HasWorldHolder(const Env& g, Guest<WorldRoot> root) {
  return root && g[root].world_holder().Get();
}
// The engine world of a root, member 1 of its world holder (a call the tests fake), fetched
// afresh at each use. It asks whatever the holder is: the callers have tested the root or test
// nothing.
inline Guest<World> EngineWorldOf(Env& g, Guest<WorldRoot> root) {
  return {g.Call(sym::game::GetMember1, g[root].world_holder().Get().address)};
}
// The running level's engine world; 0 while no level or no holder is set up. The unchecked
// form asks even then.
inline Guest<World> CurrentEngineWorld(Env& g) {
  const Guest<WorldRoot> root = CurrentWorldRoot(g);
  return HasWorldHolder(g, root) ? EngineWorldOf(g, root) : Guest<World>{};
}
inline Guest<World> CurrentEngineWorldUnchecked(Env& g) {
  return EngineWorldOf(g, CurrentWorldRoot(g));
}

}  // namespace qv::game
