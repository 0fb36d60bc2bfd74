/*
 * Builds, renders, swaps and tears down the members of the level record, a WorldRoot in guest
 * memory whose words hold the member addresses. SceneLoad fills it from an open stream and
 * LevelRunInit with defaults; SceneRender then runs one frame at a time, and LevelReleaseAll
 * empties the record again. A word of 0 means the member is absent, and the create and delete
 * helpers at the top keep to that rule. World swaps must detach the members from the old world
 * before it is deleted.
 */
#include "game/levels/level_run.h"

#include "engine/core/image_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/light_list.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/level_end.h"
#include "game/levels/manager_constructors.h"
#include "game/objects/object_records.h"
#include "game/records/actor_record.h"
#include "game/records/level_object_manager.h"
#include "game/records/shell.h"
#include "game/shell/world_holder.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// Created: the member's block from operator new, its constructor run inside a frame that
// frees the block when it throws, the result (0 for a refused block) stored in the word.
// A member that stays 0 has its set-up and load skipped.
template <class T, class Construct>
u32 Create(Env& g, Ref<Guest<T>> slot, u32 size, Construct construct) {
  // The typed slot is passed on as a plain word at the same address, since the frame helper stores
  // an untyped result.
  return CreateInFrame(g, size, sym::game::LevelRunCreateUnwind.address, Guest<u32>{slot.Address()},
                       construct);
}
template <auto& Ctor, class T>
u32 CreateAt(Env& g, Ref<Guest<T>> slot, u32 size) {
  // The constructor's return value is what lands in the slot, so a constructor used here has to
  // return the address of its object.
  return Create(g, slot, size, [&](u32 block) { return u32{g.Call(Ctor, block)}; });
}
template <auto& Ctor, auto& Setup, class T>
void CreateAndSetUp(Env& g, Ref<Guest<T>> slot, u32 size) {
  // The address is read back from the slot, which at this point holds the constructor's result.
  if (CreateAt<Ctor>(g, slot, size) != 0) g.Call(Setup, slot.Get().address);
}

// Deleted: its shutdown routine, then, when the word still holds it, its deleting
// destructor (virtual slot 0) with flag 1; the word cleared in every case.
template <class T, class Shutdown>
void Delete(Env& g, Ref<Guest<T>> slot, Shutdown shutdown) {
  // A member that was never made, or whose block was refused, is passed over, which is why
  // teardown works on a partly filled record.
  if (slot.Get()) {
    shutdown(slot.Get().address);
    // Read again because the shutdown routine may have cleared the word itself; the address taken
    // before the call could then belong to a deleted object.
    if (const u32 member = slot.Get().address; member != 0) {
      // The object's first word is its vtable address and the first word there is the destructor,
      // hence the two loads. Flag 1 asks a deleting destructor to free the block as well.
      const GuestFn<u32(u32, u32), Convention::kThiscall> destroy{g.Load<u32>(g.Load<u32>(member))};
      g.Call(destroy, member, 1u);
    }
  }
  slot = Guest<T>{};
}
template <auto& Shutdown, class T>
void DeleteAfter(Env& g, Ref<Guest<T>> slot) {
  Delete(g, slot, [&](u32 member) { g.Call(Shutdown, member); });
}

void ReleasePathCopy(Env& g, WorldRoot w) {
  // Only the name word decides here. Callers look after path_held themselves, and the word is
  // cleared so that a second call frees nothing.
  if (w.name() != 0) g.Call(EngineMemory(g).free(), u32{w.name()});
  w.name() = 0;
}

u32 NewLevelWorld(Env& g, WorldRoot w) {
  // The slot is overwritten without a look at its old value, so the world swaps delete the old
  // holder first. The constructor is called as a C++ function, not through its guest address.
  return Create(g, w.world_holder(), WorldHolder::kSize,
                [&](u32 block) { return ConstructLevelWorld(g, Guest<WorldHolder>{block}); });
}

void DeleteLevelWorld(Env& g, WorldRoot w) {
  DeleteAfter<sym::game::DestroyWorld>(g, w.world_holder());
}

u32 Now(Env& g) {
  return g.Call(sym::game::GetTimeMs);
}

// The time since `start` into the profile word.
void Profile(Env& g, Guest<u32> word, u32 start) {
  // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFFF0 and
  // a current time of 0x10 give 0x20, or 32 ms.
  g[word] = Now(g) - start;
}

}  // namespace

