#pragma once
// The engine functions the collision-tree module calls, at their table addresses.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

// (size, id, constructor, destructor) and (size, id, constructor, destructor, copy).
inline constexpr GuestFn<s32(s32, u32, u32, u32)> kCollisionEngineRegister{
    SymbolAddress("game::EngineRegisterPlugin")};
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kCollisionSectorRegister{
    SymbolAddress("game::WorldSectorRegisterPlugin")};
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kCollisionPartRegister{
    SymbolAddress("game::ModelPartRegisterPlugin")};
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kCollisionGeometryRegister{
    SymbolAddress("game::GeometryRegisterPlugin")};
// (id, read, write, size).
inline constexpr GuestFn<s32(u32, u32, u32, u32)> kCollisionSectorStreamFns{
    SymbolAddress("game::WorldSectorSetPluginStreamFns")};
inline constexpr GuestFn<s32(u32, u32, u32, u32)> kCollisionGeometryStreamFns{
    SymbolAddress("game::GeometrySetPluginStreamFns")};

// (stream, buffer, bytes) -> the stream or NULL.
inline constexpr GuestFn<u32(u32, u32, u32)> kCollisionReadPlain{
    SymbolAddress("game::StreamReadPlain")};
inline constexpr GuestFn<u32(u32, u32, u32)> kCollisionWritePlain{
    SymbolAddress("game::StreamWritePlain")};
inline constexpr GuestFn<u32(u32, u32, u32)> kCollisionReadInt32s{
    SymbolAddress("game::StreamReadInt32s")};
inline constexpr GuestFn<u32(u32, u32, u32)> kCollisionWriteInt32s{
    SymbolAddress("game::StreamWriteInt32s")};

// (box, point).
inline constexpr GuestFn<u32(u32, u32)> kCollisionBoxFromPoint{SymbolAddress("game::BoxFromPoint")};
inline constexpr GuestFn<u32(u32, u32)> kCollisionBoxAddPoint{SymbolAddress("game::BoxAddPoint")};

// qsort(base, count, element size, comparator).
inline constexpr GuestFn<void(u32, u32, u32, u32)> kCollisionQsort{SymbolAddress("game::CrtQsort")};

}  // namespace qv::game
