/*
 * Builds and destroys a GlobalManager in guest memory and ties it to the objects of the current
 * world. The constructor leaves records at zero and handles at kNoHandle; GlobalManagerSetup later
 * stores the world's object table and level, resets the run state and calls the five Bind
 * routines. Those look records up in the level by id, so table and level must be stored before
 * they run. Body, launcher and marker objects go through GlobalManagerBindItem, which turns an
 * item number into an id, while stations and variants read their ids from guest tables.
 * Destruction and a failed construction share DestroyMembers, which releases members in reverse
 * order of building.
 */
#include "engine/transforms/matrix.h"
#include "game/common/library_entries.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace manager;

constexpr u32 kStationRefs[] = {ShuttleStation::kRefA, ShuttleStation::kRefB};
// Taken relative to launcher A, because the launcher's constructor and destructor receive its own
// address and not the manager's.
constexpr u32 kLauncherARefs[] = {GlobalManager::kATrailRef - GlobalManager::kLauncherA,
                                  GlobalManager::kALandingRef - GlobalManager::kLauncherA};
constexpr u32 kItemCount = 39;
constexpr u32 kMarkerItem = 38;

// The item table, built in the routine's frame on each call in the game.
u32 ItemId(u32 item) {
  // Items 0 to 25 have irregular ids and need the table. Items 26 to 37 run in sequence from
  // 0x40000A8, so item 30 gives 0x40000AC, and item 38 has an id of its own.
  constexpr u32 kIds[26] = {0x400011E, 0x400011A, 0x400011C, 0x4000137, 0x400013B, 0x4000139,
                            0x400011D, 0x4000119, 0x400011B, 0x4000136, 0x400013A, 0x4000138,
                            0x4000122, 0x4000121, 0x4000123, 0x4000124, 0x400012A, 0x4000129,
                            0x400012B, 0x400012C, 0x4000126, 0x4000125, 0x4000127, 0x4000128,
                            0x400011F, 0x4000120};
  if (item < 26) return kIds[item];
  if (item < kMarkerItem) return 0x40000A8 + (item - 26);
  return 0x400013D;
}
// The order of the tests matters: item 27 is odd and would get 6 from the general rule if it were
// not caught first. Items 29, 31 and so on to 37 get 6, and the even ones from 26 to 36 fall
// through to 1.
f32 ItemClipValue(u32 item) {
  if (item == 25) return 6.0f;
  if (item == 27) return 12.0f;
  if (item == kMarkerItem) return 5.0f;
  if (item >= 26 && item % 2 == 1) return 6.0f;
  return 1.0f;
}

void BuildRefs(Env& g, u32 base, const u32* offsets, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Call(sym::game::ComponentRefBaseCtor, base + offsets[i]);
}
// Counts down so that refs go in the reverse of the order BuildRefs made them. The test comes
// before the decrement takes effect, so a count of 0 does nothing even though the index is
// unsigned.
void DestroyRefs(Env& g, u32 base, const u32* offsets, u32 count) {
  for (u32 i = count; i-- > 0;) g.Call(sym::game::ComponentRefBaseDtor, base + offsets[i]);
}

// The state is the last member built: 0 body, 1 stations, 2 launcher A, 3 launcher B.
void DestroyMembers(Env& g, Guest<GlobalManager> self, u32 last) {
  // kNoHandle doubles as the state in which no member is built yet. It has to be handled before
  // the comparisons below, which fall through from the last member built to the first: state 2
  // skips launcher B, then destroys launcher A, the stations and the body.
  if (last == kNoHandle) return;
  if (last >= 3) ManagerLauncherBDtor(g, self.address + GlobalManager::kLauncherB);
  if (last >= 2) ManagerLauncherADtor(g, self.address + GlobalManager::kLauncherA);
  if (last >= 1) {
    g.Call(sym::game::DestroyMemberArray, self.address + GlobalManager::kStations,
           u32{ShuttleStation::kSize}, GlobalManager::kStationCount,
           sym::game::ManagerStationDtor.address);
  }
  ManagerBodyDtor(g, self.address + GlobalManager::kBody);
}

