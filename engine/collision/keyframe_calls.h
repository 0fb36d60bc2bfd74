/*
 * Gives the engine functions that keyframe code calls typed signatures, so a call is checked for
 * argument count and type. Each address is looked up by name in a constant expression, and the
 * constants hold no state of their own. Guest pointers and plain numbers are both u32, so swapping
 * two such arguments still compiles.
 */
#pragma once
// The engine functions the keyframe module calls, at their table addresses.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

// The arguments are the record size, the records in a block and a signed last word, which the
// module's open passes as 0; a result of 0 means no pool.
inline constexpr GuestFn<u32(u32, u32, s32)> kKeyframePoolCreate{
    SymbolAddress("game::FixedPoolCreate")};
inline constexpr GuestFn<u32(u32)> kKeyframePoolDestroy{SymbolAddress("game::FixedPoolDestroy")};

// The result is signed because a negative value means that the registration failed.
inline constexpr GuestFn<s32(s32, u32, u32, u32)> kKeyframeEngineRegister{
    SymbolAddress("game::EngineRegisterPlugin")};
// A result of zero or more is the offset at which the plugin's data sits in a frame, so 0 is no
// failure here.
inline constexpr GuestFn<s32(s32, u32, u32, u32, u32)> kKeyframeFrameRegister{
    SymbolAddress("game::FrameRegisterPlugin")};
inline constexpr GuestFn<s32(u32, u32, u32, u32)> kKeyframeFrameStreamFns{
    SymbolAddress("game::FrameSetPluginStreamFns")};

inline constexpr GuestFn<u32(u32)> kKeyframeMarkDirty{SymbolAddress("game::FrameMarkDirty")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeForAllChildren{
    SymbolAddress("game::FrameForAllChildren")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeMatrixMultiply{
    SymbolAddress("game::MatrixMultiply")};

inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeOpenStream{SymbolAddress("game::StreamOpen")};
inline constexpr GuestFn<u32(u32, u32)> kKeyframeCloseStream{SymbolAddress("game::StreamClose")};
inline constexpr GuestFn<u32(u32, u32)> kKeyframeSkip{SymbolAddress("game::StreamSkip")};
// The playback test passes 0 for the last two arguments and takes any nonzero result as found.
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kKeyframeFindChunk{
    SymbolAddress("game::StreamFindChunk")};
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kKeyframeWriteChunkHeader{
    SymbolAddress("game::StreamWriteChunkHeader")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeReadPlain{
    SymbolAddress("game::StreamReadPlain")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeWritePlain{
    SymbolAddress("game::StreamWritePlain")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeReadWords{
    SymbolAddress("game::StreamReadInt32s")};
inline constexpr GuestFn<u32(u32, u32, u32)> kKeyframeWriteWords{
    SymbolAddress("game::StreamWriteInt32s")};

}  // namespace qv::game
