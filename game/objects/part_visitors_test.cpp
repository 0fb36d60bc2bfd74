// The frame helpers, the part visitors and the part vertices over planted models whose
// engine maths (world matrices, inversion, products, point transforms, boxes) are fakes
// computing rigid transforms, so that results can be checked by hand.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;
using testing::GuestThrow;

using Fn1 = Fake<u32(u32)>;
using Fn2 = Fake<u32(u32, u32)>;
using Fn3 = Fake<u32(u32, u32, u32)>;
using Fn4 = Fake<u32(u32, u32, u32, u32)>;

using Vec = std::array<f32, 3>;

// Row-vector maths of the engine's matrices (right, up, at, position rows of 16 bytes).
Vec LoadVec(const Env& g, u32 at) {
  return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
}
void StoreVec(const Env& g, u32 at, Vec v) {
  for (u32 i = 0; i < 3; ++i) g.Store<f32>(at + 4 * i, v[i]);
}
Vec TransformPoint(const Env& g, Vec p, u32 m, bool translate) {
  Vec r{};
  for (u32 c = 0; c < 3; ++c) {
    r[c] = p[0] * g.Load<f32>(m + 4 * c) + p[1] * g.Load<f32>(m + 16 + 4 * c) +
           p[2] * g.Load<f32>(m + 32 + 4 * c) + (translate ? g.Load<f32>(m + 48 + 4 * c) : 0.0f);
  }
  return r;
}

class PartFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(kNegatingFactor.address, -1.0f);
    PlantF32At(kFloatHalf.address, 0.5f);
    PlantF32At(kFloatOne.address, 1.0f);
    PlantF32At(kFloatZero.address, 1.0f);
    PlantF32At(kModelBoundsExtent.address, 1e30f);
    world.emplace(sym::game::FrameGetWorldMatrix.address,
                  [](u32 frame) { return frame + Frame::kModelling; });
    invert.emplace(sym::game::MatrixInvert.address, [](Env& g, u32 out, u32 in) {
      // Rigid matrices: the transposed rotation and the position moved back through it.
      for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c)
          g.Store<f32>(out + 16 * r + 4 * c, g.Load<f32>(in + 16 * c + 4 * r));
      }
      const Vec p = LoadVec(g, in + 48);
      const Vec back = TransformPoint(g, {-p[0], -p[1], -p[2]}, out, false);
      StoreVec(g, out + 48, back);
      return out;
    });
    multiply.emplace(sym::game::MatrixMultiply.address, [](Env& g, u32 out, u32 a, u32 b) {
      f32 rows[4][3];
      for (u32 r = 0; r < 4; ++r) {
        const Vec v = TransformPoint(g, LoadVec(g, a + 16 * r), b, r == 3);
        for (u32 c = 0; c < 3; ++c) rows[r][c] = v[c];
      }
      for (u32 r = 0; r < 4; ++r) StoreVec(g, out + 16 * r, {rows[r][0], rows[r][1], rows[r][2]});
      return out;
    });
    points.emplace(
        sym::game::Vec3TransformPoints.address, [](Env& g, u32 out, u32 in, u32 n, u32 m) {
          for (u32 i = 0; i < n; ++i) {
            StoreVec(g, out + 12 * i, TransformPoint(g, LoadVec(g, in + 12 * i), m, true));
          }
          return out;
        });
    box_from_points.emplace(sym::game::BoxFromPoints.address, [](Env& g, u32 box, u32 p, u32 n) {
      Vec hi = LoadVec(g, p), lo = hi;
      for (u32 i = 1; i < n; ++i) {
        const Vec v = LoadVec(g, p + 12 * i);
        for (u32 c = 0; c < 3; ++c) {
          hi[c] = std::max(hi[c], v[c]);
          lo[c] = std::min(lo[c], v[c]);
        }
      }
      StoreVec(g, box, hi);
      StoreVec(g, box + 12, lo);
      return box;
    });
    for_all_parts.emplace(sym::game::ModelForAllParts.address,
                          [](Env& g, u32 model, u32 callback, u32 data) {
                            // The planted model lists its parts after its frame.
                            const u32 n = g.Load<u32>(model + 8);
                            for (u32 i = 0; i < n; ++i) {
                              const GuestFn<u32(u32, u32)> visit{callback};
                              if (g.Call(visit, g.Load<u32>(model + 12 + 4 * i), data) == 0) break;
                            }
                            return model;
                          });
  }
  void TearDown() override {
    for_all_parts.reset();
    box_from_points.reset();
    points.reset();
    multiply.reset();
    invert.reset();
    world.reset();
    GameFixture::TearDown();
  }

  // A frame whose modelling (and world) matrix is a rotation of `quarter_turns` about z
  // and a position.
  u32 PlantFrame(Vec position, u32 quarter_turns = 0) {
    const u32 frame = Allocate(Frame::kSize);
    const u32 m = frame + Frame::kModelling;
    const f32 c[4] = {1, 0, -1, 0};
    const f32 s[4] = {0, 1, 0, -1};
    const u32 q = quarter_turns % 4;
    StoreVec(env(), m, {c[q], s[q], 0});
    StoreVec(env(), m + 16, {-s[q], c[q], 0});
    StoreVec(env(), m + 32, {0, 0, 1});
    StoreVec(env(), m + 48, position);
    return frame;
  }
  u32 PlantModel(u32 frame, std::vector<u32> parts) {
    const u32 model = Allocate(12 + 4 * static_cast<u32>(parts.size()));
    env().Store<u32>(model + 4, frame);
    env().Store<u32>(model + 8, static_cast<u32>(parts.size()));
    for (u32 i = 0; i < parts.size(); ++i) env().Store<u32>(model + 12 + 4 * i, parts[i]);
    return model;
  }
  // A geometry of `n` vertices (vertex i at (i, 2i, 3i) + 100 t in target t).
  u32 PlantGeometry(u32 n, u32 targets) {
    const u32 geometry = Allocate(Geometry::kSize);
    const Geometry geo = env()[Guest<Geometry>{geometry}];
    geo.vertex_count() = n;
    geo.morph_target_count() = static_cast<s32>(targets);
    const u32 array = Allocate(MorphTarget::kSize * targets);
    geo.morph_targets() = array;
    for (u32 t = 0; t < targets; ++t) {
      const u32 positions = Allocate(12 * std::max(n, 1u));
      env().Store<u32>(array + MorphTarget::kSize * t + 20, positions);
      for (u32 i = 0; i < n; ++i) {
        const f32 base = 100.0f * static_cast<f32>(t);
        StoreVec(env(), positions + 12 * i,
                 {base + i, base + 2.0f * static_cast<f32>(i), base + 3.0f * static_cast<f32>(i)});
      }
    }
    return geometry;
  }
  u32 PlantPart(u32 frame, u32 geometry) {
    const u32 part = Allocate(ModelPart::kSize);
    const ModelPart p = env()[Guest<ModelPart>{part}];
    p.frame() = Guest<Frame>{frame};
    p.geometry() = geometry;
    p.morph_flags() = 0;
    return part;
  }
  void SetModel(u32 part, u32 model) { env()[Guest<ModelPart>{part}].model() = model; }
  Vec Read(u32 at) { return LoadVec(env(), at); }

  std::optional<Fn1> world;
  std::optional<Fn2> invert;
  std::optional<Fn3> multiply;
  std::optional<Fn4> points;
  std::optional<Fn3> box_from_points;
  std::optional<Fn3> for_all_parts;
};