u32 SceneLoad(Env& g, Guest<WorldRoot> self, u32 path) {
  const WorldRoot w = g[self];
  // Done before the stream is tested, so the joined text changes even when the load then returns
  // 0. With "levels/" as the folder text, "castle.lvl" gives "levels/castle.lvl".
  GuestStrcat(g, g.Call(sym::game::PathJoinChoice, CurrentShell(g).address), path);
  // The stream is taken from a shared word and is neither opened nor closed here.
  const u32 stream = g.Load<u32>(kSharedOpenStream);
  if (stream == 0) return 0;
  // The first four bytes of the stream go straight into the record. The member loads below go on
  // from the same stream, so their order has to match the order of the data.
  g.Call(sym::game::StreamReadPlain, stream, w.level_version().Address(), 4u);

  auto panel = [&](u32 step) { g.Call(sym::game::UpdatePlayerPanel, step); };
  // The holder is filled by its stream read; CreateWorld, which makes the default world, is not
  // called on this path.
  if (NewLevelWorld(g, w) != 0)
    g.Call(sym::game::WorldHolderRead, w.world_holder().Get().address, stream);
  // The panel steps stand outside the creation tests, so the panel moves through 40 to 80 even
  // when a member's block is refused.
  panel(40);
  if (CreateAt<sym::game::CameraRecordCtor>(g, w.camera_holder(), CameraController::kSize) != 0) {
    g.Call(sym::game::CameraSceneSetup, w.camera_holder().Get().address);
    g.Call(sym::game::CameraControllerStreamRead, w.camera_holder().Get().address, stream);
  }
  panel(45);
  if (CreateAt<sym::game::LightListConstruct>(g, w.light_list(), LightList::kSize) != 0) {
    g.Call(sym::game::LightListInit, w.light_list().Get().address);
    g.Call(sym::game::LightListRead, w.light_list().Get().address, stream);
  }
  panel(48);
  if (CreateAt<sym::game::ObjectTableInit>(g, w.object_table(), ObjectTable::kSize) != 0) {
    g.Call(sym::game::ObjectTableLoad, w.object_table().Get().address);
    g.Call(sym::game::ObjectTableRead, w.object_table().Get().address, stream);
  }
  panel(60);
  if (CreateAt<sym::game::LevelObjectManagerConstruct>(g, w.level_objects(),
                                                       LevelObjectManager::kSize) != 0) {
    g.Call(sym::game::LevelObjectManagerSetup, w.level_objects().Get().address);
    g.Call(sym::game::LevelObjectsStreamRead, w.level_objects().Get().address, stream);
  }
  panel(65);
  if (CreateAt<sym::game::PathEntryManagerCtor>(g, w.path_list(), EntryList::kSize) != 0) {
    g.Call(sym::game::EntryListInit, w.path_list().Get().address);
    g.Call(sym::game::EntryListRead, w.path_list().Get().address, stream);
  }
  panel(70);
  if (CreateAt<sym::game::ModelPartVisitorCtor>(g, w.model_trees(), TextureEffectTable::kSize) !=
      0) {
    g.Call(sym::game::ClearMember1Entry, w.model_trees().Get().address);
    g.Call(sym::game::TextureEffectStreamRead, w.model_trees().Get().address, stream);
  }
  panel(75);
  // This member has no stream data: its constructor is followed by a plain reset, so no bytes are
  // consumed between the texture effects and the child list.
  if (CreateAt<sym::game::ContactTriggerRecordCtor>(g, w.action_runner(), ActionRunner::kSize) !=
      0) {
    ResetFlagRecord(g, w.action_runner().Get());
  }
  panel(77);
  if (CreateAt<sym::game::ChildListOwnerCtor>(g, w.child_list_owner(), ChildListOwner::kSize) !=
      0) {
    g.Call(sym::game::ClearChildList, w.child_list_owner().Get().address);
    g.Call(sym::game::ChildListRead, w.child_list_owner().Get().address, stream);
  }
  panel(80);
  // The ribbon and the shadow caster take nothing from the stream either, and no panel step
  // follows them.
  if (CreateAt<sym::game::RibbonCtor>(g, w.ribbon(), Ribbon::kSize) != 0) {
    g.Call(sym::game::ResetTrackState, w.ribbon().Get().address);
  }
  if (CreateAt<sym::game::ShadowCasterConstruct>(g, w.shadow_caster(), ShadowCaster::kSize) != 0) {
    g.Call(sym::game::ShadowCasterInit, w.shadow_caster().Get().address);
  }

  // Must come before LevelRunKeepPath, which overwrites the name word without freeing it. The
  // level start handler runs in between, so it sees all the members that could be made, but not
  // yet the new path copy.
  LevelRunReleasePath(g, self);
  g.Call(sym::game::DispatchLevelStart, self.address);
  LevelRunKeepPath(g, self, path);
  return 1;
}