// Copies the 16 words of an object's matrix to a guest address. When the lookup gives no matrix
// the destination keeps its previous contents.
void CopyMatrixOf(Env& g, Guest<GlobalManager> self, u32 to, u32 handle) {
  const u32 m = g.Call(sym::game::HandleGetMatrix, Table(g, self), handle);
  if (m != 0) shuttle::CopyWords(g, to, m, 16);
}

}  // namespace

u32 GlobalManagerCtor(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  m.vtable() = kManagerVtable;
  {
    // The frame starts with nothing built, and each SetState comes only after a member is
    // complete. A failure inside the station array is therefore seen as state 0, and just the body
    // is destroyed. The shake component is built last, under state 3, and has no state of its own.
    ExceptionFrame frame(g, sym::game::GlobalManagerCtorUnwind.address, self.address, kNoHandle);
    ManagerBodyCtor(g, self.address + GlobalManager::kBody);
    frame.SetState(0);
    g.Call(sym::game::ConstructMemberArray, self.address + GlobalManager::kStations,
           u32{ShuttleStation::kSize}, GlobalManager::kStationCount,
           sym::game::ManagerStationCtor.address, sym::game::ManagerStationDtor.address);
    frame.SetState(1);
    ManagerLauncherACtor(g, self.address + GlobalManager::kLauncherA);
    frame.SetState(2);
    ManagerLauncherBCtor(g, self.address + GlobalManager::kLauncherB);
    frame.SetState(3);
    g.Call(sym::game::ComponentShakeCtor, self.address + GlobalManager::kShake);
  }
  for (u32 k = 0; k < 6; ++k) {
    m.firsts()[k] = 0;
    m.seconds()[k] = 0;
  }
  m.first() = kNoHandle;
  m.second() = kNoHandle;
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      StationOf(g, self, e).children()[k] = 0;
      VariantOf(g, self, e).records()[k] = 0;
      // Slots are grouped by station, three to each, so station 2 with k = 1 uses slot 7.
      // GlobalManagerBindBody fills them with the same formula.
      m.station_records()[3 * e + k] = 0;
    }
  }
  m.marker_record() = 0;
  for (u32 i = 0; i < 2; ++i) {
    m.a_handles()[i] = kNoHandle;
    m.a_children()[i] = 0;
  }
  for (u32 k = 0; k < 6; ++k) {
    m.b_shells()[k] = kNoHandle;
    m.b_fragments()[k] = kNoHandle;
    m.b_shell_children()[k] = 0;
    m.b_fragment_children()[k] = 0;
  }
  // Table and level stay zero until GlobalManagerSetup finds a world. Mode, sequence and the
  // launcher states are not written here either; GlobalManagerReset sets them.
  m.table() = 0;
  m.level() = 0;
  g.Call(sym::game::AudioLoadRequest, kManagerSoundName1, kManagerSound1);
  g.Call(sym::game::AudioLoadRequest, kManagerSoundName2, kManagerSound2);
  g.Call(sym::game::AudioLoadRequest, kManagerSoundName3, kManagerSound3);
  return self.address;
}

void GlobalManagerDtor(Env& g, Guest<GlobalManager> self) {
  g[self].vtable() = kManagerVtable;
  StopSound(g, kManagerSound1);
  StopSound(g, kManagerSound2);
  StopSound(g, kManagerSound3);
  // The shake component was built after the members that carry a state, so it goes first. State 3
  // then stands for a fully built set.
  g.Call(sym::game::ComponentShakeDtor, self.address + GlobalManager::kShake);
  DestroyMembers(g, self, 3);
}

