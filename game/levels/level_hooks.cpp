#include "game/levels/level_hooks.h"

#include "game/behaviour/assembly_records.h"
#include "game/common/image_data.h"
#include "game/machines/manager_records.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"

namespace qv::game {

void LevelUpdateStepE(u32 /*record*/) {}
void LevelCreateStepB(u32 /*record*/) {}
void LevelDrawStepF(u32 /*record*/) {}
void LevelStartStepH(u32 /*record*/) {}
void LevelCreateStepE(u32 /*record*/) {}
void LevelUpdateStepL(u32 /*record*/) {}
void LevelUpdateStepH(u32 /*record*/) {}
void LevelDrawStepA(u32 /*record*/) {}
void LevelCreateStepC(u32 /*record*/) {}
// The game reads the record's +16 and +12 here and uses neither.
void LevelDrawStepD(u32 /*record*/) {}
void LevelDrawStepB(u32 /*record*/) {}

void LevelCreateStepF(Env& g, u32 /*record*/) {
  g[kAssemblyCinematic] = 1;
  g[kAssemblyCinematicStamp] = 0;
}

void LevelCreateStepD(Env& g) {
  g[kLevelDepthFlag] = 1;
}

void DeleteLevelExtra(Env& g) {
  if (const u32 extra = g.Load<u32>(kTrackStateObjectC); extra != 0) {
    g.Call(sym::game::AngleSlotRecordDeletingDtor, extra, 1u);
  }
  g.Store<u32>(kTrackStateObjectC, 0);
}

void EmptyMethodWithArg(u32 /*self*/, u32 /*x*/) {}
void LevelScreenDtorBody(u32 /*self*/) {}

// The same body as the panel box's divisor routine, which it is in the image.
u8 ByteGcd(Env& g, u8 a, u8 b) {
  return g.Call(sym::game::GreatestCommonDivisor, a, b);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LevelUpdateStepE),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepB),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawStepF),
    QV_SYMBOL_ROW(Cdecl, game::LevelStartStepH),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepE),
    QV_SYMBOL_ROW(Cdecl, game::LevelUpdateStepL),
    QV_SYMBOL_ROW(Cdecl, game::LevelUpdateStepH),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawStepA),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepC),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawStepD),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawStepB),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepF),
    QV_SYMBOL_ROW(Cdecl, game::LevelCreateStepD),
    QV_SYMBOL_ROW(Cdecl, game::DeleteLevelExtra),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodWithArg),
    QV_SYMBOL_ROW(Thiscall, game::LevelScreenDtorBody),
    QV_SYMBOL_ROW(Cdecl, game::ByteGcd),
};

}  // namespace
}  // namespace qv::game
