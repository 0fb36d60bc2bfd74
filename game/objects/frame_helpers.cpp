/*
 * Supplies the guest-callable operations that turn and move frames, compute an object's part
 * boxes, walk a model's parts, look up codes by name and unlink list nodes. Objects reach their
 * frame through the model, and the rotations are composed from the engine's translate and rotate
 * calls: away from a point, turn, back again. The part walks go through VisitParts, most handing
 * the callback a small zeroed record in guest memory and reading the answer from it once the walk
 * ends. Arithmetic on guest floats is narrowed step by step, so the grouping of operations affects
 * the result.
 */
#include "game/objects/frame_helpers.h"

#include <bit>
#include <optional>

#include "engine/core/string_functions.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/part_visitors.h"
#include "game/objects/value_records.h"
#include "runtime/math/math.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/skins.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Each new transform applies after those already in the matrix, which is why "move away, turn,
// move back" can be issued in that order.
constexpr u32 kPostMultiply = 2;
// The selectors look like bits but are compared for equality, so a combination such as 3 selects
// no axis.
constexpr u32 kAxisRight = 1;
constexpr u32 kAxisUp = 2;
constexpr u32 kAxisAt = 4;
constexpr u32 kBoxDescriptorFlags = 0x12;
// Entry i keeps its frame at table + 16 i + 12, so entry 1's is at table + 28.
constexpr u32 kEntrySize = 16;
constexpr u32 kEntryFrame = 12;
constexpr u32 kNodeTable = 48;
constexpr u32 kSecondTransform = 32;
// The type query's answer for a clip resource.
constexpr u32 kClipResourceType = 1;
constexpr u32 kDeleting = 1;

// The box descriptor the part-box routines fill.
struct BoxDescriptor : GuestRecord<16> {
  // The word at +4 has no accessor; ObjectComputePartBoxes leaves it as PartQueryInit left it.
  auto flags() const { return Field<u32, 0>(); }
  auto buffer() const { return Field<u32, 8>(); }
  auto count() const { return Field<u32, 12>(); }
};

// Applies the guest context's precision to one intermediate result. Callers wrap each product and
// sum separately, so merging two steps can change the last bits.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

// Searches two parallel tables of 32-bit words: row i pairs the text address at names + 4 i with
// the code at codes + 4 i. The first match wins, so a duplicate name further down is never
// reached. No match gives 0, which a caller cannot tell from a stored code of 0.
u32 LookupCode(Env& g, u32 name, u32 names, u32 codes, u32 rows) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  // The comparison is a guest function pointer fetched on each lookup, so a replacement installed
  // between lookups takes effect.
  const GuestFn<s32(u32, u32)> compare = EngineStrings(g).compare();
  for (u32 i = 0; i < rows; ++i) {
    if (g.Call(compare, name, g.Load<u32>(names + 4 * i)) == 0) return g.Load<u32>(codes + 4 * i);
  }
  return 0;
}

// Writes the four words c, -s, s, c at the plugin's offset plus `at`, leaving the rest of the
// transform alone. Angle 0 gives 1, -0, 0, 1: the second word is a negated zero with its sign bit
// set.
u32 SetRotation(Env& g, u32 object, f32 angle, u32 at) {
  const u32 matrix = object + g.Load<u32>(kTexTransformPluginOffset) + at;
  const f32 c = static_cast<f32>(math::Cos(angle));
  const f32 s = static_cast<f32>(math::Sin(angle));
  g.Store<f32>(matrix, c);
  g.Store<f32>(matrix + 4, -s);
  g.Store<f32>(matrix + 8, s);
  g.Store<f32>(matrix + 12, c);
  return object;
}

}  // namespace

