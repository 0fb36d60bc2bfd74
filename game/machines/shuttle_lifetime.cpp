/*
 * Builds, binds, updates and destroys the shuttle controller, a record in guest memory. The
 * constructor only builds the component refs and marks every handle as unbound;
 * ShuttleControllerInit later finds the object table, resets the states and binds the level's
 * children. Until that has succeeded, ShuttleControllerUpdate returns at once. Each constructor
 * records its progress in an exception frame, and the matching Cleanup function uses that state to
 * destroy just what was built. Destruction runs in the reverse order of construction.
 */
#include "engine/transforms/matrix.h"
#include "game/common/float_helpers.h"
#include "game/common/library_entries.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/world_root.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace shuttle;

constexpr u32 kBodyRefCount = 4;
constexpr u32 kBodyRefStride = 96;
constexpr u32 kBodyFirstRef = 64;
constexpr u32 kStationRefs[] = {ShuttleStation::kRefA, ShuttleStation::kRefB};
// The launcher's constructor and destructor receive the launcher's address, not the controller's,
// so these offsets are taken relative to kLauncherA.
constexpr u32 kLauncherARefs[] = {ShuttleController::kATrailRef - ShuttleController::kLauncherA,
                                  ShuttleController::kALandingRef - ShuttleController::kLauncherA};
// Entries 0 to 2 are the forms, 3 and 4 belong to launcher A, and 5 to 16 are launcher B's six
// shell and fragment pairs. The spare is the first entry after them.
constexpr u32 kSpareEntry = 17;

// Maps a bind entry to the id looked up in the child list. The first five are irregular and come
// from the table; launcher B's run on in sequence, so entry 5 gives 0x40000A8 and entry 16 gives
// 0x40000B3.
u32 ChildIdOf(u32 index) {
  constexpr u32 kFirst[] = {0x40000A7, 0x40000A3, 0x40000A5, 0x40000A2, 0x40000A1};
  if (index < 5) return kFirst[index];
  if (index < kSpareEntry) return 0x40000A8 + (index - 5);
  return 0x40000EE;
}
f32 ClipValueOf(u32 index) {
  if (index == 4) return 6.0f;
  if (index == 6) return 12.0f;
  // Even entries from 8 to 16 are fragments 1 to 5. Fragment 0, entry 6, has its own value above,
  // and the odd entries, the shells, fall through to 1.
  if (index > 6 && index % 2 == 0) return 6.0f;
  return 1.0f;
}

// Components of a member, by their offsets; those below `built` destroyed last first.
void DestroyRefs(Env& g, u32 base, const u32* offsets, u32 built) {
  // The test comes before the decrement, so a count of 0 destroys nothing and the unsigned index
  // cannot wrap inside the body. A count of 2 visits 1, then 0.
  for (u32 i = built; i-- > 0;) g.Call(sym::game::ComponentRefBaseDtor, base + offsets[i]);
}
void BuildRefs(Env& g, u32 base, const u32* offsets, u32 count, u32 handler) {
  ExceptionFrame frame(g, handler, base, 0);
  for (u32 i = 0; i < count; ++i) {
    g.Call(sym::game::ComponentRefBaseCtor, base + offsets[i]);
    // The state counts finished refs. If the constructor for i = 2 fails, the state is still 2,
    // and the cleanup destroys refs 1 and 0 but not the unfinished one.
    frame.SetState(i + 1);
  }
}

constexpr u32 kBodyRefs[] = {kBodyFirstRef, kBodyFirstRef + kBodyRefStride,
                             kBodyFirstRef + 2 * kBodyRefStride,
                             kBodyFirstRef + 3 * kBodyRefStride};

