/*
 * Binds typed call wrappers to routines of the program by symbol name, so code that includes it
 * can call them without handling addresses. Each constant pairs a signature written here with the
 * address SymbolAddress gives for its string. The constants hold no state and set no call order.
 * They come in two groups, first those wrapped in Method, then those wrapped in GuestFn, and a
 * routine's wrapper is part of its declaration just as its signature is.
 */
#pragma once
// The routines of other changes the elements, the queue and the action kinds reach, at
// their table entries.

#include "engine/symbols.h"
#include "game/commands/child_motion_calls.h"
#include "runtime/guest.h"

namespace qv::game::actions {

using motion::Method;

// The string selects the routine and the template argument fixes how it is called. Nothing here
// ties one to the other, so a change to either has to be checked against the routine itself. Being
// constexpr, the address must be computable at compile time, and inline lets several sources
// include the header without duplicate definitions.
inline constexpr Method<u32(u32, u32)> kHandleGetAnimation{
    SymbolAddress("game::HandleGetAnimation")};
inline constexpr Method<void(u32, u32, u32)> kHandleSetAnimationLoop{
    SymbolAddress("game::HandleSetAnimationLoop")};
inline constexpr Method<u32(u32, u32)> kHandleExists{SymbolAddress("game::HandleExists")};
inline constexpr Method<u32(u32, u32)> kHandleGetModel{SymbolAddress("game::HandleGetModel")};
inline constexpr Method<u32(u32, u32)> kHandleGetPosition{SymbolAddress("game::HandleGetPosition")};
inline constexpr Method<u32(u32, u32, u32)> kModelTreeForAllParts{
    SymbolAddress("game::ModelTreeForAllParts")};
inline constexpr Method<u32(u32, u32)> kLevelObjectGetModel{
    SymbolAddress("game::LevelObjectGetModel")};
inline constexpr Method<u32(u32, u32)> kLevelObjectCloneById{
    SymbolAddress("game::LevelObjectCloneById")};
inline constexpr Method<u32(u32, u32)> kLevelObjectRemoveById{
    SymbolAddress("game::LevelObjectRemoveById")};
inline constexpr Method<u32(u32, u32)> kObjectTableRemove{SymbolAddress("game::ObjectTableRemove")};
inline constexpr Method<u32(u32, u32)> kChildListClone{SymbolAddress("game::ChildListClone")};
inline constexpr Method<u32(u32, u32)> kChildListRemoveById{
    SymbolAddress("game::ChildListRemoveById")};
inline constexpr Method<void(u32)> kChildListFreeAll{SymbolAddress("game::ChildListFreeAll")};
inline constexpr Method<u32(u32, u32, u32)> kSetFlagGroup{SymbolAddress("game::SetFlagGroup")};
inline constexpr Method<u32(u32, u32)> kSetPendingRequest{SymbolAddress("game::SetPendingRequest")};
inline constexpr Method<u32(u32, u32, u32, u32)> kChildGetBox{SymbolAddress("game::ChildGetBox")};
// Six words come first and the one float is last; the order matters because the words share a
// type, so swapping two of them still compiles.
inline constexpr Method<u32(u32, u32, u32, u32, u32, u32, f32)> kCollisionProbe{
    SymbolAddress("game::CollisionProbe")};
inline constexpr Method<u32(u32)> kUpdateChildMovers{SymbolAddress("game::UpdateChildMovers")};
inline constexpr Method<void(u32)> kUpdateChildTriggers{SymbolAddress("game::UpdateChildTriggers")};
inline constexpr Method<void(u32)> kRenderVisibleListedObjects{
    SymbolAddress("game::RenderVisibleListedObjects")};

// From here on the wrapper is GuestFn instead of Method, so an entry moved between the groups
// needs its wrapper type changed too.
inline constexpr GuestFn<u32(u32)> kSimBodyClearThunk{SymbolAddress("game::SimBodyClearThunk")};
inline constexpr GuestFn<u32(u32, u32)> kSimBodyClearIfRunningThunk{
    SymbolAddress("game::SimBodyClearIfRunningThunk")};
inline constexpr GuestFn<u32(u32)> kSimBodyRestartThunk{SymbolAddress("game::SimBodyRestartThunk")};
inline constexpr GuestFn<u32(u32, u32)> kTransformThunk{SymbolAddress("game::TransformThunk")};
// Takes six floats by value, not addresses of vectors, and returns f64, so keeping the result in
// an f32 narrows it.
inline constexpr GuestFn<f64(f32, f32, f32, f32, f32, f32)> kPointDistanceSse{
    SymbolAddress("game::PointDistanceSse")};
inline constexpr GuestFn<f64(u32, u32)> kVec3Normalize{SymbolAddress("game::Vec3Normalize")};
inline constexpr GuestFn<u32()> kMatrixCreate{SymbolAddress("game::MatrixCreate")};
inline constexpr GuestFn<u32(u32)> kMatrixDestroy{SymbolAddress("game::MatrixDestroy")};
inline constexpr GuestFn<void(u32, u32)> kPlayKindSoundAt{SymbolAddress("game::PlayKindSoundAt")};
inline constexpr GuestFn<void(u32)> kPlayObjectEventCues{
    SymbolAddress("game::PlayObjectEventCues")};

}  // namespace qv::game::actions
