#pragma once

// The registry entries a module's attach calls to register its plugin data on the engine,
// model parts and geometries, and to give them stream, post-read and select functions.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game::plugin_calls {

inline constexpr GuestFn<s32(s32, u32, u32, u32)> kEngineRegister{
    SymbolAddress("game::EngineRegisterPlugin")};
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kPartRegister{
    SymbolAddress("game::ModelPartRegisterPlugin")};
inline constexpr GuestFn<s32(u32, u32, u32, u32)> kPartStreamFns{
    SymbolAddress("game::ModelPartSetPluginStreamFns")};
inline constexpr GuestFn<s32(u32, u32)> kPartPostReadFn{
    SymbolAddress("game::ModelPartSetPluginPostReadFn")};
inline constexpr GuestFn<s32(u32, u32)> kPartSelectFn{
    SymbolAddress("game::ModelPartSetPluginSelectFn")};
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kGeometryRegister{
    SymbolAddress("game::GeometryRegisterPlugin")};
inline constexpr GuestFn<s32(u32, u32, u32, u32)> kGeometryStreamFns{
    SymbolAddress("game::GeometrySetPluginStreamFns")};
inline constexpr GuestFn<s32(u32, u32)> kGeometryPostReadFn{
    SymbolAddress("game::GeometrySetPluginPostReadFn")};
inline constexpr GuestFn<u32(s32, s32, u32)> kPoolCreate{SymbolAddress("game::FixedPoolCreate")};
inline constexpr GuestFn<u32(u32)> kPoolDestroy{SymbolAddress("game::FixedPoolDestroy")};

}  // namespace qv::game::plugin_calls
