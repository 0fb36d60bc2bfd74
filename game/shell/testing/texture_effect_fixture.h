#pragma once
// The fixture of the texture effect table's stream tests: the table over the engine's memory
// streams, the level's root with its clock, an image folder, and fakes of the image routines
// the table calls, which log what they are given: textures read by name are records of the
// fixture named as asked (none for an empty name), ripple and mirror states bare blocks of
// their sizes. The table is cleared at the end.

#include <memory>
#include <string>
#include <vector>

#include "game/camera/testing/memory_streams.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class TextureEffectFixture : public WithMemoryStreams<GameFixture> {
 protected:
  TextureEffectFixture();
  ~TextureEffectFixture() override;
  void SetUp() override;
  void TearDown() override;

  std::string Text(u32 at);

  u32 table = 0;
  u32 folder = 0;
  // What the mipmap getters answer.
  u32 load_mipmaps = 1, generate_mipmaps = 1;
  std::vector<std::string> log;

 private:
  struct Fakes;
  std::unique_ptr<Fakes> fakes_;
};

}  // namespace qv::game::testing
