/*
 * Builds, steps and destroys the world record, which holds pointers to a level's managers.
 * Construction clears the pointers and then hands the record to the level's create routine; each
 * frame, SceneStep calls the managers that are present and then the level's update routine,
 * leaving the elapsed milliseconds in global timing words. Destruction does not release the
 * managers. The methods are registered at the end under their symbols, and calls to the managers
 * go through symbols as well, which lets a fake take a routine's place.
 */
#include "game/levels/world_record.h"

#include "game/levels/image_data.h"
#include "game/levels/level_dispatch.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kLevelVersion = 0x1000;

// One manager step: the member's frame routine between two clock readings, their
// difference stored in the step's timing word even when there is no manager to call. Every
// frame routine, the empty ones too, is called at its entry, where a manager's own may
// stand.
template <class Step>
void TimedStep(Env& g, u32 step, u32 manager, Step run) {
  const u32 start = g.Call(sym::game::GetTimeMs);
  if (manager != 0) run(manager);
  const u32 end = g.Call(sym::game::GetTimeMs);
  // The difference is unsigned, so it stays right if the clock wraps between the readings: from
  // 0xFFFFFFF0 to 0x10 gives 0x20. Step 3, for example, writes at offset 12.
  g.Store<u32>(kManagerStepTimes + 4 * step, end - start);
}

}  // namespace

u32 SceneConstruct(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  w.vtable() = kWorldRecordVtable.address;
  w.object_table() = Guest<ObjectTable>{};
  w.child_list_owner() = Guest<ChildListOwner>{};
  w.world_holder() = Guest<WorldHolder>{};
  w.camera_holder() = Guest<CameraController>{};
  w.light_list() = Guest<LightList>{};
  w.path_list() = Guest<EntryList>{};
  w.level_objects() = Guest<LevelObjectManager>{};
  w.model_trees() = Guest<TextureEffectTable>{};
  w.action_runner() = Guest<ActionRunner>{};
  w.shadow_caster() = Guest<ShadowCaster>{};
  w.ribbon() = Guest<Ribbon>{};
  w.path_held() = 0;
  w.name() = 0;
  w.level_version() = kLevelVersion;
  w.time() = 0;
  w.previous_time() = 0;
  // This has to come last: the create routine is given the record and finds null managers and zero
  // times in it, whatever the block held before. Stores made after it would wipe what the routine
  // had set.
  DispatchLevelCreate(g, self.address);
  return self.address;
}

// Only the virtual table pointer is put back. The manager pointers are neither followed nor
// cleared.
u32 WorldRecordDtor(Env& g, Guest<WorldRoot> self) {
  g[self].vtable() = kWorldRecordVtable.address;
  return self.address;
}

// Bit 0 of `flags` decides whether the block is freed. When it is, the address returned is just a
// number and must not be read through.
u32 WorldRecordDeletingDtor(Env& g, Guest<WorldRoot> self, u32 flags) {
  WorldRecordDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 WorldRecordDeletingDtorB(Env& g, Guest<WorldRoot> self, u32 flags) {
  return WorldRecordDeletingDtor(g, self, flags);
}

// The step number is also the index of the timing word, so moving a step means moving its number
// with it. The action runner and the shadow caster get no call here.
u32 SceneStep(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  TimedStep(g, 0, w.world_holder().Get().address,
            [&](u32 m) { g.Call(sym::game::EmptyManagerStepTrueA, m); });
  TimedStep(g, 1, w.camera_holder().Get().address,
            [&](u32 m) { g.Call(sym::game::CameraControllerUpdate, m); });
  TimedStep(g, 2, w.light_list().Get().address,
            [&](u32 m) { g.Call(sym::game::EmptyManagerStepA, m); });
  TimedStep(g, 3, w.path_list().Get().address,
            [&](u32 m) { g.Call(sym::game::EmptyManagerStepB, m); });
  TimedStep(g, 4, w.level_objects().Get().address,
            [&](u32 m) { g.Call(sym::game::LevelObjectsUpdate, m); });
  TimedStep(g, 5, w.model_trees().Get().address,
            [&](u32 m) { g.Call(sym::game::TextureEffectUpdateAll, m); });
  TimedStep(g, 6, w.object_table().Get().address,
            [&](u32 m) { g.Call(sym::game::ObjectTableUpdateObjects, m); });
  TimedStep(g, 7, w.ribbon().Get().address, [&](u32 m) { g.Call(sym::game::RibbonUpdate, m); });
  TimedStep(g, 8, w.child_list_owner().Get().address,
            [&](u32 m) { g.Call(sym::game::UpdateChildList, m); });
  const u32 start = g.Call(sym::game::GetTimeMs);
  // The level's update runs after the managers, so it sees their state for this frame. It has no
  // null case and keeps its time in a word of its own.
  DispatchLevelUpdate(g, self.address);
  g[kLevelUpdateTime] = g.Call(sym::game::GetTimeMs) - start;
  return 1;
}

u8 WorldRecordAddToEngineWorld(Env& g, Guest<WorldRoot> self) {
  const WorldRoot w = g[self];
  // The answers of these calls are dropped, and the method gives 1 whatever they were.
  g.Call(sym::game::ObjectTableAddAllToWorld, w.object_table().Get().address);
  g.Call(sym::game::LevelObjectsAddToWorld, w.level_objects().Get().address);
  g.Call(sym::game::CameraAddToWorld, w.camera_holder().Get().address);
  g.Call(sym::game::LightListAddAllToWorld, w.light_list().Get().address);
  return 1;
}

// The path belongs to the image module, not to the record, so `self` is not read and setting it
// through one record changes it for the others.
u32 SceneImageSearchPath(Env& g, Guest<WorldRoot> /*self*/) {
  return g.Call(sym::game::ImageGetSearchPath);
}

u32 SceneSetImagePath(Env& g, Guest<WorldRoot> /*self*/, u32 path) {
  g.Call(sym::game::ImageSetSearchPath, path);
  return 1;
}

u32 EmptyManagerStepTrueA(u32 /*self*/) {
  return 1;
}
u32 EmptyManagerStepTrueB(u32 /*self*/) {
  return 1;
}
// These give no value, and a caller's eax is left as it was, unlike the two above that give 1.
void EmptyManagerStepA(u32 /*self*/) {}
void EmptyManagerStepB(u32 /*self*/) {}
void EmptyManagerStepC(u32 /*self*/) {}

namespace {

// The rows are thiscall, so the record or manager arrives in ecx and further arguments on the
// stack.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SceneConstruct),
    QV_SYMBOL_ROW(Thiscall, game::WorldRecordDtor),
    QV_SYMBOL_ROW(Thiscall, game::WorldRecordDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::WorldRecordDeletingDtorB),
    QV_SYMBOL_ROW(Thiscall, game::SceneStep),
    QV_SYMBOL_ROW(Thiscall, game::WorldRecordAddToEngineWorld),
    QV_SYMBOL_ROW(Thiscall, game::SceneImageSearchPath),
    QV_SYMBOL_ROW(Thiscall, game::SceneSetImagePath),
    QV_SYMBOL_ROW(Thiscall, game::EmptyManagerStepTrueA),
    QV_SYMBOL_ROW(Thiscall, game::EmptyManagerStepTrueB),
    QV_SYMBOL_ROW(Thiscall, game::EmptyManagerStepA),
    QV_SYMBOL_ROW(Thiscall, game::EmptyManagerStepB),
    QV_SYMBOL_ROW(Thiscall, game::EmptyManagerStepC),
};

}  // namespace
}  // namespace qv::game
