#pragma once
// The fixture of the path list's tests: the path fixture with the stream module open, the
// level's root planted with its data version and a path list made and initialised through
// its rows, fakes of the shell's base folder and of the engine's string-copy hook, and
// helpers that build point paths and curve paths through the list's rows. The list is
// cleared at the end, so that a test leaves a clean heap.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/camera/testing/memory_streams.h"
#include "game/camera/testing/path_fixture.h"
#include "game/testing/fake.h"

namespace qv::game::testing {

class PathListFixture : public WithMemoryStreams<PathFixture> {
 protected:
  void SetUp() override;
  void TearDown() override;

  static constexpr const char* kBaseFolder = "d:\\common\\";

  u32 list() const { return list_; }
  u32 root() const { return root_; }
  void SetVersion(u32 version);

  // A point path made by EntryCreate with the points appended by id, each given parameter
  // stored, and the state given; its id.
  u32 MakePointPath(const std::vector<HostPoint>& points, u32 state = 1);
  // A curve path with stored segment values over a spline through the points; its entry.
  u32 MakeStoredCurvePath(const std::vector<OracleVec>& points, u32 state = 1);
  // A curve path named after the file, over a spline through the points; its entry.
  u32 MakeNamedCurvePath(const std::vector<OracleVec>& points, const char* file, u32 state = 1);
  u32 Find(u32 id);
  // The ids from the head in list order, and the same walked back from the tail.
  std::vector<u32> Ids();
  std::vector<u32> IdsBackwards();

  // The table entry of a function named at run time.
  template <class R = u32, class... A>
  R List(std::string_view name, const A&... args) {
    return CallThiscall<R>(testing::SymbolNamed(name), list_, args...);
  }

  std::vector<std::string> copies;  // texts the string-copy hook was given

 private:
  u32 list_ = 0;
  u32 root_ = 0;
  std::vector<std::unique_ptr<void, void (*)(void*)>> fakes_;
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }
};

}  // namespace qv::game::testing
