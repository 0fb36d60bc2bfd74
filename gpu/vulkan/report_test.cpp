/*
 * Checks the result names and the per-id limit by calling the validation callback directly, with
 * no Vulkan instance. Messages go through Send into the callback, and the captured log is then
 * searched for whole lines built by Line. The counts behind the callback last for the whole
 * process, so the ids used here must not have been sent by an earlier test.
 */
#include "gpu/vulkan/report.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/testing/log_capture.h"
#include "platform/process.h"

namespace qv::gpu::report_test {
namespace {

// Every message sent also checks that the callback returns VK_FALSE.
void Send(VkDebugUtilsMessageSeverityFlagBitsEXT severity, int32_t id, const char* text) {
  VkDebugUtilsMessengerCallbackDataEXT data{};
  data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
  data.messageIdNumber = id;
  data.pMessage = text;
  EXPECT_EQ(
      OnValidationMessage(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr),
      VK_FALSE);
}

TEST(VkResultName, NamesAndTheRest) {
  EXPECT_STREQ(VkResultName(VK_SUCCESS), "VK_SUCCESS");
  EXPECT_STREQ(VkResultName(VK_SUBOPTIMAL_KHR), "VK_SUBOPTIMAL_KHR");
  EXPECT_STREQ(VkResultName(VK_ERROR_INITIALIZATION_FAILED), "VK_ERROR_INITIALIZATION_FAILED");
  EXPECT_STREQ(VkResultName(VK_ERROR_OUT_OF_DATE_KHR), "VK_ERROR_OUT_OF_DATE_KHR");
  EXPECT_STREQ(VkResultName(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR),
               "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR");
  // -13 has no case in VkResultName.
  EXPECT_STREQ(VkResultName(static_cast<VkResult>(-13)), "VkResult");
}

// The line the full diagnostic log gives a message of this thread: its severity named, so that
// a warning logged as an info or an error as a warning is seen.
std::string Line(const char* severity, const std::string& text) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%04x", log::ThreadTag(platform::CurrentThreadId()));
  // The closing newline makes the match exact at the end, so a line with the limit note does not
  // count as the plain one.
  return std::string("[") + severity + "] [t" + tag + "] vulkan validation: " + text + "\n";
}

// Outside the test because a lambda passed as a plain function pointer cannot capture.
int observed = 0;

TEST(ValidationMessages, FiveOfAKindThenSilenceEachIdCountedApart) {
  app::testing::LogCapture log(2);
  SetValidationObserverForTest(
      +[](VkDebugUtilsMessageSeverityFlagBitsEXT, int32_t, const char*) { ++observed; });
  // Five are logged; the sixth reaches only the observer.
  for (int i = 0; i < 6; ++i)
    Send(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, 77, "same thing");
  Send(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, -5, "other thing");
  Send(VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, 12, "a note");
  // A null text and, below, null data both become id 0 with an empty text.
  Send(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, 0, nullptr);
  EXPECT_EQ(
      OnValidationMessage(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, 0, nullptr, nullptr),
      VK_FALSE);
  SetValidationObserverForTest(nullptr);
  // Six of id 77, one each of -5 and 12, and two of id 0: the observer sees them before the limit.
  EXPECT_EQ(observed, 10);
  EXPECT_EQ(log.Count("vulkan validation: same thing"), 5u);
  // Four plain lines and the fifth with its note make up the five counted above.
  EXPECT_EQ(log.Count(Line("warn", "same thing")), 4u) << log.Text();
  EXPECT_EQ(log.Count(Line("warn", "same thing (this kind no longer logged)")), 1u);
  EXPECT_EQ(log.Count("vulkan validation: other thing"), 1u);
  EXPECT_EQ(log.Count(Line("error", "other thing")), 1u) << log.Text();
  // A message without the error bit is a warning, whatever its severity.
  EXPECT_EQ(log.Count(Line("warn", "a note")), 1u) << log.Text();
  // With empty text the expected line ends right after the prefix, so it matches just the two
  // messages of id 0.
  EXPECT_EQ(log.Count(Line("warn", "")), 2u);
}

}  // namespace
}  // namespace qv::gpu::report_test
