#pragma once
// The 2-D library's stack of 32 transformation matrices, whose top (the current matrix)
// maps 2-D user space onward; every modifier lets its new transformation act first.

#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

u32 CtmStackOpen(Env& g);
void CtmStackClose(Env& g);
Guest<Matrix> CtmGet(Env& g);
u32 CtmLoadIdentity(Env& g);
u32 CtmRotate(Env& g, f32 angle);
u32 CtmScale(Env& g, f32 sx, f32 sy);
u32 CtmTranslate(Env& g, f32 tx, f32 ty);
// The pushes answer 0 at the limit and when no matrix can be had for the new depth.
u32 CtmPush(Env& g);
u32 CtmPushMultiply(Env& g, Guest<Matrix> m);
u32 CtmPushLoad(Env& g, Guest<Matrix> m);
u32 CtmPop(Env& g);

}  // namespace qv::game