// Bit 0 of flags asks for the memory to be freed as well. The address is returned in both cases,
// so after a free it is only a value and must not be read through.
u32 GlobalManagerDelete(Env& g, Guest<GlobalManager> self, u32 flags) {
  GlobalManagerDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Returns the run state to its start but leaves the bound records, handles, table and level alone,
// so it does not undo a binding.
void GlobalManagerReset(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  m.mode() = 99;
  m.body_flag() = 0;
  m.direction() = 0;
  SetMatrixIdentity(g, Guest<Matrix>{self.address + GlobalManager::kAnchor});
  SetMatrixIdentity(g, Guest<Matrix>{self.address + GlobalManager::kBase});
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    StationOf(g, self, e).state() = 0;
    VariantOf(g, self, e).chosen() = 0;
  }
  m.a_state() = 0;
  StopSound(g, kManagerSound1);
  SetMatrixIdentity(g, Guest<Matrix>{self.address + GlobalManager::kAMatrix});
  m.b_state() = 0;
  g.Call(sym::game::ComponentShakeClear, self.address + GlobalManager::kShake);
  m.sequence() = -1;
}

u32 ManagerBodyCtor(Env& g, u32 body) {
  // The kBodyRefs offsets count from the start of the manager, while the caller passes the address
  // of the body inside it, so the manager's address is recovered first.
  const u32 self = body - GlobalManager::kBody;
  BuildRefs(g, self, GlobalManager::kBodyRefs, 5);
  return body;
}
u32 ManagerBodyDtor(Env& g, u32 body) {
  DestroyRefs(g, body - GlobalManager::kBody, GlobalManager::kBodyRefs, 5);
  return body;
}
u32 ManagerStationCtor(Env& g, u32 station) {
  BuildRefs(g, station, kStationRefs, 2);
  return station;
}
u32 ManagerStationDtor(Env& g, u32 station) {
  DestroyRefs(g, station, kStationRefs, 2);
  return station;
}
u32 ManagerLauncherACtor(Env& g, u32 launcher) {
  BuildRefs(g, launcher, kLauncherARefs, 2);
  return launcher;
}
u32 ManagerLauncherADtor(Env& g, u32 launcher) {
  DestroyRefs(g, launcher, kLauncherARefs, 2);
  return launcher;
}
u32 ManagerLauncherBCtor(Env& g, u32 launcher) {
  g.Call(sym::game::ComponentRefBaseCtor, launcher + ShuttleLauncherB::kTrailRef);
  for (u32 k = 0; k < ShuttleLauncherB::kFragmentRefCount; ++k) {
    g.Call(sym::game::ComponentRefBaseCtor,
           launcher + ShuttleLauncherB::kFragmentRefs + ComponentRef::kSize * k);
  }
  return launcher;
}
u32 ManagerLauncherBDtor(Env& g, u32 launcher) {
  // Fragment refs go from last to first and the trail ref after them, mirroring the constructor.
  for (u32 k = ShuttleLauncherB::kFragmentRefCount; k-- > 0;) {
    g.Call(sym::game::ComponentRefBaseDtor,
           launcher + ShuttleLauncherB::kFragmentRefs + ComponentRef::kSize * k);
  }
  g.Call(sym::game::ComponentRefBaseDtor, launcher + ShuttleLauncherB::kTrailRef);
  return launcher;
}

// Takes the state numbers that GlobalManagerCtor sets on its frame, so a change to the order of
// construction there must be matched in DestroyMembers.
void GlobalManagerCtorCleanup(Env& g, u32 state, u32 self) {
  DestroyMembers(g, Guest<GlobalManager>{self}, state);
}

void GlobalManagerSetup(Env& g, Guest<GlobalManager> self) {
  const u32 context = CurrentWorldRoot(g).address;
  // Without a world root or an object table nothing is changed: an earlier binding stays as it was
  // and kManagerStage is not cleared.
  if (context == 0) return;
  const WorldRoot w = g[Guest<WorldRoot>{context}];
  if (w.object_table().Get().address == 0) return;
  const GlobalManager m = g[self];
  m.table() = w.object_table().Get().address;
  m.level() = w.child_list_owner().Get().address;
  // Must come before the binds. It sets the base matrix to identity, and GlobalManagerBindBody
  // then copies the first item's matrix over it; the other way round that copy would be lost.
  GlobalManagerReset(g, self);
  GlobalManagerBindBody(g, self);
  GlobalManagerBindLauncherA(g, self);
  GlobalManagerBindLauncherB(g, self);
  GlobalManagerBindStations(g, self);
  GlobalManagerBindVariants(g, self);
  g[kManagerStage] = 0;
}

