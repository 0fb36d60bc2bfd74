// Member arrays: elements built in order and destroyed last first, and a guest exception
// raised by an element's constructor, which destroys the elements already built in
// reverse, leaves the handler chain to the catching frame and goes on.

#include "game/components/member_arrays.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/common/exception_frame.h"
#include "game/testing/game_fixture.h"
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
    env().Store<u32>(ctx.fs_base, kernel::kChainEnd);
  }
  u32 Chain() { return env().Load<u32>(ctx.fs_base); }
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
  CallCdecl<void>(sym::game::DestroyMemberArray.address, base, kSize, 3u, dtor.address());
  EXPECT_EQ(destroyed, (std::vector<u32>{Element(2), Element(1), Element(0)}));
}

// A frame of a caller further out that catches every guest exception: it unwinds the chain
// to itself and resumes at its catch block.
u32 g_outer = 0;
u32 CatchAll(Env& g, Guest<kernel::ExceptionRecord> record, u32 frame, u32, u32) {
  if ((g[record].flags() & kernel::kExceptionUnwinding) != 0) return kContinueSearch;
  kernel::kimpl_RtlUnwind(g, frame, 0, record, 0);
  throw X86Resume{0x12345, g_outer};
}

TEST_F(MemberArrays, ConstructMemberArrayUnwindsTheBuiltElementsWhenAConstructorRaises) {
  for (const u32 failing : {0u, 3u}) {
    SCOPED_TRACE(failing);
    built.clear();
    destroyed.clear();
    Env g = env();
    g_outer = Allocate(8);
    g.Store<u32>(g_outer, Chain());
    g.Store<u32>(g_outer + 4, InstallFake(Cdecl<CatchAll>));
    g.Store<u32>(ctx.fs_base, g_outer);
    Fake<u32(u32), Convention::kThiscall> ctor([&](Env& inner, u32 self) {
      if (self == Element(failing)) {
        const u32 record = inner.ctx.esp - 0x200;
        const kernel::ExceptionRecord r = inner[Guest<kernel::ExceptionRecord>{record}];
        r.code() = kernel::kCppExceptionCode;
        r.flags() = 1;
        r.parameter_count() = 0;
        kernel::RaiseGuestException(inner, {record});
      }
      built.push_back(self);
      return self;
    });
    Fake<u32(u32), Convention::kThiscall> dtor([this](u32 self) {
      destroyed.push_back(self);
      return self;
    });
    try {
      CallCdecl<void>(sym::game::ConstructMemberArray.address, base, kSize, kCount, ctor.address(),
                      dtor.address());
      ADD_FAILURE() << "the exception did not go on";
    } catch (const X86Resume& resume) {
      EXPECT_EQ(resume.target, 0x12345u);
    }
    std::vector<u32> expected;
    for (u32 i = failing; i > 0; --i) expected.push_back(Element(i - 1));
    EXPECT_EQ(destroyed, expected);
    EXPECT_EQ(Chain(), g_outer) << "fs:[0] as the unwind left it";
    g.Store<u32>(ctx.fs_base, kernel::kChainEnd);
  }
}

}  // namespace
}  // namespace qv::game::member_arrays_test
