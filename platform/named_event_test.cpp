#include "platform/named_event.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::platform::named_event_test {
namespace {

TEST(NamedEvent, TheOpenerSetsWhatTheCreatorWaitsFor) {
  const std::string name = "Local\\QvTestHandover-" + std::to_string(CurrentProcessId());
  EXPECT_EQ(HostEventName(name), "/QvTestHandover-" + std::to_string(CurrentProcessId()));
  UnlinkNamedEvent(name);
  EXPECT_EQ(OpenNamedEvent(name), nullptr);

  NamedEvent created = CreateNamedEvent(name);
  ASSERT_NE(created, nullptr);
  NamedEvent opened = OpenNamedEvent(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(WaitNamedEvent(created, 0));
  SetNamedEvent(opened);
  CloseNamedEvent(opened);
  EXPECT_TRUE(WaitNamedEvent(created, 1000));

  // A stale event of the same name is replaced, unsignalled.
  SetNamedEvent(created);
  NamedEvent again = CreateNamedEvent(name);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(WaitNamedEvent(again, 0));
  CloseNamedEvent(again);
  CloseNamedEvent(created);
  UnlinkNamedEvent(name);
}

}  // namespace
}  // namespace qv::platform::named_event_test
