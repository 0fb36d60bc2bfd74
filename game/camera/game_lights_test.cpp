// The game lights over fakes of the engine's light, world and frame routines: creation
// from defaults and from a description for every kind, the cone angle's conversion, the
// turns, the moves into and out of the world and the destruction's refusals.

#include "game/camera/game_lights.h"

#include <array>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/camera/testing/light_fixture.h"
#include "game/common/image_data.h"
#include "symbols/game/camera.h"

namespace qv::game::game_lights_test {
namespace {

using testing::LightFixture;

// Helpers that make, inspect and free lights. The functions under test are called through their
// symbols' addresses, so the registered rows and argument passing are exercised along with the
// code.
class GameLights : public LightFixture {
 protected:
  // The record is looked up through the node and seen in place, so a view taken before a call
  // shows what the call changed. It must not be used once Drop has freed the record.
  GameLight Light(u32 node) {
    return env()[Guest<GameLight>{env()[Guest<LightNode>{node}].light()}];
  }
  u32 Create(u32 kind, u32 desc, u32 node) {
    return CallCdecl(sym::game::GameLightCreate.address, kind, kWorld, desc, node);
  }
  std::array<f32, 4> Colour(const GameLight& l) {
    std::array<f32, 4> c;
    for (u32 i = 0; i < 4; ++i) c[i] = env().Load<f32>(l.colour() + 4 * i);
    return c;
  }
  std::array<f32, 3> Vec(Guest<Vec3> v) {
    const Vec3 r = env()[v];
    return {r.x(), r.y(), r.z()};
  }
  // Destroys the node's light (freeing its record) and frees the node.
  void Drop(u32 node) {
    // The address is read first because the node is freed last, and destroying the light does not
    // free the node.
    const u32 light = env()[Guest<LightNode>{node}].light();
    ASSERT_EQ(CallCdecl(sym::game::GameLightDestroy.address, light), 1u);
    FreeBlock(node);
  }
  // Uses the same engine free routine as GameLightDestroy, for blocks that a failed creation or a
  // refused destruction leaves behind.
  void FreeBlock(u32 block) {
    Env g = env();
    g.Call(EngineMemory(g).free(), block);
  }
  u32 Desc(u32 kind, u32 out_of_world, u32 tag) {
    const u32 at = Allocate(LightDesc::kSize);
    const LightDesc d = env()[Guest<LightDesc>{at}];
    d.id() = 77;
    d.tag() = tag;
    d.kind() = kind;
    d.out_of_world() = out_of_world;
    // The 15 floats fill offsets 16 to 75 in field order: position 1 to 3, rotation 10 to 30,
    // steps 7 to 9, the four colour parts, radius 55 and cone angle 12. The values differ so that
    // a field copied from the wrong offset shows up.
    const f32 values[15] = {1, 2, 3, 10, 20, 30, 7, 8, 9, 0.1f, 0.2f, 0.3f, 0.4f, 55, 12};
    for (u32 i = 0; i < 15; ++i) env().Store<f32>(at + 16 + 4 * i, values[i]);
    return at;
  }
};

// An ambient light and a spot light without a description: the first refuses most defaults, the
// second accepts radius, cone and position.
TEST_F(GameLights, GameLightCreateFromDefaults) {
  const u32 ambient = NewNode();
  ASSERT_EQ(Create(0, 0, ambient), 1u);
  const GameLight a = Light(ambient);
  EXPECT_EQ(Colour(a), (std::array<f32, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(u32{a.state()}, kLightInWorld);
  // Creation offers radius 100 and cone 45 to every kind; zero here shows that the ambient light
  // refused them and kept its start values.
  EXPECT_EQ(f32{a.radius()}, 0.0f);
  EXPECT_EQ(f32{a.cone_angle()}, 0.0f);
  EXPECT_EQ(type_of[a.light()], 2u);
  EXPECT_EQ(world_of[a.light()], kWorld);
  EXPECT_EQ(u32{env()[Guest<EngineLight>{a.light()}].flags()}, 3u);
  EXPECT_EQ(f32{CallCdecl<f32>(sym::game::GameLightGetRadius.address, a.Address())}, 0.0f);

  const u32 spot = NewNode();
  ASSERT_EQ(Create(3, 0, spot), 1u);
  const GameLight s = Light(spot);
  EXPECT_EQ(type_of[s.light()], 129u);
  EXPECT_EQ(f32{s.radius()}, 100.0f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::GameLightGetConeAngle.address, s.Address()), 45.0f);
  EXPECT_EQ(Vec(s.position()), (std::array<f32, 3>{0, 0, 75}));
  Drop(ambient);
  Drop(spot);
  // Empty lists show that destruction released the engine light and its frame, not just the game's
  // record.
  EXPECT_TRUE(lights.empty());
  EXPECT_TRUE(frames.empty());
}

TEST_F(GameLights, GameLightCreateAppliesADescriptionToEveryKind) {
  // The four flags say which settings the kind accepts; a refused one must read back as zero
  // although the description holds a value.
  struct Case {
    u32 kind, type;
    bool radius, cone, position, rotation;
  };
  // Directional lights take just a rotation and point lights a radius and a position, while both
  // spot kinds take everything. Colour is checked outside the flags, as every kind accepts it.
  const Case cases[] = {{0, 2, false, false, false, false},
                        {1, 1, false, false, false, true},
                        {2, 128, true, false, true, false},
                        {3, 129, true, true, true, true},
                        {4, 130, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Kind 9 would be refused on its own, so success below also proves that the range check runs
    // after the description is read.
    const u32 node = NewNode();
    // The kind argument gives way to the description's.
    ASSERT_EQ(Create(9, Desc(c.kind, 0, 0x44), node), 1u);
    const GameLight l = Light(node);
    EXPECT_EQ(type_of[l.light()], c.type);
    EXPECT_EQ(u32{env()[Guest<LightNode>{node}].tag()}, 0x44u);
    EXPECT_EQ(Colour(l), (std::array<f32, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(f32{l.radius()}, c.radius ? 55.0f : 0.0f);
    EXPECT_EQ(f32{l.cone_angle()}, c.cone ? 12.0f : 0.0f);
    EXPECT_EQ(Vec(l.position()),
              c.position ? (std::array<f32, 3>{1, 2, 3}) : (std::array<f32, 3>{0, 0, 0}));
    EXPECT_EQ(Vec(l.rotation()),
              c.rotation ? (std::array<f32, 3>{10, 20, 30}) : (std::array<f32, 3>{0, 0, 0}));
    // The turn steps of a description are not applied.
    EXPECT_EQ(Vec(l.steps()), (std::array<f32, 3>{0, 0, 0}));
    Drop(node);
  }
  // A saved light out of the world stays out.
  const u32 node = NewNode();
  ASSERT_EQ(Create(0, Desc(2, kLightOutOfWorld, 0), node), 1u);
  EXPECT_EQ(u32{Light(node).state()}, kLightOutOfWorld);
  EXPECT_EQ(u32{env()[Guest<LightNode>{node}].tag()}, 0u);
  // The lights of the loop were dropped, so any entry here would come from this creation wrongly
  // adding its light to a world.
  EXPECT_TRUE(world_of.empty());
  Drop(node);
}

// Each failure must return 0 and leave no engine light behind; the same node serves all four
// attempts because a failed creation does not write to it.
TEST_F(GameLights, GameLightCreateFailures) {
  const u32 node = NewNode();
  const u32 light = env()[Guest<LightNode>{node}].light();
  // 5 is the first value past the last kind, and 0xFFFFFFFF would slip through if the comparison
  // were signed.
  EXPECT_EQ(Create(5, 0, node), 0u);
  EXPECT_EQ(Create(0xFFFFFFFF, 0, node), 0u);
  refuse_light = true;
  EXPECT_EQ(Create(1, 0, node), 0u);
  refuse_light = false;
  // With the frame refused, the engine light has already been made, so the empty list below proves
  // that it was destroyed again.
  refuse_frame = true;
  EXPECT_EQ(Create(1, 0, node), 0u);
  EXPECT_TRUE(lights.empty());
  EXPECT_TRUE(world_of.empty());
  // No engine light was ever attached, so Drop can't be used; the record and the node are freed by
  // hand.
  FreeBlock(light);
  FreeBlock(node);
}

TEST_F(GameLights, GameLightSetConeAngleKeepsDegreesAndGivesRadians) {
  const u32 node = NewNode();
  ASSERT_EQ(Create(4, 0, node), 1u);
  const u32 light = Light(node).Address();
  // The conversion is repeated under each floating-point precision, because the rounding of its
  // steps may differ between them.
  ForEachPrecision([&] {
    cone_radians.clear();
    for (const f32 deg : {33.3f, 1.0f, 170.0f}) {
      ASSERT_EQ(CallCdecl(sym::game::GameLightSetConeAngle.address, light, deg), 1u);
      EXPECT_EQ(f32{Light(node).cone_angle()}, deg);
      const f32 pi = static_cast<f32>(std::numbers::pi);
      // The expected value rounds after the division and again after the multiplication, as the
      // setter does; a single rounding at the end could differ in the last bit.
      const f32 want = static_cast<f32>(
          cpu::ApplyPrecision(ctx, cpu::ApplyPrecision(ctx, double{deg} / 180.0) * double{pi}));
      // Checked before back(), which is undefined on an empty vector.
      ASSERT_FALSE(cone_radians.empty());
      EXPECT_EQ(cone_radians.back(), want) << deg;
    }
  });
  // A point light refuses the cone.
  const u32 point = NewNode();
  ASSERT_EQ(Create(2, 0, point), 1u);
  EXPECT_EQ(CallCdecl(sym::game::GameLightSetConeAngle.address, Light(point).Address(), 5.0f), 0u);
  EXPECT_EQ(f32{Light(point).cone_angle()}, 0.0f);
  Drop(node);
  Drop(point);
}

// Two turns by 10 about x, for a directional light that passes on each step and a spot light that
// passes on the running total.
TEST_F(GameLights, GameLightRotateTurnsThroughItsPosition) {
  struct Case {
    u32 kind;
    std::array<f32, 2> angles;
  };
  for (const Case c : {Case{1, {10, 10}}, Case{3, {10, 20}}}) {
    SCOPED_TRACE(c.kind);
    ForEachPrecision([&] {
      const u32 node = NewNode();
      ASSERT_EQ(Create(c.kind, 0, node), 1u);
      const GameLight l = Light(node);
      const u32 frame = env()[Guest<EngineLight>{l.light()}].frame();
      // Writes 1.5, 2.5 and 3.5 straight into the frame's position row, so the moves must come
      // from the frame and not from the position in the record.
      for (u32 i = 0; i < 3; ++i) env().Store<f32>(frame + 64 + 4 * i, 1.5f + i);
      // Creation has already turned and moved the frame through the setters, so the logs are
      // cleared to hold just the calls below.
      turns.clear();
      moves.clear();
      for (u32 k = 0; k < 2; ++k) {
        ASSERT_EQ(CallCdecl(sym::game::GameLightRotate.address, l.Address(), 10.0f, 0u, 1u), 1u);
      }
      ASSERT_EQ(turns.size(), 2u);
      for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(turns[k].angle, c.angles[k]);
        EXPECT_EQ(turns[k].axis, kLightAxisX);
        EXPECT_EQ(turns[k].op, 2u);
      }
      // The record is the same for both kinds, though the angles sent differ: the rotation sums to
      // 20 and the step stays at the last 10.
      EXPECT_EQ(Vec(l.rotation())[0], 20.0f);
      EXPECT_EQ(Vec(l.steps())[0], 10.0f);
      // To the origin and back, post-composed.
      ASSERT_EQ(moves.size(), 4u);
      // Each call makes two moves, so the first pair belongs to the first call: out by the negated
      // position, back by the original.
      EXPECT_EQ(moves[0].v, (std::array<f32, 3>{-1.5f, -2.5f, -3.5f}));
      EXPECT_EQ(moves[1].v, (std::array<f32, 3>{1.5f, 2.5f, 3.5f}));
      EXPECT_EQ(moves[1].op, 2u);
      Drop(node);
    });
  }
}

TEST_F(GameLights, GameLightRotationAndOtherAxes) {
  const u32 node = NewNode();
  ASSERT_EQ(Create(3, 0, node), 1u);
  const GameLight l = Light(node);
  turns.clear();
  // Pre-composed for any mode but 1; another axis only moves.
  CallCdecl(sym::game::GameLightRotate.address, l.Address(), 5.0f, 2u, 0u);
  CallCdecl(sym::game::GameLightRotate.address, l.Address(), 5.0f, 3u, 0u);
  // Two calls but one turn: axis 3 is out of range, so the second call logs no rotation.
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].axis, kLightAxisZ);
  EXPECT_EQ(turns[0].op, 1u);
  // Set rotation: x replaces, then y and z by the order, and the kept position again.
  const u32 angles = Allocate(12);
  // The angles are 4, 5 and 6 for x, y and z, so the 6 expected for the third turn identifies z.
  for (u32 i = 0; i < 3; ++i) env().Store<f32>(angles + 4 * i, 4.0f + i);
  for (const u32 order : {0u, 1u}) {
    turns.clear();
    moves.clear();
    ASSERT_EQ(CallCdecl(sym::game::GameLightSetRotation.address, l.Address(), angles, order), 1u);
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0].op, 0u);
    EXPECT_EQ(turns[1].op, order == 1 ? 2u : 1u);
    EXPECT_EQ(turns[2].angle, 6.0f);
    ASSERT_EQ(moves.size(), 1u);
    // This is the default position from creation, read from the frame before the x turn and put
    // back after the z turn.
    EXPECT_EQ(moves[0].v, (std::array<f32, 3>{0, 0, 75}));
  }
  Drop(node);
}

TEST_F(GameLights, GameLightAddAndRemoveTwice) {
  const u32 node = NewNode();
  ASSERT_EQ(Create(2, 0, node), 1u);
  const u32 light = Light(node).Address();
  const u32 engine_light = Light(node).light();
  // Creation has put the light in the world already, so this first add is refused.
  EXPECT_EQ(CallCdecl(sym::game::GameLightAddToWorld.address, light, kWorld), 0u);
  EXPECT_EQ(CallCdecl(sym::game::GameLightRemoveFromWorld.address, light), 1u);
  EXPECT_EQ(CallCdecl(sym::game::GameLightGetState.address, light), kLightOutOfWorld);
  EXPECT_EQ(world_of.count(engine_light), 0u);
  EXPECT_EQ(CallCdecl(sym::game::GameLightRemoveFromWorld.address, light), 0u);
  // A second world value lets the check after the next, refused add show that the light stayed
  // where it was.
  EXPECT_EQ(CallCdecl(sym::game::GameLightAddToWorld.address, light, kWorld + 8), 1u);
  EXPECT_EQ(world_of[engine_light], kWorld + 8);
  EXPECT_EQ(CallCdecl(sym::game::GameLightAddToWorld.address, light, kWorld), 0u);
  EXPECT_EQ(world_of[engine_light], kWorld + 8);
  EXPECT_EQ(CallCdecl(sym::game::GameLightGetState.address, light), kLightInWorld);
  Drop(node);
}

// Walks one light through three obstacles in turn, repairing the state between them, since the
// first two refusals must leave the record usable.
TEST_F(GameLights, GameLightDestroyRefusals) {
  const u32 node = NewNode();
  ASSERT_EQ(Create(2, 0, node), 1u);
  const GameLight l = Light(node);
  const u32 engine_light = l.light();
  // The count of live blocks reveals whether a call freed the record, which the return value alone
  // does not tell.
  const u32 blocks = LiveBlocks();
  // Marked in the world but without one: nothing happens.
  world_of.erase(engine_light);
  EXPECT_EQ(CallCdecl(sym::game::GameLightDestroy.address, l.Address()), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(lights.size(), 1u);
  // Out of the world but without a frame.
  l.state() = kLightOutOfWorld;
  // The frame is remembered so that it can be put back for the last case, which needs to get past
  // the frame check.
  const u32 frame = env()[Guest<EngineLight>{engine_light}].frame();
  env()[Guest<EngineLight>{engine_light}].frame() = 0;
  EXPECT_EQ(CallCdecl(sym::game::GameLightDestroy.address, l.Address()), 0u);
  EXPECT_EQ(LiveBlocks(), blocks);
  // The engine refuses: the frame goes, the record stays.
  env()[Guest<EngineLight>{engine_light}].frame() = frame;
  refuse_light_destroy = true;
  // The result is 1 even though the engine kept its light; the unchanged block count is what shows
  // that the record survived.
  EXPECT_EQ(CallCdecl(sym::game::GameLightDestroy.address, l.Address()), 1u);
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(u32{env()[Guest<EngineLight>{engine_light}].frame()}, 0u);
  // Destruction left the record allocated, so the test frees it itself before the node.
  FreeBlock(l.Address());
  FreeBlock(node);
}

}  // namespace
}  // namespace qv::game::game_lights_test
