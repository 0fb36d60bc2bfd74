#pragma once
// A run's log under the float watch (XBE_FLOAT_TRAP=all) read for one phase of the run: that
// the watch was armed, that the phase began, and that nothing in it made a NaN or an infinity.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qv::testing {

// The first trap the watch logged in `log` at or after `from`, as its line; empty for none.
inline std::string FirstFloatTrapLine(const std::string& log, size_t from) {
  size_t first = std::string::npos;
  for (const std::string_view trap :
       {"float watch: a division by zero", "float watch: an invalid operation"}) {
    first = std::min(first, log.find(trap, from));
  }
  if (first == std::string::npos) return {};
  const size_t start = log.rfind('\n', first);
  const size_t begin = start == std::string::npos ? 0 : start + 1;
  return log.substr(begin, log.find('\n', first) - begin);
}

// Passes when `log` shows the watch armed over at least one translated function, then the mark
// of `phase` (dispatch::BeginFloatWatchPhase), and no trap after the mark; fails naming what is
// missing or the first trap of the phase.
inline ::testing::AssertionResult NoFloatTrapInPhase(const std::string& log,
                                                     const std::string& phase) {
  constexpr std::string_view kArmed = "float watch: ";
  constexpr std::string_view kArmedTail =
      " functions run with traps on invalid operations and divisions by zero";
  const size_t tail = log.find(kArmedTail);
  const size_t line = tail == std::string::npos ? tail : log.rfind(kArmed, tail);
  unsigned long functions = 0;
  if (line == std::string::npos ||
      std::sscanf(log.c_str() + line + kArmed.size(), "%lu", &functions) != 1 || functions == 0) {
    return ::testing::AssertionFailure()
           << "the float watch was not armed over any function: no line \"" << kArmed << "N"
           << kArmedTail << "\"";
  }
  const std::string mark = std::string(kArmed) + phase + " begins";
  const size_t begins = log.find(mark, tail);
  if (begins == std::string::npos) {
    return ::testing::AssertionFailure() << "no \"" << mark << "\" after the watch was armed";
  }
  if (const std::string trap = FirstFloatTrapLine(log, begins); !trap.empty()) {
    return ::testing::AssertionFailure() << "a trap in " << phase << ": " << trap;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qv::testing
