#include "runtime/uncaught.h"

#include <exception>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qv::uncaught_test {
namespace {

// Records both counts while it is destroyed, and throws from inside its destructor's own
// try block to reach a second exception in flight.
struct Probe {
  std::vector<int>* ours;
  std::vector<int>* library;
  bool nest;

  ~Probe() {
    ours->push_back(UncaughtExceptions());
    library->push_back(std::uncaught_exceptions());
    if (!nest) return;
    try {
      Probe inner{ours, library, false};
      throw 2;
    } catch (int) {
      ours->push_back(UncaughtExceptions());
      library->push_back(std::uncaught_exceptions());
    }
  }
};

void Unwind(std::vector<int>& ours, std::vector<int>& library) {
  ours.push_back(UncaughtExceptions());
  library.push_back(std::uncaught_exceptions());
  try {
    Probe probe{&ours, &library, true};
    throw 1;
  } catch (int) {
    ours.push_back(UncaughtExceptions());
    library.push_back(std::uncaught_exceptions());
  }
}

TEST(UncaughtExceptions, CountsAsTheLibraryDoesOnEveryThread) {
  std::vector<int> ours;
  std::vector<int> library;
  Unwind(ours, library);
  EXPECT_EQ(ours, library);
  EXPECT_EQ(ours, (std::vector<int>{0, 1, 2, 1, 0}));

  // A second thread has a count of its own, which this thread's unwinding does not move.
  std::vector<int> other_ours;
  std::vector<int> other_library;
  std::thread other([&] { Unwind(other_ours, other_library); });
  other.join();
  EXPECT_EQ(other_ours, other_library);
  EXPECT_EQ(other_ours, ours);
}

}  // namespace
}  // namespace qv::uncaught_test
