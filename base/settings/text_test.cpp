/*
 * Checks that a text shared between threads is read whole, and that copying, assigning and
 * comparing it work as with a plain string.
 */
#include "base/settings/text.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qv::settings::text_test {
namespace {

TEST(SettingsText, ReadsDuringChangesSeeOneWholeValue) {
  // Long enough to live on the heap, so a torn read would mix two buffers.
  const std::string first(200, 'a');
  // The lengths differ too, 163 characters against 200, so an old size paired with a new buffer
  // would match neither text.
  const std::string second = std::string(150, 'b') + "Mouse1, Enter";
  Text text = first;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 5000; ++i) text = (i % 2 != 0) ? first : second;
    done = true;
  });
  int torn = 0;
  std::thread reader([&] {
    while (!done) {
      std::string value = text;
      if (value != first && value != second) ++torn;
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST(SettingsText, BehavesAsAPlainText) {
  Text text;
  EXPECT_TRUE(text.empty());
  text = "Esc";
  Text copy = text;
  text = std::string("Tab");
  // The copy owns its value, so changing text to "Tab" leaves it at "Esc".
  EXPECT_EQ(copy, "Esc");
  EXPECT_EQ(text.Get(), "Tab");
  copy = text;
  EXPECT_EQ(std::string(copy), "Tab");
}

}  // namespace
}  // namespace qv::settings::text_test
