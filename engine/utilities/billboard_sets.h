#pragma once
// Billboard sets: model parts drawn as a set of camera-facing quads or point sprites. The
// set record with its lockable component arrays, creation into separate or interleaved
// storage with the quad index list every set shares, the writers that turn live elements
// into corners, colours, texture coordinates and normals each frame, the quad and
// point-sprite draws, and the mode that keeps the quads in the part's own geometry.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kBillboardPlugin = 0x12F;
constexpr u32 kBillboardSetBytes = 320;
constexpr u32 kBillboardPublicAt = 80;  // the public record P every hook and writer gets

// Component codes, one bit each, and the format word's other bits.
enum BillboardComponent : u32 {
  kBbPosition = 0x001,
  kBbColour = 0x002,
  kBbSize = 0x004,
  kBbMatrix = 0x008,
  kBbNormal = 0x010,
  kBbAngle = 0x020,
  kBbCornerColours = 0x040,
  kBbTexRect = 0x080,
  kBbCornerTexCoords = 0x100,
};
constexpr u32 kBbComponentBits = 0x1FF;
constexpr u32 kBbFixedAxes = 0x8000;
constexpr u32 kBbCommonAngle = 0x20000;
constexpr u32 kBbSetCornerColours = 0x40000;
constexpr u32 kBbSetTexRect = 0x80000;
constexpr u32 kBbSetCornerTexCoords = 0x100000;
constexpr u32 kBbPivot = 0x1000000;
constexpr u32 kBbSeparate = 0x10000000;
constexpr u32 kBbInterleaved = 0x20000000;
constexpr u32 kBbLockPending = 0x40000000;

// Bytes of a stored component.
constexpr u32 BillboardComponentSize(u32 code) {
  switch (code) {
    case kBbPosition:
      return 12;
    case kBbColour:
      return 4;
    case kBbSize:
      return 8;
    case kBbMatrix:
      return 64;
    case kBbNormal:
      return 12;
    case kBbAngle:
      return 4;
    case kBbCornerColours:
      return 16;
    case kBbTexRect:
      return 16;
    case kBbCornerTexCoords:
      return 32;
    default:
      return 0;
  }
}
// The order in which both layouts store the components.
inline constexpr u32 kBillboardStorageOrder[] = {kBbPosition, kBbMatrix,  kBbNormal,
                                                 kBbSize,     kBbColour,  kBbCornerColours,
                                                 kBbAngle,    kBbTexRect, kBbCornerTexCoords};

// {array, stride} of one component in the public record.
struct BillboardArray : GuestRecord<8> {
  auto array() const { return Field<u32, 0>(); }
  auto stride() const { return Field<s32, 4>(); }
};

struct BillboardSet : GuestRecord<kBillboardSetBytes> {
  auto capacity() const { return Field<s32, 0>(); }
  auto live() const { return Field<s32, 4>(); }
  auto storage() const { return Field<u32, 12>(); }
  auto saved_render() const { return Field<u32, 16>(); }
  auto data_hook() const { return Field<u32, 20>(); }
  auto setup_hook() const { return Field<u32, 24>(); }
  auto update_hook() const { return Field<u32, 28>(); }
  auto draw_hook() const { return Field<u32, 32>(); }
  auto quad_setup() const { return Field<u32, 36>(); }
  auto corner_writer() const { return Field<u32, 40>(); }
  auto texture_writer() const { return Field<u32, 44>(); }
  auto colour_writer() const { return Field<u32, 48>(); }
  auto normal_writer() const { return Field<u32, 52>(); }
  auto final_step() const { return Field<u32, 56>(); }
  auto pending() const { return Field<u32, 60>(); }
  auto changed() const { return Field<u32, 64>(); }
  auto point_flag() const { return Field<s32, 68>(); }
  // The component arrays, by the offset of their pair in the record.
  Guest<BillboardArray> ArrayAt(u32 offset) const { return {Address() + offset}; }
  auto point_record() const { return Field<u32, 156>(); }
  auto component_count() const { return Field<s32, 160>(); }
  auto element_size() const { return Field<s32, 164>(); }
  auto format() const { return Field<u32, 168>(); }
  auto kept_source_blend() const { return Field<u32, 172>(); }
  auto kept_destination_blend() const { return Field<u32, 176>(); }
  auto kept_vertex_alpha() const { return Field<u32, 180>(); }
  auto pivot_x() const { return Field<f32, 184>(); }
  auto pivot_y() const { return Field<f32, 188>(); }
  auto width() const { return Field<f32, 192>(); }
  auto height() const { return Field<f32, 196>(); }
  auto angle() const { return Field<f32, 200>(); }
  auto colour() const { return Field<u32, 204>(); }  // R, G, B, A bytes
  u32 CornerColours() const { return Address() + 208; }
  u32 TexCoords() const { return Address() + 224; }  // a rectangle or four pairs
  u32 Matrix() const { return Address() + 256; }     // right +0, flags +12, up +16, at +32
  u32 Public() const { return Address() + kBillboardPublicAt; }
};

