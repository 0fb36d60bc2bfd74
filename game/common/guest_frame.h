#pragma once
// A guest stack frame for game code whose locals are passed by address, and for the
// routines that hook sites read (HookFrame): the caller's ebp pushed, ebp = esp, the object
// at [ebp - 4] and the locals below it. Returning restores esp and ebp; a frame left by an
// X86Resume leaves them to the resume.

#include <exception>

#include "runtime/guest.h"

namespace qv::game {

class GuestFrame {
 public:
  GuestFrame(Env& g, u32 self, u32 local_bytes);
  GuestFrame(const GuestFrame&) = delete;
  GuestFrame& operator=(const GuestFrame&) = delete;
  ~GuestFrame();

  u32 Ebp() const { return ebp_; }
  // The address of the local of `size` bytes at ebp - offset. In debug and test builds a
  // local that reaches the object word, or lies past the frame's locals, aborts.
  u32 Local(u32 offset, u32 size) const;

 private:
  Env& g_;
  u32 ebp_;
  u32 local_bytes_;
  int uncaught_;
};

}  // namespace qv::game
