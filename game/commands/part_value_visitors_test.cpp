// The colour, alpha and format-flag visitors over a planted model whose parts a fake of the
// engine's part walker visits in order.

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/model_parts.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/commands.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::part_value_visitors_test {
namespace {

using testing::Fake;
using testing::GameFixture;

constexpr u32 kHandle = 0x2000006;
constexpr u32 kSetValue = sym::game::HandleSetPartValue.address;
constexpr u32 kSetFlags = sym::game::HandleSetPartFlags.address;
constexpr u32 kForAllParts = sym::game::ObjectForAllParts.address;

// Fixture with a planted model whose parts, geometries and materials are real guest records, so
// the callbacks under test change memory that a test can read back. The part walker and the handle
// lookup are faked.
class PartValueVisitors : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    table = PlantRecord<ObjectTable>().address;
    const WorldRoot root = env()[PlantRecord<WorldRoot>()];
    root.object_table() = Guest<ObjectTable>{table};
    env().Store<u32>(kWorldRootPointer.address, root.Address());
    // Notes which callback each walk was given, then calls it for the parts in order until it
    // returns 0. A walk that ended early would leave the later parts unchanged.
    walker.emplace(sym::game::ModelForAllParts.address,
                   [this](Env& g, u32 walked_model, u32 callback, u32 data) {
                     walked.push_back(callback);
                     // The planted model lists its part count and parts after its frame.
                     const u32 n = g.Load<u32>(walked_model + 8);
                     for (u32 i = 0; i < n; ++i) {
                       const GuestFn<u32(u32, u32)> visit{callback};
                       const u32 part = g.Load<u32>(walked_model + 12 + 4 * i);
                       if (g.Call(visit, part, data) == 0) break;
                     }
                     return walked_model;
                   });
    // Only kHandle resolves, and to whatever `model` holds at the time of the call, so a test can
    // set it to 0 to stand for an object without a model.
    get_model.emplace(sym::game::HandleGetModel.address, [this](u32 t, u32 handle) {
      EXPECT_EQ(t, table) << "the world root's table";
      return handle == kHandle ? model : 0u;
    });
  }
  void TearDown() override {
    // The fakes go before the base fixture is torn down.
    get_model.reset();
    walker.reset();
    GameFixture::TearDown();
  }

  u32 PlantMaterial(u32 rgba) {
    const u32 material = Allocate(8);
    env().Store<u32>(material + 4, rgba);
    return material;
  }
  // A part whose geometry has the format flags and the materials.
  u32 PlantPart(u32 flags, std::vector<u32> materials) {
    // Three fields are filled in: the format flags at offset 8, the address of the material array
    // at 32 and the count at 36.
    const u32 geometry = Allocate(44);
    env().Store<u32>(geometry + 8, flags);
    // One word longer than the list, so that a part without materials still gets an array address
    // of its own.
    const u32 array = Allocate(4 * static_cast<u32>(materials.size() + 1));
    for (u32 i = 0; i < materials.size(); ++i) env().Store<u32>(array + 4 * i, materials[i]);
    env().Store<u32>(geometry + 32, array);
    env().Store<u32>(geometry + 36, static_cast<u32>(materials.size()));
    const ModelPart part = env()[PlantRecord<ModelPart>()];
    part.geometry() = geometry;
    return part.Address();
  }
  void PlantModel(std::vector<u32> parts) {
    // The part count is at offset 8 and the part addresses start at 12, so a model with 3 parts
    // takes 24 bytes.
    model = Allocate(12 + 4 * static_cast<u32>(parts.size()));
    env().Store<u32>(model + 8, static_cast<u32>(parts.size()));
    for (u32 i = 0; i < parts.size(); ++i) env().Store<u32>(model + 12 + 4 * i, parts[i]);
  }
  u32 Flags(u32 part) { return env().Load<u32>(env()[Guest<ModelPart>{part}].geometry() + 8); }
  u32 Colour(u32 material) { return env().Load<u32>(material + 4); }

  u32 table = 0;
  u32 model = 0;
  // One entry per walk, not per part.
  std::vector<u32> walked;
  std::optional<Fake<u32(u32, u32, u32)>> walker;
  std::optional<Fake<u32(u32, u32), Convention::kThiscall>> get_model;
};

