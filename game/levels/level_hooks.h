#pragma once
// The per-level hook routines the level dispatchers reach that do little or nothing (each
// is called with the running level's record, which only two of them read, without use),
// with four other small routines of level control: an empty method, the in-level screen's
// empty destructor body, the deletion of the level's extra object and a byte greatest
// common divisor.

#include "runtime/guest.h"

namespace qv::game {

void LevelUpdateStepE(u32 record);
void LevelCreateStepB(u32 record);
void LevelDrawStepF(u32 record);
void LevelStartStepH(u32 record);
void LevelCreateStepE(u32 record);
void LevelUpdateStepL(u32 record);
void LevelUpdateStepH(u32 record);
void LevelDrawStepA(u32 record);
void LevelCreateStepC(u32 record);
void LevelDrawStepD(u32 record);
void LevelDrawStepB(u32 record);
// The assembly's step byte 1 and its time stamp 0.
void LevelCreateStepF(Env& g, u32 record);
// The level's one-shot depth flag raised.
void LevelCreateStepD(Env& g);
// The extra object's deleting destructor with flag 1 when there is one; the word cleared.
void DeleteLevelExtra(Env& g);
void EmptyMethodWithArg(u32 self, u32 x);
void LevelScreenDtorBody(u32 self);
// An argument outside 1 to 127 gives 0 at once rather than looping for ever.
u8 ByteGcd(Env& g, u8 a, u8 b);

}  // namespace qv::game
