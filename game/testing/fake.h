#pragma once
// The engine's typed fakes, by the name game tests use (engine/testing/fake.h says what
// they do), and the recording fakes of the game's fixtures: written from a row's constant,
// `AddLogged(fakes, log, sym::game::Random, body)` takes the row's signature and convention
// and logs the row's name (without "game::"), or a shorter name given before the body.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/testing/fake.h"
#include "symbols/table.h"

namespace qv::game::testing {

using qv::testing::Fake;
using qv::testing::FakeSet;

// The name a log gives the row at the entry: the table's, without "game::" ("?" for none).
inline std::string RowLogName(u32 entry) {
  const Symbol* symbol = FindSymbol(entry);
  std::string_view name = symbol == nullptr ? "?" : symbol->name;
  if (name.starts_with("game::")) name.remove_prefix(6);
  return std::string(name);
}

// A fake at the entry that appends {name, its argument words} to `log`, then runs `body`
// (Env&, A...) or (A...); kept in `fakes` (shared pointers), the log outliving it.
template <Convention C, class R, class... A, class Fakes, class Log, class F>
void AddLogged(Fakes& fakes, Log& log, u32 entry, std::string name, F body) {
  fakes.push_back(std::make_shared<Fake<R(A...), C>>(
      entry, [&log, name = std::move(name), body = std::move(body)](Env& g, A... args) -> R {
        log.push_back({name, {qv::detail::ToWord(args)...}});
        if constexpr (std::is_invocable_v<const F&, Env&, A...>) {
          return body(g, args...);
        } else {
          return body(args...);
        }
      }));
}

namespace detail {

template <class FakeType>
struct Logging;
template <class R, class... A, Convention C>
struct Logging<Fake<R(A...), C>> {
  template <class Fakes, class Log, class F>
  static void Add(Fakes& fakes, Log& log, u32 entry, std::string name, F body) {
    AddLogged<C, R, A...>(fakes, log, entry, std::move(name), std::move(body));
  }
};

}  // namespace detail

// The same at the entry of the row whose constant is given, in its signature and convention,
// logged by the row's name or by `name`.
template <class Fakes, class Log, class Row, class F>
requires requires {
  typename qv::testing::detail::RowFakeOf<Row>;
}
void AddLogged(Fakes& fakes, Log& log, const Row& row, std::string name, F body) {
  detail::Logging<qv::testing::detail::RowFakeOf<Row>>::Add(fakes, log, row.address,
                                                            std::move(name), std::move(body));
}
template <class Fakes, class Log, class Row, class F>
requires requires {
  typename qv::testing::detail::RowFakeOf<Row>;
}
void AddLogged(Fakes& fakes, Log& log, const Row& row, F body) {
  AddLogged(fakes, log, row, RowLogName(row.address), std::move(body));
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
