#pragma once
// Locals that engine functions keep in guest memory, as the game's code keeps them on its
// stack, so that their addresses can be handed to guest functions; and copies between
// guest buffers.

#include "runtime/guest.h"

namespace qv::game {

// `size` bytes below the caller's esp, which stays lowered past them until Release, so
// that guest code called meanwhile does not overwrite them. Released in the reverse order
// of their making; an unwinding resume point sets esp itself.
class StackLocal {
 public:
  StackLocal(Env& g, u32 size);
  StackLocal(const StackLocal&) = delete;
  StackLocal& operator=(const StackLocal&) = delete;

  u32 Address() const { return address_; }
  void Release();

 private:
  Env& g_;
  u32 saved_esp_;
  u32 address_;
};

// memmove of `size` bytes inside guest memory; a range that leaves the 4 GB space traps
// with the guest address, as the console's copy would fault there.
void CopyGuest(Env& g, u32 destination, u32 source, u32 size);

}  // namespace qv::game
