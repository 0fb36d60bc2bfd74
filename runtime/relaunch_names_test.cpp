/*
 * Checks which launch paths find a translated image and how the event name is put together.
 */
#include "runtime/relaunch_names.h"

#include <gtest/gtest.h>

namespace qv::boot::relaunch_names_test {
namespace {

// The found paths cover a bare name, both separators and mixed case. The others fail on a longer
// file name, a forward slash, a trailing space, a cut name and an empty path.
TEST(RecompiledImages, ThePathMustEndWithTheNameAfterASeparator) {
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"default.xbe", true},
      {"D:\\DEFAULT.XBE", true},
      {"d:\\media;default.xbe", true},
      {"\\Device\\CdRom0\\Default.xbe", true},
      {"d:\\mydefault.xbe", false},
      {"d:/default.xbe", false},
      {"default.xbe ", false},
      {"efault.xbe", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const char* image = FindRecompiledImage(c.path);
    EXPECT_EQ(image != nullptr, c.found) << c.path;
    if (image != nullptr) {
      EXPECT_STREQ(image, "QuillbyVantage");
    }
  }
}

TEST(HandoverEvent, NamedForTheProcessId) {
  EXPECT_EQ(HandoverEventName(4321), L"Local\\QuillbyVantageHandover-4321");
  // An id of 0 still gives a digit.
  EXPECT_EQ(HandoverEventName(0), L"Local\\QuillbyVantageHandover-0");
}

}  // namespace
}  // namespace qv::boot::relaunch_names_test