void ExpectVec(Vec got, Vec want, const char* what) {
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], want[c]) << what << " component " << c;
}

// --- Frames and objects --------------------------------------------------------------------

TEST_F(PartFixture, ObjectRotateInPlaceRotatesAboutTheChosenAxisOnly) {
  const u32 frame = PlantFrame({1, 2, 3});
  const u32 model = PlantModel(frame, {});
  const u32 object = PlantRecord<Object>().address;
  env()[Guest<Object>{object}].model() = model;
  std::vector<Vec> moves;
  Fn3 translate(sym::game::FrameTranslate.address, [&](Env& g, u32, u32 v, u32 mode) {
    EXPECT_EQ(mode, 2u);
    moves.push_back(LoadVec(g, v));
    return 1u;
  });
  std::vector<u32> axes;
  Fake<u32(u32, u32, f32, u32)> rotate(sym::game::MatrixRotate.address,
                                       [&](u32 m, u32 axis, f32 angle, u32 mode) {
                                         EXPECT_EQ(angle, 0.5f);
                                         EXPECT_EQ(mode, 2u);
                                         axes.push_back(axis - m);
                                         return m;
                                       });
  Fn1 mark(sym::game::MatrixMarkChanged.address, [](u32 m) { return m; });
  const u32 entry = sym::game::ObjectRotateInPlace.address;
  for (const u32 axis : {1u, 2u, 4u, 3u}) CallThiscall<void>(entry, object, axis, 0.5f);
  EXPECT_EQ(axes, (std::vector<u32>{0, 16, 32})) << "axis 3 rotates about nothing";
  ASSERT_EQ(moves.size(), 8u);
  for (u32 i = 0; i < 8; i += 2) {
    ExpectVec(moves[i], {-1, -2, -3}, "there");
    ExpectVec(moves[i + 1], {1, 2, 3}, "back");
  }
  ASSERT_EQ(mark.calls().size(), 4u);
  EXPECT_EQ(std::get<0>(mark.calls()[3].args), frame + Frame::kModelling);
}

