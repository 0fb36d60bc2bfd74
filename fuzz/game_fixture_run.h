#pragma once
// The game's fuzz targets run the level readers on the game's test fixtures outside
// GoogleTest: a fixture is set up for one input and torn down after it, so that every
// input starts from a fresh guest heap, and every failure the fixture reports (a guest
// block leaked or freed twice, a guest heap asked for more than it holds, a failed check
// of the target's own) ends the process, which the fuzzer keeps as a finding.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace qv::fuzz {

class AbortOnFailure : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "?",
                 result.line_number(), result.message());
    std::abort();
  }
};

inline void AbortOnFixtureFailures() {
  static const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
    return true;
  }();
  (void)installed;
}

// A fixture for one input: Run() sets it up, runs the body and tears it down, once.
template <class Fixture>
class FixtureRun : public Fixture {
 public:
  template <class Body>
  void Run(Body body) {
    AbortOnFixtureFailures();
    // A fixture keeps what its set-up installs until it is destroyed.
    if (ran_) std::abort();
    ran_ = true;
    this->SetUp();
    body();
    this->TearDown();
  }

 private:
  void TestBody() override {}
  bool ran_ = false;
};

}  // namespace qv::fuzz