// A point at the pivot ends where it began. With a factor of -1 and pivot (1, 2, 3), the frame
// moves by (-1, -2, -3), turns, then moves by (1, 2, 3).
void RotateAboutPivot(Env& g, u32 frame, u32 pivot, u32 axis_offset, f32 angle) {
  GuestAssert(g, frame != 0, 0, 0, 0, 0);
  GuestAssert(g, pivot != 0, 0, 0, 0, 0);
  GuestFrame locals(g, frame, 12);
  // The negated pivot needs guest memory because FrameTranslate takes a guest address.
  const u32 v = locals.Local(16, 12);
  const f64 k = f32{g[kNegatingFactor]};
  for (u32 i = 0; i < 12; i += 4) {
    g.Store<f32>(v + i, static_cast<f32>(At(g, f64{g.Load<f32>(pivot + i)} * k)));
  }
  const u32 matrix = frame + Frame::kModelling;
  g.Call(sym::game::FrameTranslate, frame, v, kPostMultiply);
  // The axis is passed as the address of a row inside the matrix being turned, so whatever stands
  // in for MatrixRotate must read the axis before writing the matrix.
  g.Call(sym::game::MatrixRotate, matrix, matrix + axis_offset, angle, kPostMultiply);
  g.Call(sym::game::FrameTranslate, frame, pivot, kPostMultiply);
}

// The callers in this file ignore the returned value and take their answer from what the callback
// wrote through `data`.
u32 VisitParts(Env& g, u32 model, u32 callback, u32 data) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return g.Call(sym::game::ModelForAllParts, model, callback, data);
}

// Multiplies the part's world matrix by the inverse of its model's, which cancels the model's
// placement: a part at (101, 0, 0) under a model at (100, 0, 0) comes out at (1, 0, 0). The part
// must already belong to a model.
u32 ModelSpaceMatrix(Env& g, u32 part, u32 part_world, u32 out) {
  const u32 model = g[Guest<ModelPart>{part}].model();
  const u32 model_world =
      g.Call(sym::game::FrameGetWorldMatrix, u32{g[Guest<Model>{model}].frame().Get().address});
  GuestFrame locals(g, part, Matrix::kSize);
  const u32 inverse = locals.Local(Matrix::kSize + 4, Matrix::kSize);
  // The inverse goes to a local, so the model's own world matrix stays as it was.
  g.Call(sym::game::MatrixInvert, inverse, model_world);
  g.Call(sym::game::MatrixMultiply, out, part_world, inverse);
  return out;
}

void ScaledPosition(Env& g, u32 matrix, u32 position, u32 scaled) {
  const f64 k = f32{g[kNegatingFactor]};
  for (u32 i = 0; i < 12; i += 4) {
    const u32 word = g.Load<u32>(matrix + Matrix::kPosition + i);
    // Copied as a raw word, so the saved position keeps its exact bits while the scaled one is
    // rounded.
    g.Store<u32>(position + i, word);
    g.Store<f32>(scaled + i, static_cast<f32>(At(g, f64{std::bit_cast<f32>(word)} * k)));
  }
}

// Changes orientation and keeps position, by using the frame's own position as the pivot. An
// object without a model, or a model without a frame, is left alone.
void ObjectRotateInPlace(Env& g, Guest<Object> self, u32 axis, f32 angle) {
  const u32 model = g[self].model();
  if (model == 0) return;
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame == 0) return;
  const u32 matrix = frame + Frame::kModelling;
  GuestFrame locals(g, self.address, 24);
  const u32 p = locals.Local(28, 24);
  const u32 v = p + 12;
  // The position must be saved before the first translation, which overwrites it in the matrix;
  // the last translation needs it.
  ScaledPosition(g, matrix, p, v);
  g.Call(sym::game::FrameTranslate, frame, v, kPostMultiply);
  // Any other selector rotates about nothing: the frame is only moved there and back.
  std::optional<u32> axis_row;
  // The right row is at offset 0, so an empty optional rather than a zero has to stand for "no
  // axis".
  if (axis == kAxisAt) axis_row = Matrix::kAt;
  if (axis == kAxisUp) axis_row = Matrix::kUp;
  if (axis == kAxisRight) axis_row = Matrix::kRight;
  if (axis_row) g.Call(sym::game::MatrixRotate, matrix, matrix + *axis_row, angle, kPostMultiply);
  g.Call(sym::game::FrameTranslate, frame, p, kPostMultiply);
  g.Call(sym::game::MatrixMarkChanged, matrix);
}

// Replaces the frame's matrix instead of combining with it. The result is 1 when FrameTransform
// reports success and 0 when it fails or there is no model or frame. A zero matrix asserts even
// for an object without a model.
u32 ObjectSetMatrix(Env& g, Guest<Object> self, u32 matrix) {
  GuestAssert(g, matrix != 0, 0, 0, 0, 0);
  const u32 model = g[self].model();
  if (model == 0) return 0;
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  if (frame == 0) return 0;
  return g.Call(sym::game::FrameTransform, frame, matrix, u32{kCombineReplace}) != 0 ? 1 : 0;
}

