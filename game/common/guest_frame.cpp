#include "game/common/guest_frame.h"

#include <cstdio>
#include <cstdlib>

namespace qv::game {
namespace {

// The object word at [ebp - 4] and the locals below it.
constexpr u32 kObjectWord = 4;

}  // namespace

void GuestFrame::CheckLocal(u32 offset, u32 size) const {
  if (u64{offset} < u64{size} + kObjectWord || offset > kObjectWord + local_bytes_) {
    std::fprintf(stderr,
                 "guest frame local of %u bytes at ebp - %u is outside the %u bytes of locals "
                 "below the object word\n",
                 size, offset, local_bytes_);
    std::abort();
  }
}

}  // namespace qv::game
