/*
 * Opens the menu as at start and draws one frame before it reads the page, which must be page 0.
 */
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "menu/menu_window.h"
#include "menu/testing/menu_frames.h"

namespace qv::menu::start_page_env_test {
namespace {

TEST(MenuStartPageEnvTest, AnAchievementsStartWithoutAchievementsOpensOnPicture) {
  testing::MenuFrames frames;
  OpenAtStart();
  frames.Frame();
  EXPECT_EQ(CurrentPage(), 0);
  EXPECT_STREQ(PageName(CurrentPage()), "Picture");
}

}  // namespace
}  // namespace qv::menu::start_page_env_test
