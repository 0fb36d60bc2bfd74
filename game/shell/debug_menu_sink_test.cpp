// The debug menu's sink handler: its installation in sink 2, the menu's answer first (one
// it refuses going on), each row of the case table with an unmatched word answering 2,
// codes outside 22..26, and the button bits 0x3FCF.

#include <memory>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"

namespace qv::game::debug_menu_sink_test {
namespace {

using testing::Fake;
using testing::GameFixture;

class DebugMenuSink : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Codes 22 to 26: buttons, stick, the two answering 2, a word of no case.
    PlantJumpTableAt(0x1A418, {0x1A460, 0x1A600, 0x1A5E0, 0x1A6B0, 0x1A777});
    data = Allocate(8);
    pad_event = std::make_unique<Fake<u32(u32, u32)>>(sym::game::DebugMenuPadEvent.address,
                                                      [this](u32, u32) { return menu_answer; });
  }
  Env E() { return Env{ctx, mem}; }
  u32 Handle(u32 code, u32 buttons) {
    E().Store<u32>(data + 4, buttons);
    return CallCdecl(sym::game::DebugMenuSinkHandler.address, code, data);
  }
  u32 data = 0;
  u32 menu_answer = 0;
  std::unique_ptr<Fake<u32(u32, u32)>> pad_event;
};

TEST_F(DebugMenuSink, DebugMenuInstallSinkHandlerPutsItInSinkTwo) {
  Fake<u32(u32, u32)> install{sym::game::InstallEventHandler.address, [](u32, u32) { return 1u; }};
  EXPECT_EQ(CallCdecl(sym::game::DebugMenuInstallSinkHandler.address), 1u);
  ASSERT_EQ(install.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(install.calls()[0].args), 2u);
  EXPECT_EQ(std::get<1>(install.calls()[0].args), 0x1A390u);
}

TEST_F(DebugMenuSink, DebugMenuSinkHandlerRows) {
  struct Case {
    u32 menu, code, buttons, answer;
  };
  const Case cases[] = {
      {1, 22, 0, 1},      {1, 99, 0, 1},       // the menu took it
      {0, 22, 0x30, 2},   {0, 22, 0x01, 1},    // refused by the menu: the table decides
      {2, 22, 0x2000, 1}, {2, 23, 0, 1},       // buttons, stick
      {2, 24, 0xFFFF, 2}, {2, 25, 0xFFFF, 2},  // the two that answer 2
      {2, 26, 0xFFFF, 2},                      // no case: 2, nothing called
      {2, 21, 0xFFFF, 2}, {2, 27, 0xFFFF, 2},  // outside 22..26
  };
  for (const Case& c : cases) {
    menu_answer = c.menu;
    EXPECT_EQ(Handle(c.code, c.buttons), c.answer) << c.menu << " " << c.code;
  }
  EXPECT_EQ(std::get<0>(pad_event->calls().back().args), 27u);
  EXPECT_EQ(std::get<1>(pad_event->calls().back().args), data);
}

TEST_F(DebugMenuSink, DebugMenuSinkHandlerButtonBits) {
  for (u32 bit = 0; bit < 32; ++bit) {
    const u32 mask = 1u << bit;
    EXPECT_EQ(Handle(22, mask), (mask & 0x3FCF) != 0 ? 1u : 2u) << bit;
  }
}

}  // namespace
}  // namespace qv::game::debug_menu_sink_test
