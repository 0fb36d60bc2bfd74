/*
 * Computes boxes and bounding spheres for a guest object, leaving the results in guest memory. A
 * box comes about in one of two ways: the stored local box is copied and placed, or a part query
 * is built in a temporary guest frame, run on the model, and its box then moved by the model's
 * world matrix. The key and name lookups resolve a part first and then share ObjectPartBox.
 * ObjectUpdateWorldBox can also refresh the world sphere and centre the box on it.
 */
#include "game/objects/object_boxes.h"

#include <bit>

#include "engine/core/string_functions.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/objects/model_bounds.h"
#include "game/objects/model_classes.h"
#include "game/objects/model_utilities.h"
#include "game/objects/object_records.h"
#include "game/objects/part_callbacks.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The three placement bits are tested in this order and the first one set wins; kEqualised is
// separate and applies after any of them.
constexpr u32 kFromSphere = 0x4;
constexpr u32 kTransformed = 0x1;
constexpr u32 kAtPosition = 0x2;
constexpr u32 kEqualised = 0x8;
constexpr u32 kPartBoxOptions = 0xA;
constexpr u32 kNameRecordSize = 40;
constexpr u32 kNameRecordName = 4;
// The name starts at byte 4 and takes at most 32, ending at 36, inside the 40-byte record.
constexpr u32 kNameLength = 32;

u32 ModelWorldMatrix(Env& g, u32 model) {
  return g.Call(sym::game::FrameGetWorldMatrix, u32{g[Guest<Model>{model}].frame().Get().address});
}

// Copies whole words, so bytes should be a multiple of 4: 24 moves six words, while 10 would move
// 12 bytes.
void CopyWords(Env& g, u32 to, u32 from, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

}  // namespace

u32 ObjectUpdateWorldBox(Env& g, Guest<Object> self, u32 from_local, u32 flags, u32 a3) {
  const Object o = g[self];
  const u32 model = o.model();
  if (model == 0) return 0;
  const u32 box = o.box52().Address();
  if (from_local != 0) {
    CopyWords(g, box, o.box100().Address(), 24);
    // With flags 0xB the box is transformed and equalised, and 0x2 is ignored; with 0 the local
    // copy is returned unplaced.
    if ((flags & kFromSphere) != 0) {
      g.Call(sym::game::BoxCentreAt, box, ObjectWorldBoundingSphere(g, self, 1));
    } else if ((flags & kTransformed) != 0) {
      g.Call(sym::game::BoxTransform, box, ModelWorldMatrix(g, model));
    } else if ((flags & kAtPosition) != 0) {
      g.Call(sym::game::BoxCentreAt, box, ModelWorldMatrix(g, model) + Matrix::kPosition);
    }
    if ((flags & kEqualised) != 0) BoxEqualiseHorizontal(g, box);
    return box;
  }
  GuestFrame locals(g, self.address, PartQuery::kSize);
  const u32 query = locals.Local(PartQuery::kSize + 4, PartQuery::kSize);
  BuildPartQuery(g, query, box,
                 g.Call(sym::game::ObjectPoseFlags, self.address, 0u) | kQueryModelSpace);
  const u32 mode = ModelPartQueryMode(g, model, a3);
  // The same word a3 serves twice: as an integer when the mode is chosen, and bit for bit as a
  // float here.
  ModelQueryPoint(g, model, query, mode, std::bit_cast<f32>(a3));
  g.Call(sym::game::BoxTransform, box, ModelWorldMatrix(g, model));
  return box;
}

// Needs a model: unlike the key and name variants, it does not test for zero. The box is
// transformed even if ModelBounds returns 0, so callers should go by the result.
u32 ObjectPartBox(Env& g, Guest<Object> self, u32 part, u32 box, u32 a3, u32 a4) {
  const u32 model = g[self].model();
  GuestFrame locals(g, self.address, PartQuery::kSize);
  const u32 query = locals.Local(PartQuery::kSize + 4, PartQuery::kSize);
  BuildPartQuery(g, query, box,
                 g.Call(sym::game::ObjectPoseFlags, self.address, a3) | kPartBoxOptions);
  const u32 mode = ModelPartQueryMode(g, model, a4);
  const u32 result = g.Call(sym::game::ModelBounds, model, part, query, mode, a4);
  g.Call(sym::game::BoxTransform, box, ModelWorldMatrix(g, model));
  return result;
}

// Returns exactly 0 or 1; without a model or a matching part it returns 0 and leaves box
// untouched.
u32 ObjectPartBoxByKey(Env& g, Guest<Object> self, u32 key, u32 box, u32 a3, u32 a4) {
  const u32 model = g[self].model();
  if (model == 0) return 0;
  const u32 part = g.Call(sym::game::ModelGetPart, model, key);
  if (part == 0) return 0;
  return ObjectPartBox(g, self, part, box, a3, a4) != 0 ? 1 : 0;
}

u32 ObjectPartBoxByName(Env& g, Guest<Object> self, u32 name, u32 box, u32 a3, u32 a4) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  const u32 model = g[self].model();
  if (model == 0) return 0;
  GuestFrame locals(g, self.address, kNameRecordSize);
  const u32 record = locals.Local(kNameRecordSize + 4, kNameRecordSize);
  g.Call(sym::game::TimingRecordInit, record);
  g.Call(EngineStrings(g).copy_limited(), record + kNameRecordName, name, kNameLength);
  const u32 part = g.Call(sym::game::ModelVisitWithRecord, model, record);
  if (part == 0) return 0;
  return ObjectPartBox(g, self, part, box, a3, a4) != 0 ? 1 : 0;
}

u32 ObjectWorldBoundingSphere(Env& g, Guest<Object> self, u32 use_stored) {
  const Object o = g[self];
  const u32 world = o.sphere_b().Address();
  const u32 local = o.sphere_a().Address();
  if (use_stored != 0) {
    // Sixteen bytes are the centre and the radius. The transform below handles one point, so only
    // the centre moves and the copied radius keeps its local value.
    CopyWords(g, world, local, 16);
  } else {
    ModelBoundingSphere(g, o.model(), world);
  }
  g.Call(sym::game::Vec3TransformPoints, world, local, 1u, ModelWorldMatrix(g, o.model()));
  return world;
}

u32 ModelBoundingSphere(Env& g, u32 model, u32 sphere) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestAssert(g, sphere != 0, 0, 0, 0, 0);
  GuestFrame locals(g, model, 8);
  const u32 record = locals.Local(8 + 4, 8);
  PairInitZeroOne(g, Guest<Pair>{record});
  // Replaces the pair's first word with the output address, which is how the part visitor reaches
  // the sphere; it must follow PairInitZeroOne, which sets the pair.
  g.Store<u32>(record, sphere);
  g.Call(sym::game::ModelForAllParts, model, sym::game::PartSphereVisitor.address, record);
  return sphere;
}

u32 PartHasHierarchyData(Env& g, u32 part) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  return PartSkinData(g, part) != 0 ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectUpdateWorldBox),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPartBox),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPartBoxByKey),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPartBoxByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectWorldBoundingSphere),
    QV_SYMBOL_ROW(Cdecl, game::ModelBoundingSphere),
    QV_SYMBOL_ROW(Cdecl, game::PartHasHierarchyData),
};

}  // namespace
}  // namespace qv::game
