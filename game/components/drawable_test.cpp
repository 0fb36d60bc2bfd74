// The drawable's default set-up on uninitialised memory, in its order, and as the element
// constructor of an array.

#include "game/components/drawable.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"

namespace qv::game::drawable_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// The game's own entry, where its code calls for the defaults.
constexpr u32 kEntry = 0x13657;

class Drawables : public GameFixture {
 protected:
  u32 Uninitialised(u32 count) {
    const u32 at = Allocate(Drawable::kSize * count);
    // A pattern that matches none of the defaults, so a field left unwritten is noticed.
    for (u32 i = 0; i < Drawable::kSize * count; ++i) mem[at + i] = 0xCD;
    return at;
  }
  void ExpectDefaults(u32 at) {
    const Drawable d = env()[Guest<Drawable>{at}];
    EXPECT_EQ(f32{d.x()}, 0.0f);
    EXPECT_EQ(f32{d.y()}, 0.0f);
    EXPECT_EQ(f32{d.x_scale()}, 1.0f);
    EXPECT_EQ(f32{d.y_scale()}, 1.0f);
    const u32 one = std::bit_cast<u32>(1.0f);
    // Four pairs of texture coordinates, (0, 1), (1, 1), (1, 0) and (0, 0), which together span
    // the whole texture.
    const u32 corners[8] = {0, one, one, one, one, 0, 0, 0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(d.tex_coords().words()[i], corners[i]) << i;
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(d.colour()[i], 255) << i;
    EXPECT_EQ(d.image_id(), -1);
    EXPECT_EQ(d.texture(), 0u);
    EXPECT_EQ(env().Load<u32>(at + 60), 0x3F000000u);
    EXPECT_EQ(d.mode(), 0);
    // The mode is a single byte at +64, and the three bytes up to the next field must keep the
    // fill. A store wider than a byte would overwrite them.
    for (u32 i = 65; i < 68; ++i) EXPECT_EQ(mem[at + i], 0xCD) << "not written: " << i;
    EXPECT_EQ(d.restart(), 0);
    EXPECT_EQ(env().Load<u32>(at + 72), 0x3F800000u);
    EXPECT_EQ(env().Load<u32>(at + 76), 0x3F800000u);
  }
};

TEST_F(Drawables, InitSpriteDefaultsOnUninitialisedMemory) {
  const u32 at = Uninitialised(1);
  EXPECT_EQ(CallThiscall(kEntry, at), at);
  ExpectDefaults(at);
  // Again on a live drawable: reset, the texture dropped.
  env()[Guest<Drawable>{at}].texture() = 0x4444;
  env()[Guest<Drawable>{at}].colour()[3] = 7;
  CallThiscall(kEntry, at);
  ExpectDefaults(at);
}

TEST_F(Drawables, InitSpriteDefaultsSizesTheQuadThenTheCornersThenTheRest) {
  const u32 at = Uninitialised(1);
  std::vector<u8> colour_at_calls;
  // Both fakes stand in for the real setters and sample a colour byte when called: +48 is the
  // first of the four and +51 the last, which is the one written first. Finding 0xCD in both means
  // that no colour had been stored yet.
  Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> size(
      sym::game::SetMemberQuad.address, [&](Env& g, u32 self, u32, u32, u32, u32) {
        colour_at_calls.push_back(g.mem[at + 48]);
        return self;
      });
  Fake<u32(u32), Convention::kThiscall> corners(sym::game::InitScaleRecord.address,
                                                [&](Env& g, u32 self) {
                                                  colour_at_calls.push_back(g.mem[at + 51]);
                                                  return self;
                                                });
  CallThiscall(kEntry, at);
  ASSERT_EQ(size.calls().size(), 1u);
  EXPECT_EQ(size.calls()[0].args,
            std::make_tuple(at, 0u, 0u, std::bit_cast<u32>(1.0f), std::bit_cast<u32>(1.0f)));
  ASSERT_EQ(corners.calls().size(), 1u);
  // The corners start at +16 and take eight words, up to the colour at +48.
  EXPECT_EQ(std::get<0>(corners.calls()[0].args), at + 16);
  EXPECT_EQ(colour_at_calls, (std::vector<u8>{0xCD, 0xCD})) << "the colour comes after both";
}

TEST_F(Drawables, InitSpriteDefaultsAsTheElementConstructorOfAnArray) {
  const u32 at = Uninitialised(5);
  // The array helper gets the entry as a plain address and calls it for each of the five elements,
  // one Drawable::kSize apart. This works because the set-up needs no argument besides self.
  CallCdecl<void>(sym::game::ConstructMemberArray.address, at, Drawable::kSize, 5u, kEntry,
                  sym::game::NoopA.address);
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ExpectDefaults(at + i * Drawable::kSize);
  }
}

}  // namespace
}  // namespace qv::game::drawable_test
