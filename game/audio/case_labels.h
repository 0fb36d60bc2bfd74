#pragma once
// The case labels of one of the image's switch tables, read at each use, in the order the
// routine lists its cases; and the case a level's byte picks through a byte table.

#include <array>
#include <optional>
#include <span>

#include "game/common/guest_calls.h"
#include "runtime/guest.h"

namespace qv::game {

template <size_t N>
std::array<u32, N> CaseLabels(const Env& g, u32 at) {
  std::array<u32, N> labels;
  for (u32 i = 0; i < N; ++i) labels[i] = g.Load<u32>(at + 4 * i);
  return labels;
}

// The case of `value` - `first` when it lies below `span`: its byte at `bytes` picks the
// word of `table`; none outside the span.
inline std::optional<u32> ByteTableCase(Env& g, u32 value, u32 first, u32 span, u32 bytes,
                                        u32 table, std::span<const u32> labels) {
  const u32 at = value - first;
  if (at >= span) return std::nullopt;
  return JumpTableCase(g, table, g.Load<u8>(bytes + at), labels);
}

}  // namespace qv::game
