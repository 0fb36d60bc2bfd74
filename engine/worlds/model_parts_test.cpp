/*
 * Checks the life of a model part by calling guest functions by symbol name and then reading the
 * guest records they leave behind. The derived fixture registers a four-byte part plugin whose
 * fake callbacks leave traces: a known word on construction, that word plus one on copy, and a log
 * of destroyed parts. Tests build frames, geometries and parts, plant field values, make one call
 * and compare fields, reference counts and frame dirtiness. A mark or log left by the set-up has
 * to be cleared before the call under test, or it would be taken for that call's effect.
 */
#include "engine/worlds/model_parts.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/model_fixture.h"
#include "engine/worlds/geometry.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"

namespace qv::model_parts_test {
namespace {

using testing::Word;

using Sphere = std::array<float, 4>;
// x87 control words that differ in bits 8 and 9 alone: 00 asks for single and 11 for extended
// precision. Tests that loop over both show that a result does not depend on the mode the caller
// left set.
constexpr uint16_t kSinglePrecision = 0x07F;
constexpr uint16_t kExtendedPrecision = 0x37F;

// The fakes are members, so they can share the logs and switches below with the test body.
// FakeMethod gives the guest address under which engine code calls them.
class ModelParts : public testing::ModelFixture {
 public:
  // The registration answers with the offset of the plugin's word inside a part. It has to happen
  // before the part pool opens, because the slot size is settled then; the forwarder test below
  // gets -1 for a later attempt.
  void RegisterPlugins() override {
    const uint32_t construct = FakeMethod(&ModelParts::Construct);
    const uint32_t destruct = FakeMethod(&ModelParts::Destruct);
    const uint32_t copy = FakeMethod(&ModelParts::Copy);
    plugin_offset =
        CallNamed("game::ModelPartRegisterPlugin", {4, 0x7F1, construct, destruct, copy});
  }
  bool FrameDirty(uint32_t frame) { return CallNamed("game::FrameIsDirty", {frame}) != 0; }
  // Brings every queued hierarchy up to date, so that a later mark shows.
  void Sync(uint32_t /*frame*/) { CallNamed("game::FramesSyncAllDirty", {}); }
  // 28 and 44 repeat the offsets of local_sphere and world_sphere in ModelPart, so a change of
  // that layout has to be made here too.
  Sphere Local(uint32_t part) { return SphereAt(part + 28); }
  Sphere World(uint32_t part) { return SphereAt(part + 44); }
  uint32_t PluginWord(uint32_t part) { return env().Load<u32>(part + plugin_offset); }

  uint32_t plugin_offset = 0;
  // Parts in the order their plugin destructor ran. Destroying a part during set-up appends here
  // as well, so tests clear it before the step they measure.
  std::vector<uint32_t> destructed;
  // While set, Construct answers 0, which part creation takes as a failure.
  bool refuse_construct = false;
  std::vector<uint32_t> arena_frees;
  // The geometry RenderSeeingFormat looks at. It must be set before a part with that callback is
  // rendered.
  uint32_t seen_geometry = 0;
  std::vector<uint32_t> formats_seen;

  u32 ArenaFree(u32 block) {
    arena_frees.push_back(block);
    return 1;
  }
  // Catches a format that exists only during the render: ModelPartMakeNative puts another value in
  // its place before it returns, so reading the geometry afterwards could not show it.
  u32 RenderSeeingFormat(Env& g, u32 part) {
    formats_seen.push_back(game::GeometryAt(g, seen_geometry).format());
    return part;
  }