TEST_F(PartFixture, ObjectComputePartBoxesFillsTransformsAndKeepsTheBuffer) {
  PlantF32At(kPartBoxesExtent.address, 3.0f);
  const u32 model = PlantModel(PlantFrame({100, 0, 0}), {});
  const u32 object = PlantRecord<Object>().address;
  const Object o = env()[Guest<Object>{object}];
  o.part_boxes() = 0;
  o.part_box_count() = 2;
  const u32 entry = sym::game::ObjectComputePartBoxes.address;
  const u32 out = PlantWords({0xFFFF});
  EXPECT_EQ(CallThiscall(entry, object, out, 0u, 0u), 0u) << "no model";
  o.model() = model;
  Fake<u32(u32, u32), Convention::kThiscall> pose(
      sym::game::ObjectPoseFlags.address, [](u32, u32 flags) { return flags != 0 ? 1u : 0u; });
  Fn2 prepare(sym::game::ModelPartQueryMode.address, [](u32, u32 x) { return x + 1; });
  std::vector<u32> descriptor;
  Fn4 fill(sym::game::ModelQueryPoint.address, [&](Env& g, u32 m, u32 d, u32 r, u32 x) {
    EXPECT_EQ(m, model);
    EXPECT_EQ(r, x + 1);
    for (u32 i = 0; i < 4; ++i) descriptor.push_back(g.Load<u32>(d + 4 * i));
    // Each record starts as the empty box of the extent: box 1 gets a real one.
    EXPECT_EQ(g.Load<f32>(g.Load<u32>(d + 8)), -3.0f);
    EXPECT_EQ(g.Load<f32>(g.Load<u32>(d + 8) + 12), 3.0f);
    StoreVec(g, g.Load<u32>(d + 8) + 24, {1, 1, 1});
    StoreVec(g, g.Load<u32>(d + 8) + 36, {0, 0, 0});
    return 1u;
  });
  EXPECT_EQ(CallThiscall(entry, object, out, 5u, 7u), 1u);
  const u32 buffer = o.part_boxes();
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(env().Load<u32>(out), buffer);
  ASSERT_EQ(descriptor.size(), 4u);
  EXPECT_EQ(descriptor[0], 0x13u);
  EXPECT_EQ(descriptor[2], buffer);
  EXPECT_EQ(descriptor[3], 2u);
  ExpectVec(Read(buffer + 24), {101, 1, 1}, "box 1 maximum in world space");
  ExpectVec(Read(buffer + 36), {100, 0, 0}, "box 1 minimum in world space");
  // The buffer is kept for the next call.
  EXPECT_EQ(CallThiscall(entry, object, out, 0u, 7u), 1u);
  EXPECT_EQ(o.part_boxes(), buffer);
  EXPECT_EQ(descriptor[4], 0x12u);
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, buffer);
}

TEST_F(PartFixture, ModelGetPartAndGetEntryWorldMatrix) {
  Fn2 count_to(sym::game::CountToLimit.address, [](Env& g, u32 part, u32 r) {
    if (g.Load<u32>(r + 4) == g.Load<u32>(r)) {
      g.Store<u32>(r + 8, part);
      return 0u;
    }
    g.Store<u32>(r + 4, g.Load<u32>(r + 4) + 1);
    return part;
  });
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {0x1110, 0x2220, 0x3330});
  const u32 entry = sym::game::ModelGetPart.address;
  EXPECT_EQ(CallCdecl(entry, model, 0u), 0x1110u);
  EXPECT_EQ(CallCdecl(entry, model, 2u), 0x3330u);
  EXPECT_EQ(CallCdecl(entry, model, 3u), 0u);

  const u32 frame = PlantFrame({1, 2, 3});
  const u32 nodes = Allocate(32);
  env().Store<u32>(nodes + 16 + 12, frame);
  const u32 skeleton = Allocate(52);
  env().Store<u32>(skeleton + 48, nodes);
  const u32 record = PlantWords({0, skeleton});
  EXPECT_EQ(CallCdecl(sym::game::GetEntryWorldMatrix.address, record, 1u),
            frame + Frame::kModelling);
}

TEST_F(PartFixture, FrameTranslateLocalSumsTheFramesAxes) {
  const u32 frame = PlantFrame({5, 5, 5}, 1);  // right (0, 1, 0), up (-1, 0, 0)
  std::optional<Vec> moved;
  Fn3 translate(sym::game::FrameTranslate.address, [&](Env& g, u32 f, u32 v, u32) {
    EXPECT_EQ(f, frame);
    moved = LoadVec(g, v);
    return 1u;
  });
  const u32 v = Allocate(12);
  StoreVec(env(), v, {2, 3, 4});
  CallCdecl<void>(sym::game::FrameTranslateLocal.address, frame, v);
  ASSERT_TRUE(moved);
  ExpectVec(*moved, {-3, 2, 4}, "right x 2 + up x 3 + at x 4");
}

TEST_F(PartFixture, LookupCodeBOfAnUnknownNameAndOfTheFourthText) {
  Fn2 compare([](Env& g, u32 a, u32 b) { return static_cast<u32>(GuestStrcmp(g, a, b)); });
  env().Store<u32>(0x352B54, compare.address());
  std::vector<u32> names;
  for (u32 i = 0; i < 16; ++i) {
    names.push_back(PlantText("name" + std::to_string(i)));
    env().Store<u32>(kValueTableC + 4 * i, names.back());
    env().Store<u32>(kKeyTableC + 4 * i, 0x100 + i);
  }
  const u32 entry = sym::game::LookupCodeB.address;
  EXPECT_EQ(CallCdecl(entry, PlantText("name3")), 0x103u);
  EXPECT_EQ(CallCdecl(entry, PlantText("name15")), 0x10Fu);
  EXPECT_EQ(CallCdecl(entry, PlantText("other")), 0u);
  EXPECT_EQ(compare.calls().size(), 4u + 16u + 16u);
}

