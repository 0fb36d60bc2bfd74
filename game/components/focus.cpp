/*
 * Answers questions about the current actor's record as 1 or 0. The predicates fetch the record
 * afresh through CurrentActor and keep no state, so an answer holds only for the moment of the
 * call.
 */
#include "game/components/focus.h"

#include "game/records/actor_record.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

constexpr s32 kBusyFirst = 19;
constexpr s32 kBusyLast = 32;
constexpr s32 kMarkerCleared = -1;
constexpr u32 kFirstAreaId = 0x4000001;

ActorRecord Actor(Env& g) {
  return g[CurrentActor(g)];
}

// Both ends of each range count: 400 and 407 match, 399 and 408 do not.
bool OnListedSpot(u32 spot) {
  return spot == 116 || spot == 289 || (spot >= 400 && spot <= 407) || (spot >= 420 && spot <= 427);
}

}  // namespace

u32 FocusIndexInRange(Env& g) {
  const s32 index = Actor(g).index();
  return index >= kBusyFirst && index <= kBusyLast ? 1 : 0;
}

u32 FocusMarkerCleared(Env& g) {
  return Actor(g).marker() == kMarkerCleared ? 1 : 0;
}

u32 FocusIndexInRangeOrCleared(Env& g) {
  // The marker is read only when the index is out of range.
  return FocusIndexInRange(g) != 0 ? 1 : FocusMarkerCleared(g);
}

u32 FocusOnSpot(Env& g) {
  const ActorRecord a = Actor(g);
  return a.id() == kFirstAreaId && OnListedSpot(a.spot()) ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FocusIndexInRange),
    QV_SYMBOL_ROW(Cdecl, game::FocusMarkerCleared),
    QV_SYMBOL_ROW(Cdecl, game::FocusIndexInRangeOrCleared),
    QV_SYMBOL_ROW(Cdecl, game::FocusOnSpot),
};

}  // namespace
}  // namespace qv::game
