#pragma once
// The routines of the image's C runtime and SDK that game code calls at their entries,
// because they keep state, have effects or give what no text defines: typed at their
// table addresses, so that tests put fakes there.

#include "runtime/guest.h"
#include "symbols/image.h"

namespace qv::game {

// operator new (size) gives the block or 0; operator delete (block).
// _assert (expression text, file text, line): reports and ends in a debug break.
// rand (): the next value of the runtime's generator, 0 to 0x7FFF.
// fopen (name, mode) gives the stream or 0; fclose (stream); fprintf (stream, format, ...)
// takes the format's arguments after these two words.
inline constexpr u32 kCrtFprintf = sym::game::CrtFprintf.address;
// The exception constructor, on the object, (address of the message text's address), gives
// the object; the throw (object, throw information) does not return.
// The runtime's rounding routine, a double on the stack, its result on the x87 stack.
// The SDK's debug print (text): prints and ends in a debug break.
// GetTickCount (): the console's millisecond tick count.

}  // namespace qv::game