TEST_F(PartFixture, ObjectListEraseOfTheEndNodeOfAOneElementList) {
  const u32 list = PlantRecord<ObjectList>().address;
  const ObjectList l = env()[Guest<ObjectList>{list}];
  const u32 end = list + 4;
  const u32 node = PlantRecord<ObjectListNode>().address;
  Fake<u32(u32, u32), Convention::kThiscall> destroy([](u32 self, u32 flags) {
    EXPECT_EQ(flags, 1u);
    return self;
  });
  const u32 vtable = PlantVtable({destroy.address()});
  env()[Guest<ObjectListNode>{node}].vtable() = vtable;
  env()[Guest<ObjectListNode>{node}].next() = end;
  env()[Guest<ObjectListNode>{node}].prev() = 0;
  env()[Guest<ObjectListNode>{end}].prev() = node;
  env()[Guest<ObjectListNode>{end}].next() = node;
  l.count() = 1;
  l.end() = end;
  l.first() = node;
  const u32 entry = sym::game::ObjectListErase.address;
  EXPECT_EQ(CallThiscall(entry, list, end), end);
  ASSERT_EQ(destroy.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(destroy.calls()[0].args), node);
  EXPECT_EQ(l.count(), 0u);
  EXPECT_EQ(l.first(), end);
  EXPECT_EQ(env()[Guest<ObjectListNode>{end}].prev(), 0u);
  // Empty now: the end node, nothing destroyed.
  EXPECT_EQ(CallThiscall(entry, list, end), end);
  EXPECT_EQ(destroy.calls().size(), 1u);
}

TEST_F(PartFixture, Transform2DSetRotationAOfZeroAndBOfAQuarterTurn) {
  const u32 object = Allocate(200);
  env().Store<u32>(0x2D1A3C, 40);
  EXPECT_EQ(CallCdecl(sym::game::Transform2DSetRotationA.address, object, 0.0f), object);
  EXPECT_EQ(env().Load<u32>(object + 40), std::bit_cast<u32>(1.0f));
  EXPECT_EQ(env().Load<u32>(object + 44), 0x80000000u) << "-0";
  EXPECT_EQ(env().Load<u32>(object + 48), 0u);
  EXPECT_EQ(env().Load<u32>(object + 52), std::bit_cast<u32>(1.0f));
  const f32 a = 1.5707964f;
  CallCdecl(sym::game::Transform2DSetRotationB.address, object, a);
  EXPECT_EQ(env().Load<f32>(object + 72), static_cast<f32>(std::cos(a)));
  EXPECT_EQ(env().Load<f32>(object + 76), -static_cast<f32>(std::sin(a)));
  EXPECT_EQ(env().Load<f32>(object + 80), static_cast<f32>(std::sin(a)));
}

TEST_F(PartFixture, CheckOrThrowBothWays) {
  u32 answer = 1;
  Fake<u32(u32), Convention::kThiscall> slot0([&](u32) { return answer; });
  const u32 object = PlantWords({PlantVtable({slot0.address()})});
  const u32 entry = sym::game::CheckOrThrow.address;
  EXPECT_EQ(CallCdecl(entry, object), object);
  answer = 0;
  try {
    CallCdecl(entry, object);
    ADD_FAILURE() << "no throw";
  } catch (const GuestThrow& thrown) {
    EXPECT_EQ(thrown.throw_info, 0x2CC3F8u);
    ASSERT_EQ(ExceptionsConstructed().size(), 1u);
    EXPECT_EQ(ExceptionsConstructed()[0].object, thrown.object);
    EXPECT_EQ(env().Load<u32>(ExceptionsConstructed()[0].message), 0x2BA068u)
        << "the address of the message text's address";
  }
}

// --- Visitors ------------------------------------------------------------------------------

TEST_F(PartFixture, PartVisibleVisitorRaisesSmallRadiiToFive) {
  const u32 camera_holder = Allocate(256);
  const u32 scene = PlantRecord<WorldRoot>().address;
  env()[Guest<WorldRoot>{scene}].camera_holder() = camera_holder;
  env().Store<u32>(kWorldRootPointer.address, scene);
  env().Store<u32>(camera_holder + 0xC0, 0x7700);
  const u32 sphere = Allocate(16);
  Fn1 world_sphere(sym::game::ModelPartGetWorldSphere.address, [&](u32) { return sphere; });
  std::vector<f32> radii;
  u32 inside = 0;
  Fn2 test(sym::game::CameraTestSphere.address, [&](Env& g, u32 camera, u32 s) {
    EXPECT_EQ(camera, 0x7700u);
    radii.push_back(g.Load<f32>(s + 12));
    return inside;
  });
  const u32 part = PlantPart(0, 0);
  const u32 flag = PlantWords({0});
  const u32 entry = sym::game::PartVisibleVisitor.address;
  for (const f32 r : {0.5f, 12.0f}) {
    env().Store<f32>(sphere + 12, r);
    EXPECT_EQ(CallCdecl(entry, part, flag), part) << "outside: go on";
  }
  EXPECT_EQ(radii, (std::vector<f32>{5.0f, 12.0f}));
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  inside = 2;
  EXPECT_EQ(CallCdecl(entry, part, flag), 0u) << "visible: stop";
  EXPECT_EQ(env().Load<u32>(flag), 1u);
}