u32 LevelRunInit(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The world is the one member whose failure stops the set-up. Later members may be refused one
  // by one and are simply left at 0.
  if (NewLevelWorld(g, w) == 0) return 0;
  // On failure the constructed holder stays in its slot, where LevelReleaseAll can find and delete
  // it.
  if (g.Call(sym::game::CreateWorld, w.world_holder().Get().address) == 0) return 0;
  CreateAndSetUp<sym::game::CameraRecordCtor, sym::game::CameraSceneSetup>(g, w.camera_holder(),
                                                                           CameraController::kSize);
  CreateAndSetUp<sym::game::LightListConstruct, sym::game::LightListInit>(g, w.light_list(),
                                                                          LightList::kSize);
  CreateAndSetUp<sym::game::ChildListOwnerCtor, sym::game::ClearChildList>(g, w.child_list_owner(),
                                                                           ChildListOwner::kSize);
  CreateAndSetUp<sym::game::LevelObjectManagerConstruct, sym::game::LevelObjectManagerSetup>(
      g, w.level_objects(), LevelObjectManager::kSize);
  CreateAndSetUp<sym::game::PathEntryManagerCtor, sym::game::EntryListInit>(g, w.path_list(),
                                                                            EntryList::kSize);
  CreateAndSetUp<sym::game::ModelPartVisitorCtor, sym::game::ClearMember1Entry>(
      g, w.model_trees(), TextureEffectTable::kSize);
  if (CreateAt<sym::game::ContactTriggerRecordCtor>(g, w.action_runner(), ActionRunner::kSize) !=
      0) {
    ResetFlagRecord(g, w.action_runner().Get());
  }
  // A table already in the record is unloaded and deleted before the new one is stored over it;
  // with an empty slot this step does nothing.
  DeleteAfter<sym::game::ObjectTableUnload>(g, w.object_table());
  CreateAndSetUp<sym::game::ObjectTableInit, sym::game::ObjectTableLoad>(g, w.object_table(),
                                                                         ObjectTable::kSize);
  CreateAndSetUp<sym::game::RibbonCtor, sym::game::ResetTrackState>(g, w.ribbon(), Ribbon::kSize);
  // The path pointer is dropped without a release, as the game does.
  w.path_held() = 0;
  w.name() = 0;
  CreateAndSetUp<sym::game::ShadowCasterConstruct, sym::game::ShadowCasterInit>(
      g, w.shadow_caster(), ShadowCaster::kSize);
  return 1;
}

u32 SceneRender(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The clock starts before the camera checks, so their cost counts in the first profile word.
  u32 t = Now(g);
  const u32 camera = w.camera_holder().Get().address;
  if (camera == 0) return 0;
  // Any of the three answering 0 ends the frame before a profile word is written, so the words
  // keep the previous frame's times.
  if (g.Call(sym::game::CameraClearMode1, camera) == 0) return 0;
  if (g.Call(sym::game::CameraClearMode2, camera) == 0) return 0;
  if (g.Call(sym::game::CameraControllerBeginUpdate, camera) == 0) return 0;
  // The member calls are guarded one by one, since a member whose block was refused stays 0 for
  // the whole level.
  if (w.light_list().Get().address != 0)
    g.Call(sym::game::ViewLinkFrame, w.light_list().Get().address);
  if (w.path_list().Get().address != 0) ViewGeometryFrameNoOp(w.path_list().Get());
  if (w.object_table().Get().address != 0) ObjectTableFrameHook(w.object_table().Get());
  Profile(g, kProfileViewGroup, t);

  t = Now(g);
  if (w.world_holder().Get().address != 0)
    g.Call(sym::game::WorldHolderRender, w.world_holder().Get().address);
  Profile(g, kProfileWorld, t);
  t = Now(g);
  if (w.child_list_owner().Get().address != 0)
    g.Call(sym::game::ChildListRender, w.child_list_owner().Get().address);
  Profile(g, kProfileChildList, t);
  t = Now(g);
  // Needs no guard: it takes the record itself, which the handler can use to reach the members.
  g.Call(sym::game::DispatchLevelDraw, self.address);
  Profile(g, kProfileFrameHooks, t);
  t = Now(g);
  if (w.level_objects().Get().address != 0)
    g.Call(sym::game::LevelObjectsRender, w.level_objects().Get().address);
  Profile(g, kProfileLevelObjects, t);

  // The player's frame falls between two timed groups; the clock is read afresh after it, so its
  // time appears in no profile word.
  if (const u32 player = CurrentActor(g).address; player != 0) {
    g.Call(sym::game::PlayerFrame, player);
  }

  // The shadows are laid on the scene while its camera's update runs; the shadow's picture
  // for the next frame is drawn once the frame is shown.
  t = Now(g);
  if (w.shadow_caster().Get().address != 0)
    g.Call(sym::game::ShadowCasterRender, w.shadow_caster().Get().address);
  Profile(g, kProfileShadowRender, t);
  t = Now(g);
  g.Call(sym::game::CameraRestoreSnapshot, w.camera_holder().Get().address);
  g.Call(sym::game::UpdateLevelPanels);
  Profile(g, kProfileCameraUpdate, t);
  // This call and the camera's end of update are left out of the profile, as the present group
  // reads the clock only after both.
  g.Call(sym::game::LevelDrawNotifyNine);
  g.Call(sym::game::CameraControllerEndUpdate, w.camera_holder().Get().address);
  t = Now(g);
  // Looked up after the clock is read, so the lookup counts as part of the present time.
  const u32 engine_camera = EngineCameraOf(g, w.camera_holder()).address;
  g.Call(sym::game::PresentCamera, engine_camera);
  Profile(g, kProfilePresent, t);
  t = Now(g);
  if (w.shadow_caster().Get().address != 0)
    g.Call(sym::game::ShadowCasterUpdate, w.shadow_caster().Get().address);
  Profile(g, kProfileShadowUpdate, t);
  return 1;
}

