/*
 * Checks os-release parsing against fixed texts, then runs the host queries and the process
 * listing on the real machine, where only loose bounds or facts the process knows about itself can
 * be asserted.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/process_table.h"

namespace qv::platform::system_info_test {
namespace {

TEST(OsRelease, PrefersThePrettyNameAndRemovesQuoting) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME='Arch Linux'\nVERSION=rolling\n", "Arch Linux rolling"},
      {"PRETTY_NAME=\"A \\\"quoted\\\" one\"", "A \"quoted\" one"},
      {"NAME=Alpine\n", "Alpine"},
      {"# nothing\nID=x\n", ""},
  };
  // The input is streamed into the message so that a failure shows which case it was.
  for (const Case& c : cases) EXPECT_EQ(OsReleaseName(c.text), c.name) << c.text;
}

TEST(HostFacts, AreReadable) {
  EXPECT_FALSE(OperatingSystemText().empty());
  EXPECT_FALSE(ProcessorBrand().empty());
  EXPECT_GE(LogicalProcessorCount(), 1u);
  // Zero is the answer on failure, so it must be excluded; the text checks above also pass on
  // "unknown".
  EXPECT_GT(TotalPhysicalMemory(), 0u);
  EXPECT_FALSE(UsableCpus().empty());
}

TEST(ProcessTable, ListsThisProcessWithItsParentAndStartTime) {
  std::vector<ProcessRecord> table = ListProcesses();
  const ProcessRecord* self = nullptr;
  for (const ProcessRecord& p : table) {
    // Points into table, which must stay unchanged while self is used.
    if (p.process_id == CurrentProcessId()) self = &p;
  }
  // ASSERT ends the test here, before a null self is dereferenced below.
  ASSERT_NE(self, nullptr);
  EXPECT_NE(self->parent_id, 0u);
  EXPECT_EQ(self->image_path, ExecutablePath().string());
  EXPECT_GT(self->creation_time, 0u);
  // The test program's name is longer than the 15 bytes Linux keeps.
  EXPECT_EQ(self->executable_name, ExecutablePath().filename().string());
}

}  // namespace
}  // namespace qv::platform::system_info_test