TEST_F(PartFixture, PartSphereVisitorCopiesTheFirstKeepsAnInnerOneAndMerges) {
  ForEachPrecision([&] {
    const u32 model = PlantModel(PlantFrame({10, 0, 0}), {});
    Fn1 refresh(sym::game::ModelPartUpdateLocalSphere.address, [](u32 p) { return p; });
    const auto part_at = [&](Vec centre, f32 radius, u32 flags) {
      const u32 part = PlantPart(PlantFrame({10, 0, 0}), 0);
      SetModel(part, model);
      StoreVec(env(), env()[Guest<ModelPart>{part}].local_sphere().address, centre);
      env()[env()[Guest<ModelPart>{part}].local_sphere()].radius() = radius;
      env()[Guest<ModelPart>{part}].morph_flags() = flags;
      return part;
    };
    const u32 sphere = Allocate(16);
    const u32 acc = PlantWords({sphere, 1});
    const u32 entry = sym::game::PartSphereVisitor.address;
    const u32 first = part_at({1, 0, 0}, 2, 2);
    EXPECT_EQ(CallCdecl(entry, first, acc), first);
    EXPECT_EQ(refresh.calls().size(), 1u) << "+76 bit 1 refreshes";
    ExpectVec(Read(sphere), {1, 0, 0}, "copied");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    EXPECT_EQ(env().Load<u32>(acc + 4), 0u);
    // Wholly inside: 0.5 + 1 < 2.
    CallCdecl(entry, part_at({1.5f, 0, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 0, 0}, "kept");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    // Touching from inside (1 + 1 = 2) merges: radius (1 + 1 + 2) / 2, centre
    // ((2 + 1) + (1 / 1) x (1 - 2)) / 2.
    CallCdecl(entry, part_at({2, 0, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 0, 0}, "equality merge");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    // Apart along y: d = (0, 4, 0), radius (4 + 1 + 2) / 2 = 3.5, centre
    // ((1, 4, 0) + (1, 0, 0) + (0, 1, 0) x (1 - 2)) / 2 = (1, 1.5, 0).
    CallCdecl(entry, part_at({1, 4, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 1.5f, 0}, "merged");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 3.5f);
  });
}

TEST_F(PartFixture, PartBoxVisitorMergesOrAppendsInModelSpace) {
  const u32 geometry = PlantGeometry(3, 1);  // (0,0,0) (1,2,3) (2,4,6)
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({10, 20, 30}), geometry);
  SetModel(part, model);
  std::vector<std::array<f32, 6>> merged;
  Fn2 merge(sym::game::BoxMerge.address, [&](Env& g, u32 out, u32 box) {
    EXPECT_NE(out, 0u);
    std::array<f32, 6> b{};
    for (u32 i = 0; i < 6; ++i) b[i] = g.Load<f32>(box + 4 * i);
    merged.push_back(b);
    return out;
  });
  const u32 out = Allocate(48);
  const u32 request = PlantWords({0, 0, out});
  const u32 entry = sym::game::PartBoxVisitor.address;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (std::array<f32, 6>{2, 4, 6, 0, 0, 0})) << "the part's own space";
  env().Store<u32>(request, 2 | 4);
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  EXPECT_EQ(merged.size(), 1u) << "appended, not merged";
  EXPECT_EQ(env().Load<u32>(request + 8), out + 24);
  ExpectVec(Read(out), {12, 24, 36}, "maximum in model space");
  ExpectVec(Read(out + 12), {10, 20, 30}, "minimum in model space");
  // No morph target: nothing.
  env()[Guest<Geometry>{geometry}].morph_targets() = 0;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  EXPECT_EQ(env().Load<u32>(request + 8), out + 24);
}

TEST_F(PartFixture, ModelBoundsTakesOneOfThreeRoutes) {
  PlantF32At(kModelBoundsExtent.address, 7.0f);
  const u32 geometry = PlantGeometry(2, 1);
  const u32 frame = PlantFrame({0, 0, 0});
  const u32 model = PlantModel(frame, {});
  const u32 target = PlantPart(PlantFrame({0, 0, 0}), geometry);
  SetModel(target, model);
  Fn2 merge(sym::game::BoxMerge.address, [](u32 out, u32) { return out; });
  Fn2 parts(sym::game::PartBoundsCallback.address, [](u32, u32) { return 0x51u; });
  Fake<u32(u32, u32, u32, u32, u32)> several(sym::game::BoundsJobCreate.address,
                                             [](u32, u32, u32, u32, u32) { return 0x60u; });
  Fn1 finish_a(sym::game::HierarchyComputeBounds.address, [](u32 r) { return r + 1; });
  Fn1 finish_b(sym::game::FreeRecordAndBuffer.address, [](u32 r) { return r + 2; });
  Fn1 next(sym::game::FrameGetSkeleton.address, [](u32) { return 0x900u; });
  const u32 out = Allocate(24);
  const u32 request = PlantWords({0, 0, out});
  const u32 entry = sym::game::ModelBounds.address;
  EXPECT_EQ(CallCdecl(entry, model, target, request, 0u, 0u), 0x51u);
  ExpectVec(Read(out), {-7, -7, -7}, "emptied first");
  ExpectVec(Read(out + 12), {7, 7, 7}, "emptied second");
  EXPECT_EQ(CallCdecl(entry, model, target, request, 1u, 0x33u), 0x62u);
  ASSERT_EQ(several.calls().size(), 1u);
  EXPECT_EQ(several.calls()[0].args, std::make_tuple(model, 0x900u, target, request, 0x33u));
  EXPECT_EQ(std::get<0>(finish_a.calls()[0].args), 0x60u);
  env().Store<u32>(request, 1);
  EXPECT_EQ(CallCdecl(entry, model, target, request, 1u, 0u), target);
  EXPECT_EQ(merge.calls().size(), 1u);
  EXPECT_EQ(parts.calls().size(), 1u);
}

