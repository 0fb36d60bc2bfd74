#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/behaviour/box_hits.h"

namespace qv::game {

u32 AssemblyBoxHitsBox(Env& g, u32 self, u32 box, u32 target) {
  if (box == 0) return 0;
  const u32 against = target != 0 ? target : stage::FocusAddress(g) + 272;
  return BoxCornersHitBox(g, self, box, against, kAssemblyBoxTriangles);
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::AssemblyBoxHitsBox)};

}  // namespace
}  // namespace qv::game
