#pragma once
// The fixture of the level-object manager's and the level effects' tests: typed fakes at
// the table entries of the routines they reach, kept for the test's life, readable texts of
// the values they log, and memory streams of the engine over planted or written bytes.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

// The table entry of a function named at run time.
std::string HexText(u32 value);
std::string NumberText(f32 value);

class LevelObjectsFixture : public GameFixture {
 protected:
  void TearDown() override;

  Env E() { return Env{ctx, mem}; }
  template <class Sig, Convention C = Convention::kCdecl, class F>
  void Add(std::string_view name, F body) {
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), std::move(body)));
  }

  // The engine's stream module over the engine globals, and memory streams on it.
  void OpenStreamModule();
  void CloseStreamModule();
  u32 OpenRead(const std::vector<u8>& bytes);
  u32 OpenWrite();
  std::vector<u8> CloseWritten(u32 stream);
  void Close(u32 stream);

  std::vector<std::shared_ptr<void>> fakes;

 private:
  bool stream_module_ = false;
};

}  // namespace qv::game::testing