// The array pair of a component code in the set, 0 for a code that is none of the nine.
constexpr u32 BillboardArrayOffset(u32 code) {
  switch (code) {
    case kBbPosition:
      return 84;
    case kBbColour:
      return 116;
    case kBbSize:
      return 108;
    case kBbMatrix:
      return 92;
    case kBbNormal:
      return 100;
    case kBbAngle:
      return 132;
    case kBbCornerColours:
      return 124;
    case kBbTexRect:
      return 140;
    case kBbCornerTexCoords:
      return 148;
    default:
      return 0;
  }
}

// The point-sprite vertex record.
struct BillboardPoints : GuestRecord<16> {
  auto buffer() const { return Field<u32, 0>(); }
  auto vertex_size() const { return Field<s32, 4>(); }
  auto locked() const { return Field<u32, 8>(); }
  auto no_colour() const { return Field<s32, 12>(); }
};

// The quad record the vertex build clears and its set-up fills for the writers.
struct BillboardQuad : GuestRecord<72> {
  auto positions_on() const { return Field<s32, 0>(); }
  auto texcoords_on() const { return Field<s32, 4>(); }
  auto colours_on() const { return Field<s32, 8>(); }
  auto normals_on() const { return Field<s32, 12>(); }
  Guest<BillboardArray> positions() const { return {Address() + 16}; }
  Guest<BillboardArray> texcoords() const { return {Address() + 24}; }
  Guest<BillboardArray> colours() const { return {Address() + 32}; }
  Guest<BillboardArray> normals() const { return {Address() + 40}; }
  u32 Right() const { return Address() + 48; }
  u32 Up() const { return Address() + 60; }
};

// The set of a part (its plugin word).
u32 BillboardSetOf(const Env& g, u32 part);

// Record and element access.
u32 BillboardModuleAttach(Env& g);
u32 BillboardPartConstruct(Env& g, u32 part, u32 offset, u32 size);
u32 BillboardPartDestruct(Env& g, u32 part, u32 offset, u32 size);
u32 BillboardEngineConstruct(Env& g, u32 globals, u32 offset, u32 size);
u32 BillboardEngineDestruct(Env& g, u32 globals, u32 offset, u32 size);
u32 BillboardSetExists(Env& g, u32 part);
u32 BillboardSetLayoutInfo(Env& g, u32 part);
u32 BillboardSetLockComponent(Env& g, u32 part, u32 out, u32 code, u32 flags);
void BillboardSetUnlock(Env& g, u32 part);
u32 BillboardKeepChangedMask(Env& g, u32 part, u32 p, s32 live, u32 mask);
u32 BillboardPartRender(Env& g, u32 part);

