// The controller ports over scripted pads: the open at start, the poll's button word, the
// held and pressed words over polls, stick navigation, hot-plugging and the queries' bounds.

#include "game/options/controller_ports.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/pad_fixture.h"
#include "symbols/game/options.h"

namespace qv::game::controller_ports_test {
namespace {

using testing::kHandleBase;
using testing::PadInput;

// Runs the functions through their symbol addresses, as guest code would, over the pads scripted
// by PadFixture. Tests change the pads, call Poll once and read the queries.
class ControllerPorts : public testing::PadFixture {
 protected:
  void Poll() { CallCdecl<void>(sym::game::ReadPads.address); }
  u32 Held(u32 port) { return CallCdecl<u32>(sym::game::PadHeld.address, port); }
  u32 Pressed(u32 port) { return CallCdecl<u32>(sym::game::PadPressed.address, port); }
  u32 Connected(u32 port) { return CallCdecl<u32>(sym::game::PadConnected.address, port); }
  // Opens ports 0 to 3 as present.
  void OpenAll() {
    for (u32 port = 0; port < 4; ++port) Present(port);
    ASSERT_EQ(CallCdecl<u32>(sym::game::OpenPads.address), 1u);
  }
};

TEST_F(ControllerPorts, OpenPadsOpensThePresentPortsAndClosePadsClearsThem) {
  // A leftover word on a port with no pad, to show that opening clears every slot and not only the
  // present ones.
  Slot(0).held() = 0x10;
  Present(1);
  Present(3);
  EXPECT_EQ(CallCdecl<u32>(sym::game::FrontEndAfterInit.address), 1u);
  EXPECT_EQ(opened, (std::vector<u32>{1, 3}));
  // Handles are kHandleBase plus the port, so this shows that the capabilities were asked with the
  // new handle and not with the port number.
  EXPECT_EQ(capabilities, (std::vector<u32>{kHandleBase + 1, kHandleBase + 3}));
  for (u32 port = 0; port < 4; ++port) {
    const bool open = port == 1 || port == 3;
    EXPECT_EQ(u32{Slot(port).open()}, open ? 1u : 0u) << port;
    EXPECT_EQ(u32{Slot(port).handle()}, open ? kHandleBase + port : 0u) << port;
    EXPECT_EQ(u32{Slot(port).held()}, 0u) << "cleared";
  }

  EXPECT_EQ(CallCdecl<u32>(sym::game::ClosePads.address), 1u);
  for (u32 port = 0; port < 4; ++port) {
    EXPECT_EQ(u32{Slot(port).open()}, 0u);
    EXPECT_EQ(u32{Slot(port).handle()}, 0u);
  }

  // A refused open leaves the port disconnected and its capabilities unasked.
  refuse_open = true;
  // The list still holds the two handles of the first open and must be emptied for the check below
  // to mean anything.
  capabilities.clear();
  EXPECT_EQ(CallCdecl<u32>(sym::game::OpenPads.address), 1u);
  EXPECT_EQ(u32{Slot(1).open()}, 0u);
  EXPECT_TRUE(capabilities.empty());
}

TEST_F(ControllerPorts, ReadPadsBuildsTheGameButtonWord) {
  OpenAll();
  struct Case {
    const char* what;
    PadInput input;
    s32 navigation;
    u32 word;
  };
  auto analog = [](u32 index, u8 value) {
    PadInput in;
    in.analog[index] = value;
    return in;
  };
  // A positive y is up and a positive x is right. Full up and left gives 0x1 | 0x4 = 0x5, full
  // down and right gives 0x2 | 0x8 = 0xA.
  auto stick = [](s16 x, s16 y) {
    PadInput in;
    in.left_x = x;
    in.left_y = y;
    return in;
  };
  const Case cases[] = {
      {"d-pad up, down, left, right", {0x000F}, 0, 0xF},
      {"START and BACK", {0x0030}, 0, 0x3000},
      {"the thumb buttons give nothing", {0x00C0}, 0, 0},
      {"A at 60", analog(0, 60), 0, 0},
      {"A at 61", analog(0, 61), 0, 0x10},
      {"B", analog(1, 255), 0, 0x80},
      {"X", analog(2, 255), 0, 0x40},
      {"Y", analog(3, 255), 0, 0x20},
      {"black", analog(4, 61), 0, 0x800},
      {"white", analog(5, 61), 0, 0x400},
      {"left trigger", analog(6, 61), 0, 0x100},
      {"right trigger", analog(7, 61), 0, 0x200},
      {"stick without navigation", stick(-32768, 32767), 0, 0},
      {"stick up and left", stick(-32768, 32767), 1, 0x5},
      {"stick down and right", stick(32767, -32768), 1, 0xA},
      {"stick inside the dead zone", stick(16000, -16000), 1, 0},
      {"stick just past the thresholds", stick(16384, -16385), 1, 0xA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env()[kStickNavigation] = c.navigation;
    // A poll with the pad released comes between cases. Without it, a bit shared with the previous
    // case would still count as held and be missing from the pressed word.
    Release(2);
    Poll();
    Hold(2, c.input);
    Poll();
    EXPECT_EQ(Held(2), c.word);
    EXPECT_EQ(Pressed(2), c.word);
  }
}

TEST_F(ControllerPorts, AButtonHeldOverTwoPollsIsPressedOnlyOnTheFirst) {
  OpenAll();
  Hold(0, {0x0010});
  Poll();
  EXPECT_EQ(Pressed(0), 0x1000u);
  EXPECT_EQ(Held(0), 0x1000u);
  // 0x0010 is START and 0x0001 is d-pad up, so held grows from 0x1000 to 0x1001 while only 0x1 is
  // new.
  Hold(0, {0x0011});
  Poll();
  EXPECT_EQ(Pressed(0), 0x1u) << "only the new button";
  EXPECT_EQ(Held(0), 0x1001u);
  Poll();
  EXPECT_EQ(Pressed(0), 0u);
  EXPECT_EQ(Held(0), 0x1001u);

  // A failed read counts as nothing held.
  read_results[0] = 1;
  Poll();
  EXPECT_EQ(Held(0), 0u);
  read_results[0] = 0;
  Poll();
  EXPECT_EQ(Pressed(0), 0x1001u);
}

TEST_F(ControllerPorts, APulledPadReadsZeroAndIsPressedAgainWhenPluggedBack) {
  OpenAll();
  Hold(1, {0x0010});
  Poll();
  Pull(1);
  Poll();
  EXPECT_EQ(u32{Slot(1).handle()}, 0u);
  EXPECT_EQ(Connected(1), 0u);
  EXPECT_EQ(Held(1), 0u);
  EXPECT_EQ(Pressed(1), 0u);
  // No change is reported this time, so this checks that the port stays silent after the poll that
  // saw the removal.
  Poll();
  EXPECT_EQ(Held(1), 0u);

  // OpenAll has already logged all four ports; clearing the list leaves only the reopening.
  opened.clear();
  Plug(1);
  Poll();
  EXPECT_EQ(opened, (std::vector<u32>{1}));
  EXPECT_EQ(Connected(1), 1u);
  EXPECT_EQ(Pressed(1), 0x1000u) << "the same button is a new press";
  EXPECT_EQ(Held(1), 0x1000u);

  // Pulled and plugged in one poll: closed and opened again.
  opened.clear();
  Pull(1);
  Plug(1);
  Poll();
  // The new handle has the same value as the old one, so only the log of opens can prove that the
  // port was reopened.
  EXPECT_EQ(opened, (std::vector<u32>{1}));
  EXPECT_EQ(Connected(1), 1u);
  EXPECT_EQ(u32{Slot(1).handle()}, kHandleBase + 1);

  // A refused open on insertion leaves it disconnected until the next report.
  Pull(2);
  Poll();
  refuse_open = true;
  Plug(2);
  Poll();
  EXPECT_EQ(Connected(2), 0u);
  refuse_open = false;
  // The port is not retried by itself: it takes another insertion report to open it, even though
  // opens now succeed.
  Plug(2);
  Poll();
  EXPECT_EQ(Connected(2), 1u);
}

TEST_F(ControllerPorts, QueriesAbovePort3GiveZero) {
  OpenAll();
  Hold(3, {0x0001});
  Poll();
  EXPECT_EQ(Held(3), 1u);
  EXPECT_EQ(Connected(3), 1u);
  // 4 is the first port past the table and 255 the largest the u8 parameter can hold. The checks
  // on port 3 above show that the last valid port still answers.
  for (const u32 port : {4u, 255u}) {
    EXPECT_EQ(Held(port), 0u);
    EXPECT_EQ(Pressed(port), 0u);
    EXPECT_EQ(Connected(port), 0u);
  }
}

}  // namespace
}  // namespace qv::game::controller_ports_test
