/*
 * Builds on the scene fixture to give the stage controller the surroundings it reads and calls.
 * SetUp plants constants and jump tables in the image, then objects, areas and level objects, and
 * last the fakes. Those fakes take their answers from the fixture's fields at call time and copy
 * what they are handed into its vectors, so a test can change an answer between calls and inspect
 * the copies afterwards. Create must run before the accessors that use self, and TearDown destroys
 * a controller that is still alive while the fakes can still answer it.
 */
#include "game/testing/stage_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/behaviour/view_request.h"
#include "game/common/image_data.h"
#include "symbols/game/behaviour.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Indexed by the block numbers given to PlantStageTable, which must therefore be below 8.
constexpr u32 kStageBlocks[] = {0x7BEBB, 0x7BF4E, 0x7BFC8, 0x7C215,
                                0x7C2F1, 0x7C332, 0x7C33F, 0x7C3B2};

}  // namespace

void StageFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  Env g = env();
  // The floats and doubles are kept in separate lists because they are planted at different
  // widths, 4 and 8 bytes.
  const std::pair<u32, f32> floats[] = {
      {0x2BB0EC, -100.0f}, {0x2BB0E8, 50.0f}, {0x2BAF30, 1.0f},   {0x2BB230, 2.0f},
      {0x2BB22C, 3.0f},    {0x2B9B30, 0.0f},  {0x2B97BC, 0.5f},   {0x2BA028, 1.0f},
      {0x2B9BD4, 1.0f},    {0x2B9B28, -1.0f}, {0x2B9B2C, 1.0f},   {0x2BAD78, 1000.0f},
      {0x2BAC90, 30.0f},   {0x2BA7D0, 1.0f},  {0x2BAC70, 90.0f},  {0x2BAC78, 10.0f},
      {0x2BAC88, 100.0f},  {0x2BAD68, 20.0f}, {0x2BB124, 100.0f}, {0x2BB134, 6.0f},
      {0x2BB154, 0.5f},    {0x2BAC6C, 2.0f},  {0x2BB164, -50.0f}, {0x2BB168, 5.0f},
      {0x2BB1EC, 12.0f},
  };
  for (const auto& [at, v] : floats) PlantF32At(at, v);
  const std::pair<u32, f64> doubles[] = {
      {0x2BB000, 0.1}, {0x2BB020, 0.05}, {0x2BB220, 0.05}, {0x2BB118, 0.25}, {0x2BAEF8, 0.25},
      {0x2BB210, 8.0}, {0x2BB200, 6.0},  {0x2BB1F0, 1.5},  {0x2BB1D0, -0.1}, {0x2BB1E0, 0.1},
      {0x2BB1C0, 5.0}, {0x2BB1B0, 0.9},  {0x2BB1A0, 1.0},  {0x2BAEB0, 2.0},  {0x2BB190, 3.0},
      {0x2BB180, 0.5}, {0x2BB170, 0.0},  {0x2BB158, 1.0},  {0x2BB148, 0.9},  {0x2BB138, 0.95},
      {0x2BB128, 0.5}, {0x2BAEE8, 0.5},
  };
  for (const auto& [at, v] : doubles) PlantF64At(at, v);
  // Stage 0 goes to block 6 at 0x7C33F, and stage 7 to block 0 at 0x7BEBB.
  PlantStageTable({6, 1, 3, 2, 4, 5, 7, 0});
  PlantJumpTableAt(kStageMarkerTable,
                   {0x79778, 0x797DB, 0x79A51, 0x79B49, 0x79DD5, 0x79ED7, 0x7A054, 0x7A061});
  PlantJumpTableAt(kStageLiftTable, {0x7AFDC, 0x7B307, 0x7B47A, 0x7B697});
  PlantJumpTableAt(kStageSequenceTable,
                   {0x75D1F, 0x76002, 0x76107, 0x7620C, 0x7665B, 0x76B52, 0x76DC5, 0x76F0B, 0x7742E,
                    0x777FE, 0x77C74, 0x77D4B, 0x77DB8});
  PlantJumpTableAt(kStageGroupTable, {0x7A40B, 0x7A9FF, 0x7AA55, 0x7AA88, 0x7ACBF});
  PlantJumpTableAt(kStagePieceTable, {0x78943, 0x78DE3, 0x791C5, 0x79245, 0x792CD});

  for (const u32 h : {0x2000100u, 0x2000102u, 0x2000104u, 0x200011Eu, 0x2000120u, 0x2000006u,
                      0x2000004u, 0x2000106u, 0x200014Cu, 0x2000152u, 0x2000154u, 0x2000156u}) {
    AddObject(h);
  }
  // Handles go up in steps of 2, here 0x20001C6 to 0x20001D0; every object handle planted in this
  // SetUp is even.
  for (u32 i = 0; i < 6; ++i) AddObject(0x20001C6 + 2 * i);
  AddObject(0x200016A);
  for (u32 i = 0; i < 7; ++i) {
    AddObject(0x200016C + 2 * i);
    AddObject(0x20001D2 + 2 * i);
  }
  AddObject(0x20001E0);
  // Three runs of 16 handles: 0x2000122 to 0x2000140, 0x200017C to 0x200019A, and 0x200019C to
  // 0x20001BA, the last two adjoining without overlap.
  for (u32 k = 0; k < 16; ++k) {
    for (const u32 h : {0x2000122u, 0x200017Cu, 0x200019Cu}) AddObject(h + 2 * k);
  }
  // The objects' matrices as identities.
  for (const u32 h : {0x2000100u, 0x2000102u, 0x2000104u, 0x200011Eu, 0x2000120u}) {
    // The matrix lies 16 bytes into the frame. Its rows are 16 bytes long, so a step of 20 moves
    // one row down and one column across, along the diagonal.
    const u32 m = FrameOf(h) + 16;
    for (u32 row = 0; row < 3; ++row) g.Store<f32>(m + 20 * row, 1.0f);
  }
  // Without the areas, area_a and area_b stay 0 and the loop below skips them.
  if (with_areas) {
    area_a = AddChild(0x4000004, 0x2000006, 80);
    area_b = AddChild(0x4000003, 0x2000004, 40);
    AddChild(0x4000085, 0x2000106, 0);
    AddChild(0x4000001, 0, 0);
  }
  for (const u32 child : {area_a, area_b}) {
    if (child == 0) continue;
    // A child's own matrix is at +80, and its diagonal is set in the same way.
    for (u32 row = 0; row < 3; ++row) g.Store<f32>(child + 80 + 20 * row, 1.0f);
    const u32 list = g[Guest<SceneChild>{child}].points();
    const ScenePointList l = g[Guest<ScenePointList>{list}];
    const u32 first = g.Load<u32>(l.first());
    for (u32 k = 0; k < l.count(); ++k) {
      const u32 spot = first + kScenePointSize * k;
      // The spot's position is at +64: x grows by 10 per spot, and z at +72 has a different sign
      // in each area. Spot 3 of area A is at x 30, z 5.
      g.Store<f32>(spot + 64, 10.0f * static_cast<f32>(k));
      g.Store<f32>(spot + 72, child == area_a ? 5.0f : -5.0f);
    }
  }
  for (const u32 id : {0x7100009u, 0x710000Fu, 0x710000Au, 0x7100001u}) AddLevelObject(id);
  for (u32 id = 0x7100003; id <= 0x7100008; ++id) AddLevelObject(id);

  // For the kThis fakes the first u32 is the object the method is called on, so it is also the
  // first argument word in the log.
  Logged<kPlain, void, u32, u32>("AudioLoadRequest", [](Env&, u32, u32) {});
  Logged<kPlain, u32, u32, u32>("StopSoundHandle", [](Env&, u32, u32) { return 0xFFFFFFFFu; });
  Logged<kPlain, void, u32>("UpdateAudioState", [](Env&, u32) {});
  // The field is read through this on each call, so a test may change the answer after SetUp.
  Logged<kPlain, u32>("AudioFrameAndClock", [this](Env&) { return audio_answer; });
  Logged<kThis, u32, u32, u32>("CopyTransformState", [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, f32, f32, f32, f32>("ApplyFlagGroupA",
                                              [](Env&, u32, f32, f32, f32, f32) { return 0u; });
  Logged<kThis, u32, u32, f32, u32>("ApplyFlagGroupB", [](Env&, u32, f32, u32) { return 0u; });
  Logged<kThis, u32, u32, f32>("NodeHelperThunk", [](Env&, u32, f32) { return 0u; });
  Logged<kThis, u32, u32>("CameraSetMode1", [](Env&, u32) { return 0u; });
  Logged<kThis, u32, u32, u32>("SetSelectionWordThunk", [](Env&, u32, u32) { return 0u; });
  Logged<kThis, u32, u32>("CameraGetMode", [this](Env&, u32) { return camera_mode; });
  Logged<kThis, void, u32>("CameraControllerUpdate", [](Env&, u32) {});
  Logged<kThis, u32, u32, u32>("CameraGetFrame", [this](Env& e, u32, u32 out) {
    for (u32 i = 0; i < 9; ++i) e.Store<f32>(out + 4 * i, camera_frame[i]);
    return out;
  });
  Logged<kThis, u32, u32, f32, f32, f32>("CameraStep", [](Env&, u32, f32, f32, f32) { return 0u; });
  Logged<kThis, u32, u32>("ViewRecordB", [](Env&, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>("AddCameraZone", [this](Env& e, u32, u32 desc) {
    // The description is copied word by word at the time of the call, so later changes to the
    // caller's memory do not reach the test's copy.
    std::vector<u32> words(ViewRecordDesc::kSize / 4);
    for (u32 i = 0; i < words.size(); ++i) words[i] = e.Load<u32>(desc + 4 * i);
    // The word at +76 is the address of the shot record, whose first 40 bytes are copied. views
    // and shots grow together, so one index fits both.
    const u32 shot = e.Load<u32>(desc + 76);
    std::vector<u32> shot_words(10);
    for (u32 i = 0; i < 10; ++i) shot_words[i] = e.Load<u32>(shot + 4 * i);
    views.push_back(words);
    shots.push_back(shot_words);
    return 0x9000001u;
  });
  Logged<kThis, u32, u32, u32, u32>("ModelTreeForAllParts", [](Env&, u32, u32, u32) { return 1u; });
  Logged<kPlain, u32, u32, u32, u32, u32, u32, u32>(
      "SegmentTriangleTest", [this](Env&, u32, u32, u32, u32, u32, u32) { return contact_answer; });
  Logged<kThis, void, u32, u32, u32>("LevelObjectSetTransform", [](Env&, u32, u32, u32) {});
  // Since the planted handles are even, h + 1 cannot be mistaken for an object's handle.
  Logged<kThis, u32, u32, u32>("HandleGetModel", [](Env&, u32, u32 h) { return h + 1; });
  Logged<kThis, void, u32, u32, u32, f32>("HandleSetLinkedValue", [](Env&, u32, u32, u32, f32) {});
  Logged<kThis, void, u32, u32, f32>("HandleSetCurrentClipValue", [](Env&, u32, u32, f32) {});
  // Clearing batch_opens makes this answer 0, so a test can follow the path on which the batch
  // does not open.
  Logged<kPlain, u32, u32, u32, u32, u32>(
      "Immediate3DTransform", [this](Env&, u32 v, u32, u32, u32) { return batch_opens ? v : 0u; });
  Logged<kPlain, u32, u32, u32, u32>("Immediate3DDrawIndexed",
                                     [this](Env& e, u32, u32 indices, u32 count) {
                                       // Each draw call adds one list of 16-bit indices, copied
                                       // from the caller's memory.
                                       std::vector<u16> list(count);
                                       for (u32 i = 0; i < count; ++i) {
                                         list[i] = e.Load<u16>(indices + 2 * i);
                                       }
                                       drawn.push_back(list);
                                       return 1u;
                                     });
  Logged<kPlain, u32>("Immediate3DEnd", [](Env&) { return 1u; });
  // The engine's vector maths and box, in single precision.
  Silent<kPlain, f64, u32>("Vec3Length", [](Env& e, u32 v) {
    const f32 x = e.Load<f32>(v), y = e.Load<f32>(v + 4), z = e.Load<f32>(v + 8);
    return f64{std::sqrt(x * x + y * y + z * z)};
  });
  Silent<kPlain, f64, u32, u32>("Vec3Normalize", [](Env& e, u32 out, u32 in) {
    // All three inputs are loaded before anything is stored, so out may be the same vector as in.
    // The vector must not have zero length. (3, 0, 4) becomes (0.6, 0, 0.8) and the old length 5
    // is returned.
    const f32 x = e.Load<f32>(in), y = e.Load<f32>(in + 4), z = e.Load<f32>(in + 8);
    const f32 length = std::sqrt(x * x + y * y + z * z);
    e.Store<f32>(out, x / length);
    e.Store<f32>(out + 4, y / length);
    e.Store<f32>(out + 8, z / length);
    return f64{length};
  });
  Silent<kPlain, u32, u32, u32, u32, u32>(
      "Vec3TransformPoints", [](Env& e, u32 out, u32 in, u32 count, u32 m) {
        for (u32 i = 0; i < count; ++i) {
          const f32 p[3] = {e.Load<f32>(in + 12 * i), e.Load<f32>(in + 12 * i + 4),
                            e.Load<f32>(in + 12 * i + 8)};
          f32 q[3];
          for (u32 k = 0; k < 3; ++k) {
            // The point is a row vector: x, y and z scale the rows at +0, +16 and +32, and the
            // translation at +48 is added. q is complete before it is stored, so a point can be
            // transformed in place.
            q[k] = p[0] * e.Load<f32>(m + 4 * k) + p[1] * e.Load<f32>(m + 16 + 4 * k) +
                   p[2] * e.Load<f32>(m + 32 + 4 * k) + e.Load<f32>(m + 48 + 4 * k);
          }
          for (u32 k = 0; k < 3; ++k) e.Store<f32>(out + 12 * i + 4 * k, q[k]);
        }
        return out;
      });
  Silent<kPlain, u32, u32, u32, u32>("BoxFromPoints", [](Env& e, u32 out, u32 points, u32 n) {
    for (u32 k = 0; k < 3; ++k) {
      // Both bounds start from the first point, so n must be at least 1. The high corner goes to
      // +0 and the low corner to +12.
      f32 high = e.Load<f32>(points + 4 * k), low = high;
      for (u32 i = 1; i < n; ++i) {
        high = std::max(high, e.Load<f32>(points + 12 * i + 4 * k));
        low = std::min(low, e.Load<f32>(points + 12 * i + 4 * k));
      }
      e.Store<f32>(out + 4 * k, high);
      e.Store<f32>(out + 12 + 4 * k, low);
    }
    return out;
  });
  Silent<kPlain, u32, u32>("MatrixMarkChanged", [](Env& e, u32 m) {
    // The fourth word of the matrix's first row is handled as flag bits, not as a float; bits 0, 1
    // and 17 are cleared and the rest kept.
    e.Store<u32>(m + 12, e.Load<u32>(m + 12) & ~0x20003u);
    return m;
  });
  // The allocator is reached through a function pointer in memory, so the fake's address is stored
  // there instead of replacing a named routine. The request is logged even when shot_refused makes
  // the answer 0.
  auto allocator = std::make_shared<Fake<u32(u32)>>([this](u32 size) {
    log.push_back({"ShotAllocate", {size}});
    return shot_refused ? 0u : Allocate(size);
  });
  g.Store<u32>(0x352B70, allocator->address());
  // The planted word is a bare address, so the fake has to be kept alive here until TearDown.
  fakes.push_back(allocator);
}

void StageFixture::TearDown() {
  // Runs only if the global still holds a controller, and before the fakes go, so that calls made
  // during destruction still reach them.
  if (env()[Guest<u32>{kTrackStateObjectB}] != 0) Plain("game::StageControllerDestroy");
  fakes.clear();
  SceneFixture::TearDown();
}

void StageFixture::PlantStageTable(const std::vector<u32>& blocks) {
  Env g = env();
  // Writes only as many entries as blocks has; later stages keep what was planted before.
  for (u32 s = 0; s < blocks.size(); ++s)
    g.Store<u32>(kStageStageTable + 4 * s, kStageBlocks[blocks[s]]);
}

u32 StageFixture::SpotOf(u32 area_id, u32 k) {
  Env g = env();
  // Any id other than 0x4000004 selects area B. The areas must have been planted, and k is not
  // checked against the count.
  const u32 child = area_id == 0x4000004 ? area_a : area_b;
  const u32 list = g[Guest<SceneChild>{child}].points();
  // Gives the address of the spot's record, with the position 64 bytes into it; spot 3 starts 3 *
  // 172 = 516 bytes after the first.
  return g.Load<u32>(g[Guest<ScenePointList>{list}].first()) + kScenePointSize * k;
}

u32 StageFixture::Create() {
  CallCdecl<void>(sym::game::StageControllerCreate.address, world);
  self = env()[Guest<u32>{kTrackStateObjectB}];
  // Drops the calls made during creation, so a test sees only those that follow.
  ClearLog();
  return self;
}

}  // namespace qv::game::testing
