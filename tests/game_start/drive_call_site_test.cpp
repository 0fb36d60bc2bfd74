// The console library's start-up asks the no-drive slot only where the call before the site
// answered a negative eax, and goes on where the answer or the slot's hook says so.

#include "tests/game_start/drive_call_site.h"

#include <gtest/gtest.h>

#include "game/common/patch_hooks.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::game_start::drive_call_site_test {
namespace {

u32 g_hook_calls = 0;
bool g_hook_answer = false;
bool CountingHook(Env&, HookFrame) {
  ++g_hook_calls;
  return g_hook_answer;
}

class DriveCallSite : public testing::GuestFixture {};

TEST_F(DriveCallSite, AsksTheSlotOnlyOnANegativeAnswer) {
  const struct {
    const char* name;
    u32 eax;
    bool hook;    // the slot filled
    bool answer;  // what its hook gives
    u32 calls;    // the hook's calls
    bool goes_on;
  } cases[] = {
      {"success", 0, true, false, 0, true},
      {"a positive answer", 0x7FFFFFFF, true, false, 0, true},
      {"a failure, the hook going on", 0xC000000E, true, true, 1, true},
      {"a failure, the hook declining", 0x80000000, true, false, 1, false},
      {"a failure, the slot empty", 0xFFFFFFFF, false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game::SetPatchHook(game::PatchSite::kNoDriveContinue, c.hook ? &CountingHook : nullptr);
    g_hook_calls = 0;
    g_hook_answer = c.answer;
    Env g = env();
    EXPECT_EQ(GoesOnAfterDriveCall(g, c.eax), c.goes_on);
    EXPECT_EQ(g_hook_calls, c.calls);
  }
}

}  // namespace
}  // namespace qv::game_start::drive_call_site_test
