// Member arrays: elements built in order and destroyed last first, and a guest exception
// raised by an element's constructor, which destroys the elements already built in
// reverse, leaves the handler chain to the catching frame and goes on.

#include "game/components/member_arrays.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "game/testing/guest_throw.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/game/components.h"

namespace qv::game::member_arrays_test {
namespace {

using testing::Fake;
using testing::GameFixture;

constexpr u32 kSize = 24;
constexpr u32 kCount = 5;

class MemberArrays : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    base = Allocate(kSize * kCount);
    // Ends the handler chain at its head, so a frame left linked after a call shows up as a
    // different value there.
    env().Store<u32>(ctx.fs_base, kernel::kChainEnd);
  }
  u32 Chain() { return env().Load<u32>(ctx.fs_base); }
  // Repeats the address rule of the construction, base + i * size: element 3 lies 72 bytes in.
  u32 Element(u32 i) const { return base + i * kSize; }

  u32 base = 0;
  std::vector<u32> built;
  std::vector<u32> destroyed;
};

TEST_F(MemberArrays, ConstructMemberArrayInOrderAndDestroyMemberArrayLastFirst) {
  Fake<u32(u32), Convention::kThiscall> ctor([this](u32 self) {
    built.push_back(self);
    return self;
  });
  Fake<u32(u32), Convention::kThiscall> dtor([this](u32 self) {
    destroyed.push_back(self);
    return self;
  });
  CallCdecl<void>(sym::game::ConstructMemberArray.address, base, kSize, kCount, ctor.address(),
                  dtor.address());
  EXPECT_EQ(built, (std::vector<u32>{Element(0), Element(1), Element(2), Element(3), Element(4)}));
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(Chain(), kernel::kChainEnd);
  // A count of 3 with five elements built shows that destruction starts from the count it is
  // given: element 2 goes first, and elements 3 and 4 are left alone.
  CallCdecl<void>(sym::game::DestroyMemberArray.address, base, kSize, 3u, dtor.address());
  EXPECT_EQ(destroyed, (std::vector<u32>{Element(2), Element(1), Element(0)}));
}

TEST_F(MemberArrays, ConstructMemberArrayUnwindsTheBuiltElementsWhenAConstructorRaises) {
  // 0 covers the case with nothing built, where no destructor may run; 3 expects elements 2, 1 and
  // 0.
  for (const u32 failing : {0u, 3u}) {
    SCOPED_TRACE(failing);
    built.clear();
    destroyed.clear();
    Env g = env();
    testing::CatchFrame catching(g);
    Fake<u32(u32), Convention::kThiscall> ctor([&](Env& inner, u32 self) {
      // Raises before the element is recorded, as a constructor that fails half-way would, and the
      // failing element must not appear in destroyed either.
      if (self == Element(failing)) testing::RaiseGameThrow(inner);
      built.push_back(self);
      return self;
    });
    Fake<u32(u32), Convention::kThiscall> dtor([this](u32 self) {
      destroyed.push_back(self);
      return self;
    });
    EXPECT_TRUE(catching.Catches([&] {
      CallCdecl<void>(sym::game::ConstructMemberArray.address, base, kSize, kCount, ctor.address(),
                      dtor.address());
    }));
    // The same countdown as the cleanup, from the element before the failing one; it stays empty
    // when the first constructor raises.
    std::vector<u32> expected;
    for (u32 i = failing; i > 0; --i) expected.push_back(Element(i - 1));
    EXPECT_EQ(destroyed, expected);
  }
}

}  // namespace
}  // namespace qv::game::member_arrays_test
