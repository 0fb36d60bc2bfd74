/*
 * Decides whether a launcher B fragment has met something, once for the shuttle controller and
 * once for the global manager. Both tests take the fragment's box from its child and try the focus
 * record, then a height limit, then the machine's own parts, answering 1 at the first match. The
 * order matters because a focus hit also knocks the focus record back. Boxes and records travel as
 * guest addresses, with 0 for none.
 */
#include "game/behaviour/box_hits.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/manager.h"
#include "game/machines/manager_calls.h"
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/actor_record.h"
#include "game/records/shell.h"
#include "symbols/game/commands.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

constexpr u32 kBoxBytes = 24;
constexpr u32 kClosed = 3;
constexpr u32 kNoForm = 3;
constexpr u32 kLastPair = 5;
constexpr u32 kKnockBackAction = 19;

u32 Owner(Env& g) {
  return g[CurrentWorldRoot(g)].child_list_owner().Get().address;
}

// Part `part` of the child behind `record` into `box`; false for a record the level lacked
// or a box the owner did not fill.
bool PartBox(Env& g, u32 owner, u32 record, u32 box, u32 part) {
  if (record == 0) return false;
  return g.Call(sym::game::ChildGetBox, owner, g.Load<u32>(record), box, part) != 0;
}
u32 PartCount(Env& g, u32 owner, u32 record) {
  return record == 0 ? 0u : g.Call(sym::game::HandleFindChildAction, owner, g.Load<u32>(record));
}

// Box `a` against part 0 of the record's child (or each of its parts when `all`).
template <class R>
using BoxTest = u32 (*)(Env&, Guest<R>, u32, u32);
// Each part's box overwrites scratch, so scratch must not be the buffer behind a. With all false
// the single pass still copes with a record of 0, because PartBox refuses it.
template <class R>
bool MeetsChild(Env& g, Guest<R> self, BoxTest<R> test, u32 a, u32 record, u32 scratch, bool all) {
  const u32 owner = Owner(g);
  const u32 parts = all ? PartCount(g, owner, record) : 1u;
  for (u32 v = 0; v < parts; ++v) {
    if (PartBox(g, owner, record, scratch, v) && test(g, self, a, scratch) == 1) return true;
  }
  return false;
}

}  // namespace

void FocusKnockBack(Env& g) {
  if (g[CurrentShell(g)].mode() == 2) return;
  SnapActor(g, CurrentActor(g), kKnockBackAction);
}

u32 ManagerBoxHitsBox(Env& g, Guest<GlobalManager> self, u32 p, u32 q) {
  const Guest<ActorRecord> focus = CurrentActor(g);
  // With q 0 the focus record's box is used; without a focus record r stays 0, which counts as no
  // hit. A p of 0 does the same, so callers can pass on a box they could not get.
  const u32 r = q != 0 ? q : (focus ? g[focus].box().Address() : 0);
  if (p == 0 || r == 0) return 0;
  return BoxCornersHitBox(g, self.address, p, r, kManagerTriangles);
}