u32 LevelReleaseAll(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The end handler runs first, while the members are still in place for it to use.
  RunLevelHandler(g, self.address);
  DeleteAfter<sym::game::ShadowCasterRelease>(g, w.shadow_caster());
  DeleteAfter<sym::game::CameraSceneTeardown>(g, w.camera_holder());
  DeleteAfter<sym::game::LightListClear>(g, w.light_list());
  DeleteAfter<sym::game::EntryListClear>(g, w.path_list());
  DeleteAfter<sym::game::TextureEffectTableReset>(g, w.model_trees());
  DeleteAfter<sym::game::ClearActionQueue>(g, w.action_runner());
  DeleteAfter<sym::game::ObjectTableUnload>(g, w.object_table());
  DeleteAfter<sym::game::LevelObjectsDestroyAll>(g, w.level_objects());
  DeleteAfter<sym::game::TrackShutdown>(g, w.ribbon());
  DeleteAfter<sym::game::ChildListOwnerRelease>(g, w.child_list_owner());
  // The world goes last, so the members that can be attached to it are shut down while it still
  // exists.
  DeleteLevelWorld(g, w);
  // ReleasePathCopy tests the name and not this flag, so clearing the flag first does not stop the
  // copy from being freed.
  w.path_held() = 0;
  ReleasePathCopy(g, w);
  return 1;
}

u32 LevelRunLoadWorld(Env& g, Guest<WorldRoot> self, u32 stream) {
  const WorldRoot w = g[self];
  // Detaching comes first because the members would otherwise still be linked to a world that is
  // gone. Without an old world both steps are skipped.
  if (w.world_holder().Get().address != 0) {
    LevelRunDetachWorld(g, self);
    DeleteLevelWorld(g, w);
  }
  if (NewLevelWorld(g, w) != 0)
    g.Call(sym::game::LoadWorld, w.world_holder().Get().address, stream);
  g.Call(sym::game::WorldRecordAddToEngineWorld, self.address);
  // A world that could not be read has no box: the camera is then left where it is.
  const Guest<WorldHolder> holder = w.world_holder();
  // The holder is 0 when its block was refused, so it is tested before its box word is read.
  const Guest<Box> box = holder ? g[holder].world_box().Get() : Guest<Box>{};
  if (!box) return 1;
  const Box b = g[box];
  const Vec3 maximum = g[b.maximum()];
  const Vec3 minimum = g[b.minimum()];
  // The camera gets the middle of the box in x, the maximum's y and the minimum's z. With x values
  // 3 and 6 and a divisor of 2, x is 4.5. Sum and quotient are worked out in Real and narrowed to
  // f32 only at the end.
  const Real x = (Load(g, maximum.x()) + Load(g, minimum.x())) / Load(g, g[kGridPitchMargin]);
  g.Call(sym::game::CameraStep, w.camera_holder().Get().address, x.Single(), f32{maximum.y()},
         f32{minimum.z()});
  return 1;
}