// Leaves one world-space box per counted part in a buffer the object holds, and stores that
// buffer's address in `out`. The next call overwrites the same boxes, so a caller that needs them
// longer must copy them. Without a model it returns 0 and leaves `out` untouched.
u32 ObjectComputePartBoxes(Env& g, Guest<Object> self, u32 out, u32 flags, u32 extra) {
  const Object o = g[self];
  const u32 model = o.model();
  if (model == 0) return 0;
  const u32 n = g.Call(sym::game::ObjectPartBoxCount, self.address);
  GuestAssert(g, n != 0, 0, 0, 0, 0);
  if (o.part_boxes() == 0) {
    if (n == 0) {
      g.Store<u32>(out, 0);
      return 0;
    }
    // A box is two vectors of three floats, 24 bytes, so two boxes ask for 48.
    o.part_boxes() = g.Call(sym::game::CrtOperatorNew, n * 24);
  }
  GuestAssert(g, o.part_boxes() != 0, 0, 0, 0, 0);
  const u32 buffer = o.part_boxes();
  GuestFrame locals(g, self.address, BoxDescriptor::kSize);
  const u32 at = locals.Local(BoxDescriptor::kSize + 4, BoxDescriptor::kSize);
  // The initialiser comes first so that nothing it writes can replace the flags, buffer and count
  // set below.
  g.Call(sym::game::PartQueryInit, at);
  const BoxDescriptor d = g[Guest<BoxDescriptor>{at}];
  // The fixed bits are added to whatever the pose gives: 1 becomes 0x13 and 0 becomes 0x12.
  d.flags() = g.Call(sym::game::ObjectPoseFlags, self.address, flags) | kBoxDescriptorFlags;
  d.buffer() = buffer;
  d.count() = n;
  const f32 extent = f32{g[kPartBoxesExtent]};
  // Each box starts inverted, maximum at -extent and minimum at +extent, so the first point taken
  // in replaces both. This is repeated on each call because the kept buffer still holds the
  // previous boxes.
  for (u32 i = 0; i < n; ++i) g.Call(sym::game::InitVectorPair, buffer + 24 * i, extent);
  const u32 r = g.Call(sym::game::ModelPartQueryMode, model, extra);
  // `extra` is reinterpreted, not converted: the word 7 is passed as the float with bit pattern 7,
  // not as 7.0.
  g.Call(sym::game::ModelQueryPoint, model, at, r, std::bit_cast<f32>(extra));
  for (u32 i = 0; i < n; ++i) {
    const u32 world =
        g.Call(sym::game::FrameGetWorldMatrix, u32{g[Guest<Model>{model}].frame().Get().address});
    // Runs after the query has filled the boxes. With the model's frame at (100, 0, 0), a maximum
    // of (1, 1, 1) becomes (101, 1, 1).
    BoxTransform(g, buffer + 24 * i, world);
  }
  g.Store<u32>(out, buffer);
  return 1;
}

void FrameRotateAboutAt(Env& g, u32 frame, u32 pivot, f32 angle) {
  RotateAboutPivot(g, frame, pivot, Matrix::kAt, angle);
}

void FrameRotateAboutUp(Env& g, u32 frame, u32 pivot, f32 angle) {
  RotateAboutPivot(g, frame, pivot, Matrix::kUp, angle);
}

// Takes `v` as distances along the frame's own right, up and at rows and turns them into one
// displacement. The rows are used at their stored length, so a scaled frame moves proportionally
// further.
void FrameTranslateLocal(Env& g, u32 frame, u32 v) {
  GuestAssert(g, frame != 0, 0, 0, 0, 0);
  GuestAssert(g, v != 0, 0, 0, 0, 0);
  const u32 m = frame + Frame::kModelling;
  const f64 x = g.Load<f32>(v);
  const f64 y = g.Load<f32>(v + 4);
  const f64 z = g.Load<f32>(v + 8);
  GuestFrame locals(g, frame, 12);
  const u32 w = locals.Local(16, 12);
  for (u32 i = 0; i < 12; i += 4) {
    const f64 right = At(g, f64{g.Load<f32>(m + Matrix::kRight + i)} * x);
    const f64 up = At(g, f64{g.Load<f32>(m + Matrix::kUp + i)} * y);
    const f64 at = At(g, f64{g.Load<f32>(m + Matrix::kAt + i)} * z);
    // Right and up are summed and rounded before at is added; another grouping could round
    // differently.
    g.Store<f32>(w + i, static_cast<f32>(At(g, At(g, right + up) + at)));
  }
  g.Call(sym::game::FrameTranslate, frame, w, kPostMultiply);
}

