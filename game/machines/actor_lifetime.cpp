/*
 * Builds, resets, loads and destroys an actor record that lives in guest memory, calling guest
 * routines by symbol for much of the work. Construction and destruction each link an exception
 * frame whose state number says which members still need destroying, and the cleanup functions
 * read that number when an exception passes. Loading fills two parallel arrays, object handles and
 * entry keys, indexed by action, and gives created objects the base matrix, so
 * ResetActorBaseMatrix must have run before the load. The texture, companion and body words are
 * globals shared by actors, not fields of the record.
 */
#include <cxxabi.h>

#include "engine/core/guest_locals.h"
#include "engine/transforms/matrix.h"
#include "game/machines/actor.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kNameSize = 40;
constexpr u32 kTimedForward = 0x10;
constexpr u32 kReplace = 0;
constexpr u32 kPostConcatenate = 2;
// The construction frame: nothing built, the component at +848, then the motion record.
constexpr u32 kNothingBuilt = 0xFFFFFFFF;
// The state names the last member finished, so cleanup destroys that one and those before it.
constexpr u32 kComponentBuilt = 0;
constexpr u32 kMotionBuilt = 1;
// Lengths of the guest action lists, in 4-byte entries. LoadList has no end marker to stop at, so
// a count must match its table.
constexpr u32 kMainActions = 29;
constexpr u32 kActionsLevels6And30 = 6;
constexpr u32 kActionsLevels7And8 = 10;
constexpr u32 kActionsLevel12 = 4;
constexpr u32 kTexturedAction = 10;

// Thrown by the destructor's try frame handler to leave the guest dispatch for its catch.
struct CaughtInActorDtor {
  u32 frame;
};

void StoreVector(const Env& g, u32 at, f32 x, f32 y, f32 z) {
  g.Store<f32>(at, x);
  g.Store<f32>(at + 4, y);
  g.Store<f32>(at + 8, z);
}

// Looks the table up through the current world root on each call, so no address is kept across
// guest calls. The result is 0 when the root has no table.
u32 RootObjectTable(const Env& g) {
  return g[CurrentWorldRoot(g)].object_table().Get().address;
}

// Names sit in fixed 40-byte slots, so action 10's object name starts 400 bytes into its table. A
// first byte of zero means no name. Object and entry are independent: either may be absent, and
// the absent one's slot is set to kNoHandle so an earlier load leaves nothing behind.
void LoadAction(Env& g, Guest<ActorRecord> self, u32 action) {
  const ActorRecord a = g[self];
  const u32 name = kActionObjectNames + kNameSize * action;
  if (g.Load<u8>(name) != 0) {
    const u32 handle = g.Call(sym::game::ObjectTableCreateObject, RootObjectTable(g), name, 0u, 0u);
    a.handles()[action] = handle;
    if (handle != kNoHandle) {
      const u32 matrix = g.Call(sym::game::HandleGetMatrix, RootObjectTable(g), handle);
      // The object takes a copy of the base matrix, so a later change to the actor's matrix does
      // not move it.
      if (matrix != 0) CopyGuest(g, matrix, a.base_matrix().Address(), Matrix::kSize);
      g.Call(sym::game::HandleSetFlag16, RootObjectTable(g), handle, 0u, 1u);
    }
  } else {
    a.handles()[action] = kNoHandle;
  }
  const u32 entry = kActionEntryNames + kNameSize * action;
  if (g.Load<u8>(entry) != 0) {
    a.keys()[action] = g.Call(sym::game::ObjectTableLoadEntryByName, RootObjectTable(g), entry);
    // A class word with bit 0x10 set gives mode 1 and any other gives 2; for example 0x30 gives 1
    // and 0x20 gives 2.
    const u32 mode = (g.Load<u32>(kActionClassTable + 4 * action) & kTimedForward) != 0 ? 1 : 2;
    g.Call(sym::game::HandleSetTimedMode, RootObjectTable(g), u32{a.handles()[action]}, 0u, mode,
           1u);
    g.Call(sym::game::HandleSetLinkedValue, RootObjectTable(g), u32{a.handles()[action]}, 0u,
           g.Load<f32>(kActionFloats + 4 * action));
  } else {
    a.keys()[action] = kNoHandle;
  }
}

// Takes a guest address of action numbers, not names. A number that appears twice is loaded twice,
// and the later handle replaces the earlier one.
void LoadList(Env& g, Guest<ActorRecord> self, u32 list, u32 count) {
  for (u32 i = 0; i < count; ++i) LoadAction(g, self, g.Load<u32>(list + 4 * i));
}

// Runs the release under its own frame, so a guest exception ends here and the destructor can go
// on to its members. The body word is cleared after the call returns; when the call raises, it
// keeps its value.
void ReleaseBody(Env& g, Guest<ActorRecord> self) {
  const u32 ebp = g.ctx.ebp;
  ExceptionFrame frame(g, sym::game::ActorRecordDtorCatch.address, self.address, 0);
  try {
    g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorBody]});
    g[kActorBody] = 0;
  } catch (const X86Resume&) {
    throw;
  } catch (const abi::__forced_unwind&) {
    // The C++ runtime uses this for thread cancellation and requires it to be rethrown; swallowing
    // it would abort the process.
    throw;
  } catch (const CaughtInActorDtor&) {
    // Frames the exception left behind are gone with the frame's own exit.
    g.ctx.ebp = ebp;
  }
}

}  // namespace