// The state is the last member built: 0 body, 1 stations, 2 launcher A, 3 launcher B.
void DestroyMembers(Env& g, Guest<ShuttleController> self, u32 last) {
  // kNoHandle is the state the constructor's frame starts with, before any member exists, so it
  // must skip every branch. Otherwise the branches are cumulative: a state of 2 destroys launcher
  // A, the stations and the body, in that order.
  if (last >= 3 && last != kNoHandle)
    ShuttleLauncherBDtor(g, self.address + ShuttleController::kLauncherB);
  if (last >= 2 && last != kNoHandle)
    ShuttleLauncherADtor(g, self.address + ShuttleController::kLauncherA);
  if (last >= 1 && last != kNoHandle) {
    g.Call(sym::game::DestroyMemberArray, self.address + ShuttleController::kStations,
           u32{ShuttleStation::kSize}, ShuttleController::kStationCount,
           sym::game::ShuttleStationDtor.address);
  }
  if (last != kNoHandle) ShuttleBodyDtor(g, self.address + ShuttleController::kBody);
}

// The stored matrix of a launcher from the object's, its position made relative to the
// form's; an object or form without a matrix leaves that part as it was.
void StoreRelativeMatrix(Env& g, Guest<ShuttleController> self, u32 stored, u32 handle, u32 form) {
  const u32 table = Table(g, self);
  const u32 m = g.Call(sym::game::HandleGetMatrix, table, handle);
  if (m != 0) CopyWords(g, stored, m, 16);
  const u32 f = g.Call(sym::game::HandleGetMatrix, table, form);
  if (f == 0) return;
  for (u32 k = 0; k < 3; ++k) {
    // Byte 48 is word 12, where the position starts; the rotation words stay as the object has
    // them. An object at y 70 with its form at y 10 stores 60, and firing adds the body position
    // back.
    const u32 at = stored + 48 + 4 * k;
    g.Store<f32>(at, GuestDifference(g, g.Load<f32>(at), g.Load<f32>(f + 48 + 4 * k)));
  }
}

}  // namespace

u32 ShuttleControllerCtor(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  c.vtable() = kShuttleVtable;
  {
    // Each SetState follows the member it stands for, so a failure inside a constructor leaves
    // that member out of the cleanup. If the stations fail, the state is 0 and only the body is
    // destroyed here.
    ExceptionFrame frame(g, sym::game::ShuttleControllerCtorUnwind.address, self.address,
                         kNoHandle);
    ShuttleBodyCtor(g, self.address + ShuttleController::kBody);
    frame.SetState(0);
    g.Call(sym::game::ConstructMemberArray, self.address + ShuttleController::kStations,
           u32{ShuttleStation::kSize}, ShuttleController::kStationCount,
           sym::game::ShuttleStationCtor.address, sym::game::ShuttleStationDtor.address);
    frame.SetState(1);
    ShuttleLauncherACtor(g, self.address + ShuttleController::kLauncherA);
    frame.SetState(2);
    ShuttleLauncherBCtor(g, self.address + ShuttleController::kLauncherB);
    frame.SetState(3);
    g.Call(sym::game::ComponentShakeCtor, self.address + ShuttleController::kShake);
  }
  // Handles and children hold arbitrary words until here, so they are set to unbound values before
  // anything can look at them.
  for (u32 f = 0; f < 3; ++f) {
    c.form_handles()[f] = kNoHandle;
    c.form_children()[f] = 0;
  }
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    for (u32 j = 0; j < 3; ++j) StationOf(g, self, k).children()[j] = 0;
  }
  for (u32 i = 0; i < 2; ++i) {
    c.a_handles()[i] = kNoHandle;
    c.a_children()[i] = 0;
  }
  for (u32 d = 0; d < 6; ++d) {
    c.b_fragments()[d] = kNoHandle;
    c.b_shells()[d] = kNoHandle;
    c.b_fragment_children()[d] = 0;
    c.b_shell_children()[d] = 0;
  }
  // A zero table is what keeps ShuttleControllerUpdate from running before ShuttleControllerInit
  // has stored a real one.
  c.table() = 0;
  ShuttleControllerReset(g, self);
  return self.address;
}

