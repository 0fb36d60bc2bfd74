#pragma once
// The engine's typed fakes, by the name game tests use (engine/testing/fake.h says what
// they do), and the recording fake of the game's fixtures.

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/testing/fake.h"

namespace qv::game::testing {

using qv::testing::Fake;
using qv::testing::FakeSet;

// A fake at the entry that appends {name, its argument words} to `log`, then runs `body`
// (Env&, A...); kept in `fakes` (shared pointers), the log outliving it.
template <Convention C, class R, class... A, class Fakes, class Log, class F>
void AddLogged(Fakes& fakes, Log& log, u32 entry, std::string name, F body) {
  fakes.push_back(std::make_shared<Fake<R(A...), C>>(
      entry, [&log, name = std::move(name), body = std::move(body)](Env& g, A... args) -> R {
        log.push_back({name, {qv::detail::ToWord(args)...}});
        return body(g, args...);
      }));
}

// A number as the text logs write it: six significant digits.
inline std::string LogNumber(f64 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}
// An argument as the text logs write it: floats as numbers, the rest as signed words.
template <class T>
std::string LogText(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    return LogNumber(value);
  } else {
    return std::to_string(static_cast<s32>(qv::detail::ToWord(value)));
  }
}

// A fake at the entry that appends the line "name:a,b,..." (LogText of each argument; the
// name alone without arguments) to `lines`, then runs `body` (Env&, A...); kept in `fakes`.
// For tests that read a routine's calls with their float arguments as values.
template <Convention C, class R, class... A, class Fakes, class F>
void AddLoggedText(Fakes& fakes, std::vector<std::string>& lines, u32 entry, std::string name,
                   F body) {
  fakes.push_back(std::make_shared<Fake<R(A...), C>>(
      entry, [&lines, name = std::move(name), body = std::move(body)](Env& g, A... args) -> R {
        std::string line = name;
        u32 i = 0;
        ((line += (i++ == 0 ? ":" : ",") + LogText(args)), ...);
        lines.push_back(line);
        return body(g, args...);
      }));
}

}  // namespace qv::game::testing
