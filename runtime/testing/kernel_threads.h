#pragma once
// Helpers for tests that need kernel threads: code run on a service thread of its own,
// and waits for a thread's end (polling with a bound comes with them).

#include <functional>
#include <future>
#include <memory>

#include "platform/testing/eventually.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"

namespace qv::testing {

// Runs the body on a new service thread (with its own kernel thread and guest context)
// and returns when the body has.
inline void OnServiceThread(const std::function<void(X86Context&)>& body,
                            const char* name = "test") {
  // Shared: the service thread may still be inside set_value when this returns.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  kernel::StartHostThread(name, [&body, done](X86Context& ctx) {
    body(ctx);
    done->set_value();
  });
  finished.wait();
}

// Waits at most 10 s for the object (a thread's record, say) to be signalled.
inline bool Signalled(const std::shared_ptr<kernel::Object>& object) {
  return kernel::WaitFor({object}, false, -100'000'000, false) == 0;
}

}  // namespace qv::testing