// Returns the state words to their starting values but keeps the table, handles, children and
// component refs. That lets both the constructor and ShuttleControllerInit use it. Mover states
// are not touched here; ShuttleSetupMovers clears those.
void ShuttleControllerReset(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  c.follow() = 0;
  c.form() = 0;
  c.mode() = 1;
  c.z_speed() = 1.0f;
  c.bounce() = 0;
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    const ShuttleStation s = StationOf(g, self, k);
    s.state() = 0;
    s.kind() = 0;
    s.stamp() = 0;
  }
  c.a_state() = 0;
  SetMatrixIdentity(g, Guest<Matrix>{self.address + ShuttleController::kAMatrix});
  c.b_state() = 0;
}

void ShuttleControllerDtor(Env& g, Guest<ShuttleController> self) {
  g[self].vtable() = kShuttleVtable;
  g.Call(sym::game::ComponentShakeDtor, self.address + ShuttleController::kShake);
  // The shake was built last and has already gone, so state 3 covers everything that remains.
  DestroyMembers(g, self, 3);
}

// Bit 0 of the flags decides whether the memory is freed as well: 1 destroys and frees, 0 only
// destroys. After a free, the returned address must not be used to reach the object.
u32 ShuttleControllerDelete(Env& g, Guest<ShuttleController> self, u32 flags) {
  ShuttleControllerDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ShuttleBodyCtor(Env& g, u32 body) {
  BuildRefs(g, body, kBodyRefs, kBodyRefCount, sym::game::ShuttleBodyCtorUnwind.address);
  return body;
}
void ShuttleBodyDtor(Env& g, u32 body) {
  DestroyRefs(g, body, kBodyRefs, kBodyRefCount);
}
u32 ShuttleStationCtor(Env& g, u32 station) {
  BuildRefs(g, station, kStationRefs, 2, sym::game::ShuttleStationCtorUnwind.address);
  return station;
}
u32 ShuttleStationDtor(Env& g, u32 station) {
  DestroyRefs(g, station, kStationRefs, 2);
  return station;
}
u32 ShuttleLauncherACtor(Env& g, u32 launcher) {
  BuildRefs(g, launcher, kLauncherARefs, 2, sym::game::ShuttleLauncherACtorUnwind.address);
  return launcher;
}
void ShuttleLauncherADtor(Env& g, u32 launcher) {
  DestroyRefs(g, launcher, kLauncherARefs, 2);
}
u32 ShuttleLauncherBCtor(Env& g, u32 launcher) {
  // State 0 means nothing is built and state 1 that the trail ref exists. The fragment refs have
  // no state of their own, so a failure among them leaves this frame's cleanup with the trail ref
  // alone.
  ExceptionFrame frame(g, sym::game::ShuttleLauncherBCtorUnwind.address, launcher, 0);
  g.Call(sym::game::ComponentRefBaseCtor, launcher + ShuttleLauncherB::kTrailRef);
  frame.SetState(1);
  g.Call(sym::game::ConstructMemberArray, launcher + ShuttleLauncherB::kFragmentRefs,
         u32{ComponentRef::kSize}, ShuttleLauncherB::kFragmentRefCount,
         sym::game::ComponentRefBaseCtor.address, sym::game::ComponentRefBaseDtor.address);
  return launcher;
}
u32 ShuttleLauncherBDtor(Env& g, u32 launcher) {
  g.Call(sym::game::DestroyMemberArray, launcher + ShuttleLauncherB::kFragmentRefs,
         u32{ComponentRef::kSize}, ShuttleLauncherB::kFragmentRefCount,
         sym::game::ComponentRefBaseDtor.address);
  g.Call(sym::game::ComponentRefBaseDtor, launcher + ShuttleLauncherB::kTrailRef);
  return launcher;
}

// Here the state is the index of the last member built, so 0 still destroys the body. In the body,
// station and launcher A cleanups below it is a count, so 0 destroys nothing.
void ShuttleControllerCtorCleanup(Env& g, u32 state, u32 self) {
  DestroyMembers(g, Guest<ShuttleController>{self}, state);
}
void ShuttleBodyCtorCleanup(Env& g, u32 state, u32 body) {
  DestroyRefs(g, body, kBodyRefs, state);
}
void ShuttleStationCtorCleanup(Env& g, u32 state, u32 station) {
  DestroyRefs(g, station, kStationRefs, state);
}
void ShuttleLauncherACtorCleanup(Env& g, u32 state, u32 launcher) {
  DestroyRefs(g, launcher, kLauncherARefs, state);
}
void ShuttleLauncherBCtorCleanup(Env& g, u32 state, u32 launcher) {
  if (state >= 1) g.Call(sym::game::ComponentRefBaseDtor, launcher + ShuttleLauncherB::kTrailRef);
}

void ShuttleControllerInit(Env& g, Guest<ShuttleController> self) {
  // Without a world root or an object table the controller is left exactly as it was, so a newly
  // built one stays inactive.
  if (CurrentWorldRoot(g).address == 0) return;
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  if (table == 0) return;
  // The table has to be stored first, because the setup calls below look up objects through it.
  // The form is selected only after setup has bound the form handles.
  g[self].table() = table;
  ShuttleControllerReset(g, self);
  ShuttleControllerSetup(g, self);
  g.Call(sym::game::ComponentShakeClear, self.address + ShuttleController::kShake);
  ShuttleSelectForm(g, self, 0);
  g.Call(sym::game::ComponentRefReset, self.address + ShuttleController::kCarrierRef, 1u);
}

// Binds everything the controller draws. The forms must come first: the body position is read from
// form 0, and the launchers' stored matrices are made relative to forms 2 and 1.
void ShuttleControllerSetup(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  for (u32 f = 0; f < 3; ++f) {
    c.form_children()[f] =
        ShuttleBindChild(g, self, f, self.address + ShuttleController::kFormHandles + 4 * f);
  }
  const u32 position =
      g.Call(sym::game::HandleGetPosition, Table(g, self), u32{c.form_handles()[0]});
  // If form 0 has no position, the body position keeps its earlier words.
  if (position != 0) CopyWords(g, self.address + ShuttleController::kBodyPosition, position, 3);
  ShuttleBindChild(g, self, kSpareEntry, self.address + ShuttleController::kSpareHandle);
  const u32 object = g.Call(sym::game::ObjectFromHandle, Table(g, self), u32{c.spare()});
  if (object != 0) ObjectSetFlag8(g, object, 1);
  StopAnimation(g, self, c.spare());
  g.Call(sym::game::ComponentRefCreate, self.address + ShuttleController::kCarrierRef, 0x7100001u,
         1u);
  // These refs only receive a value here, unlike the carrier's, which is created at once. Launcher
  // B creates the shell ref when it fires, and launcher A the launch ref.
  g.Call(sym::game::SetMember4, self.address + ShuttleController::kShellRef, 0x710001Du);
  g.Call(sym::game::SetMember4, self.address + ShuttleController::kLaunchRef, 0x710001Du);
  g.Call(sym::game::SetMember4, self.address + ShuttleController::kWreckRef, 0x710001Au);
  ShuttleSetupStations(g, self);
  ShuttleSetupMovers(g, self);
  ShuttleSetupLauncherA(g, self);
  ShuttleSetupLauncherB(g, self);
}

// Looks up one entry's child, writes its handle to the guest address in out and returns the child.
// A missing child gives kNoHandle and 0 together, so callers can store both results without a
// check and the two always agree.
u32 ShuttleBindChild(Env& g, Guest<ShuttleController> self, u32 index, u32 out) {
  const u32 child =
      g.Call(sym::game::ChildListFindById, g[CurrentWorldRoot(g)].child_list_owner().Get().address,
             ChildIdOf(index));
  if (child == 0) {
    g.Store<u32>(out, kNoHandle);
    return 0;
  }
  const u32 h = g.Load<u32>(child + 52);
  g.Store<u32>(out, h);
  g.Store<u32>(child + 224, 0);
  const u32 table = Table(g, self);
  // The spare entry gets no linked value, so the fallback in ClipValueOf is never applied to it.
  if (index < kSpareEntry)
    g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, ClipValueOf(index));
  g.Call(sym::game::HandleSetAnimationModes, table, h, 1u);
  g.Call(sym::game::HandleSetTimedMode, table, h, 0u, 1u, 1u);
  // Bound objects start outside the world and stay undrawn until a later step shows them.
  SetInWorld(g, self, h, 0);
  SetFlag4(g, self, h, 1);
  return child;
}

