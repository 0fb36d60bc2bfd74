#pragma once
// The engine's typed fakes, by the name game tests use (engine/testing/fake.h says what
// they do), and the recording fake of the game's fixtures.

#include <memory>
#include <string>
#include <utility>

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

}  // namespace qv::game::testing