TEST_F(PartValueVisitors, HandleSetPartFlagsClearsAndSetsTheMaskOnEveryPart) {
  const u32 parts[] = {PlantPart(0x21, {PlantMaterial(0)}), PlantPart(0x24, {}),
                       PlantPart(0x00, {PlantMaterial(0)})};
  PlantModel({parts[0], parts[1], parts[2]});
  struct Case {
    u32 mask;
    u32 on;
    u32 flags[3];
  };
  // The cases run one after another on the same parts, so each starts from the flags the last one
  // left. The first clears 0x20 from 0x21, 0x24 and 0x00, the second sets it on all three, and the
  // last two must change nothing more.
  const Case cases[] = {
      {0x20, 0, {0x01, 0x04, 0x00}},
      {0x20, 1, {0x21, 0x24, 0x20}},
      {0, 1, {0x21, 0x24, 0x20}},
      {0x20, 7, {0x21, 0x24, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " on " << c.on);
    // The self argument is no table at all. The lookup fake checks that the world root's table is
    // used in its place.
    CallThiscall<void>(kSetFlags, 0x5555u, kHandle, c.mask, c.on);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Flags(parts[i]), c.flags[i]) << "part " << i;
  }
  EXPECT_EQ(walked.size(), 4u);
  EXPECT_EQ(walked[0], sym::game::PartSetGeometryFlags.address);
}

TEST_F(PartValueVisitors, HandleSetPartValueStoresTheColourWordInEveryMaterial) {
  // Used by the first and the last part, so it is written twice in one walk and must end with the
  // same colour.
  const u32 shared = PlantMaterial(0x01010101);
  const u32 own = PlantMaterial(0x02020202);
  const u32 bare = PlantPart(0x7, {});
  PlantModel({PlantPart(0, {shared, own}), bare, PlantPart(0, {shared})});
  CallThiscall<void>(kSetValue, 0x5555u, kHandle, 0x44332211u);
  for (const u32 m : {shared, own}) {
    // Guest words are little-endian, so the lowest byte of 0x44332211 comes first in memory and
    // the alpha byte last.
    const u8* bytes = mem + m + 4;
    EXPECT_EQ(bytes[0], 0x11) << "red";
    EXPECT_EQ(bytes[1], 0x22) << "green";
    EXPECT_EQ(bytes[2], 0x33) << "blue";
    EXPECT_EQ(bytes[3], 0x44) << "alpha";
  }
  EXPECT_EQ(Flags(bare), 0x7u) << "a part without materials stays as it was";
  EXPECT_EQ(walked, (std::vector<u32>{sym::game::PartSetMaterialColour.address}));
}

TEST_F(PartValueVisitors, ObjectForAllPartsSetsTheAlphaAndKeepsTheColour) {
  const u32 a = PlantMaterial(0xFF302010);
  const u32 b = PlantMaterial(0x00FFFFFF);
  PlantModel({PlantPart(0, {a, b}), PlantPart(0, {})});
  const Object object = env()[PlantRecord<Object>()];
  object.model() = model;
  // The callback takes the address of the alpha, so a single byte is planted for it.
  const u32 alpha = Plant<u8>(0x80).address;
  CallThiscall<void>(kForAllParts, 0u, object.Address(), alpha);
  // The word 0xFF302010 in memory order, with only its last byte changed to the new alpha.
  const u8 expected[4] = {0x10, 0x20, 0x30, 0x80};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(mem[a + 4 + i], expected[i]) << "byte " << i;
  EXPECT_EQ(Colour(b), 0x80FFFFFFu);
  EXPECT_EQ(walked, (std::vector<u32>{sym::game::PartSetMaterialAlpha.address}));
}

TEST_F(PartValueVisitors, TheCallbacksGiveThePartSoThatTheWalkGoesOn) {
  const u32 part = PlantPart(0, {});
  // Serves all three callbacks: as a mask and a switch for the flags, as a colour word, and by its
  // first byte as an alpha.
  const u32 value = PlantWords({0x20, 1});
  for (const std::string_view name : {"game::PartSetMaterialColour", "game::PartSetGeometryFlags",
                                      "game::PartSetMaterialAlpha"}) {
    EXPECT_EQ(CallCdecl(testing::SymbolNamed(name), part, value), part) << name;
  }
}

TEST_F(PartValueVisitors, HandleSetPartValueAndHandleSetPartFlagsDoNothingWithoutAModel) {
  PlantModel({PlantPart(0x20, {})});
  // The first two calls resolve the handle to a model of 0, and the third uses a handle that the
  // lookup does not know. Neither may start a walk.
  model = 0;  // an object without a model, as an unresolved handle
  CallThiscall<void>(kSetValue, table, kHandle, 0x1u);
  CallThiscall<void>(kSetFlags, table, kHandle, 0x20u, 0u);
  CallThiscall<void>(kSetFlags, table, 0xFFFFFFFFu, 0x20u, 0u);
  EXPECT_TRUE(walked.empty()) << "no walk of a null model";
}

}  // namespace
}  // namespace qv::game::part_value_visitors_test
