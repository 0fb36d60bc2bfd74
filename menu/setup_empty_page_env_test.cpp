// XBE_MENU_PAGE set and empty (menu/CMakeLists.txt).

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "menu/look.h"
#include "menu/menu.h"

namespace qv::menu::setup_empty_page_env_test {
namespace {

TEST(MenuSetupEnv, AnEmptyPageLeavesPageZero) {
  // An unset variable gives null, which std::string cannot be built from, so the test stops here;
  // a set but empty one gives "".
  ASSERT_NE(std::getenv("XBE_MENU_PAGE"), nullptr);
  EXPECT_EQ(std::string(std::getenv("XBE_MENU_PAGE")), "");
  menu::Setup();
  EXPECT_EQ(StartPage(), 0);
  EXPECT_FALSE(IsOpen());
}

}  // namespace
}  // namespace qv::menu::setup_empty_page_env_test