u32 GameRecordConstruct(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  a.vtable() = kActorVtable;
  ExceptionFrame frame(g, sym::game::ActorRecordCtorUnwind.address, self.address, kNothingBuilt);
  g.Call(sym::game::ComponentRefBaseCtor, g[self].effect_component());
  // The state rises after a constructor has returned, so a member that raises halfway is never
  // handed to its own destructor.
  frame.SetState(kComponentBuilt);
  ActorMotionCtor(g, g[self].motion());
  frame.SetState(kMotionBuilt);
  ResetActor(g, self);
  for (u32 i = 0; i < ActorRecord::kActions; ++i) {
    a.keys()[i] = kNoHandle;
    a.handles()[i] = kNoHandle;
  }
  a.restarted() = 0;
  return self.address;
}

// Undoes construction in reverse: state 1 destroys the motion and then the component, state 0 the
// component alone, and 0xFFFFFFFF nothing.
void ActorRecordCtorCleanup(Env& g, u32 state, u32 self) {
  if (state == kMotionBuilt)
    g.Call(sym::game::ActorMotionDtor, g[Guest<ActorRecord>{self}].motion().address);
  if (state == kMotionBuilt || state == kComponentBuilt) {
    g.Call(sym::game::ComponentRefBaseDtor, g[Guest<ActorRecord>{self}].effect_component());
  }
}

u32 ActorMotionCtor(Env& g, Guest<ActorMotion> self) {
  g[self].vtable() = kActorMotionVtable;
  g.Call(sym::game::ComponentRefBaseCtor, self.address + ActorMotion::kComponent);
  return self.address;
}

// Leaves the handles, keys, base matrix and restarted field alone, so resetting a loaded actor
// does not lose its objects.
void ResetActor(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  a.word316() = kNoHandle;
  a.collected() = 0;
  a.word326() = 5;
  a.next_child() = kNoHandle;
  a.index() = 10;
  a.pending_action() = 10;
  a.placement() = 0;
  a.spot() = kNoHandle;
  a.previous_spot() = kNoHandle;
  a.timer() = 0;
  a.flags() = 4;
  a.marker() = 0;
  SetMatrixIdentity(g, Guest<Matrix>{a.matrix_b().Address()});
  SetMatrixIdentity(g, Guest<Matrix>{a.transform().Address()});
  SetMatrixIdentity(g, Guest<Matrix>{a.matrix_a().Address()});
  for (u32 k = 0; k < 6; ++k) a.box()[k] = 0.0f;
  g.Call(sym::game::ActorMotionInit, g[self].motion().address);
}

void ResetActorBaseMatrix(Env& g, Guest<ActorRecord> self) {
  const ActorRecord a = g[self];
  const u32 base = a.base_matrix().Address();
  SetMatrixIdentity(g, Guest<Matrix>{base});
  // Three 12-byte vectors fill the 36 bytes, at 16, 28 and 40.
  GuestFrame locals(g, self.address, 36);
  const u32 scale = locals.Local(16, 12);
  const u32 axis = locals.Local(28, 12);
  const u32 offset = locals.Local(40, 12);
  StoreVector(g, scale, 2.0f, 2.0f, 2.0f);
  g.Call(sym::game::MatrixScale, base, scale, kReplace);
  StoreVector(g, axis, 0.0f, 1.0f, 0.0f);
  g.Call(sym::game::MatrixRotate, base, axis, 90.0f, kPostConcatenate);
  StoreVector(g, offset, 0.0f, 0.0f, -6.0f);
  g.Call(sym::game::MatrixTranslate, base, offset, kPostConcatenate);
  // The copies must follow the last transform call, since they are taken by value from the
  // finished base matrix.
  CopyGuest(g, a.transform().Address(), base, Matrix::kSize);
  CopyGuest(g, a.matrix_b().Address(), base, Matrix::kSize);
  CopyGuest(g, a.matrix_a().Address(), base, Matrix::kSize);
}

// The main list loads first because the texture step reads action 10's handle from the slot that
// list fills. The result is 1 however many objects were created.
u32 LoadActorActionObjects(Env& g, Guest<ActorRecord> self) {
  LoadList(g, self, kActionListMain, kMainActions);
  switch (g.Load<u32>(kCurrentLevelNumber)) {
    case 6:
    case 30: {
      const u32 texture = g.Call(sym::game::TextureRead, kActorTextureName, 0u);
      // Stored before the model is looked up, so ReleaseSharedResources can release the texture
      // even when there was no model to apply it to.
      g[kActorTexture] = texture;
      const u32 model = g.Call(sym::game::HandleGetModel, RootObjectTable(g),
                               u32{g[self].handles()[kTexturedAction]});
      // Action 10's object may not have been created: no model, no parts to visit.
      if (model != 0) {
        g.Call(sym::game::ModelSetTextureWalk, g[CurrentWorldRoot(g)].model_trees().Get().address,
               model, texture);
      }
      LoadList(g, self, kActionListLevels6And30, kActionsLevels6And30);
      break;
    }
    case 7:
    case 8:
      LoadList(g, self, kActionListLevels7And8, kActionsLevels7And8);
      break;
    case 12:
      LoadList(g, self, kActionListLevel12, kActionsLevel12);
      break;
    default:
      break;
  }
  return 1;
}