// Follows record + 4 to a structure, its word at +48 to the entry table, and the chosen entry to
// its frame. The index is not compared with a length, so the caller must keep it in range.
u32 GetEntryWorldMatrix(Env& g, u32 record, u32 index) {
  const u32 table = g.Load<u32>(g.Load<u32>(record + 4) + kNodeTable);
  const u32 frame = g.Load<u32>(table + kEntrySize * index + kEntryFrame);
  GuestAssert(g, frame != 0, kFramelessNodeText, 0, 0, 0);
  return g.Call(sym::game::FrameGetWorldMatrix, frame);
}

u32 ModelWriteChecked(Env& g, u32 model, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  return g.Call(sym::game::ModelStreamWrite, model, stream);
}

// The record holds the wanted index, a running count and the part found. The third word is zeroed
// beforehand, so an index past the last part returns 0.
u32 ModelGetPart(Env& g, u32 model, u32 index) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestFrame locals(g, model, 12);
  const u32 record = locals.Local(16, 12);
  g.Call(sym::game::PartVisitorRecordInit, record);
  g.Store<u32>(record, index);
  g.Store<u32>(record + 4, 0);
  g.Store<u32>(record + 8, 0);
  VisitParts(g, model, sym::game::CountToLimit.address, record);
  return g.Load<u32>(record + 8);
}

// The total starts at 0, so a model without parts has span 0.
f64 ModelPartSpan(Env& g, u32 model) {
  GuestFrame locals(g, model, 4);
  const u32 span = locals.Local(8, 4);
  g.Store<f32>(span, 0.0f);
  VisitParts(g, model, sym::game::SpanForCount.address, span);
  return g.Load<f32>(span);
}

// Returns 1 whatever the walk returned.
u32 ModelVisitParts(Env& g, u32 model) {
  VisitParts(g, model, sym::game::ResourceVisitorSetA.address, 0);
  return 1;
}

// The caller prepares the record, since nothing is initialised here. If the callback does not
// write the word at +36, the caller's earlier value comes back.
u32 ModelVisitWithRecord(Env& g, u32 model, u32 record) {
  VisitParts(g, model, sym::game::PartFindByFrameName.address, record);
  return g.Load<u32>(record + 36);
}

u32 ModelCountMarkedParts(Env& g, u32 model) {
  GuestFrame locals(g, model, 4);
  const u32 count = locals.Local(8, 4);
  g.Store<u32>(count, 0);
  VisitParts(g, model, sym::game::PartDetectSkin.address, count);
  return g.Load<u32>(count);
}

// The frame's own word takes precedence; its children are walked when it has none, and 0 means
// neither gave one.
u32 FrameFindPluginWord(Env& g, u32 model) {
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  const u32 word = g.Call(sym::game::FrameGetSkeleton, frame);
  if (word != 0) return word;
  GuestFrame locals(g, model, 4);
  const u32 found = locals.Local(8, 4);
  g.Store<u32>(found, 0);
  g.Call(sym::game::FrameForAllChildren, frame, sym::game::FrameFindHierarchy.address, found);
  return g.Load<u32>(found);
}

// The sign of the counter records whether a skinless part followed a skinned one: skinned,
// skinned, skinless gives 1, 2, -2, and another skinless part leaves -2. A skinless part met at 0
// changes nothing.
u32 CountRegisteredCallback(Env& g, u32 object, u32 counter) {
  const s32 n = g.Load<s32>(counter);
  if (g.Call(sym::game::GeometryGetSkin, g.Load<u32>(object + 24)) != 0) {
    g.Store<s32>(counter, static_cast<s32>(static_cast<u32>(n) + 1));
  } else if (n > 0) {
    g.Store<s32>(counter, static_cast<s32>(0u - static_cast<u32>(n)));
  }
  return counter;
}

