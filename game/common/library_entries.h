#pragma once
// The routines of the image's C runtime and SDK that game code calls at their entries,
// because they keep state, have effects or give what no text defines: typed at their
// table addresses, so that tests put fakes there.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

// operator new (size) gives the block or 0; operator delete (block).
inline constexpr GuestFn<u32(u32)> kCrtOperatorNew{SymbolAddress("game::CrtOperatorNew")};
inline constexpr GuestFn<void(u32)> kCrtOperatorDelete{SymbolAddress("game::CrtOperatorDelete")};
// _assert (expression text, file text, line): reports and ends in a debug break.
inline constexpr GuestFn<void(u32, u32, u32)> kCrtAssert{SymbolAddress("game::CrtAssert")};
// rand (): the next value of the runtime's generator, 0 to 0x7FFF.
inline constexpr GuestFn<u32()> kCrtRand{SymbolAddress("game::CrtRand")};
// fopen (name, mode) gives the stream or 0; fclose (stream); fprintf (stream, format, ...)
// takes the format's arguments after these two words.
inline constexpr GuestFn<u32(u32, u32)> kCrtFopen{SymbolAddress("game::CrtFopen")};
inline constexpr GuestFn<u32(u32)> kCrtFclose{SymbolAddress("game::CrtFclose")};
inline constexpr u32 kCrtFprintf = SymbolAddress("game::CrtFprintf");
// The exception constructor, on the object, (address of the message text's address), gives
// the object; the throw (object, throw information) does not return.
inline constexpr GuestFn<u32(u32, u32), Convention::kThiscall> kCrtExceptionConstruct{
    SymbolAddress("game::CrtExceptionConstruct")};
inline constexpr GuestFn<void(u32, u32), Convention::kStdcall> kCrtThrow{
    SymbolAddress("game::CrtThrow")};
// The runtime's rounding routine, a double on the stack, its result on the x87 stack.
inline constexpr GuestFn<f64(f64)> kCrtRound{SymbolAddress("game::CrtRound")};
// The SDK's debug print (text): prints and ends in a debug break.
inline constexpr GuestFn<void(u32), Convention::kStdcall> kSdkDebugPrint{
    SymbolAddress("game::SdkDebugPrint")};
// GetTickCount (): the console's millisecond tick count.
inline constexpr GuestFn<u32(), Convention::kStdcall> kSdkGetTickCount{
    SymbolAddress("game::SdkGetTickCount")};

}  // namespace qv::game