void ShuttleSetupStations(Env& g, Guest<ShuttleController> self) {
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    const ShuttleStation s = StationOf(g, self, k);
    for (u32 j = 0; j < 3; ++j) {
      // The id table holds three words per station in a row: station 2, child 1 is entry 7, at
      // byte 28.
      s.children()[j] = g.Call(sym::game::ChildListFindById, owner,
                               g.Load<u32>(kShuttleStationIds + 4 * (3 * k + j)));
    }
    g.Call(sym::game::SetMember4, s.Address() + ShuttleStation::kRefA, 0x710001Au);
    g.Call(sym::game::SetMember4, s.Address() + ShuttleStation::kRefB, 0x710001Cu);
  }
}

void ShuttleSetupMovers(Env& g, Guest<ShuttleController> self) {
  const u32 owner = g[CurrentWorldRoot(g)].child_list_owner().Get().address;
  const u32 table = Table(g, self);
  for (u32 i = 0; i < ShuttleController::kMoverCount; ++i) {
    const ShuttleMover m = MoverOf(g, self, i);
    m.state() = 0;
    m.speed() = 0.0f;
    const u32 child =
        g.Call(sym::game::ChildListFindById, owner, g.Load<u32>(kShuttleMoverIds + 4 * i));
    m.child() = child;
    // A mover without a child still gets a defined state, speed and handle, but its position words
    // are left alone. The handle sits at byte 52 of the child, as in ShuttleBindChild.
    m.handle() = child != 0 ? g.Load<u32>(child + 52) : kNoHandle;
    if (child == 0) continue;
    g.Call(sym::game::HandleSetAnimationModes, table, u32{m.handle()}, 0u);
    // Movers are put in the world at once, unlike the objects bound through ShuttleBindChild.
    SetInWorld(g, self, m.handle(), 1);
    const u32 p = g.Call(sym::game::HandleGetPosition, table, u32{m.handle()});
    if (p == 0) continue;
    // Both position copies are filled from the same three words, so a mover starts with them
    // equal.
    CopyWords(g, m.Address() + 24, p, 3);
    CopyWords(g, m.Address() + ShuttleMover::kCurrent, p, 3);
  }
}