TEST_F(PartFixture, ModelScaleAboutPositionSkipsWhenAComponentEqualsTheConstant) {
  const u32 frame = PlantFrame({1, 2, 3});
  const u32 model = PlantModel(frame, {});
  Fn3 translate(sym::game::FrameTranslate.address, [](u32, u32, u32) { return 1u; });
  Fn3 scale(sym::game::MatrixScale.address, [](u32 m, u32, u32 mode) {
    EXPECT_EQ(mode, 1u);
    return m;
  });
  Fn1 mark(sym::game::MatrixMarkChanged.address, [](u32 m) { return m; });
  const u32 v = Allocate(12);
  const u32 entry = sym::game::ModelScaleAboutPosition.address;
  for (const Vec s : {Vec{1, 2, 2}, Vec{2, 1, 2}, Vec{2, 2, 1}}) {
    StoreVec(env(), v, s);
    CallCdecl<void>(entry, model, v);
  }
  EXPECT_TRUE(scale.calls().empty());
  StoreVec(env(), v, {2, 2, 2});
  CallCdecl<void>(entry, model, v);
  EXPECT_EQ(scale.calls().size(), 1u);
  EXPECT_EQ(translate.calls().size(), 2u);
  EXPECT_EQ(mark.calls().size(), 1u);
}

TEST_F(PartFixture, DrawBoxLinesPacksTheColourAndRestoresStateSevenWhenTheTransformFails) {
  std::vector<std::pair<u32, u32>> states;
  Fn2 state(sym::game::EngineSetRenderState.address, [&](u32 s, u32 v) {
    states.emplace_back(s, v);
    return 1u;
  });
  u32 opened = 0;
  std::vector<u32> colours;
  Fn4 transform(sym::game::Immediate3DTransform.address,
                [&](Env& g, u32 vertices, u32 n, u32, u32 flags) {
                  EXPECT_EQ(n, 8u);
                  EXPECT_EQ(flags, 2u);
                  colours.push_back(g.Load<u32>(vertices + 7 * 36 + 24));
                  EXPECT_EQ(g.Load<f32>(vertices + 7 * 36), 1.0f) << "corner 7: maximum x";
                  EXPECT_EQ(g.Load<f32>(vertices + 4), -2.0f) << "corner 0: minimum y";
                  return opened;
                });
  std::vector<u16> lines;
  Fn3 draw(sym::game::Immediate3DDrawIndexed.address, [&](Env& g, u32 type, u32 idx, u32 n) {
    EXPECT_EQ(type, 1u);
    for (u32 i = 0; i < n; ++i) lines.push_back(g.Load<u16>(idx + 2 * i));
    return 1u;
  });
  Fake<u32()> end(sym::game::Immediate3DEnd.address, [] { return 1u; });
  const u32 box = Allocate(24);
  StoreVec(env(), box, {1, 2, 3});
  StoreVec(env(), box + 12, {-1, -2, -3});
  const u32 entry = sym::game::DrawBoxLines.address;
  CallCdecl<void>(entry, box, 0u, 0x44332211u);  // red 0x11, green 0x22, blue 0x33, alpha 0x44
  EXPECT_EQ(colours, (std::vector<u32>{0x44112233u}));
  EXPECT_TRUE(draw.calls().empty());
  EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{7, 1}, {1, 0}, {7, 2}}));
  opened = 1;
  CallCdecl<void>(entry, box, 0u, 0x44332211u);
  EXPECT_EQ(lines, (std::vector<u16>{0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                     7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}));
  EXPECT_EQ(end.calls().size(), 1u);
}