  // Returning the object means success. A refusal comes before the store, so a refused part never
  // gets the plugin word.
  u32 Construct(Env& g, u32 object, u32 offset, u32) {
    if (refuse_construct) return 0;
    g.Store<u32>(object + offset, 0xC0FFEE);
    return object;
  }
  u32 Destruct(u32 object, u32, u32) {
    destructed.push_back(object);
    return object;
  }
  // Adding one tells a copied word from a constructed one: a clone holds 0xC0FFEF when the copy
  // ran after the constructor, and 0xC0FFEE if it did not run or ran first.
  u32 Copy(Env& g, u32 to, u32 from, u32 offset, u32) {
    g.Store<u32>(to + offset, g.Load<u32>(from + offset) + 1);
    return to;
  }
};

TEST_F(ModelParts, ModelPartCreateSetsTheFieldsAndRunsThePluginConstructors) {
  ASSERT_EQ(plugin_offset, testing::kModelPartBaseSize);
  const uint32_t part = NewPart();
  ASSERT_NE(part, 0u);
  const game::ModelPart p = PartAt(part);
  EXPECT_EQ(u8{p.type()}, 1u);
  EXPECT_EQ(u8{p.sub_type()}, 0u);
  // 0x05 is kPartFirstList with kPartDrawn; the private bit on the next line marks the world
  // sphere stale from the start.
  EXPECT_EQ(u8{p.object_flags()}, 0x05u);
  EXPECT_EQ(u8{p.private_flags()}, 0x01u);
  EXPECT_EQ(p.frame().Get().address, 0u);
  EXPECT_EQ(p.sync().Get().address, sym::game::ModelPartFrameSync.address);
  EXPECT_EQ(p.render().Get().address, sym::game::ModelPartDefaultRender.address);
  // The OR is zero only if all four words are zero, so one comparison covers them.
  EXPECT_EQ(p.resource() | p.geometry() | p.model() | p.pipeline(), 0u);
  EXPECT_EQ(Local(part), (Sphere{0, 0, 0, 0}));
  EXPECT_EQ(World(part), (Sphere{0, 0, 0, 0}));
  // Both stale bits, 1 for the instance and 2 for the sphere, so a new part has its morph work
  // still to do.
  EXPECT_EQ(p.morph_flags(), 3u);
  EXPECT_EQ(u16{p.first_target()} | u16{p.second_target()}, 0u);
  EXPECT_EQ(f32{p.duration()}, 1.0f);
  EXPECT_EQ(f32{p.rate()}, 1.0f);
  EXPECT_EQ(f32{p.position()}, 0.0f);
  // A part in no model has zero words in its model link, whereas the ties are the head of an empty
  // ring and point at themselves.
  EXPECT_EQ(env()[p.model_link()].next() | env()[p.model_link()].previous(), 0u);
  EXPECT_EQ(env()[p.ties()].next(), p.ties().address);
  EXPECT_EQ(env()[p.ties()].previous(), p.ties().address);
  EXPECT_EQ(PluginWord(part), 0xC0FFEEu);
  EXPECT_EQ(CallNamed("game::ModelPartDestroy", {part}), 1u);
}

TEST_F(ModelParts, ModelPartCreateGivesTheSlotBackWhenAConstructorFails) {
  refuse_construct = true;
  EXPECT_EQ(NewPart(), 0u);
  refuse_construct = false;
  // The slot went back: the next part takes the same one.
  const uint32_t part = NewPart();
  const uint32_t again = [&] {
    CallNamed("game::ModelPartDestroy", {part});
    return NewPart();
  }();
  EXPECT_EQ(again, part);
  CallNamed("game::ModelPartDestroy", {again});
}

TEST_F(ModelParts, ModelPartDestroyRunsDestructorsFreesTheInstanceReleasesAndUnlinks) {
  // Replaces the arena's free function, so the made-up resource address 0xABC0 is logged and never
  // reaches a real arena.
  FakeMethodAt(sym::game::ResourceArenaFree.address, &ModelParts::ArenaFree);
  const uint32_t geometry = NewGeometry();
  const uint32_t frame = NewFrame();
  // The same steps without and with a world. Everything but the dirtiness of the frame has to come
  // out alike.
  for (const uint32_t world : {0u, 0x5000u}) {
    part_world = world;
    const uint32_t part = NewPart();
    CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
    CallNamed("game::ModelPartSetFrame", {part, frame});
    PartAt(part).resource() = 0xABC0;
    // Attaching the part may have marked the frame. Without this sync a dirty frame after the
    // destroy would prove nothing about the destroy itself.
    Sync(frame);
    destructed.clear();
    arena_frees.clear();
    EXPECT_EQ(CallNamed("game::ModelPartDestroy", {part}), 1u);
    EXPECT_EQ(destructed, std::vector<uint32_t>{part});
    EXPECT_EQ(arena_frees, std::vector<uint32_t>{0xABC0});
    // The one reference left is the test's own, so the part gave back the one it took.
    EXPECT_EQ(References(geometry), 1);
    // Only a part whose world data names a world marks its frame.
    EXPECT_EQ(FrameDirty(frame), world != 0) << world;
    // The frame's object list is empty again.
    const uint32_t objects = frame + 144;
    EXPECT_EQ(env().Load<u32>(objects), objects);
  }
  CallNamed("game::FrameDestroy", {frame});
  CallNamed("game::GeometryRelease", {geometry});
}

TEST_F(ModelParts, ModelPartSetGeometryHandlesTheSameNullKeptAndNewGeometry) {
  const uint32_t a = NewGeometry(2);
  const uint32_t b = NewGeometry(1);
  SetTargetSphere(b, 0, {7, 8, 9, 10});
  const uint32_t frame = NewFrame();
  const uint32_t part = NewPart();
  // No morph work at the frame syncs below.
  PartAt(part).morph_flags() = 0;
  part_world = 0x5000;
  CallNamed("game::ModelPartSetFrame", {part, frame});
  EXPECT_EQ(CallNamed("game::ModelPartSetGeometry", {part, a, 0}), part);
  // One reference from NewGeometry and one from the part. The sphere on the next line is that of
  // target 0, {0, 0, 0, 1} by the fixture's pattern.
  EXPECT_EQ(References(a), 2);
  EXPECT_EQ(Local(part), (Sphere{0, 0, 0, 1}));
  // The same geometry: no reference taken and no sphere copied.
  SetTargetSphere(a, 0, {5, 5, 5, 5});
  Sync(frame);
  EXPECT_EQ(CallNamed("game::ModelPartSetGeometry", {part, a, 0}), part);
  EXPECT_EQ(References(a), 2);
  EXPECT_EQ(Local(part), (Sphere{0, 0, 0, 1}));
  EXPECT_FALSE(FrameDirty(frame));
  // Keep bit 0: the sphere stays and the frame is not marked, even in a world.
  EXPECT_EQ(CallNamed("game::ModelPartSetGeometry", {part, b, 1}), part);
  EXPECT_EQ(References(a), 1);
  EXPECT_EQ(References(b), 2);
  EXPECT_EQ(Local(part), (Sphere{0, 0, 0, 1}));
  EXPECT_FALSE(FrameDirty(frame));
  // A new geometry without keep: target 0's sphere and the frame marked.
  EXPECT_EQ(CallNamed("game::ModelPartSetGeometry", {part, a, 0}), part);
  EXPECT_EQ(References(b), 1);
  EXPECT_EQ(Local(part), (Sphere{5, 5, 5, 5}));
  EXPECT_TRUE(FrameDirty(frame));
  // NULL releases and leaves the sphere.
  Sync(frame);
  // Cleared so that a stale mark set by the call would show; with NULL the old sphere stays and so
  // does the bit.
  PartAt(part).private_flags() = 0;
  EXPECT_EQ(CallNamed("game::ModelPartSetGeometry", {part, 0, 0}), part);
  EXPECT_EQ(References(a), 1);
  EXPECT_EQ(PartAt(part).geometry(), 0u);
  EXPECT_EQ(Local(part), (Sphere{5, 5, 5, 5}));
  EXPECT_EQ(u8{PartAt(part).private_flags()}, 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::FrameDestroy", {frame});
  CallNamed("game::GeometryRelease", {a});
  CallNamed("game::GeometryRelease", {b});
}

TEST_F(ModelParts, ModelPartUpdateLocalSphereBlendsPicksAndFallsBackInBothPrecisions) {
  // A worked blend: for targets 1 and 3 at position 0.25 and rate 1, t is 0.25, x is 1 + (3 - 1) x
  // 0.25 = 1.5 and the radius is 2 + (4 - 2) x 0.25 = 2.5. For 3 and 1 at 0.5 and 0.5, t is again
  // 0.25 and the radius falls from 4 to 3.5.
  struct Case {
    uint16_t a, b;
    float position, rate;
    Sphere want;
  };
  // Target i has the sphere {i, 2i, 3i, i + 1}.
  const Case cases[] = {
      {2, 5, 0.5f, 1.0f, {0, 0, 0, 1}},  // an index out of range: target 0
      {1, 1, 0.5f, 1.0f, {1, 2, 3, 2}},  // equal indices: that target
      {1, 3, 0.25f, 1.0f, {1.5f, 3, 4.5f, 2.5f}},
      {0, 2, 2.0f, 1.0f, {4, 8, 12, 5}},          // past the second target: not clamped
      {3, 1, 0.5f, 0.5f, {2.5f, 5, 7.5f, 3.5f}},  // t = position x rate
  };
  const uint32_t geometry = NewGeometry(4);
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  // The values in the table are exact in binary, so both precisions must give equal floats and no
  // tolerance is needed.
  for (const uint16_t precision : {kSinglePrecision, kExtendedPrecision}) {
    ctx.fpu_control = precision;
    for (const Case& c : cases) {
      const game::ModelPart p = PartAt(part);
      p.first_target() = c.a;
      p.second_target() = c.b;
      p.position() = c.position;
      p.rate() = c.rate;
      // Set anew for each case, because the call clears the sphere bit and leaves the instance
      // bit: 3 becomes 1. The private flag goes the other way, from 0 to 1, as a new local sphere
      // makes the world sphere stale.
      p.morph_flags() = 3;
      p.private_flags() = 0;
      EXPECT_EQ(CallNamed("game::ModelPartUpdateLocalSphere", {part}), part);
      EXPECT_EQ(Local(part), c.want) << c.a << " " << c.b << " " << c.position;
      EXPECT_EQ(p.morph_flags(), 1u);
      EXPECT_EQ(u8{p.private_flags()}, 1u);
    }
  }
  // Single-precision steps: 0.1 x 3 rounds as a float product, not as a double one.
  ctx.fpu_control = kExtendedPrecision;
  const game::ModelPart p = PartAt(part);
  p.first_target() = 0;
  p.second_target() = 1;
  p.position() = 0.1f;
  p.rate() = 3.0f;
  CallNamed("game::ModelPartUpdateLocalSphere", {part});
  // Storing the product in a float rounds it before the blend. Targets 0 and 1 have radii 1 and 2,
  // so the expected radius is 1 + t.
  const float t = 0.1f * 3.0f;
  EXPECT_EQ(Local(part)[3], 1.0f + (2.0f - 1.0f) * t);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {geometry});
}

TEST_F(ModelParts, ModelPartGetWorldSphereKeepsOrScalesTheRadiusByTheMatrix) {
  const uint32_t geometry = NewGeometry();
  SetTargetSphere(geometry, 0, {1, 0, 0, 3});
  const uint32_t frame = NewFrame();
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  CallNamed("game::ModelPartSetFrame", {part, frame});
  struct Case {
    testing::HostMatrix m;
    uint32_t flags;
    Sphere want;
  };
  testing::HostMatrix moved = testing::HostMatrix::Identity();
  // Row 3 is the translation: the centre {1, 0, 0} goes to {11, 20, 30}. Doubling row 1 leaves
  // that centre alone, as its y is 0, but takes the radius from 3 to 6 unless both flags are set.
  moved.rows[3] = {10, 20, 30};
  testing::HostMatrix scaled = moved;
  scaled.rows[1] = {0, 2, 0};
  // Both flags: the radius is kept even though the up axis has length 2.
  const Case cases[] = {
      {moved, 0x3, {11, 20, 30, 3}},
      {scaled, 0x0, {11, 20, 30, 6}},
      {scaled, 0x3, {11, 20, 30, 3}},
      {scaled, 0x1, {11, 20, 30, 6}},
  };
  for (const uint16_t precision : {kSinglePrecision, kExtendedPrecision}) {
    ctx.fpu_control = precision;
    for (const Case& c : cases) {
      const uint32_t planted = Plant(c.m, c.flags);
      CallNamed("game::FrameTransform", {frame, planted, 0});
      // The modelling matrix's flags as planted.
      env().Store<u32>(frame + 16 + 12, c.flags);
      const uint32_t sphere = CallNamed("game::ModelPartGetWorldSphere", {part});
      EXPECT_EQ(sphere, part + 44);
      EXPECT_EQ(World(part), c.want) << c.flags;
      EXPECT_EQ(u8{PartAt(part).private_flags()} & 1, 0);
    }
  }
  // Clean frame and clear bit: the cache stands.
  Sync(frame);
  // Cleared after the sync and not before it, since a part's sync callback sets this bit.
  PartAt(part).private_flags() = 0;
  // A radius no computation here would give, so finding it again shows that the cached sphere was
  // returned as it stood.
  env().Store<f32>(part + 44 + 12, 99.0f);
  CallNamed("game::ModelPartGetWorldSphere", {part});
  EXPECT_EQ(World(part)[3], 99.0f);
  // Morph bit 1 first recomputes the local sphere, which sets the private bit.
  PartAt(part).morph_flags() = 2;
  CallNamed("game::ModelPartGetWorldSphere", {part});
  // The last case left the scaled matrix with flag 1 alone on the frame, hence 3 x 2 = 6.
  EXPECT_EQ(World(part)[3], 6.0f);
  EXPECT_EQ(PartAt(part).morph_flags(), 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::FrameDestroy", {frame});
  CallNamed("game::GeometryRelease", {geometry});
}

TEST_F(ModelParts, ModelPartCloneCopiesTheDrawingFieldsButNotStampSphereOrPlace) {
  const uint32_t geometry = NewGeometry(2);
  const uint32_t frame = NewFrame();
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  CallNamed("game::ModelPartSetFrame", {part, frame});
  const game::ModelPart s = PartAt(part);
  // These values differ from what creation sets, such as 0x04 against 0x05, so a field the clone
  // failed to copy would show its default.
  s.object_flags() = 0x04;
  s.sub_type() = 9;
  s.private_flags() = 0;
  // One float in each sphere is enough: the clone must match the local one and keep zeros in the
  // world one, which it has to work out for its own frame.
  env().Store<f32>(part + 28, 4.0f);
  env().Store<f32>(part + 44, 8.0f);
  s.render() = GuestFn<u32(u32)>{0x1234};
  s.pipeline() = 0x4321;
  s.morph_flags() = 0x5;
  s.first_target() = 1;
  s.second_target() = 0;
  s.duration() = 2.0f;
  s.rate() = 0.5f;
  s.position() = 0.75f;
  s.stamp() = 77;
  const uint32_t copy = CallNamed("game::ModelPartClone", {part});
  ASSERT_NE(copy, 0u);
  const game::ModelPart c = PartAt(copy);
  EXPECT_EQ(u8{c.type()}, 1u);
  EXPECT_EQ(u8{c.sub_type()}, 9u);
  EXPECT_EQ(u8{c.object_flags()}, 0x04u);
  EXPECT_EQ(u8{c.private_flags()}, 0x01u);
  EXPECT_EQ(c.frame().Get().address, 0u);
  EXPECT_EQ(c.model(), 0u);
  EXPECT_EQ(c.geometry(), geometry);
  // The test, the source part and the clone hold one reference each.
  EXPECT_EQ(References(geometry), 3);
  EXPECT_EQ(Local(copy), Local(part));
  EXPECT_EQ(World(copy), (Sphere{0, 0, 0, 0}));
  EXPECT_EQ(c.render().Get().address, 0x1234u);
  EXPECT_EQ(c.pipeline(), 0x4321u);
  EXPECT_EQ(c.morph_flags(), 0x5u);
  EXPECT_EQ(u16{c.first_target()}, 1u);
  EXPECT_EQ(f32{c.duration()}, 2.0f);
  EXPECT_EQ(f32{c.rate()}, 0.5f);
  EXPECT_EQ(f32{c.position()}, 0.75f);
  EXPECT_NE(u16{c.stamp()}, 77u);
  EXPECT_EQ(env()[c.ties()].next(), c.ties().address);
  EXPECT_EQ(PluginWord(copy), 0xC0FFEEu + 1);
  CallNamed("game::ModelPartDestroy", {copy});
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::FrameDestroy", {frame});
  CallNamed("game::GeometryRelease", {geometry});
}

TEST_F(ModelParts, ModelPartFrameSyncRecomputesTheLocalSphereOnlyWhenAsked) {
  const uint32_t geometry = NewGeometry(2);
  const uint32_t part = NewPart();
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  const game::ModelPart p = PartAt(part);
  // Equal indices select target 1 outright, {1, 2, 3, 2}, which is easy to tell from the target 0
  // sphere that ModelPartSetGeometry copied in.
  p.first_target() = 1;
  p.second_target() = 1;
  p.morph_flags() = 0;
  p.private_flags() = 0;
  EXPECT_EQ(CallNamed("game::ModelPartFrameSync", {part}), part);
  EXPECT_EQ(Local(part), (Sphere{0, 0, 0, 1}));
  // The world sphere is marked stale even when the local one was left alone, because the frame has
  // moved under it.
  EXPECT_EQ(u8{p.private_flags()}, 1u);
  p.morph_flags() = 2;
  CallNamed("game::ModelPartFrameSync", {part});
  EXPECT_EQ(Local(part), (Sphere{1, 2, 3, 2}));
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {geometry});
}

TEST_F(ModelParts, ModelPartMakeNativeOnOneTargetTwoTargetsAndANativeGeometry) {
  FakeMethodAt(sym::game::ResourceArenaFree.address, &ModelParts::ArenaFree);
  const uint32_t one = NewGeometry(1);
  const uint32_t two = NewGeometry(2);
  const uint32_t part = NewPart();
  seen_geometry = one;
  PartAt(part).render() = GuestFn<u32(u32)>{FakeMethod(&ModelParts::RenderSeeingFormat)};
  CallNamed("game::ModelPartSetGeometry", {part, two, 0});
  // Two morph targets are refused before anything changes, so the format still reads 0.
  EXPECT_EQ(CallNamed("game::ModelPartMakeNative", {part}), 0u);
  EXPECT_EQ(game::GeometryAt(env(), two).format(), 0u);
  CallNamed("game::ModelPartSetGeometry", {part, one, 0});
  game::GeometryAt(env(), one).resource() = 0xBEE0;
  EXPECT_EQ(CallNamed("game::ModelPartMakeNative", {part}), 1u);
  EXPECT_EQ(arena_frees, std::vector<uint32_t>{0xBEE0});
  // The format is 0x02000000 while the render callback runs and 0x01000000 once the call has
  // returned; the old resource was freed and its field zeroed.
  EXPECT_EQ(formats_seen, std::vector<uint32_t>{0x02000000});
  EXPECT_EQ(game::GeometryAt(env(), one).format(), 0x01000000u);
  EXPECT_EQ(game::GeometryAt(env(), one).resource(), 0u);
  // Already native: TRUE without a render.
  EXPECT_EQ(CallNamed("game::ModelPartMakeNative", {part}), 1u);
  EXPECT_EQ(formats_seen.size(), 1u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryRelease", {one});
  CallNamed("game::GeometryRelease", {two});
}

TEST_F(ModelParts, ModelPartPluginForwardersReachTheRegistryAndAreRefusedWhileOpen) {
  // CallNamed returns an unsigned word, so the cast is what lets the -1 for an unknown id compare
  // as a negative number.
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::ModelPartGetPluginOffset", {0x7F1})),
            static_cast<int32_t>(testing::kModelPartBaseSize));
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::ModelPartGetPluginOffset", {0x7F2})), -1);
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::ModelPartSetPluginSelectFn", {0x7F1, 0x99})),
            static_cast<int32_t>(testing::kModelPartBaseSize));
  EXPECT_EQ(static_cast<int32_t>(
                CallNamed("game::ModelPartSetPluginStreamFns", {0x7F1, 0x91, 0x92, 0x93})),
            static_cast<int32_t>(testing::kModelPartBaseSize));
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::ModelPartSetPluginPostReadFn", {0x7F1, 0x94})),
            static_cast<int32_t>(testing::kModelPartBaseSize));
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::ModelPartRegisterPlugin", {4, 0x7F3, 0, 0, 0})),
            -1);
}

TEST_F(ModelParts, ModelModuleCloseDestroysTheModelsThenTheLooseParts) {
  const uint32_t model = NewModel();
  const uint32_t root = NewFrame();
  ModelAt(model).frame() = Guest<game::Frame>{root};
  const uint32_t geometry = NewGeometry();
  std::vector<uint32_t> parts;
  for (int i = 0; i < 3; ++i) parts.push_back(AddPart(model, root, geometry));
  const uint32_t loose = NewPart();
  CallNamed("game::ModelPartSetGeometry", {loose, geometry, 0});
  // Dropping the test's own reference leaves four, three from the model's parts and one from the
  // loose part, so the parts alone keep the geometry alive.
  CallNamed("game::GeometryRelease", {geometry});
  EXPECT_EQ(References(geometry), 4);
  destructed.clear();
  ShutDown();
  // The model's parts from its head, then the loose one; the geometry went with the last.
  EXPECT_EQ(destructed, (std::vector<uint32_t>{parts[2], parts[1], parts[0], loose}));
  EXPECT_EQ(env().Load<u32>(game::kModelModuleOpenCount), 0u);
}

}  // namespace
}  // namespace qv::model_parts_test
