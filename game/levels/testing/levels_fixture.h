#pragma once
// The scene level control's tests run in: the scene fixture with logging fakes put at any
// table entry (the log names the row), and the jump tables of a dispatching routine planted
// so that selector i reaches the routine's i-th label.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::testing {

class LevelsFixture : public SceneFixture {
 protected:
  void TearDown() override {
    fakes.clear();
    SceneFixture::TearDown();
  }

  // A fake at the entry that logs its name and argument words, then runs the body.
  template <Convention Cv, class R, class... A, class F>
  void Logged(u32 entry, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), Cv>>(
        entry, [this, name = RowLogName(entry), body](Env& g, A... args) -> R {
          log.push_back({name, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  // A logged fake that does nothing and gives nothing.
  template <Convention Cv, class... A>
  void Heard(u32 entry) {
    Logged<Cv, void, A...>(entry, [](Env&, A...) {});
  }
  // A logged fake at the next test stand-in, named `name` in the log; gives its address.
  u32 Stray(std::string name) {
    auto fake =
        std::make_shared<Fake<void(), Convention::kCdecl>>([this, name = std::move(name)](Env&) {
          log.push_back({name, {}});
        });
    const u32 address = fake->address();
    fakes.push_back(std::move(fake));
    return address;
  }

  // The handler table at `words` lists `labels`, then a stray word reaching a logged fake
  // named "stray"; gives the stray word's selector.
  u32 PlantCases(u32 words, std::span<const u32> labels) {
    Env g = env();
    const u32 stray = Stray("stray");
    for (u32 i = 0; i < labels.size(); ++i) g.Store<u32>(words + 4 * i, labels[i]);
    g.Store<u32>(words + 4 * static_cast<u32>(labels.size()), stray);
    return static_cast<u32>(labels.size());
  }

  std::vector<std::shared_ptr<void>> fakes;
};

}  // namespace qv::game::testing
