// XBE_MENU_OPEN=1 and XBE_MENU_PAGE=2 (menu/CMakeLists.txt).

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "menu/look.h"
#include "menu/menu.h"

namespace qv::menu::setup_open_env_test {
namespace {

TEST(MenuSetupEnv, OpensWithoutALineOnPageTwo) {
  // The capture exists before Setup() runs, so the line Open() writes on a closed menu would be
  // seen if Setup() logged it.
  app::testing::LogCapture log(1);
  menu::Setup();
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(log.Has("menu: open"));
  EXPECT_EQ(StartPage(), 2);
}

}  // namespace
}  // namespace qv::menu::setup_open_env_test
