#pragma once
// A game throw raised in guest code, and a frame further out than the code under test that
// catches it, for the tests of the guest exception frames that unwind or catch it.

#include <functional>

#include <gtest/gtest.h>

#include "engine/testing/fake.h"
#include "runtime/guest.h"
#include "runtime/kernel/exceptions.h"

namespace qv::game::testing {

// Raises the game's C++ exception with its record below the caller's stack.
void RaiseGameThrow(Env& g);

// Where a catch frame resumes.
inline constexpr u32 kCaughtResume = 0x12345;

// A caller's frame that catches every game throw: while it lives its record {next, handler}
// lies below the test's esp, first on fs:[0], its handler at a test stand-in of the running
// image fixture, which unwinds the frames inside it, then resumes at kCaughtResume with esp at
// the record. Its end unlinks it, whether the guest unwind left fs:[0] at it or nothing
// reached it, and gives esp back.
class CatchFrame {
 public:
  explicit CatchFrame(Env& g);
  CatchFrame(const CatchFrame&) = delete;
  CatchFrame& operator=(const CatchFrame&) = delete;
  ~CatchFrame();

  u32 Address() const { return record_; }
  // Runs the body, which must raise a game throw that this frame catches: the unwind
  // resumes at kCaughtResume with fs:[0] at this frame, every frame inside it unlinked.
  ::testing::AssertionResult Catches(const std::function<void()>& body) const;

 private:
  Env& g_;
  qv::testing::Fake<u32(u32, u32, u32, u32)> handler_;
  u32 esp_;
  u32 record_;
  u32 next_;
};

}  // namespace qv::game::testing