// Finds one item's record in the level, optionally puts its object in the starting state, and
// returns the record. An item number of 39 or more is looked up as id 0. If no record is found the
// result is 0 and the slot at out is not written, so it keeps its earlier value. An out of 0 means
// the caller doesn't want the handle.
u32 GlobalManagerBindItem(Env& g, Guest<GlobalManager> self, u32 item, u32 out, u32 reset) {
  const u32 id = item < kItemCount ? ItemId(item) : 0;
  const u32 node = g.Call(sym::game::ChildListFindById, u32{g[self].level()}, id);
  if (node == 0) return 0;
  const u32 h = g.Load<u32>(node + 52);
  // Only the low byte counts and it must be exactly 1, so 0x101 resets the object while 2 does
  // not.
  if ((reset & 0xFF) == 1) {
    const u32 table = Table(g, self);
    g.Store<u32>(node + 224, 0);
    g.Call(sym::game::HandleSetAnimation, table, h, 0u);
    g.Call(sym::game::HandleSetLinkedValue, table, h, 0u, ItemClipValue(item));
    // Items 3 and 9 are the fourth entries of the two sets of six bound in GlobalManagerBindBody,
    // and they alone get mode 2.
    g.Call(sym::game::HandleSetTimedMode, table, h, 0u, item == 3 || item == 9 ? 2u : 1u, 1u);
    SetInWorld(g, self, h, 0);
    SetFlag4(g, self, h, 0);
    g.Call(sym::game::HandleSetAnimationModes, table, h, 1u);
  }
  if (out != 0) g.Store<u32>(out, h);
  return node;
}

void GlobalManagerBindBody(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  for (u32 k = 0; k < 6; ++k) {
    m.firsts()[k] = GlobalManagerBindItem(g, self, k, 0, 1);
    m.seconds()[k] = GlobalManagerBindItem(g, self, k + 6, 0, 1);
  }
  // If item 0 is absent the base matrix stays at the value it had, which is identity when called
  // from GlobalManagerSetup.
  if (m.firsts()[0] != 0) {
    CopyMatrixOf(g, self, self.address + GlobalManager::kBase, HandleOf(g, m.firsts()[0]));
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    for (u32 k = 0; k < 3; ++k) {
      // Item numbers run by k in steps of four, but slots run by station: station 1 with k = 2
      // binds item 21 into slot 5.
      m.station_records()[3 * e + k] = GlobalManagerBindItem(g, self, 12 + e + 4 * k, 0, 1);
    }
  }
  m.marker_record() = GlobalManagerBindItem(g, self, kMarkerItem, 0, 1);
  g.Call(sym::game::ComponentRefCreate, self.address + 272, 0x7100001u, 1u);
  g.Call(sym::game::SetMember4, self.address + 368, 0x710001Du);
  g.Call(sym::game::SetMember4, self.address + 464, 0x710001Du);
  g.Call(sym::game::SetMember4, self.address + 560, 0x710001Au);
  g.Call(sym::game::ComponentRefCreate, self.address + 656, 0x710001Cu, 1u);
}

void GlobalManagerBindLauncherA(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  // Repeats part of GlobalManagerReset, so the launcher also starts from state 0 with its sound
  // stopped when this routine is called by itself.
  m.a_state() = 0;
  StopSound(g, kManagerSound1);
  m.a_speed() = 1.0f;
  m.a_children()[0] =
      GlobalManagerBindItem(g, self, 24, self.address + GlobalManager::kAHandles, 1);
  m.a_children()[1] =
      GlobalManagerBindItem(g, self, 25, self.address + GlobalManager::kAHandles + 4, 1);
  // Reads the handle that the first bind above writes through its out address, so it has to follow
  // that call.
  CopyMatrixOf(g, self, self.address + GlobalManager::kAStored, m.a_handles()[0]);
  g.Call(sym::game::SetMember4, self.address + GlobalManager::kALandingRef, 0x710001Du);
  g.Call(sym::game::ComponentRefCreate, self.address + GlobalManager::kATrailRef, 0x7100004u, 1u);
}

