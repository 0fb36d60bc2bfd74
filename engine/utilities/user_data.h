#pragma once
// Named user-data arrays (integers, floats or strings) hung on geometries, world sectors,
// frames, cameras, lights, materials and textures as plugin data, carried through copies and
// the objects' streams, with the per-type and per-array accessors the game edits them by.
// The reader sizes blocks in 64 bits, refuses negative counts, and clears the slot block and
// string blocks it allocates, so that a read failing part-way destroys cleanly.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kUserDataPlugin = 0x11F;

enum UserDataType : s32 { kUserDataInt = 1, kUserDataFloat = 2, kUserDataString = 3 };

struct UserDataArray : GuestRecord<16> {
  auto name() const { return Field<u32, 0>(); }
  auto type() const { return Field<s32, 4>(); }
  auto count() const { return Field<s32, 8>(); }
  auto values() const { return Field<u32, 12>(); }  // 0 marks a cleared slot
};

struct UserDataList : GuestRecord<8> {
  auto count() const { return Field<s32, 0>(); }
  auto arrays() const { return Field<u32, 4>(); }
};

// The seven object types in the order of the offset words.
enum class UserDataObject : u32 {
  kGeometry,
  kWorldSector,
  kFrame,
  kCamera,
  kLight,
  kMaterial,
  kTexture
};
constexpr u32 UserDataOffsetWord(UserDataObject type) {
  return kUserDataPluginOffsets + 8 * static_cast<u32>(type);
}

u32 UserDataModuleOpen(Env& g, u32 object, u32 offset, u32 size);
u32 UserDataModuleClose(Env& g, u32 object, u32 offset, u32 size);
u32 UserDataPluginConstruct(Env& g, u32 object, u32 offset, u32 size);
u32 UserDataPluginDestruct(Env& g, u32 object, u32 offset, u32 size);
u32 UserDataPluginCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 UserDataPluginStreamRead(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
u32 UserDataPluginStreamWrite(Env& g, u32 stream, u32 length, u32 object, u32 offset, u32 size);
s32 UserDataPluginStreamSize(Env& g, u32 object, u32 offset, u32 size);

// List and array operations: the list or array comes in eax, the rest on the stack.
void UserDataListInit(Env& g, u32 list);
void UserDataArrayDestroy(Env& g, u32 array);
void UserDataListDestroy(Env& g, u32 list);
void UserDataListCopy(Env& g, u32 destination, u32 source);
void UserDataArrayCopy(Env& g, u32 destination, u32 source);
u32 UserDataListStreamRead(Env& g, u32 list, u32 stream);
u32 UserDataArrayStreamRead(Env& g, u32 array, u32 stream);
u32 UserDataListStreamWrite(Env& g, u32 list, u32 stream);
u32 UserDataArrayStreamWrite(Env& g, u32 array, u32 stream);
s32 UserDataListStreamSize(Env& g, u32 list);
s32 UserDataArrayStreamSize(Env& g, u32 array);
s32 UserDataListAddArray(Env& g, u32 list, u32 name, s32 type, s32 count);
s32 UserDataListCountArrays(Env& g, u32 list);
void UserDataListClearArray(Env& g, u32 list, s32 index);

u32 NamedArraysAttach(Env& g);

#define QV_USER_DATA_FAMILY(Type)                                             \
  s32 Type##AddNamedArray(Env& g, u32 object, u32 name, s32 type, s32 count); \
  u32 Type##UserDataArrayRemove(Env& g, u32 object, s32 index);               \
  s32 Type##UserDataArrayCount(Env& g, u32 object);                           \
  u32 Type##UserDataArrayGet(Env& g, u32 object, s32 index);
QV_USER_DATA_FAMILY(Geometry)
QV_USER_DATA_FAMILY(WorldSector)
QV_USER_DATA_FAMILY(Frame)
QV_USER_DATA_FAMILY(Camera)
QV_USER_DATA_FAMILY(Light)
QV_USER_DATA_FAMILY(Material)
QV_USER_DATA_FAMILY(Texture)
#undef QV_USER_DATA_FAMILY

u32 UserDataArrayGetName(Env& g, Guest<UserDataArray> array);
s32 UserDataArrayGetType(Env& g, Guest<UserDataArray> array);
s32 UserDataArrayGetCount(Env& g, Guest<UserDataArray> array);
s32 UserDataArrayGetInt(Env& g, Guest<UserDataArray> array, s32 index);
f32 UserDataArrayGetFloat(Env& g, Guest<UserDataArray> array, s32 index);
u32 UserDataArrayGetString(Env& g, Guest<UserDataArray> array, s32 index);
void UserDataArraySetInt(Env& g, Guest<UserDataArray> array, s32 index, s32 value);
void UserDataArraySetFloat(Env& g, Guest<UserDataArray> array, s32 index, f32 value);
void UserDataArraySetString(Env& g, Guest<UserDataArray> array, s32 index, u32 string);
s32 UserDataElementSize(Env& g, s32 type);

}  // namespace qv::game
