/*
 * Prepares a menu test by planting the texts and numbers the menu reads, opening the file
 * functions and replacing the menu's outside calls with fakes that record into the fixture's
 * members. Tests then read those members, and TearDown closes the menu before the base fixture
 * goes.
 */
#include "game/shell/testing/debug_menu_fixture.h"

namespace qv::game::debug_menu_testing {

void DebugMenu::SetUp() {
  GameFixture::SetUp();
  const char* texts[] = {"%s", "%s", "%d", "%.2f", "%%-%ds", "on", "off", "", "...", "run"};
  // The texts sit three words apart, so each has 12 bytes including its terminator. Entry 1 is at
  // word 4083, and "cannot copy" follows at word 4110.
  for (u32 i = 0; i < 10; ++i) PlantTextAt(kSlots + 4 * (4080 + 3 * i), texts[i]);
  PlantTextAt(kSlots + 4 * 4110, "cannot copy");
  PlantTextAt(0x2CF994, "no text");
  PlantTextAt(0x2CF9AC, "menu.txt");
  PlantTextAt(0x2CF9BC, "menu2.txt");
  PlantTextAt(0x2B9BCC, "r");
  PlantF32At(0x2B9B4C, 0.5f);
  PlantF32At(0x2B9B48, 0.1f);
  PlantF32At(0x2B9B30, 0.0f);
  ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
  On<u32()>("game::GetTimeMs", [this] { return now; });
  // Returns planted text instead of an engine block, which is why the faked release below only
  // counts its calls.
  On<u32(u32)>("game::NormalizePath", [this](Env& g, u32 p) {
    std::string s;
    for (u32 at = p; g.Load<u8>(at) != 0; ++at) s += g.Load<char>(at);
    normalised.push_back(s);
    return PlantText(s);
  });
  On<void(u32)>("game::ReleaseIfSet", [this](u32) { ++released; });
  On<void(u32)>("game::FatalMessageB", [this](u32 text) { fatal = text; });
  On<u32(u32, u32, s32, s32, u32)>("game::DebugTextPrint",
                                   [this](Env& g, u32 font, u32 text, s32 x, s32 y, u32 flag) {
                                     std::string s;
                                     for (u32 at = text; g.Load<u8>(at) != 0; ++at)
                                       s += g.Load<char>(at);
                                     printed.push_back({font, s, x, y, flag});
                                     return 1u;
                                   });
  On<u32()>("game::DebugTextFlush", [this] {
    ++flushes;
    return 1u;
  });
  callback = std::make_unique<Fake<s32(s32)>>([this](s32 reason) {
    reasons.push_back(reason);
    // Reason 1 is answered from selectable and other reasons from verdict, so a test can steer
    // them apart.
    return reason == 1 ? selectable : verdict;
  });
  label = Allocate(16 * 64);
  vars = Allocate(4 * 64);
}

void DebugMenu::TearDown() {
  CallCdecl(testing::SymbolNamed("game::DebugMenuClose"));
  GameFixture::TearDown();
}

}  // namespace qv::game::debug_menu_testing