// The value is loaded again for each part, so a change during a walk affects the parts still to
// come.
u32 ApplyGlobalCallback(Env& g, u32 part) {
  g.Call(sym::game::PartSetWord108, part, g.Load<u32>(kPartWord108Value));
  return part;
}

// The texts are searched in the table named for values, and the code comes from the one named for
// keys.
u32 LookupCodeA(Env& g, u32 name) {
  return LookupCode(g, name, kValueTableB, kKeyTableB, 4);
}

u32 LookupCodeB(Env& g, u32 name) {
  return LookupCode(g, name, kValueTableC, kKeyTableC, 16);
}

u32 Transform2DSetRotationA(Env& g, u32 object, f32 angle) {
  return SetRotation(g, object, angle, 0);
}

// With the plugin at offset 40, this matrix begins at object + 72 and the first one at object +
// 40.
u32 Transform2DSetRotationB(Env& g, u32 object, f32 angle) {
  return SetRotation(g, object, angle, kSecondTransform);
}

// Returns the object itself when its type query answers with the clip type; any other answer
// raises the guest exception.
u32 CheckOrThrow(Env& g, u32 object) {
  return CheckedCast(g, object, kClipResourceType, kExceptionMessage);
}

// Unlinks and destroys one node. Passing the end node erases the last element, and an empty list
// returns its end node with nothing destroyed.
u32 ObjectListErase(Env& g, Guest<ObjectList> self, u32 node) {
  GuestAssert(g, node != 0, 0, 0, 0, 0);
  const ObjectList list = g[self];
  if (list.count() == 0) return list.end();
  u32 erased = node;
  if (erased == list.end()) erased = g[Guest<ObjectListNode>{erased}].prev();
  const ObjectListNode n = g[Guest<ObjectListNode>{erased}];
  // Both neighbours are read before the node is destroyed, because its memory may be gone
  // afterwards.
  const u32 next = n.next();
  const u32 prev = n.prev();
  if (erased == list.first()) list.first() = next;
  // Needs no zero test: the last element's next is the end node, which has a prev of its own. The
  // first element's prev is 0, hence the test below.
  g[Guest<ObjectListNode>{next}].prev() = prev;
  if (prev != 0) g[Guest<ObjectListNode>{prev}].next() = next;
  // Detached before destruction, so the destructor cannot reach the rest of the list through this
  // node.
  n.next() = 0;
  const GuestFn<u32(u32, u32), Convention::kThiscall> destroy{g.Load<u32>(n.vtable())};
  g.Call(destroy, erased, kDeleting);
  list.count() = list.count() - 1;
  return next;
}

namespace {

// Each row's convention must match how guest code calls the function: the Thiscall rows take the
// object as `this`, the Cdecl ones take all arguments on the stack.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectRotateInPlace),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::ObjectComputePartBoxes),
    QV_SYMBOL_ROW(Cdecl, game::FrameRotateAboutAt),
    QV_SYMBOL_ROW(Cdecl, game::FrameRotateAboutUp),
    QV_SYMBOL_ROW(Cdecl, game::FrameTranslateLocal),
    QV_SYMBOL_ROW(Cdecl, game::GetEntryWorldMatrix),
    QV_SYMBOL_ROW(Cdecl, game::ModelWriteChecked),
    QV_SYMBOL_ROW(Cdecl, game::ModelGetPart),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartSpan),
    QV_SYMBOL_ROW(Cdecl, game::ModelVisitParts),
    QV_SYMBOL_ROW(Cdecl, game::ModelVisitWithRecord),
    QV_SYMBOL_ROW(Cdecl, game::ModelCountMarkedParts),
    QV_SYMBOL_ROW(Cdecl, game::FrameFindPluginWord),
    QV_SYMBOL_ROW(Cdecl, game::CountRegisteredCallback),
    QV_SYMBOL_ROW(Cdecl, game::ApplyGlobalCallback),
    QV_SYMBOL_ROW(Cdecl, game::LookupCodeA),
    QV_SYMBOL_ROW(Cdecl, game::LookupCodeB),
    QV_SYMBOL_ROW(Cdecl, game::Transform2DSetRotationA),
    QV_SYMBOL_ROW(Cdecl, game::Transform2DSetRotationB),
    QV_SYMBOL_ROW(Cdecl, game::CheckOrThrow),
    QV_SYMBOL_ROW(Thiscall, game::ObjectListErase),
};

}  // namespace
}  // namespace qv::game
