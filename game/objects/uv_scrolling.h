#pragma once
// Texture coordinates scrolled per part and reset per model, the key-table step of a part,
// and the material plugin of two texture transforms and a second-stage texture that every
// engine material carries, with its callbacks and the record its instances share.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The plugin's data inside a material: two transforms (a 2 x 2 block, scales and offsets)
// for texture stages 0 and 1, and the second-stage texture.
struct MaterialTexTransformPlugin : GuestRecord<68> {
  static constexpr u32 kFirst = 0;
  static constexpr u32 kSecond = 32;
  auto texture() const { return Field<u32, 64>(); }
};

// Object methods.
void ObjectStopUvScroll(Env& g, Guest<Object> self, u32 layer, u32 set);
u32 ObjectUvScrollFrozen(Env& g, Guest<Object> self);

void ModelResetUvSet(Env& g, u32 model, u32 set, u32 skip);
u32 PartOffsetUvSet(Env& g, u32 part, u32 scroll);
u32 PartAdvanceKeyTable(Env& g, u32 part, u32 delta_word);

u32 RegisterMaterialTexTransformPlugin(Env& g);
u32 MaterialTexTransformConstruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialTexTransformDestruct(Env& g, u32 material, u32 offset, u32 size);
u32 MaterialTexTransformCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 MaterialTexTransformCreateShared(Env& g);
void MaterialTexTransformReleaseShared(Env& g);
u32 MaterialTexTransformWord(Env& g, u32 material);

}  // namespace qv::game
