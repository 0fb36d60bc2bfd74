// The billboard sets: the module's attach, creation and its failures, the index list, point
// records, the writer chosen by format, locking, and the render callback's hooks.

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/billboard_sets_fixture.h"

namespace qv::billboard_testing::billboard_sets_test {
namespace {

// Checks the billboard routines by calling them by name and then reading the guest records they
// leave behind. Most tests make a part through the fixture's Create, fetch its set record, and
// compare single fields, block sizes and live block counts with values worked out by hand. The
// index list and the plugin offsets are guest globals that outlive one set, so tests that change
// or depend on them save, restore or prime them first. Fake registrations, a fake device log and
// fake hooks stand in for the engine around the module.
struct Registrations {
  s32 engine = 0, part = 0;
  s32 Engine(s32, u32, u32, u32) { return engine; }
  s32 Part(s32, u32, u32, u32, u32) { return part; }
};

// Attach registers with the engine first and with the model part second. It stores each answer as
// it arrives, negative ones included, and answers 1 only when neither is negative.
TEST_F(Billboards, AttachStopsAtTheFirstNegativeRegistration) {
  Registrations registrations;
  testing::FakeSet fakes;
  // The real part offset is kept here because the cases overwrite the global, and it is put back
  // at the end so that parts can still find their sets.
  const uint32_t offset = env().Load<u32>(game::kBillboardPartOffset);
  EXPECT_GE(static_cast<int32_t>(offset), 0);
  {
    FakeBatch batch(*this);
    fakes.MethodAt(sym::game::EngineRegisterPlugin.address, &registrations, &Registrations::Engine);
    fakes.MethodAt(sym::game::ModelPartRegisterPlugin.address, &registrations,
                   &Registrations::Part);
  }
  // In the first row the engine answer is -1, so the part word keeps its marker of 99, which shows
  // that the second registration's answer was not stored. In the second row 0 counts as a valid
  // offset, and the part's -1 is stored although the call fails.
  const struct {
    s32 engine, part;
    uint32_t result;
    s32 part_word;
  } cases[] = {{-1, 8, 0, 99}, {0, -1, 0, -1}, {4, 12, 1, 12}};
  for (const auto& c : cases) {
    env().Store<s32>(game::kBillboardPartOffset, 99);
    registrations.engine = c.engine;
    registrations.part = c.part;
    EXPECT_EQ(CallNamed("game::BillboardModuleAttach", {}), c.result);
    EXPECT_EQ(env().Load<s32>(game::kBillboardEngineOffset), c.engine);
    EXPECT_EQ(env().Load<s32>(game::kBillboardPartOffset), c.part_word);
  }
  env().Store<u32>(game::kBillboardPartOffset, offset);
}

// Compares the storage block, the component pairs and the defaults of sets of ten elements in each
// layout.
TEST_F(Billboards, CreateLaysOutTheComponents) {
  struct Layout {
    uint32_t flags;
    uint32_t format;
    uint32_t block;
    int32_t count, element;
    std::vector<std::pair<uint32_t, uint32_t>> arrays;  // code -> offset from the base
  };
  // Separate arrays follow the storage order, not the bit order: ten positions take 120 bytes, ten
  // sizes 80 and ten colours 40, which puts the arrays at 0, 120 and 200. The 240 bytes and 16
  // spare ones for alignment make 256. Interleaved, a position and a matrix need 76 bytes, the
  // element is rounded up to 80, and ten of them with the spare 16 make 816.
  const Layout layouts[] = {
      {0x10080007, 0x10080007, 256, 3, 0, {{0x001, 0}, {0x004, 120}, {0x002, 200}}},
      {0x1008000A, 0x1008000A, 696, 2, 0, {{0x008, 0}, {0x002, 640}}},
      {0x20000009, 0x20000009, 816, 2, 80, {{0x001, 0}, {0x008, 12}}},
      // Neither layout bit: separate arrays of the caller's components, the word interleaved.
      {0x00000002, 0x20000002, 56, 1, 0, {{0x002, 0}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.flags);
    const uint32_t part = Create(10, l.flags);
    ASSERT_NE(part, 0u);
    const game::BillboardSet set = Set(part);
    EXPECT_EQ(u32{set.format()}, l.format);
    EXPECT_EQ(BlockSize(set.storage()), l.block);
    EXPECT_EQ(s32{set.component_count()}, l.count);
    EXPECT_EQ(s32{set.element_size()}, l.element);
    EXPECT_EQ(u32{set.changed()}, 0xFFFFFFFFu);
    EXPECT_EQ(s32{set.capacity()}, 10);
    // The set takes over the part's render callback and keeps the former one, which its own
    // callback later runs as the part's own draw.
    EXPECT_EQ(u32{PartAt(part).render().Get().address}, sym::game::BillboardPartRender.address);
    EXPECT_EQ(u32{set.saved_render()}, sym::game::ModelPartDefaultRender.address);
    // The arrays start at the first 16-byte boundary in the block, so the offsets are measured
    // from there and not from the stored block address.
    const uint32_t base = (set.storage() + 15) & ~15u;
    for (const auto& [code, offset] : l.arrays) {
      EXPECT_EQ(u32{Array(part, code).array()}, base + offset) << code;
      EXPECT_EQ(
          s32{Array(part, code).stride()},
          l.element != 0 ? l.element : static_cast<int32_t>(game::BillboardComponentSize(code)));
    }
    EXPECT_EQ(CallNamed("game::BillboardSetLayoutInfo", {part}), set.Address() + 160);
    EXPECT_EQ(CallNamed("game::BillboardSetExists", {part}), 1u);
    // The defaults and the kept blend states.
    EXPECT_EQ(Floats(set.Address() + 184, 5), (std::vector<float>{0, 0, 1, 1, 0}));
    // The bytes lie in memory as R, G, B, A, so this little-endian word is opaque black: three
    // zero bytes and then 255.
    EXPECT_EQ(u32{set.colour()}, 0xFF000000u);
    EXPECT_EQ(Floats(set.TexCoords(), 8), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(env().Load<u32>(set.Matrix() + 12) & 0x20003, 0x20003u);
    EXPECT_EQ(u32{set.kept_source_blend()}, 5u);
    EXPECT_EQ(u32{set.kept_destination_blend()}, 6u);
    // An empty geometry of the flags' format with one material of factors 0.3, 1, 1.
    const game::Geometry geo = game::GeometryAt(env(), Geometry(part));
    const uint32_t material = env().Load<u32>(env()[geo.materials()].entries());
    EXPECT_EQ(s32{env()[geo.materials()].count()}, 1);
    EXPECT_EQ(env()[Guest<game::Material>{material}].ambient(), 0.3f);
    EXPECT_EQ(env()[Guest<game::Material>{material}].diffuse(), 1.0f);
  }
  EXPECT_EQ(CallNamed("game::BillboardSetExists", {0}), 0u);
  // The first set has colours and a texture rectangle and its geometry carries two more format
  // bits than the third set's, which has only positions and matrices.
  EXPECT_EQ(game::GeometryAt(env(), Geometry(parts[0])).format(), 0x0Eu);
  EXPECT_EQ(game::GeometryAt(env(), Geometry(parts[2])).format(), 0x02u);
}

// One list serves all the sets: a smaller set reuses it, and a larger one replaces it and frees
// the old block.
TEST_F(Billboards, TheIndexListOnlyGrows) {
  const auto list = [&] { return env().Load<u32>(game::kBillboardIndexList); };
  ASSERT_NE(Create(10, 0x10080007), 0u);
  const uint32_t first = list();
  // Capacity counts indices, six to a quad, so ten quads give 60 indices of two bytes, or 120
  // bytes.
  EXPECT_EQ(env().Load<u32>(game::kBillboardIndexCapacity), 60u);
  EXPECT_EQ(BlockSize(first), 120u);
  ASSERT_NE(Create(4, 0x10080007), 0u);
  EXPECT_EQ(list(), first);
  ASSERT_NE(Create(20, 0x10080007), 0u);
  EXPECT_EQ(env().Load<u32>(game::kBillboardIndexCapacity), 120u);
  EXPECT_EQ(BlockSize(first), 0u);  // freed
  // The first and last quads of the new list show that it was filled from end to end. Quad 19
  // starts at vertex 76 and reads 76, 77, 78, 76, 78, 79.
  for (uint32_t j : {0u, 19u}) {
    std::vector<uint16_t> quad;
    for (uint32_t k = 0; k < 6; ++k) quad.push_back(env().Load<u16>(list() + 12 * j + 2 * k));
    const uint16_t b = static_cast<uint16_t>(4 * j);
    EXPECT_EQ(quad, (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2),
                                           uint16_t(b + 3)}));
  }
}

// Makes the nth allocation of a creation fail, for n from 1 to 8, and expects the live block count
// to return to where it began.
TEST_F(Billboards, FailedCreationsDestroyThePart) {
  // Without this set the first attempt to get far enough would allocate the shared list, which
  // stays alive afterwards and would look like a leak in the counts below.
  ASSERT_NE(Create(10, 0x10080007), 0u);  // the shared index list, which later sets keep
  uint32_t failed = 0;
  for (uint32_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const uint32_t before = LiveBlocks();
    FailAllocation(n);
    const uint32_t part = CallNamed("game::BillboardSetCreate", {10, 0x10080007, 0});
    FailAllocation(0);
    // When n lies beyond the last allocation the creation succeeds, so the part is destroyed here
    // and the same block count holds for both outcomes.
    if (part != 0) CallNamed("game::ModelPartDestroy", {part});
    failed += part == 0 ? 1 : 0;
    EXPECT_EQ(LiveBlocks(), before);
  }
  // At least the set, its storage, the geometry and the material.
  EXPECT_GE(failed, 4u);
}

// A point vertex is 12 bytes of position, plus 4 of colour when the set has colours. For eight
// points the device is asked for 128 or 96 bytes.
TEST_F(Billboards, PointRecords) {
  const struct {
    uint32_t flags;
    int32_t size, no_colour;
  } cases[] = {{0x003, 16, 0}, {0x001, 12, 1}};
  for (const auto& c : cases) {
    device.log.clear();
    const uint32_t part = Create(8, 0x10000000 | c.flags, 1);
    ASSERT_NE(part, 0u);
    const game::BillboardPoints rec = env()[Guest<game::BillboardPoints>{Set(part).point_record()}];
    EXPECT_EQ(s32{rec.vertex_size()}, c.size);
    EXPECT_EQ(s32{rec.no_colour()}, c.no_colour);
    EXPECT_EQ(u32{rec.buffer()}, 0x7000u);
    EXPECT_EQ(u32{rec.locked()}, 0u);
    EXPECT_EQ(device.log, std::vector<std::string>{"vertex buffer " + std::to_string(8 * c.size)});
    // Destroying the part gives back the record and its buffer.
    const uint32_t before = LiveBlocks();
    CallNamed("game::BillboardPartDestruct", {part, 0, 4});
    // Three blocks go back: the set, its storage and the point record. The vertex buffer belongs
    // to the device, so it shows up in the log instead of the count.
    EXPECT_EQ(LiveBlocks(), before - 3);
    EXPECT_EQ(device.log.back(), "release " + std::to_string(0x7000));
  }
}

// Overwrites the format word of one set and runs the choice again for each row, so no storage has
// to match the formats tried.
TEST_F(Billboards, WriterChoiceByFormat) {
  const uint32_t part = Create(1, 0x10000001);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const auto a = [](const char* name) { return name ? SymbolNamed(name) : 0u; };
  struct Row {
    uint32_t format;
    const char *corners, *texture, *colour, *normal;
  };
  // The rows fix the precedence. A matrix gets the matrix writer, and fixed axes win over an
  // angle, as 0x8020 shows. After that the angle and size bits pick the variant, and the pivot bit
  // 0x1000000 switches to its pivot twin.
  const Row rows[] = {
      {0x008, "game::BillboardCornersMatrix", nullptr, "game::BillboardWriteSetColour", nullptr},
      {0x1000008, "game::BillboardCornersMatrixPivot", nullptr, "game::BillboardWriteSetColour",
       nullptr},
      {0x8020, "game::BillboardCornersFixed", nullptr, nullptr, nullptr},
      {0x1008000, "game::BillboardCornersFixedPivot", nullptr, nullptr, nullptr},
      {0x024, "game::BillboardCornersRotatedSized", nullptr, nullptr, nullptr},
      {0x1000024, "game::BillboardCornersRotatedSizedPivot", nullptr, nullptr, nullptr},
      {0x020, "game::BillboardCornersRotated", nullptr, nullptr, nullptr},
      {0x1000020, "game::BillboardCornersRotatedPivot", nullptr, nullptr, nullptr},
      {0x004, "game::BillboardCornersSized", nullptr, nullptr, nullptr},
      {0x1000004, "game::BillboardCornersSizedPivot", nullptr, nullptr, nullptr},
      {0x001, "game::BillboardCornersFixed", nullptr, nullptr, nullptr},
      {0x1000001, "game::BillboardCornersFixedPivot", nullptr, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    set.format() = r.format;
    CallNamed("game::BillboardChooseWriters", {part});
    EXPECT_EQ(u32{set.corner_writer()}, a(r.corners));
    EXPECT_EQ(u32{set.quad_setup()}, sym::game::BillboardGeometrySetUp.address);
    EXPECT_EQ(u32{set.final_step()}, sym::game::BillboardGeometryFinish.address);
  }
  // Per-element data wins over set-wide data. Format 0x180180 has all four texture bits and gets
  // the element rectangle; dropping the bits one by one leads to corner pairs, the set's rectangle
  // and the set's pairs. Colour goes from element to corners to set corners and falls back to the
  // set's single colour, while the texture and normal slots stay 0 without their bits.
  const struct {
    uint32_t format;
    const char *texture, *colour, *normal;
  } components[] = {
      {0x180180, "game::BillboardWriteElementTexRect", "game::BillboardWriteSetColour", nullptr},
      {0x180100, "game::BillboardWriteCornerTexCoords", "game::BillboardWriteSetColour", nullptr},
      {0x180000, "game::BillboardWriteSetTexRect", "game::BillboardWriteSetColour", nullptr},
      {0x100000, "game::BillboardWriteSetCornerTexCoords", "game::BillboardWriteSetColour",
       nullptr},
      {0x040042, nullptr, "game::BillboardWriteElementColour", nullptr},
      {0x040040, nullptr, "game::BillboardWriteCornerColours", nullptr},
      {0x040000, nullptr, "game::BillboardWriteSetCornerColours", nullptr},
      {0x000010, nullptr, "game::BillboardWriteSetColour", "game::BillboardWriteNormals"},
  };
  for (const auto& c : components) {
    SCOPED_TRACE(c.format);
    set.format() = c.format;
    CallNamed("game::BillboardChooseWriters", {part});
    EXPECT_EQ(u32{set.texture_writer()}, a(c.texture));
    EXPECT_EQ(u32{set.colour_writer()}, a(c.colour));
    EXPECT_EQ(u32{set.normal_writer()}, a(c.normal));
  }
  // The set-up hook draws through the rotating buffer.
  const uint32_t made = Create(1, 0x10080007);
  // The choice on its own leaves the two geometry steps in these slots, whereas a freshly created
  // set has the quad set-up and no final step.
  EXPECT_EQ(u32{Set(made).quad_setup()}, sym::game::BillboardQuadSetup.address);
  EXPECT_EQ(u32{Set(made).final_step()}, 0u);
}

TEST_F(Billboards, LockingComponentsAndTheChangedMask) {
  const uint32_t part = Create(4, 0x10000001);
  const uint32_t interleaved = Create(4, 0x20000003);
  ASSERT_NE(part, 0u);
  ASSERT_NE(interleaved, 0u);
  const uint32_t out = Allocate(8);
  const auto lock = [&](uint32_t p, uint32_t code, uint32_t flags) {
    // The out pair is seeded with markers so that a pair left alone can be told from one that was
    // zeroed.
    env().Store<u32>(out, 0x11);
    env().Store<u32>(out + 4, 0x22);
    const uint32_t r = CallNamed("game::BillboardSetLockComponent", {p, out, code, flags});
    return std::vector<uint32_t>{r, env().Load<u32>(out), env().Load<u32>(out + 4)};
  };
  const uint32_t positions = Array(part, 0x001).array();
  // A component the set doesn't have answers 0 and clears the pair.
  EXPECT_EQ(lock(part, 0x002, 0), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(lock(part, 0x001, 0), (std::vector<uint32_t>{1, positions, 12}));
  EXPECT_EQ(u32{Set(part).pending()}, 0u);
  // A code of two bits that meets the format: the out record as it was.
  EXPECT_EQ(lock(part, 0x003, 0), (std::vector<uint32_t>{1, 0x11, 0x22}));
  EXPECT_EQ(lock(interleaved, 0x002, 0),
            (std::vector<uint32_t>{1, u32{Array(interleaved, 0x002).array()}, 16}));

  // Creation leaves all bits of the changed mask set, which would hide what the unlock adds.
  Set(part).changed() = 0;
  EXPECT_EQ(lock(part, 0x001, 0x40000000), (std::vector<uint32_t>{1, positions, 12}));
  // A lock with the pending flag only notes its code and flag. They reach the changed mask at the
  // unlock, which also empties the pending word.
  EXPECT_EQ(u32{Set(part).pending()}, 0x40000001u);
  EXPECT_EQ(u32{Set(part).changed()}, 0u);
  CallNamed("game::BillboardSetUnlock", {part});
  EXPECT_EQ(u32{Set(part).pending()}, 0u);
  EXPECT_EQ(u32{Set(part).changed()}, 0x40000001u);
  EXPECT_EQ(CallNamed("game::BillboardKeepChangedMask", {part, 0, 0, 0x800000}), 1u);
  // The given mask replaces the old one and isn't merged into it, so 0x40000001 is gone.
  EXPECT_EQ(u32{Set(part).changed()}, 0x800000u);
}

// Each recorded call starts with a number for its hook: 0 for update, 1 for draw, 2 for the part's
// own render.
TEST_F(Billboards, RenderCallbackRunsTheHooksAndThePartsOwnDraw) {
  Hooks hooks;
  testing::FakeSet fakes;
  const uint32_t part = Create(4, 0x10000001);
  ASSERT_NE(part, 0u);
  const game::BillboardSet set = Set(part);
  const uint32_t p = set.Public();
  set.update_hook() = fakes.Method(&hooks, &Hooks::Update);
  set.draw_hook() = fakes.Method(&hooks, &Hooks::Draw);
  set.saved_render() = fakes.Method(&hooks, &Hooks::Own);
  const auto render = [&] {
    hooks.calls.clear();
    EXPECT_EQ(CallNamed("game::BillboardPartRender", {part}), part);
    return hooks.calls;
  };
  using Calls = std::vector<std::vector<uint32_t>>;
  // With no live elements only the update hook runs, and it gets the full mask left by creation.
  EXPECT_EQ(render(), (Calls{{0, part, p, 0, 0xFFFFFFFF}}));
  set.live() = 3;
  set.changed() = 5;
  hooks.draw_answer = 0;
  // A draw hook that answers 0 stops the part's own render.
  EXPECT_EQ(render(), (Calls{{0, part, p, 3, 5}, {1, part, p, 3}}));
  hooks.draw_answer = 1;
  // The mask is 0 here because the render before it, which had an update hook, used up the 5.
  EXPECT_EQ(render(), (Calls{{0, part, p, 3, 0}, {1, part, p, 3}, {2, part}}));
  // Without an update hook the mask keeps what unlocks merged into it.
  set.update_hook() = 0;
  set.changed() = 7;
  EXPECT_EQ(render(), (Calls{{1, part, p, 3}, {2, part}}));
  EXPECT_EQ(u32{set.changed()}, 7u);

  const uint32_t before = LiveBlocks();
  CallNamed("game::BillboardPartDestruct", {part, 0, 4});
  // Only the set and its storage are freed, as this set has no point record.
  EXPECT_EQ(LiveBlocks(), before - 2);
  EXPECT_EQ(game::BillboardSetOf(env(), part), 0u);
}

}  // namespace
}  // namespace qv::billboard_testing::billboard_sets_test