u32 LevelRunRecreateWorld(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // With no world there is nothing to replace, so the call succeeds without touching the members.
  if (w.world_holder().Get().address == 0) return 1;
  LevelRunDetachWorld(g, self);
  DeleteLevelWorld(g, w);
  if (NewLevelWorld(g, w) == 0) return 0;
  if (g.Call(sym::game::CreateWorld, w.world_holder().Get().address) == 0) return 0;
  // Attaching waits until CreateWorld has succeeded. On either failure above, the members stay
  // detached.
  g.Call(sym::game::WorldRecordAddToEngineWorld, self.address);
  return 1;
}

u8 LevelRunDetachWorld(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The table, the level objects, the camera and the lights each take themselves out of the world.
  // The world holder is left for the caller to delete.
  g.Call(sym::game::ObjectTableRemoveAllFromWorld, w.object_table().Get().address);
  g.Call(sym::game::LevelObjectsRemoveFromWorld, w.level_objects().Get().address);
  g.Call(sym::game::CameraRemoveFromWorld, w.camera_holder().Get().address);
  g.Call(sym::game::LightListRemoveAllFromWorld, w.light_list().Get().address);
  return 1;
}

void LevelRunReleasePath(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The flag tells whether the record owns the text. With the flag clear, the name is left alone,
  // even when it is not 0.
  if (w.path_held() != 0) ReleasePathCopy(g, w);
}

void LevelRunKeepPath(Env& g, Guest<WorldRoot> self, u32 path) {
  const WorldRoot w = g[self];
  // The terminator is counted, so "castle.lvl" takes 11 bytes. The block comes from the engine's
  // allocator because ReleasePathCopy returns it through the engine's free.
  const u32 length = GuestStrlen(g, path) + 1;
  const u32 copy = g.Call(EngineMemory(g).allocate(), length);
  if (copy != 0) GuestMemcpy(g, copy, path, length);
  // Name and flag are written together in both outcomes, so a refused block leaves 0 and a clear
  // flag, never an old address.
  w.name() = copy;
  w.path_held() = copy != 0 ? 1 : 0;
}

u32 ConstructLevelWorld(Env& g, Guest<WorldHolder> self) {
  const WorldHolder h = g[self];
  // The vtable has to be set here because Delete finds the destructor through the first word. The
  // eight words after it are cleared, so a holder that is never filled has no world, block or box.
  h.vtable() = kWorldHolderVtable;
  h.world() = 0;
  h.name() = 0;
  h.owns_block() = 0;
  h.block_word() = 0;
  h.block() = 0;
  h.world_box() = Guest<Box>{};
  h.second_word() = 0;
  h.first_word() = 0;
  return self.address;
}

u32 ResetFlagRecord(Env& g, Guest<ActionRunner> self) {
  const ActionRunner r = g[self];
  // An empty, enabled queue. The object's first word is not written, so the vtable that Delete
  // relies on survives a reset.
  r.tail() = 0;
  r.head() = 0;
  r.enabled() = 1;
  return self.address;
}

void ViewGeometryFrameNoOp(Guest<EntryList> /*self*/) {}

// SceneRender ignores this 1; it matters only to callers that come in through the symbol.
u32 ObjectTableFrameHook(Guest<ObjectTable> /*self*/) {
  return 1;
}

namespace {

// Routines that take their object as the this pointer are registered as Thiscall.
// LevelRunReleasePath and LevelRunKeepPath have no row, as SceneLoad calls them directly in C++.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LevelRunCreateUnwind),
    QV_SYMBOL_ROW(Thiscall, game::SceneLoad),
    QV_SYMBOL_ROW(Thiscall, game::LevelRunInit),
    QV_SYMBOL_ROW(Thiscall, game::SceneRender),
    QV_SYMBOL_ROW(Thiscall, game::LevelReleaseAll),
    QV_SYMBOL_ROW(Thiscall, game::LevelRunLoadWorld),
    QV_SYMBOL_ROW(Thiscall, game::LevelRunRecreateWorld),
    QV_SYMBOL_ROW(Thiscall, game::LevelRunDetachWorld),
    QV_SYMBOL_ROW(Thiscall, game::ConstructLevelWorld),
    QV_SYMBOL_ROW(Thiscall, game::ResetFlagRecord),
    QV_SYMBOL_ROW(Thiscall, game::ViewGeometryFrameNoOp),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFrameHook),
};

}  // namespace
}  // namespace qv::game