void GlobalManagerBindLauncherB(Env& g, Guest<GlobalManager> self) {
  const GlobalManager m = g[self];
  m.b_state() = 0;
  // Shells take the even items and fragments the odd ones. For k = 2 these are items 30 and 31,
  // whose handles go 8 bytes into their arrays.
  for (u32 k = 0; k < 6; ++k) {
    m.b_shell_children()[k] = GlobalManagerBindItem(
        g, self, 26 + 2 * k, self.address + GlobalManager::kBShells + 4 * k, 1);
    m.b_fragment_children()[k] = GlobalManagerBindItem(
        g, self, 27 + 2 * k, self.address + GlobalManager::kBFragments + 4 * k, 1);
    g.Call(sym::game::SetMember4,
           self.address + GlobalManager::kBFragmentRefs + ComponentRef::kSize * k, 0x7100023u);
  }
  // Only the first shell's matrix is kept, and it is read after the loop has filled its handle.
  CopyMatrixOf(g, self, self.address + GlobalManager::kBStored, m.b_shells()[0]);
  g.Call(sym::game::ComponentRefCreate, self.address + GlobalManager::kBTrailRef, 0x710001Eu, 1u);
}

void GlobalManagerBindStations(Env& g, Guest<GlobalManager> self) {
  const u32 level = g[self].level();
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ShuttleStation s = StationOf(g, self, e);
    for (u32 k = 0; k < 3; ++k) {
      // The id table holds rows of four words, one row for each k. Station 1 with k = 2 reads word
      // 9, at byte offset 36.
      s.children()[k] = g.Call(sym::game::ChildListFindById, level,
                               g.Load<u32>(kManagerStationIds + 4 * (4 * k + e)));
    }
    // A record the level lacks is skipped.
    if (s.children()[1] != 0)
      g.Call(sym::game::HandleAddChildToWorld, level, HandleOf(g, s.children()[1]));
    if (s.children()[2] != 0) SetInWorld(g, self, HandleOf(g, s.children()[2]), 0);
    g.Call(sym::game::SetMember4, s.Address() + ShuttleStation::kRefA, 0x710001Au);
    g.Call(sym::game::SetMember4, s.Address() + ShuttleStation::kRefB, 0x710001Cu);
  }
}

void GlobalManagerBindVariants(Env& g, Guest<GlobalManager> self) {
  const u32 level = g[self].level();
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ManagerVariantGroup v = VariantOf(g, self, e);
    v.chosen() = 0;
    for (u32 k = 0; k < 3; ++k) {
      const u32 record = g.Call(sym::game::ChildListFindById, level,
                                g.Load<u32>(kManagerVariantIds + 4 * (4 * k + e)));
      // Stored before the test, so a record missing from this level clears one left from an
      // earlier binding. Its saved position, however, is not touched.
      v.records()[k] = record;
      if (record == 0) continue;
      const u32 p = g.Call(sym::game::HandleGetPosition, Table(g, self), HandleOf(g, record));
      if (p != 0)
        shuttle::CopyWords(g, v.Address() + ManagerVariantGroup::kPositions + 12 * k, p, 3);
    }
  }
}

// Each row pairs a routine with its calling convention. The constructor's unwind entry is the one
// Cdecl row; the others take the object's address as Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerCtor),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerDtor),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerDelete),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerReset),
    QV_SYMBOL_ROW(Thiscall, game::ManagerBodyCtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerBodyDtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerStationCtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerStationDtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherACtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherADtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBCtor),
    QV_SYMBOL_ROW(Thiscall, game::ManagerLauncherBDtor),
    QV_SYMBOL_ROW(Cdecl, game::GlobalManagerCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerSetup),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindItem),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindBody),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindLauncherA),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindLauncherB),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindStations),
    QV_SYMBOL_ROW(Thiscall, game::GlobalManagerBindVariants),
};

}  // namespace qv::game
