/*
 * Holds small routines that the level dispatch can reach through their symbols: one rebuilds the
 * front-end object, two raise a flag word, one turns pad buttons into requests, and the rest do
 * next to nothing. They share no host state, since what they read and write lives in guest memory
 * reached through Env. The row table at the end ties each routine to its guest symbol and calling
 * convention.
 */
#include "game/behaviour/stage_records.h"
#include "game/common/exception_frame.h"
#include "game/levels/image_data.h"
#include "game/levels/level_dispatch.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kFrontEndObjectSize = 1464;
constexpr u32 kRequestBitA = 0x10;
constexpr u32 kRequestBitB = 0x80;
constexpr u32 kRequestA = 1002;
constexpr u32 kRequestB = 1000;

}  // namespace

// The old block goes straight to operator delete; no destructor or shutdown routine is called here
// first. The argument is ignored.
void RecreateFrontEndObject(Env& g, u32 /*argument*/) {
  g[kFrontEndPendingPair] = 0;
  g[kFrontEndPendingWord] = 0;
  if (g[kFrontEndObjectPointer] != 0) {
    g.Call(sym::game::CrtOperatorDelete, u32{g[kFrontEndObjectPointer]});
    // Cleared before the new block is asked for, so that a constructor that throws does not leave
    // the freed address in the word.
    g[kFrontEndObjectPointer] = 0;
  }
  // The frame's unwind routine frees the new block if the constructor throws.
  CreateInFrame(g, kFrontEndObjectSize, sym::game::RecreateFrontEndObjectUnwind.address,
                kFrontEndObjectPointer,
                [&](u32 block) { return g.Call(sym::game::ConstructFrontEndObject, block); });
}

void RaiseCreateFlag(Env& g, u32 /*argument*/) {
  g[kStageAudioFlag] = 1;
}

void RaiseStartFlag(Env& g, u32 /*argument*/) {
  g[kFaceMoveStartFlag] = 1;
}

void StartCreateOptionsObject(Env& g, u32 /*argument*/) {
  g.Call(sym::game::CreateOptionsObject);
}

// The pad word is read once: with both bits the second request is stored last and wins.
void PostRequestsFromBits(Env& g, u32 /*argument*/) {
  const u32 bits = g[CurrentShell(g)].buttons();
  // Loaded once, before the calls, so both requests and the processing step go to the same record.
  const u32 taker = g.Load<u32>(kRequestRecord);
  // Pad word 0x90 has both bits, so 1002 is posted and then 1000; 0x80 posts 1000 alone.
  if ((bits & kRequestBitA) != 0) g.Call(sym::game::SetPendingRequest, taker, kRequestA);
  if ((bits & kRequestBitB) != 0) g.Call(sym::game::SetPendingRequest, taker, kRequestB);
  // Runs on each call, even when neither bit is set, so requests left pending by other code are
  // processed too.
  g.Call(sym::game::ProcessPendingRequests, taker);
}

// It reads two words of its object into locals and uses neither.
void LevelDrawNoEffect(Env& /*g*/, u32 /*object*/) {}

// Each hook is a function of its own because each has its own row below. J takes no argument, the
// others one ignored word.
void EmptyLevelHookA(u32) {}
void EmptyLevelHookB(u32) {}
void EmptyLevelHookC(u32) {}
void EmptyLevelHookD(u32) {}
void EmptyLevelHookE(u32) {}
void EmptyLevelHookF(u32) {}
void EmptyLevelHookG(u32) {}
void EmptyLevelHookH(u32) {}
void EmptyLevelHookI(u32) {}
void EmptyLevelHookJ() {}
void EmptyLevelHookK(u32) {}
void EmptyLevelHookL(u32) {}
void EmptyLevelHookM(u32) {}
void EmptyLevelHookN(u32) {}
void EmptyLevelHookO(u32) {}

namespace {

// A new routine in this file needs a row here with the convention its guest callers use.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::RecreateFrontEndObject),
    QV_SYMBOL_ROW(Cdecl, game::RecreateFrontEndObjectUnwind),
    QV_SYMBOL_ROW(Cdecl, game::RaiseCreateFlag),
    QV_SYMBOL_ROW(Cdecl, game::RaiseStartFlag),
    QV_SYMBOL_ROW(Cdecl, game::StartCreateOptionsObject),
    QV_SYMBOL_ROW(Cdecl, game::PostRequestsFromBits),
    QV_SYMBOL_ROW(Cdecl, game::LevelDrawNoEffect),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookA),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookB),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookC),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookD),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookE),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookF),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookG),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookH),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookI),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookJ),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookK),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookL),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookM),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookN),
    QV_SYMBOL_ROW(Cdecl, game::EmptyLevelHookO),
};

}  // namespace
}  // namespace qv::game