void ShuttleSetupLauncherA(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  c.a_children()[0] = ShuttleBindChild(g, self, 3, self.address + ShuttleController::kAHandles);
  c.a_children()[1] = ShuttleBindChild(g, self, 4, self.address + ShuttleController::kAHandles + 4);
  // Both handles must already be bound here, since the matrix is read through them. LauncherAFire
  // later copies the result as the start of each shot.
  StoreRelativeMatrix(g, self, self.address + ShuttleController::kAStored, c.a_handles()[0],
                      c.form_handles()[2]);
  c.a_state() = 0;
  g.Call(sym::game::SetMember4, self.address + ShuttleController::kALandingRef, 0x710001Du);
  g.Call(sym::game::ComponentRefCreate, self.address + ShuttleController::kATrailRef, 0x7100004u,
         1u);
}

// Shells take the odd entries and fragments the even ones: pair 2 uses entries 9 and 10, which are
// ids 0x40000AC and 0x40000AD.
void ShuttleSetupLauncherB(Env& g, Guest<ShuttleController> self) {
  const ShuttleController c = g[self];
  const u32 launcher = self.address + ShuttleController::kLauncherB;
  for (u32 b = 0; b < 6; ++b) {
    c.b_shell_children()[b] =
        ShuttleBindChild(g, self, 5 + 2 * b, self.address + ShuttleController::kBShells + 4 * b);
    c.b_fragment_children()[b] =
        ShuttleBindChild(g, self, 6 + 2 * b, self.address + ShuttleController::kBFragments + 4 * b);
    g.Call(sym::game::SetMember4,
           launcher + ShuttleLauncherB::kFragmentRefs + ComponentRef::kSize * b, 0x7100023u);
  }
  // Only shell 0 is launched by LauncherBFire, so it alone supplies the stored matrix, relative to
  // form 1 where launcher A uses form 2.
  StoreRelativeMatrix(g, self, self.address + ShuttleController::kBStored, c.b_shells()[0],
                      c.form_handles()[1]);
  c.b_state() = 0;
  g.Call(sym::game::ComponentRefCreate, launcher + ShuttleLauncherB::kTrailRef, 0x710001Eu, 1u);
}

