/*
 * Steps each station through a cycle of states kept in its record. State 0 waits for the current
 * actor to match the station, 1 for the first object's flag after clip 0, 2 for a time limit and 3
 * for that flag after clip 1, which leads back to 0. Activation and deactivation start those clips
 * on the station's objects, write the new state and leave the movers to routines chosen by kind.
 */
#include "game/machines/shuttle_calls.h"
#include "game/machines/shuttle_controller.h"
#include "game/records/actor_record.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/machines.h"

namespace qv::game {
namespace {

using namespace shuttle;

constexpr u32 kFirstArea = 0x4000001;

// The handle of the station's object j, or -1 when the level lacks it.
u32 ObjectHandle(Env& g, const ShuttleStation& s, u32 j) {
  const u32 child = s.children()[j];
  return child != 0 ? g.Load<u32>(child + 52) : kNoHandle;
}

// Each of the station's three objects: clip `clip` at 1.0 played once, in the world.
void StartObjects(Env& g, Guest<ShuttleController> self, const ShuttleStation& s, u32 modes,
                  u32 clip, bool flag) {
  const u32 table = Table(g, self);
  for (u32 j = 0; j < 3; ++j) {
    const u32 h = ObjectHandle(g, s, j);
    // A missing object is skipped and the rest still start, so a level may supply fewer than
    // three.
    if (h == kNoHandle) continue;
    g.Call(sym::game::HandleSetAnimationModes, table, h, modes);
    g.Call(sym::game::HandleSetLinkedValue, table, h, clip, 1.0f);
    g.Call(sym::game::HandleSetTimedMode, table, h, clip, 2u, 0u);
    SetInWorld(g, self, h, 1);
    if (flag) SetFlag4(g, self, h, 1);
    StopAnimation(g, self, h);
  }
}

// The first object answers for all three. Without a handle for it the result is false, so states 1
// and 3 hold.
bool FirstObjectEnded(Env& g, Guest<ShuttleController> self, const ShuttleStation& s) {
  const u32 h = ObjectHandle(g, s, 0);
  return h != kNoHandle && ShuttleHandleFlag(g, self, h) != 0;
}

}  // namespace

void ShuttleStationsStep(Env& g, Guest<ShuttleController> self) {
  for (u32 k = 0; k < ShuttleController::kStationCount; ++k) {
    const ShuttleStation s = StationOf(g, self, k);
    switch (u32{s.state()}) {
      case 0: {
        const ActorRecord focus = g[CurrentActor(g)];
        // Kinds above 2 are not started by this step, though ShuttleStationActivate itself does
        // not check for them.
        if (s.kind() <= 2 && focus.id() == kFirstArea &&
            focus.spot() == g.Load<u32>(kShuttleStationSpots + 4 * k)) {
          ShuttleStationActivate(g, self, k);
        }
        break;
      }
      case 1:
        if (FirstObjectEnded(g, self, s)) {
          s.state() = 2;
          s.stamp() = Now(g);
        }
        break;
      case 2:
        // The limit must be exceeded, not just reached: a kind 1 station stamped at 1000 stays at
        // 13000 and deactivates at 13001.
        if (Now(g) - s.stamp() > ShuttleStationTimeLimit(g, self, k)) {
          ShuttleStationDeactivate(g, self, k);
        }
        break;
      case 3:
        if (FirstObjectEnded(g, self, s)) s.state() = 0;
        break;
      default:
        break;
    }
  }
}

void ShuttleStationActivate(Env& g, Guest<ShuttleController> self, u32 k) {
  const ShuttleStation s = StationOf(g, self, k);
  StartObjects(g, self, s, 1, 0, true);
  s.state() = 1;
  if (s.kind() == 2) {
    MoversStartSingles(g, self, k);
  } else if (s.kind() == 1) {
    MoversStartPairs(g, self, k);
  }
}

void ShuttleStationDeactivate(Env& g, Guest<ShuttleController> self, u32 k) {
  const ShuttleStation s = StationOf(g, self, k);
  StartObjects(g, self, s, 4, 1, false);
  s.state() = 3;
  // Kind 0 has no mover work at either end. The default takes kinds outside 0 to 2, for which
  // activation started no movers.
  switch (s32{s.kind()}) {
    case 0:
      break;
    case 1:
      MoversFreezeFalling(g, self, k);
      break;
    case 2:
      MoversSendBack(g, self, k);
      break;
    default:
      MoversReset(g, self, k);
      break;
  }
}

u32 ShuttleStationTimeLimit(Env& g, Guest<ShuttleController> self, u32 k) {
  const s32 kind = StationOf(g, self, k).kind();
  if (kind == 0) return 15000;
  if (kind == 1) return 12000;
  return 10000;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationsStep),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationActivate),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationDeactivate),
    QV_SYMBOL_ROW(Thiscall, game::ShuttleStationTimeLimit),
};

}  // namespace qv::game
