#pragma once
// Records the object table builds as temporaries on the guest stack (a clip resource, a
// game object): constructed inside a guest exception frame whose handler destroys them when
// a guest exception passes, and destroyed on every other exit.

#include "game/common/exception_frame.h"
#include "game/common/guest_frame.h"
#include "runtime/guest.h"
#include "symbols/game/objects.h"

namespace qv::game {

class Temporary {
 public:
  using Method = GuestFn<u32(u32), Convention::kThiscall>;
  Temporary(Env& g, u32 self, u32 size, u32 handler, Method construct, Method destroy);
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary();
  u32 address() const { return address_; }

 private:
  Env& g_;
  GuestFrame frame_;
  u32 address_;
  ExceptionFrame unwind_;
  Method destroy_;
  int uncaught_;
};

// A 92-byte clip resource and a 992-byte game object, below the frame of `self`'s routine.
Temporary TemporaryResource(Env& g, u32 self);
Temporary TemporaryObject(Env& g, u32 self);

// The state of a temporary's frame while the temporary is live.
inline constexpr u32 kTemporaryLive = 0;

// The handlers of the temporaries' frames: an unwind destroys a live temporary.
template <const auto& kDestroy>
void DestroyTemporary(Env& g, u32 state, u32 temporary) {
  if (state == kTemporaryLive) g.Call(kDestroy, temporary);
}
inline constexpr auto& TemporaryResourceUnwind =
    ExceptionFrameHandler<DestroyTemporary<sym::game::ResourceDestroy>>;
inline constexpr auto& TemporaryObjectUnwind =
    ExceptionFrameHandler<DestroyTemporary<sym::game::ObjectDestroy>>;

}  // namespace qv::game