void ShuttleControllerUpdate(Env& g, Guest<ShuttleController> self) {
  if (Table(g, self) == 0) return;
  ShuttleUpdateNoop(g, self);
  g.Call(sym::game::ComponentShakeUpdate, self.address + ShuttleController::kShake);
  ShuttleFormStep(g, self);
  ShuttleStationsStep(g, self);
  ShuttleMoversStep(g, self);
  // While this returns 1, the bounce step replaces both launcher steps and the move step, so a
  // shot in flight stands still. The shake, form, stations and movers have already run for the
  // frame.
  if (g.Call(sym::game::FocusMarkerCleared) == 1) {
    ShuttleBounceStep(g, self);
    return;
  }
  LauncherAStep(g, self);
  g.Call(sym::game::LauncherBStep, self.address);
  ShuttleMoveStep(g, self);
}

// Does nothing, yet it is called on every update and has its own row below, so removing it means
// changing all three places.
void ShuttleUpdateNoop(Env& /*g*/, Guest<ShuttleController> /*self*/) {}

// Changes only bit 3 of the word at 524, and any nonzero value of on sets it: 0x13 becomes 0x1B,
// and clearing turns 0x1B back into 0x13.
void ObjectSetFlag8(Env& g, u32 object, u32 on) {
  const u32 word = g.Load<u32>(object + 524);
  g.Store<u32>(object + 524, on != 0 ? word | 8u : word & ~8u);
}

// The Unwind rows are the handlers whose addresses the constructors pass to their exception
// frames. They are registered as Cdecl, while the other rows are Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerCtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerReset),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerDtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerDelete),
    QV_SYMBOL_ROW(Cdecl, game::ShuttleControllerCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleBodyCtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleBodyDtor),
    QV_SYMBOL_ROW(Cdecl, game::ShuttleBodyCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationCtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationDtor),
    QV_SYMBOL_ROW(Cdecl, game::ShuttleStationCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleLauncherACtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleLauncherADtor),
    QV_SYMBOL_ROW(Cdecl, game::ShuttleLauncherACtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleLauncherBCtor),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleLauncherBDtor),
    QV_SYMBOL_ROW(Cdecl, game::ShuttleLauncherBCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerInit),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerSetup),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleBindChild),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleSetupStations),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleSetupMovers),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleSetupLauncherA),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleSetupLauncherB),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleControllerUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleUpdateNoop),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetFlag8),
};

}  // namespace qv::game
