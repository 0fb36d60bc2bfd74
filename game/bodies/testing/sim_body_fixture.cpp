/*
 * Prepares guest memory for the body tests and undoes it after each one. SetUp runs the base
 * fixture first, then plants the constants, points the vector module at its default routines,
 * clears the patch hooks and replaces rand; TearDown works in the opposite direction. PlantBody is
 * called by a test afterwards, since SetUp leaves the body record all zero.
 */
#include "game/bodies/testing/sim_body_fixture.h"

#include <cstring>

#include "engine/transforms/vectors.h"
#include "symbols/engine/transforms.h"
#include "symbols/image.h"

namespace qv::game::testing {

void SimBodyFixture::SetUp() {
  GameFixture::SetUp();
  const GameDatum data[] = {
      DatumF32(0x2B9B30, kZero, "zero threshold"),
      DatumF32(0x2BA028, kHalf, "half divisor"),
      DatumF32(0x2BA7CC, kPercent, "percent divisor"),
      DatumF32(0x2BA7D0, kRadiusMargin, "radius margin"),
      DatumF32(0x2BAD70, kElevationJitter, "elevation jitter"),
      DatumF32(0x2B97BC, kMotionTime, "motion time factor"),
      DatumF32(0x2BAD74, kColourFade, "colour fade factor"),
      DatumF32(0x2BAD68, kGrowthRate, "growth rate"),
      DatumF32(0x2B9BD4, kGrowthNeutral, "growth neutral value"),
      DatumF32(0x2BAD44, kHalfTurn, "half turn"),
      DatumF32(0x2BAD78, kSpinRateA, "spin rate factor"),
      DatumF32(0x2BAD7C, kSpinRateB, "spin rate factor"),
      DatumF32(0x2C6590, 3.14159265f / 180.0f, "degrees to radians of the matrix turns"),
      {0x2D3504,
       {kDefaultColour[0], kDefaultColour[1], kDefaultColour[2], kDefaultColour[3]},
       "default colour"},
  };
  PlantGameData(data);
  const VectorModule vectors = VectorModuleBlock(env());
  vectors.transform_points() = sym::game::Vec3TransformPointsDefault.address;
  vectors.transform_vectors() = sym::game::Vec3TransformVectorsDefault.address;
  // A hook is set by site alone and not through this object, so one left by another test could
  // still act here.
  for (u32 i = 0; i < static_cast<u32>(PatchSite::kCount); ++i) {
    SetPatchHook(static_cast<PatchSite>(i), nullptr);
  }
  rand_ = std::make_unique<Fake<u32()>>(sym::game::CrtRand.address, [this] {
    // Calls past the end of the script give 0 and are still counted, so `draws` can exceed the
    // size of `randoms`.
    const u32 r = draws < randoms.size() ? randoms[draws] : 0;
    ++draws;
    return r;
  });
  std::memset(mem + kBody, 0, SimBody::kSize);
}

void SimBodyFixture::TearDown() {
  rand_.reset();
  for (u32 i = 0; i < static_cast<u32>(PatchSite::kCount); ++i) {
    SetPatchHook(static_cast<PatchSite>(i), nullptr);
  }
  GameFixture::TearDown();
}

void SimBodyFixture::PlantBody(u32 count, u32 elements) {
  const SimBody b = Body();
  b.element_count() = count;
  b.elements() = Guest<SimBodyElement>{elements};
  b.element_matrices() = kMatrices;
  std::memset(mem + elements, 0, count * SimBodyElement::kSize);
  // One matrix more than there are elements. At kMaxElements that is 201 * 64 = 12864 bytes, which
  // still ends below kOtherElements.
  for (u32 i = 0; i < count + 1; ++i) {
    const u32 m = kMatrices + 64 * i;
    std::memset(mem + m, 0, 64);
    // Offsets 0, 20 and 40 are the diagonal of the three rows.
    for (u32 r = 0; r < 3; ++r) Store<f32>(mem, m + 16 * r + 4 * r, 1.0f);
    Store<u32>(mem, m + 12, 0x20003);
  }
  for (u32 r = 0; r < 3; ++r) {
    Store<f32>(mem, b.spawn_matrix().address + 16 * r + 4 * r, 1.0f);
    Store<f32>(mem, b.world_matrix().address + 16 * r + 4 * r, 1.0f);
  }
  Store<u32>(mem, b.spawn_matrix().address + 12, 0x20003);
  Store<u32>(mem, b.world_matrix().address + 12, 0x20003);
}

}  // namespace qv::game::testing
