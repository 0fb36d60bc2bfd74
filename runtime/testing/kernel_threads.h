#pragma once
// Helpers for tests that need kernel threads: code run on a service thread of its own,
// waits for a thread's end, and polling with a bound.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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

// True once the condition holds; false after 10 s.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits at most 10 s for the object (a thread's record, say) to be signalled.
inline bool Signalled(const std::shared_ptr<kernel::Object>& object) {
  return kernel::WaitFor({object}, false, -100'000'000, false) == 0;
}

}  // namespace qv::testing
