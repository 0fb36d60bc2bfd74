#pragma once
// What makes a simulated body usable by the rest of the game: its creation from a template
// with the one instanced model part whose vertices are its elements, the control switches,
// its teardown, the level's library of named bodies, and the node-taking entry routines
// through which everything outside the bodies reaches one (a list node's first word is
// its body).

#include "game/bodies/sim_body.h"

namespace qv::game {

// A level-object node of the body list.
struct SimBodyNode : GuestRecord<16> {
  auto body() const { return Field<Guest<SimBody>, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto next() const { return Field<u32, 8>(); }
  auto previous() const { return Field<u32, 12>(); }
};

// Creation, the model part and control.
u32 SimBodyCreate(Env& g, u32 world, Guest<SimBody> source);
u32 SimBodyBuildModel(Env& g, u32 world, Guest<SimBody> body);
u32 SimBodyCreateOneShot(Env& g, u32 world, Guest<SimBody> source);
u32 SimBodyCopyParams(Env& g, Guest<SimBody> dst, Guest<SimBody> src);
void SimBodyCopyInstanceMode(Env& g, Guest<SimBody> dst, Guest<SimBody> src);
void SimBodySetBillboardMode(Env& g, Guest<SimBody> body, u32 value);
void SimBodySetPattern(Env& g, Guest<SimBody> body, u32 value);
void SimBodySetOneShot(Env& g, Guest<SimBody> body, u32 value);
void SimBodyClear(Env& g, Guest<SimBody> body);
void SimBodyClearElements(Env& g, Guest<SimBody> body);
void SimBodyClearIfRunning(Env& g, Guest<SimBody> body, u32 flag);
void SimBodyApplyMotion(Env& g, Guest<SimBody> body, u32 vector);
void SimBodyTranslate(Env& g, Guest<SimBody> body, u32 vector);
void SimBodySetFrameMatrix(Env& g, Guest<SimBody> body, u32 matrix);
void SimBodySetElementMatrix(Env& g, Guest<SimBody> body, u32 matrix, u32 index);
void SimBodyResetBounds(Env& g, Guest<SimBody> body);
u32 SimBodyUpdateAndDraw(Env& g, Guest<SimBody> body);
void SimBodyFreeImpacts(Env& g, Guest<SimBody> body);
void SimBodyColourParts(Env& g, Guest<SimBody> body);
void SimBodyRadiusFromParts(Env& g, Guest<SimBody> body);
void SimBodyGrowRadius(Env& g, Guest<SimBody> body, u32 element);
void SimBodyApplyTexture(Env& g, Guest<SimBody> body);
u32 PartSetTexture(Env& g, u32 part, u32 texture);
void SimBodyForgetPart(Env& g, u32 part);
void SimBodyNoOp(Env& g);
u32 SimBodyPartColourCallback(Env& g, u32 part, Guest<SimBody> body);
u32 MaterialSetColourCallback(Env& g, u32 material, u32 colour);
u32 SimBodyPartRadiusCallback(Env& g, u32 part, Guest<SimBody> body);
u32 SimBodyFirstMaterialCallback(Env& g, u32 part, Guest<SimBody> body);

// Teardown, the bare node, the spin start and the whole list.
u32 SimBodyDestroy(Env& g, u32 world, Guest<SimBody> body);
u32 SimBodyNodeCreate(Env& g, u32 world, u32 head, Guest<SimBody> source);
void SpinBodyStart(Env& g, u32 position);
u32 SimBodyZeroVector(Env& g, Guest<SimBody> body);
u32 SetMember106(Env& g, Guest<SimBody> body, u32 value);
void SimBodiesDestroyAll(Env& g, u32 world);

// The level's body library.
void SimBodyLibraryRead(Env& g, u32 stream, u32 world);
u32 SimBodyLibraryLoadFile(Env& g, u32 path, u32 world);
u32 SimBodyLibraryLoadStream(Env& g, u32 stream, u32 world);
u32 SimBodyRead(Env& g, u32 stream);
u32 SimBodyAllocElements(Env& g, u32 count);
u32 SimBodyCopyFrom(Env& g, Guest<SimBody> dst, Guest<SimBody> src);
u32 SimBodyGetTexture(Env& g, Guest<SimBody> body);
void SimBodyCopyTexture(Env& g, Guest<SimBody> src, Guest<SimBody> dst);
void SimBodySetFirstPair(Env& g, Guest<SimBody> body, u32 width, u32 height);
u32 SimBodyGetElementMatrixThunk(Env& g, u32 out, Guest<SimBodyNode> node, u32 index);

// The node thunks and the accessors behind them.
u32 SimBodyClearThunk(Env& g, Guest<SimBodyNode> node);
u32 SimBodyRestartThunk(Env& g, Guest<SimBodyNode> node);
u32 SimBodyClearIfRunningThunk(Env& g, Guest<SimBodyNode> node, u32 flag);
u32 SimBodyClearElementsThunk(Env& g, Guest<SimBodyNode> node);
u32 SimBodyZeroVectorThunk(Env& g, Guest<SimBodyNode> node);
u32 SimBodyApplyMotionThunk(Env& g, Guest<SimBodyNode> node, u32 vector);
u32 TransformThunk(Env& g, Guest<SimBodyNode> node, u32 vector);
u32 SimBodyFloatUpdateThunk(Env& g, Guest<SimBodyNode> node, u32 mask, u32 value);
u32 SimBodyGetAnglesThunk(Env& g, u32 out, Guest<SimBodyNode> node);
u32 SimBodySetEmittingThunk(Env& g, Guest<SimBodyNode> node, u32 flag);
u32 SimBodySetFrameMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix);
u32 SimBodyPositionThunk(Env& g, Guest<SimBodyNode> node);
u32 SimBodyNodeFrameMatrix(Env& g, Guest<SimBodyNode> node);
u32 SimBodyGetWorldBoundsThunk(Env& g, u32 out, Guest<SimBodyNode> node);
u32 SimBodySetSpawnMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix);
u32 SimBodySetElementMatrixThunk(Env& g, Guest<SimBodyNode> node, u32 matrix, u32 index);
u32 SetMember106Thunk(Env& g, Guest<SimBodyNode> node, u32 value);
void SimBodyRestart(Env& g, Guest<SimBody> body);
void SimBodyFloatUpdate(Env& g, Guest<SimBody> body, u32 mask, u32 value);
u32 SimBodyGetAngles(Env& g, u32 out, Guest<SimBody> body);
u32 SimBodyFrameMatrix(Env& g, Guest<SimBody> body);
u32 SimBodyGetWorldBounds(Env& g, u32 out, Guest<SimBody> body);
void SimBodySetSpawnMatrix(Env& g, Guest<SimBody> body, u32 matrix);
u32 SimBodyGetElementMatrix(Env& g, u32 out, Guest<SimBody> body, u32 index);

}  // namespace qv::game
