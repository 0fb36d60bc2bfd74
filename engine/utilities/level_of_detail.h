#pragma once
// Level of detail for model parts: up to ten geometries per part, one of which the part's
// render callback swaps in at every draw by the part's depth in front of the current camera;
// the records, their pool, the plugin callbacks and the extension sub-chunk.
// A stored level outside -1..9 is read as none, a struct chunk longer than 64 bytes is read for
// 64, a level whose geometry chunk is missing stays empty, and a negative level before any was
// chosen leaves the part drawn with its own geometry.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kLodPlugin = 0x112;
constexpr u32 kLodLevels = 10;
constexpr s32 kLodNoLevel = -1;

struct LodRecord : GuestRecord<64> {
  auto hooked() const { return Field<u32, 0>(); }
  auto saved_render() const { return Field<u32, 4>(); }
  auto level_callback() const { return Field<u32, 8>(); }
  auto range() const { return Field<f32, 12>(); }
  auto factor() const { return Field<f32, 16>(); }
  auto level() const { return Field<s32, 20>(); }
  auto geometries() const { return Field<u32[10], 24>(); }
  auto geometry(u32 level) const { return geometries()[level]; }
};

// The fields of a model part this module reads and writes.
struct LodPartView : GuestRecord<76> {
  auto frame() const { return Field<u32, 4>(); }
  auto geometry() const { return Field<u32, 24>(); }
  auto render() const { return Field<u32, 72>(); }
};

u32 LodModuleAttach(Env& g);
u32 LodPoolOpen(Env& g, u32 globals, u32 offset, u32 size);
u32 LodPoolClose(Env& g, u32 globals, u32 offset, u32 size);
u32 LodPluginConstruct(Env& g, u32 part, u32 offset, u32 size);
u32 LodPluginDestruct(Env& g, u32 part, u32 offset, u32 size);
u32 LodPluginCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 LodStreamRead(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
u32 LodStreamWrite(Env& g, u32 stream, u32 length, u32 part, u32 offset, u32 size);
s32 LodStreamSize(Env& g, u32 part, u32 offset, u32 size);

s32 LodDefaultLevelCallback(Env& g, u32 part);
u32 LodSelectLevel(Env& g, u32 record, u32 part);  // record in ebx, part on the stack
u32 LodRenderCallback(Env& g, u32 part);
void LodHookRender(Env& g, u32 part, u32 record);    // eax, ecx
void LodUnhookRender(Env& g, u32 part, u32 record);  // eax, edx
u32 LodRecordInit(Env& g, u32 record);               // edx
u32 LodRecordCreate(Env& g);
u32 LodRecordCopy(Env& g, u32 destination, u32 source);             // eax, esi
u32 LodRecordDestroy(Env& g, u32 record);                           // esi
u32 ModelPartCopyGeometryRef(Env& g, u32 destination, u32 source);  // ebx, edi

u32 ModelPartSetLodGeometry(Env& g, u32 part, s32 level, u32 geometry);
u32 ModelPartGetLodGeometry(Env& g, u32 part, s32 level);
u32 ModelPartFixLodLevel(Env& g, u32 part, s32 level);
s32 ModelPartGetLodLevel(Env& g, u32 part);
u32 ModelPartSetLodRange(Env& g, u32 part, f32 range);
f32 ModelPartGetLodRange(Env& g, u32 part);
u32 LodSetGlobalWord(Env& g, u32 value);
u32 ModelPartSetLodCallback(Env& g, u32 part, u32 callback);
u32 ModelPartSelectLod(Env& g, u32 part);
u32 ModelPartForAllLodGeometries(Env& g, u32 part, u32 callback, u32 data);
u32 ModelPartEnableLod(Env& g, u32 part);
u32 ModelPartDisableLod(Env& g, u32 part);

}  // namespace qv::game
