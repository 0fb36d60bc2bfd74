#pragma once
// Typed constants of the functions of game/machines/: sym::game::Name (symbols/function.h).

#include "symbols/function.h"

namespace qv::sym::game {
// The family of the tail entries of game::ActorPathStepB (symbols/families.h).
namespace fn {
template <uint32_t kEntry>
struct ActorPathStepBTail;
}  // namespace fn
template <uint32_t kEntry>
inline constexpr fn::NoRowAt<kEntry> ActorPathStepBTail{};

#include "symbols/game/machines.def"
}  // namespace qv::sym::game