// Creation.
u32 BillboardSetCreate(Env& g, s32 capacity, u32 flags, s32 point_flag);
u32 BillboardFormatFromFlags(Env& g, u32 flags);                             // eax
u32 BillboardLayoutSeparate(Env& g, u32 flags, u32 set, s32 point_flag);     // eax, esi
u32 BillboardLayoutInterleaved(Env& g, u32 flags, u32 set, s32 point_flag);  // eax, esi
u32 BillboardSetupHook(Env& g, u32 part, u32 p, s32 capacity, u32 flags, s32 point_flag);
void BillboardChooseWriters(Env& g, u32 part);
u32 BillboardPointRecordCreate(Env& g, u32 part, u32 p, s32 capacity, u32 flags, s32 point_flag);
void BillboardPartSetMaterial(Env& g, u32 part, u32 material);
void BillboardCollapseQuads(Env& g, u32 part, s32 first, s32 end);

// Drawing.
u32 BillboardBuildVertices(Env& g, u32 part, u32 p, s32 live, u32 mask);
u32 BillboardUpdateHook(Env& g, u32 part, u32 p, s32 live, u32 mask);
void BillboardQuadSetup(Env& g, u32 quad, u32 part, u32 p, s32 live, u32 mask);
u32 BillboardDrawHook(Env& g, u32 part, u32 p, s32 live);
u32 BillboardDrawPoints(Env& g, u32 part, u32 p, s32 live);
u32 BillboardPointsLock(Env& g, u32 part);
void BillboardPointsUnlock(Env& g, u32 part);
void BillboardPointSetPosition(Env& g, u32 part, u32 position, s32 index);
void BillboardPointSetColour(Env& g, u32 part, u32 colour, s32 index);
u32 BillboardPointVertexSize(Env& g, u32 flags);
void SinCos(Env& g, f32 angle, u32 sine, u32 cosine);
void SinCosCopy(Env& g, f32 angle, u32 sine, u32 cosine);
void EmptyRoutine(Env& g);

// Corner writers: (quad position pair, right axis, up axis, count, P).
#define QV_BILLBOARD_CORNERS(Name) void Name(Env& g, u32 out, u32 right, u32 up, s32 n, u32 p);
QV_BILLBOARD_CORNERS(BillboardCornersFixed)
QV_BILLBOARD_CORNERS(BillboardCornersFixedPivot)
QV_BILLBOARD_CORNERS(BillboardCornersRotated)
QV_BILLBOARD_CORNERS(BillboardCornersSized)
QV_BILLBOARD_CORNERS(BillboardCornersRotatedSized)
QV_BILLBOARD_CORNERS(BillboardCornersRotatedPivot)
QV_BILLBOARD_CORNERS(BillboardCornersSizedPivot)
QV_BILLBOARD_CORNERS(BillboardCornersRotatedSizedPivot)
QV_BILLBOARD_CORNERS(BillboardCornersMatrix)
QV_BILLBOARD_CORNERS(BillboardCornersMatrixPivot)
#undef QV_BILLBOARD_CORNERS

// Component writers: (quad component pair, count, P).
#define QV_BILLBOARD_WRITER(Name) void Name(Env& g, u32 out, s32 n, u32 p);
QV_BILLBOARD_WRITER(BillboardWriteElementColour)
QV_BILLBOARD_WRITER(BillboardWriteCornerColours)
QV_BILLBOARD_WRITER(BillboardWriteSetCornerColours)
QV_BILLBOARD_WRITER(BillboardWriteSetColour)
QV_BILLBOARD_WRITER(BillboardWriteElementTexRect)
QV_BILLBOARD_WRITER(BillboardWriteCornerTexCoords)
QV_BILLBOARD_WRITER(BillboardWriteSetTexRect)
QV_BILLBOARD_WRITER(BillboardWriteSetCornerTexCoords)
QV_BILLBOARD_WRITER(BillboardWriteNormals)
#undef QV_BILLBOARD_WRITER

// Geometry mode.
void BillboardGeometrySetUp(Env& g, u32 quad, u32 part, u32 p, s32 live, u32 mask);
void BillboardGeometryFinish(Env& g, u32 quad, u32 part, u32 p, s32 live, u32 mask);
u32 BillboardBuildGeometry(Env& g, u32 part, s32 count, u32 flags);
u32 BillboardBlendDrawHook(Env& g, u32 part, u32 p);

}  // namespace qv::game