TEST_F(PartFixture, ATwoPartModelsBoxesSphereAndVisibilityByHand) {
  // The model at (10, 0, 0); part A at the model's place, part B a quarter turn about z at
  // (10, 5, 0). Each holds vertices (0, 0, 0) and (1, 2, 3).
  const u32 model_frame = PlantFrame({10, 0, 0});
  const u32 a = PlantPart(PlantFrame({10, 0, 0}), PlantGeometry(2, 1));
  const u32 b = PlantPart(PlantFrame({10, 5, 0}, 1), PlantGeometry(2, 1));
  const u32 model = PlantModel(model_frame, {a, b});
  SetModel(a, model);
  SetModel(b, model);
  const auto visit = [&](u32 visitor, u32 data) {
    return CallCdecl(sym::game::ModelForAllParts.address, model, visitor, data);
  };

  // Boxes in model space, appended: A (1, 2, 3)..(0, 0, 0); B's (1, 2, 3) turns to (-2, 1, 3)
  // and moves by (0, 5, 0).
  const u32 boxes = Allocate(48);
  const u32 request = PlantWords({2 | 4, 0, boxes});
  visit(sym::game::PartBoxVisitor.address, request);
  ExpectVec(Read(boxes), {1, 2, 3}, "A maximum");
  ExpectVec(Read(boxes + 12), {0, 0, 0}, "A minimum");
  ExpectVec(Read(boxes + 24), {0, 6, 3}, "B maximum");
  ExpectVec(Read(boxes + 36), {-2, 5, 0}, "B minimum");

  // Spheres: A's (0, 0, 0) r 1, B's local (4, 0, 0) r 1 lies at (0, 9, 0) in model space:
  // d = 9, radius (9 + 1 + 1) / 2 = 5.5, centre ((0, 9, 0) + 0 + (0, 1, 0) x 0) / 2.
  env()[env()[Guest<ModelPart>{a}].local_sphere()].radius() = 1.0f;
  StoreVec(env(), env()[Guest<ModelPart>{b}].local_sphere().address, {4, 0, 0});
  env()[env()[Guest<ModelPart>{b}].local_sphere()].radius() = 1.0f;
  const u32 sphere = Allocate(16);
  const u32 acc = PlantWords({sphere, 1});
  visit(sym::game::PartSphereVisitor.address, acc);
  ExpectVec(Read(sphere), {0, 4.5f, 0}, "merged centre");
  EXPECT_EQ(env().Load<f32>(sphere + 12), 5.5f);

  // Visibility: A outside, B inside; the walk stops at B with the flag set.
  const u32 scene = PlantRecord<WorldRoot>().address;
  const u32 holder = Allocate(256);
  env()[Guest<WorldRoot>{scene}].camera_holder() = holder;
  env().Store<u32>(kWorldRootPointer.address, scene);
  env().Store<u32>(holder + 0xC0, 0x7700);
  const u32 spheres = Allocate(32);
  Fn1 world_sphere(sym::game::ModelPartGetWorldSphere.address,
                   [&](u32 part) { return part == a ? spheres : spheres + 16; });
  env().Store<f32>(spheres + 12, 1.0f);
  env().Store<f32>(spheres + 28, 8.0f);
  Fn2 test(sym::game::CameraTestSphere.address,
           [](Env& g, u32, u32 s) { return g.Load<f32>(s + 12) == 8.0f ? 2u : 0u; });
  const u32 flag = PlantWords({0});
  visit(sym::game::PartVisibleVisitor.address, flag);
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  EXPECT_EQ(test.calls().size(), 2u);
}

// --- Vertices ------------------------------------------------------------------------------

TEST_F(PartFixture, PartMorphVertexTakesTheVertexModuloTheCountAndBlends) {
  const u32 geometry = PlantGeometry(8, 1);
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({0, 0, 0}), geometry);
  SetModel(part, model);
  const u32 request = PlantWords({10, 0, 0, 0});
  const u32 entry = sym::game::PartMorphVertex.address;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  ExpectVec(Read(request + 4), {2, 4, 6}, "10 on 8: vertex 2");
  env().Store<u32>(request, 0xFFFFFFFF);
  CallCdecl(entry, part, request);
  ExpectVec(Read(request + 4), {7, 14, 21}, "0xFFFFFFFF on 8: vertex 7");

  ForEachPrecision([&] {
    const u32 g2 = PlantGeometry(4, 3);
    const u32 p2 = PlantPart(PlantFrame({1, 0, 0}), g2);
    SetModel(p2, model);
    const ModelPart p = env()[Guest<ModelPart>{p2}];
    p.first_target() = static_cast<u16>(0);
    p.second_target() = static_cast<u16>(2);
    p.duration() = 4.0f;
    p.position() = 1.0f;  // t = 0.25
    env().Store<u32>(request, 1);
    CallCdecl(entry, p2, request);
    // (1, 2, 3) x 0.75 + (201, 202, 203) x 0.25, moved by the part's frame.
    ExpectVec(Read(request + 4), {51.0f + 1.0f, 52.0f, 53.0f}, "blend at 0.25");
    // An end target past the count: the first target, as for one target.
    p.second_target() = static_cast<u16>(3);
    CallCdecl(entry, p2, request);
    ExpectVec(Read(request + 4), {2, 2, 3}, "out-of-range end target");
    p.second_target() = static_cast<u16>(1);
    p.first_target() = static_cast<u16>(-1);
    CallCdecl(entry, p2, request);
    ExpectVec(Read(request + 4), {2, 2, 3}, "negative start target");
  });
}

TEST_F(PartFixture, PartMorphVertexOfAGeometryWithoutVerticesLeavesTheRequest) {
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({0, 0, 0}), PlantGeometry(0, 1));
  SetModel(part, model);
  const u32 request = PlantWords({3, 0x11, 0x22, 0x33});
  EXPECT_EQ(CallCdecl(sym::game::PartMorphVertex.address, part, request), part);
  EXPECT_EQ(env().Load<u32>(request + 4), 0x11u);
  EXPECT_EQ(env().Load<u32>(request + 12), 0x33u);
}

