/*
 * Stands in for the console's input library with four pads whose state the test scripts. The
 * game's calls reach the fakes, which answer from the fixture's fields and note opened ports,
 * queried handles and chosen layouts for the test to check. Presence lasts until a test changes
 * it, whereas insertions and removals are handed over once and then forgotten. SetUp clears the
 * game's pad slots before the fakes go in, so each test starts with no port open.
 */
#include "game/options/testing/pad_fixture.h"

#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/options/image_data.h"
#include "game/shell/pads.h"
#include "symbols/game/common.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::testing {

// As a nested type it can reach the fixture's private presence and change bits.
struct PadFixture::Fakes {
  using Stdcall1 = Fake<u32(u32), Convention::kStdcall>;
  using Stdcall2 = Fake<u32(u32, u32), Convention::kStdcall>;
  using Stdcall3 = Fake<u32(u32, u32, u32), Convention::kStdcall>;
  using Stdcall4 = Fake<u32(u32, u32, u32, u32), Convention::kStdcall>;
  Stdcall2 init;
  Stdcall1 devices;
  Stdcall4 open;
  Stdcall2 capabilities;
  Stdcall3 changes;
  Stdcall2 state;
  Fake<void(u8)> layout;

  explicit Fakes(PadFixture* t)
      : init(sym::game::SdkXInitDevices.address,
             [](u32 count, u32 types) {
               EXPECT_EQ(count, 0u);
               EXPECT_EQ(types, 0u);
               return 1u;
             }),
        devices(sym::game::SdkXGetDevices.address,
                [t](u32 type) {
                  EXPECT_EQ(type, kGamepadDeviceType);
                  return t->present_;
                }),
        open(sym::game::SdkXInputOpen.address,
             [t](u32 type, u32 port, u32 slot, u32 polling) {
               EXPECT_EQ(type, kGamepadDeviceType);
               EXPECT_EQ(slot, 0u);
               EXPECT_EQ(polling, 0u);
               t->opened.push_back(port);
               // A refused open is still listed in opened. Handles start at a non-zero base, so
               // port 0 gets 0x5000 and cannot be mistaken for the 0 of a refusal.
               return t->refuse_open ? 0u : kHandleBase + port;
             }),
        capabilities(sym::game::SdkXInputGetCapabilities.address,
                     [t](u32 handle, u32 block) {
                       EXPECT_NE(block, 0u);
                       t->capabilities.push_back(handle);
                       return 0u;
                     }),
        changes(sym::game::SdkXGetDeviceChanges.address,
                [t](Env& g, u32 type, u32 insertions, u32 removals) {
                  EXPECT_EQ(type, kGamepadDeviceType);
                  g.Store<u32>(insertions, t->insertions_);
                  g.Store<u32>(removals, t->removals_);
                  // Taken before the bits are cleared, since the return value must tell whether
                  // this report held a change. The next poll reports nothing unless a pad was
                  // plugged or pulled in between.
                  const u32 any = t->insertions_ | t->removals_;
                  t->insertions_ = 0;
                  t->removals_ = 0;
                  return any != 0 ? 1u : 0u;
                }),
        state(sym::game::SdkXInputGetState.address,
              [t](Env& g, u32 handle, u32 at) {
                // Turns the handle back into its port: 0x5002 is port 2. A handle below the base
                // wraps to a huge number and fails the check too.
                const u32 port = handle - kHandleBase;
                EXPECT_LT(port, 4u);
                // A failing read returns the test's code and leaves the caller's record untouched.
                if (t->read_results[port] != 0) return t->read_results[port];
                const PadInputState s = g[Guest<PadInputState>{at}];
                const PadInput& in = t->inputs[port];
                s.buttons() = in.buttons;
                for (u32 i = 0; i < 8; ++i) s.analog()[i] = in.analog[i];
                s.axes()[0] = in.left_x;
                s.axes()[1] = in.left_y;
                // PadInput scripts one stick only; the other two axes are written as 0 so that the
                // record holds no leftovers.
                s.axes()[2] = 0;
                s.axes()[3] = 0;
                return 0u;
              }),
        layout(sym::game::SetControllerLayout.address,
               [t](u8 value) { t->layouts.push_back(value); }) {}
};

// Defaulted here rather than in the header because the owning pointer needs the complete Fakes
// type.
PadFixture::PadFixture() = default;
PadFixture::~PadFixture() = default;

PadSlot PadFixture::Slot(u32 port) {
  return env()[Guest<PadSlot>{kPadTable + PadSlot::kSize * port}];
}

void PadFixture::SetUp() {
  GameFixture::SetUp();
  // With these values an axis of 16384 gives 16384.5 / 32768, just above 0.5, and an axis of 0 is
  // very nearly 0.
  PlantF32At(kNavStickOffset.address, kTestStickOffset);
  PlantF32At(kNavStickDivisor.address, kTestStickDivisor);
  PlantF32At(kNavStickLow.address, kTestStickLow);
  for (u32 port = 0; port < 4; ++port) {
    const PadSlot s = Slot(port);
    s.open() = 0;
    s.pressed() = 0;
    s.held() = 0;
    s.handle() = 0;
  }
  fakes_ = std::make_unique<Fakes>(this);
}

void PadFixture::TearDown() {
  fakes_.reset();
  GameFixture::TearDown();
}

void PadFixture::Plug(u32 port) {
  // A plugged pad is both present and newly inserted, while Present() sets just the first bit and
  // so causes no change report.
  present_ |= 1u << port;
  insertions_ |= 1u << port;
}

void PadFixture::Pull(u32 port) {
  // Only presence is cleared. A pad plugged and pulled between two polls is reported as both
  // inserted and removed.
  present_ &= ~(1u << port);
  removals_ |= 1u << port;
}

}  // namespace qv::game::testing
