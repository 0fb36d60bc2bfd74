// XBE_MENU_OPEN=0 and XBE_MENU_PAGE=7 (menu/CMakeLists.txt).

#include <gtest/gtest.h>

#include "menu/look.h"
#include "menu/menu.h"

namespace qv::menu::setup_closed_env_test {
namespace {

TEST(MenuSetupEnv, StaysClosedOnPageZero) {
  menu::Setup();
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(StartPage(), 0);
}

}  // namespace
}  // namespace qv::menu::setup_closed_env_test