u32 ManagerFragmentHit(Env& g, Guest<GlobalManager> self, u32 k) {
  const GlobalManager m = g[self];
  const u32 mode = m.mode();
  // Leaving here also keeps seconds() below from being indexed with 3: the modes that can reach it
  // are 0, 1, 2, 4 and 5.
  if (mode == kClosed) return 1;
  GuestFrame frame(g, self.address, 2 * kBoxBytes);
  const u32 box_a = frame.Local(4 + 2 * kBoxBytes, kBoxBytes);
  const u32 other = frame.Local(4 + kBoxBytes, kBoxBytes);
  // A fragment without a box carries on with 0: it meets no part, yet the height limit can still
  // answer 1.
  const u32 a = PartBox(g, Owner(g), m.b_shell_children()[k], box_a, 0) ? box_a : 0;
  if (g.Call(sym::game::FocusIndexInRange) == 0 && ManagerBoxHitsBox(g, self, a, 0) == 1) {
    // The hit counts either way; a cleared marker merely skips the knock-back.
    if (g.Call(sym::game::FocusMarkerCleared) == 1) return 1;
    FocusKnockBack(g);
    return 1;
  }
  // Height of fragment k, the second float of its 12-byte position: for k 2 the offset into the
  // launcher is 28 + 24 + 4 = 56.
  const f32 y = g.Load<f32>(self.address + GlobalManager::kLauncherB + 28 + 12 * k + 4);
  if (f64{y} <= g[kCameraOrbitRootBias]) return 1;
  const BoxTest<GlobalManager> test = ManagerBoxHitsBox;
  if (GlobalManagerFreeStations(g, self) != 0) {
    for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
      // The records lie three to a station and the state picks one of the first two: station 2
      // with a nonzero state reads entry 3 * 2 + 1 = 7.
      const u32 slot = manager::StationOf(g, self, e).state() != 0 ? 1 : 0;
      if (MeetsChild(g, self, test, a, m.station_records()[3 * e + slot], other, true)) return 1;
    }
  } else if (mode <= kLastPair) {
    if (MeetsChild(g, self, test, a, m.seconds()[mode], other, false)) return 1;
  } else {
    return 1;
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ManagerVariantGroup v = manager::VariantOf(g, self, e);
    const u32 c = v.chosen();
    if (c == 0) continue;
    // The choice counts from 1, as 0 means none, so the first record lies at 48 + 4 = 52.
    const u32 record = g.Load<u32>(v.Address() + 48 + 4 * c);
    if (MeetsChild(g, self, test, a, record, other, true)) return 1;
  }
  for (u32 e = 0; e < GlobalManager::kStationCount; ++e) {
    const ShuttleStation s = manager::StationOf(g, self, e);
    if (s.state() == 0 && MeetsChild(g, self, test, a, s.children()[0], other, false)) return 1;
  }
  return 0;
}

u32 LauncherBFragmentHit(Env& g, Guest<ShuttleController> self, u32 k) {
  const ShuttleController c = g[self];
  const u32 form = c.form();
  if (form == kNoForm) return 1;
  GuestFrame frame(g, self.address, 2 * kBoxBytes);
  const u32 box_a = frame.Local(4 + 2 * kBoxBytes, kBoxBytes);
  const u32 other = frame.Local(4 + kBoxBytes, kBoxBytes);
  const u32 a = PartBox(g, Owner(g), c.b_shell_children()[k], box_a, 0) ? box_a : 0;
  if (g.Call(sym::game::FocusIndexInRange) == 0 && BoxHitsBox(g, self, a, 0) == 1) {
    FocusKnockBack(g);
    return 1;
  }
  const ShuttleLauncherB b =
      g[Guest<ShuttleLauncherB>{self.address + ShuttleController::kLauncherB}];
  if (f64{b.positions()[3 * k + 1]} <= g[kTargetWindowHalfWidth]) return 1;
  const BoxTest<ShuttleController> test = BoxHitsBox;
  // Only part 0 is tested here, as for the movers and stations below. The form picks a word from
  // byte 52 on, so form 2 reads byte 60.
  if (MeetsChild(g, self, test, a, g.Load<u32>(self.address + 52 + 4 * form), other, false))
    return 1;
  for (u32 r = 0; r < ShuttleController::kMoverCount; ++r) {
    if (MeetsChild(g, self, test, a, shuttle::MoverOf(g, self, r).child(), other, false)) return 1;
  }
  for (u32 e = 0; e < ShuttleController::kStationCount; ++e) {
    if (MeetsChild(g, self, test, a, shuttle::StationOf(g, self, e).children()[1], other, false)) {
      return 1;
    }
  }
  return 0;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LauncherBFragmentHit),
    QV_SYMBOL_ROW(Thiscall, game::ManagerFragmentHit),
    QV_SYMBOL_ROW(Thiscall, game::ManagerBoxHitsBox),
};

}  // namespace qv::game
