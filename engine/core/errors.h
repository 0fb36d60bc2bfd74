#pragma once
// Engine errors: a failing engine function records one {module id, code} pair in the
// error module, which keeps only the first since the game last asked (game::ErrorGet).
// Every engine function raises through RaiseError.

#include <initializer_list>

#include "runtime/guest.h"

namespace qv::game {

struct EngineError : GuestRecord<8> {
  auto module() const { return Field<u32, 0>(); }
  auto code() const { return Field<u32, 4>(); }
};

// The engine's base modules raise under module id 1.
constexpr u32 kBaseModule = 1;
// The pending error's value when there is none; codes with the top bit set are core codes.
constexpr u32 kNoError = 0x80000000;
constexpr u32 kCoreCodeBit = 0x80000000;
constexpr u32 kErrorOutOfMemory = 0x80000013;

// The error module is engine-globals plugin 0x40F.
constexpr u32 kErrorModulePlugin = 0x40F;

// The code, unchanged; the parameters that document the error are the caller's to remove.
u32 ErrorCodePassThrough(u32 code);
Guest<EngineError> ErrorSet(Env& g, Guest<EngineError> record);
Guest<EngineError> ErrorGet(Env& g, Guest<EngineError> out);
u32 ErrorModuleOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 ErrorModuleClose(Env& g, u32 globals, u32 offset, u32 size);

// Records {module, code} as an engine function does: the record lies in guest memory
// below the caller's esp, which is lowered past it while game::ErrorSet runs. The
// parameters document the error and are dropped by game::ErrorCodePassThrough.
void RaiseError(Env& g, u32 module, u32 code, std::initializer_list<u32> parameters = {});

}  // namespace qv::game