class SkinFixture : public PartFixture {
 protected:
  void SetUp() override {
    PartFixture::SetUp();
    geometry = PlantGeometry(2, 1);  // vertex 1 at (1, 2, 3)
    part = PlantPart(0, geometry);
    skin = Allocate(4);
    bones = PlantBytes(kBoneBytes, 8);
    weights = Allocate(32);
    for (u32 i = 0; i < 4; ++i) env().Store<f32>(weights + 16 + 4 * i, kWeights[i]);
    // Bind matrices: bone b moves by (b, 0, 0); node frames: bone b at (0, 10 b, 0).
    binds = Allocate(64 * 4);
    hierarchy = Allocate(52);
    const u32 nodes = Allocate(16 * 4);
    env().Store<u32>(hierarchy + 4, 4);
    env().Store<u32>(hierarchy + 48, nodes);
    for (u32 b = 0; b < 4; ++b) {
      const u32 bind = binds + 64 * b;
      StoreVec(env(), bind, {1, 0, 0});
      StoreVec(env(), bind + 16, {0, 1, 0});
      StoreVec(env(), bind + 32, {0, 0, 1});
      StoreVec(env(), bind + 48, {static_cast<f32>(b), 0, 0});
      env().Store<u32>(nodes + 16 * b + 12, PlantFrame({0, 10.0f * static_cast<f32>(b), 0}));
    }
    PlantF32At(kSkinSumStart, 0.0f);
    PlantF32At(kSkinSumStart + 4, 0.0f);
    PlantF32At(kSkinSumStart + 8, 0.0f);
    check.emplace(sym::game::GetWord1Strict.address, [](u32 h) { return h; });
    context.emplace(sym::game::GeometryGetSkin.address, [this](u32) { return skin; });
    word1.emplace(sym::game::SkinGetBoneMatrices.address, [this](u32) { return binds; });
    word2.emplace(sym::game::SkinGetBoneIndices.address, [this](u32) { return bones; });
    word3.emplace(sym::game::SkinGetWeights.address, [this](u32) { return weights; });
    out = Allocate(12);
    request = PlantWords({1, out, hierarchy});
  }
  void TearDown() override {
    word3.reset();
    word2.reset();
    word1.reset();
    context.reset();
    check.reset();
    PartFixture::TearDown();
  }
  static constexpr u8 kBoneBytes[8] = {0, 0, 0, 0, 3, 1, 0, 2};
  static constexpr f32 kWeights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
  u32 geometry = 0, part = 0, skin = 0, bones = 0, weights = 0, binds = 0, hierarchy = 0;
  u32 out = 0, request = 0;
  std::optional<Fn1> check, context, word1, word2, word3;
};

TEST_F(SkinFixture, PartSkinnedVertexOfFourBonesAgainstAHandComputation) {
  ForEachPrecision([&] {
    EXPECT_EQ(CallCdecl(sym::game::PartSkinnedVertex.address, part, request), part);
    // Bone b takes (1, 2, 3) to (1 + b, 2 + 10 b, 3); bones 3, 1, 0, 2 by weight:
    // x = 0.5 x 4 + 0.25 x 2 + 0.125 x 1 + 0.125 x 3 = 3, y = 0.5 x 32 + 0.25 x 12 +
    // 0.125 x 2 + 0.125 x 22 = 22, z = 3.
    ExpectVec(Read(out), {3, 22, 3}, "skinned");
  });
}

TEST_F(SkinFixture, PartSkinnedVertexLeavesOutOfRangeVerticesAndBones) {
  StoreVec(env(), out, {9, 9, 9});
  env().Store<u32>(request, 2);
  CallCdecl(sym::game::PartSkinnedVertex.address, part, request);
  ExpectVec(Read(out), {9, 9, 9}, "vertex at the count: untouched");
  // Bone 3 of weight 0.5 past a three-node skeleton adds nothing.
  env().Store<u32>(hierarchy + 4, 3);
  env().Store<u32>(request, 1);
  CallCdecl(sym::game::PartSkinnedVertex.address, part, request);
  ExpectVec(Read(out), {1, 6, 1.5f}, "bone 3 left out");
}

TEST_F(SkinFixture, PartSkinnedVertexAndHierarchyBoneMatrixDebugMessagesEndTheGame) {
  env()[Guest<Geometry>{geometry}].morph_target_count() = 2;
  PlantTextAt(kSeveralMorphTargetsText, "several");
  EXPECT_THROW(CallCdecl(sym::game::PartSkinnedVertex.address, part, request), GuestDebugBreak);
  env().Store<u32>(env().Load<u32>(hierarchy + 48) + 16 * 2 + 12, 0);
  PlantTextAt(kFramelessNodeText, "frameless");
  EXPECT_THROW(CallCdecl(sym::game::HierarchyBoneMatrix.address, hierarchy, 2u), GuestDebugBreak);
  EXPECT_EQ(CallCdecl(sym::game::HierarchyBoneMatrix.address, hierarchy, 1u),
            env().Load<u32>(env().Load<u32>(hierarchy + 48) + 16 + 12) + Frame::kModelling);
}

TEST_F(PartFixture, TexCoordSetIndexThroughItsJumpTable) {
  PlantJumpTableAt(kTexCoordSetTable,
                   {0x33BCF, 0x33BD8, 0x33BE1, 0x33BEA, 0x33BF3, 0x33BFC, 0x33C05, 0x33C0E});
  const u32 entry = sym::game::TexCoordSetIndex.address;
  EXPECT_EQ(CallCdecl(entry, 0u), 0u);
  EXPECT_EQ(CallCdecl(entry, 9u), 0u);
  for (u32 n = 1; n <= 8; ++n) EXPECT_EQ(CallCdecl(entry, n), n);
}

}  // namespace
}  // namespace qv::game
