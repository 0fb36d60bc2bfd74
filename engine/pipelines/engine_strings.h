#pragma once
// The engine's string-function table filled as engine initialisation's first step: the C
// library's routines and the engine's own five (case-blind comparison, case conversion in
// place, and the first and last byte searches).

#include "runtime/guest.h"

namespace qv::game {

u32 StringFunctionsInstall(Env& g);
void StringFunctionsRemove();
s32 StrICmp(Env& g, u32 first, u32 second);
u32 StrUpr(Env& g, u32 string);
u32 StrLwr(Env& g, u32 string);
u32 StrChr(Env& g, u32 string, u32 byte);
u32 StrRChr(Env& g, u32 string, u32 byte);

}  // namespace qv::game
