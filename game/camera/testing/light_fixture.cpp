/*
 * Lets the game's light code run without the engine by keeping lights, frames and world membership
 * in host containers keyed by guest address. Creating fakes add to the live sets and destroying
 * fakes remove from them, while the world fakes keep a map from light to world that LightGetWorld
 * answers from. Frame moves are both logged and applied to the position in the frame record,
 * whereas turns are logged without working out a rotation. NewNode supplies list nodes from the
 * engine's own allocator.
 */
#include "game/camera/testing/light_fixture.h"

#include <numbers>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/camera/game_lights.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"

namespace qv::game::testing {

void LightFixture::SetUp() {
  GameFixture::SetUp();
  PlantF32At(0x2B9D20, 180.0f);
  PlantF32At(0x2B9D1C, static_cast<f32>(std::numbers::pi));
  PlantF32At(0x2B9B28, -1.0f);
  const f32 axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const u32 at[3] = {kLightAxisX, kLightAxisY, kLightAxisZ};
  for (u32 i = 0; i < 3; ++i) {
    // Each axis is three floats in a row, so the Y axis has its 1 at offset 4 and the Z axis at
    // offset 8.
    for (u32 j = 0; j < 3; ++j) PlantF32At(at[i] + 4 * j, axes[i][j]);
  }
  for (u32 j = 0; j < 3; ++j) PlantF32At(kLightStartVector + 4 * j, 0.0f);
  // The level's root, whose world holder gives the engine world.
  Env g = env();
  const u32 root = Allocate(WorldRoot::kSize);
  const u32 holder = Allocate(16);
  g.Store<u32>(kWorldRootPointer.address, root);
  // The GetMember1 fake answers kWorld for this holder and 0 for another object, so the world can
  // be reached just through the root.
  g.Store<u32>(root + 20, holder);

  // The fakes go into the dispatcher together, once.
  FakeBatch batch(*this);
  using C = Convention;
  Keep(new Fake<u32(u32), C::kThiscall>(
      sym::game::GetMember1.address, [holder](u32 self) { return self == holder ? kWorld : 0u; }));
  Keep(new Fake<u32(u32)>(sym::game::LightCreate.address, [this](u32 type) {
    if (refuse_light) return 0u;
    const u32 l = Allocate(16);
    lights.insert(l);
    // The type stays in its map after the light is destroyed, so a test can still ask what was
    // made.
    type_of[l] = type;
    return l;
  }));
  Keep(new Fake<u32(u32)>(sym::game::LightDestroy.address, [this](u32 l) {
    // A refused destroy leaves the light in the live set and answers 0, so a test can see how the
    // caller treats a light that is still there.
    if (refuse_light_destroy) return 0u;
    lights.erase(l);
    return 1u;
  }));
  // Colour and radius calls succeed and leave no trace; the cone angle below is logged as it
  // arrives.
  Keep(new Fake<u32(u32, u32)>(sym::game::LightSetColour.address, [](u32, u32) { return 1u; }));
  Keep(new Fake<u32(u32, f32)>(sym::game::LightSetRadius.address, [](u32, f32) { return 1u; }));
  Keep(new Fake<u32(u32, f32)>(sym::game::LightSetConeAngle.address, [this](u32, f32 r) {
    cone_radians.push_back(r);
    return 1u;
  }));
  Keep(new Fake<u32(u32, u32)>(sym::game::WorldAddLight.address, [this](u32 w, u32 l) {
    world_of[l] = w;
    return l;
  }));
  Keep(new Fake<u32(u32, u32)>(sym::game::WorldRemoveLight.address, [this](u32 w, u32 l) {
    // Indexing the map gives 0 for a light that is in no world, so removing it from a real world
    // fails here. The erase that follows also drops the entry this lookup may have added.
    EXPECT_EQ(world_of[l], w);
    world_of.erase(l);
    return l;
  }));
  Keep(new Fake<u32(u32)>(sym::game::LightGetWorld.address, [this](u32 l) {
    // A find is used because indexing would add an entry for a light that was merely asked about.
    const auto it = world_of.find(l);
    return it == world_of.end() ? 0u : it->second;
  }));
  Keep(new Fake<u32()>(sym::game::FrameCreate.address, [this](Env& e) {
    if (refuse_frame) return 0u;
    const u32 f = Allocate(164);
    // Clearing the record also zeroes the position at offset 64, so a first adding move starts
    // from the origin.
    for (u32 i = 0; i < 164; i += 4) e.Store<u32>(f + i, 0);
    frames.insert(f);
    return f;
  }));
  Keep(new Fake<u32(u32)>(sym::game::FrameDestroy.address, [this](u32 f) {
    EXPECT_EQ(frames.erase(f), 1u);
    return 1u;
  }));
  Keep(new Fake<u32(u32, u32, u32)>(sym::game::FrameTranslate.address,
                                    [this](Env& e, u32 f, u32 v, u32 op) {
                                      Move m{f, {}, op};
                                      for (u32 i = 0; i < 3; ++i) {
                                        m.v[i] = e.Load<f32>(v + 4 * i);
                                        const u32 p = f + 64 + 4 * i;
                                        // Op 0 replaces the position and other values add to it.
                                        // From (1, 2, 3), a move by (1, 0, 0) gives (1, 0, 0) with
                                        // op 0 and (2, 2, 3) otherwise. The log keeps the vector
                                        // given, not the resulting position.
                                        e.Store<f32>(p, op == 0 ? m.v[i] : e.Load<f32>(p) + m.v[i]);
                                      }
                                      moves.push_back(m);
                                      return f;
                                    }));
  Keep(new Fake<u32(u32, u32, f32, u32)>(sym::game::FrameRotate.address,
                                         [this](Env& e, u32 f, u32 axis, f32 a, u32 op) {
                                           // A replacing turn leaves a pure rotation: the frame at
                                           // the origin.
                                           if (op == 0) {
                                             for (u32 i = 0; i < 3; ++i)
                                               e.Store<f32>(f + 64 + 4 * i, 0.0f);
                                           }
                                           // The axis is logged as its guest address, not its
                                           // three floats. A turn with an op other than 0 leaves
                                           // the position alone.
                                           turns.push_back({f, axis, a, op});
                                           return f;
                                         }));
  Keep(new Fake<u32(u32, u32)>(sym::game::ObjectSetFrame.address, [](Env& e, u32 o, u32 f) {
    e.Store<u32>(o + 4, f);
    return o;
  }));
}

void LightFixture::TearDown() {
  // The fakes go while the base fixture is still up, since the vector would otherwise hold them
  // past its TearDown.
  fakes_.clear();
  GameFixture::TearDown();
}

u32 LightFixture::NewNode() {
  Env g = env();
  // Both records come from the engine's memory functions, not from the fixture's Allocate, so that
  // code which frees a node finds blocks of the matching heap. Just the tag and the light pointer
  // are filled in; links and light fields are the caller's to set.
  const u32 node = g.Call(EngineMemory(g).allocate(), u32{LightNode::kSize});
  const u32 light = g.Call(EngineMemory(g).allocate(), u32{GameLight::kSize});
  g[Guest<LightNode>{node}].tag() = 0;
  g[Guest<LightNode>{node}].light() = light;
  return node;
}

}  // namespace qv::game::testing
