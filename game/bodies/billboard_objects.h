#pragma once
// The level's camera-facing billboards, the objects of level-object list A: each a model on
// its own root frame with a size, a colour and a position, turned towards the camera every
// frame about the vertical axis or fully. The list, its ids and count, the billboards'
// creation (a generated quad), copy, destruction, setters, world membership, drawing and
// facing, and the level-data chunk that saves and restores them.
// A creation or copy that fails leaves the list as it was; the chunk reader reads no more
// entries than the chunk's payload holds and drops a billboard whose model cannot be read.

#include "game/bodies/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct Billboard : GuestRecord<44> {
  auto width() const { return Field<f32, 0>(); }
  auto height() const { return Field<f32, 4>(); }
  auto carried() const { return Field<f32[3], 8>(); }  // kept, saved and restored only
  auto colour() const { return Field<u32, 20>(); }     // red, green, blue, alpha bytes
  auto facing_mode() const { return Field<u32, 24>(); }
  auto position() const { return Field<f32[3], 28>(); }
  auto model() const { return Field<u32, 40>(); }
  static constexpr u32 kWidth = 0;
  static constexpr u32 kHeight = 4;
  static constexpr u32 kCarried = 8;
  static constexpr u32 kColour = 20;
  static constexpr u32 kFacingMode = 24;
  static constexpr u32 kPosition = 28;
};

// A node of a level-object list (lists A and B share it).
struct LevelObjectNode : GuestRecord<16> {
  auto object() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto next() const { return Field<u32, 8>(); }
  auto previous() const { return Field<u32, 12>(); }
  static constexpr u32 kId = 4;
};

// From this level-data version on, billboards carry their models in the chunk.
inline constexpr s32 kBillboardModelVersion = 0x1014;

// The list and its billboards.
u32 BillboardCreate(Env& g, u32 world, Guest<Billboard> source);
u32 BillboardAllocNode(Env& g);
void BillboardCopy(Env& g, Guest<Billboard> dst, Guest<Billboard> src);
void LevelObjectListAppend(Env& g, u32 head, u32 node);
u32 BillboardClone(Env& g, u32 source);
void BillboardDestroyById(Env& g, u32 world, u32 id);
void BillboardDestroy(Env& g, u32 world, u32 node);
void BillboardDestroyAll(Env& g, u32 world);
void BillboardSetWidth(Env& g, Guest<Billboard> record, Guest<f32> width);
void BillboardSetHeight(Env& g, Guest<Billboard> record, Guest<f32> height);
u32 BillboardResizePart(Env& g, u32 part, Guest<Billboard> record);
void BillboardSetColour(Env& g, Guest<Billboard> record, u32 colour_bytes);
u32 BillboardColourPart(Env& g, u32 part, u32 colour_bytes);
u32 BillboardSetPosition(Env& g, u32 node, u32 position);
void BillboardsAddToWorld(Env& g, u32 world);
void BillboardsRemoveFromWorld(Env& g, u32 world);
void BillboardsRender(Env& g);
void BillboardsFaceCamera(Env& g, u32 camera);
u32 BillboardIsCulled(Env& g, u32 camera, Guest<Billboard> record);
void BillboardNodeFaceCamera(Env& g, u32 camera, u32 node);
void BillboardFaceCamera(Env& g, u32 camera, Guest<Billboard> record);

// Takes the node out of list A and releases it with its record, counted off; its model is
// the caller's.
void BillboardUnlinkAndRelease(Env& g, u32 node);

// The level-data chunk.
u32 BillboardsStreamWrite(Env& g, u32 stream);
u32 BillboardStreamWriteEntry(Env& g, u32 stream, u32 node);
u32 BillboardStreamWriteModel(Env& g, u32 model, u32 stream);
u32 BillboardsStreamRead(Env& g, u32 stream, u32 world);
u32 BillboardStreamReadEntry(Env& g, u32 stream, u32 world);
u32 BillboardStreamReadModel(Env& g, u32 stream);

}  // namespace qv::game