// Takes objects out of the world but keeps their handles in the record.
void ActorRemoveAllModels(Env& g, Guest<ActorRecord> self) {
  const u32 table = RootObjectTable(g);
  if (table == 0) return;
  const ActorRecord a = g[self];
  for (u32 i = 0; i < ActorRecord::kActions; ++i) {
    if (a.handles()[i] != kNoHandle) {
      g.Call(sym::game::HandleSetInWorld, table, u32{a.handles()[i]}, 0u, 0u);
    }
  }
}

void ReleaseSharedResources(Env& g, u32 /*unused*/) {
  // Zeroing each word after its release makes a second call do nothing.
  if (g[kActorTexture] != 0) {
    g.Call(sym::game::TextureRelease, u32{g[kActorTexture]});
    g[kActorTexture] = 0;
  }
  if (g[kActorCompanion] != 0) {
    g.Call(sym::game::SimBodyClearElementsThunk, u32{g[kActorCompanion]});
    g[kActorCompanion] = 0;
  }
}

// Starts at state 0, not 1: once the motion's destructor has begun, only the component is left for
// cleanup if it raises.
void ActorRecordDtor(Env& g, Guest<ActorRecord> self) {
  g[self].vtable() = kActorVtable;
  ExceptionFrame frame(g, sym::game::ActorRecordDtorUnwind.address, self.address, kComponentBuilt);
  if (g[kActorBody] != 0) ReleaseBody(g, self);
  g.Call(sym::game::ActorMotionDtor, g[self].motion().address);
  // Lowered before the call, so a raise inside the component's destructor does not destroy it a
  // second time.
  frame.SetState(kNothingBuilt);
  g.Call(sym::game::ComponentRefBaseDtor, g[self].effect_component());
}

void ActorRecordDtorCleanup(Env& g, u32 state, u32 self) {
  if (state == kComponentBuilt) {
    g.Call(sym::game::ComponentRefBaseDtor, g[Guest<ActorRecord>{self}].effect_component());
  }
}

// Structured exception handling calls a handler first to search and again while unwinding. The
// unwinding call is declined; the search call accepts the exception.
u32 ActorRecordDtorCatch(Env& g, Guest<kernel::ExceptionRecord> record,
                         Guest<ExceptionFrameRecord> frame, u32 /*context*/, u32 /*dispatcher*/) {
  if ((g[record].flags() & (kernel::kExceptionUnwinding | kernel::kExceptionExitUnwind)) != 0) {
    return kContinueSearch;
  }
  // Unwinding first lets the frames nested inside this one run their cleanup; the C++ throw then
  // carries control to the catch in ReleaseBody.
  kernel::kimpl_RtlUnwind(g, frame.address, 0, record, 0);
  throw CaughtInActorDtor{frame.address};
}

// Bit 0 of flags asks for the memory to be freed: 0 destroys in place, 1 destroys and frees. The
// returned address is then just a number.
u32 ActorRecordDelete(Env& g, Guest<ActorRecord> self, u32 flags) {
  ActorRecordDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ActorRecordDeleteCopy(Env& g, Guest<ActorRecord> self, u32 flags) {
  return ActorRecordDelete(g, self, flags);
}

namespace {

// The convention in each row must match how guest code calls that address: the record's methods
// take self as Thiscall, the exception handlers are Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GameRecordConstruct),
    QV_SYMBOL_ROW(Cdecl, game::ActorRecordCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionCtor),
    QV_SYMBOL_ROW(Thiscall, game::ResetActor),
    QV_SYMBOL_ROW(Thiscall, game::ResetActorBaseMatrix),
    QV_SYMBOL_ROW(Thiscall, game::LoadActorActionObjects),
    QV_SYMBOL_ROW(Thiscall, game::ActorRemoveAllModels),
    QV_SYMBOL_ROW(Thiscall, game::ReleaseSharedResources),
    QV_SYMBOL_ROW(Thiscall, game::ActorRecordDtor),
    QV_SYMBOL_ROW(Cdecl, game::ActorRecordDtorUnwind),
    QV_SYMBOL_ROW(Cdecl, game::ActorRecordDtorCatch),
    QV_SYMBOL_ROW(Thiscall, game::ActorRecordDelete),
    QV_SYMBOL_ROW(Thiscall, game::ActorRecordDeleteCopy),
};

}  // namespace
}  // namespace qv::game
