#pragma once
// The 2-D layer's tests: the engine's 2-D library, render states and clip setters faked
// into one ordered log of short lines; textures with rasters of a size; widgets with their
// defaults; slots loaded by a scripted loader; the frame clocks; and the image's values
// planted as the tests' placeholders.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/components/drawable.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

// The values planted for the image's constants.
inline constexpr f32 kTestRefWidth = 640.0f;
inline constexpr f32 kTestRefHeight = 480.0f;
inline constexpr f32 kTestSizeQuantum = 64.0f;
inline constexpr f32 kTestFadeFull = 255.0f;

class Layer2DFakes {
 public:
  Layer2DFakes();
  // "editable N", "reset N", "compact N", "rect x y w h", "round x y w h c", "colours
  // RRGGBBAA x 4", "uvs u0 v0 .. u3 v3", "texture T", "fill", "stroke half-width", "push",
  // "identity", "translate x y", "scale x y", "pop", "state s v", "depth v", "far v",
  // "near v".
  std::vector<std::string> log;
  // The log without the node's preparation lines.
  std::vector<std::string> Draws() const;

 private:
  Fake<u32(u32)> editable_, reset_, compact_;
  Fake<u32(u32, f32, f32, f32, f32)> rect_;
  Fake<u32(u32, f32, f32, f32, f32, f32)> round_;
  Fake<u32(u32, u32)> fill_, stroke_, texture_;
  Fake<u32(u32, u32, u32, u32, u32)> colours_, uvs_;
  Fake<u32()> push_, identity_, pop_;
  Fake<u32(f32, f32)> translate_, scale_;
  Fake<u32(u32, u32)> state_;
  Fake<u32(f32)> depth_, far_, near_;
};

class OptionsFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A texture whose raster is width x height texels.
  u32 Texture(s32 width, s32 height);
  // A widget with its defaults.
  Guest<Drawable> Widget();
  Drawable W(Guest<Drawable> widget) { return env()[widget]; }
  // The loader puts the texture (0: the load fails) into the slot and logs it as the
  // game's does.
  void Loadable(s32 slot, u32 texture) { loadable_[slot] = texture; }
  const std::vector<s32>& Loads() const { return loads_; }
  void SetSlotTexture(s32 slot, u32 texture);
  void Clock(u32 now, u32 previous);
  // The 2-D layer's node and paint, planted at their words.
  u32 node = 0;
  u32 paint = 0;
  std::unique_ptr<Layer2DFakes> layer;

 private:
  std::map<s32, u32> loadable_;
  std::vector<s32> loads_;
  std::unique_ptr<Fake<u32(s32)>> loader_;
  std::unique_ptr<Fake<void(u32, f32, f32, f32, f32), Convention::kThiscall>> layout_;
};

// "%g" of a float.
std::string F(f32 value);

}  // namespace qv::game::testing
