/*
 * Changes the colour, alpha or format flags of a model's parts by giving the engine's part walker
 * a callback and the guest address of a value. The two entries by handle find the model through
 * the world root's object table and do nothing without one, while the entry on an object takes the
 * object's own model. The callbacks read the value through that address for each part, so it has
 * to stay in guest memory until the walk returns.
 */
#include "game/commands/part_value_visitors.h"

#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "game/commands/child_list_owner.h"
#include "game/commands/listed_objects.h"
#include "game/common/guest_frame.h"
#include "game/records/world_root.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/commands.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// The flags callback's value record.
struct FlagChange : GuestRecord<8> {
  auto mask() const { return Field<u32, 0>(); }
  auto on() const { return Field<u32, 4>(); }
};

// Keeps the low three bytes of a material's colour word; the alpha is the top byte.
constexpr u32 kColourBits = 0x00FFFFFF;
constexpr u32 kAlphaShift = 24;

Geometry GeometryOf(Env& g, u32 part) {
  return g[Guest<Geometry>{g[Guest<ModelPart>{part}].geometry()}];
}

// The geometry's material list {array of material pointers, count, capacity}.
s32 MaterialCount(Env& g, const Geometry& geometry) {
  return g[geometry.materials()].count();
}
Material MaterialAt(Env& g, const Geometry& geometry, s32 i) {
  const u32 entries = g[geometry.materials()].entries();
  return g[Guest<Material>{g.Load<u32>(entries + 4 * static_cast<u32>(i))}];
}

// The model of the handle on the world root's object table; the walk with a null model
// would read guest address 8, so none is done.
void WalkModelOfHandle(Env& g, u32 handle, u32 callback, u32 data) {
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  const u32 model = g.Call(sym::game::HandleGetModel, table, handle);
  if (model == 0) return;
  g.Call(sym::game::ModelForAllParts, model, callback, data);
}

}  // namespace

// `args` is needed for the guest address of the colour word, since the callback takes an address
// and not a value.
void HandleSetPartValue(Env& g, const kernel::Args& args, Guest<ObjectTable> /*self*/, u32 handle,
                        u32 /*colour*/) {
  // The colour's own argument word is the value record.
  WalkModelOfHandle(g, handle, sym::game::PartSetMaterialColour.address, args.Address(1));
}

void HandleSetPartFlags(Env& g, Guest<ObjectTable> self, u32 handle, u32 mask, u32 on) {
  // The record has to lie in guest memory because the callback reads it by address. The frame
  // holds it until the walk is over.
  GuestFrame frame(g, self.address, FlagChange::kSize);
  const FlagChange change =
      g[Guest<FlagChange>{frame.Local(FlagChange::kSize + 4, FlagChange::kSize)}];
  change.mask() = mask;
  change.on() = on;
  WalkModelOfHandle(g, handle, sym::game::PartSetGeometryFlags.address, change.Address());
}

u32 PartSetMaterialColour(Env& g, u32 part, u32 colour) {
  const Geometry geometry = GeometryOf(g, part);
  // The count is signed, so a list of 0 materials leaves the part untouched.
  for (s32 i = 0; i < MaterialCount(g, geometry); ++i) {
    MaterialAt(g, geometry, i).colour() = g.Load<u32>(colour);
  }
  return part;
}

u32 PartSetGeometryFlags(Env& g, u32 part, u32 flags) {
  const Geometry geometry = GeometryOf(g, part);
  const FlagChange change = g[Guest<FlagChange>{flags}];
  const u32 mask = change.mask();
  // Any `on` other than 0 sets the bits. With format 0x21 and mask 0x20, off gives 0x01 and on
  // gives 0x21 again; a mask of 0 changes nothing.
  geometry.format() = change.on() != 0 ? geometry.format() | mask : geometry.format() & ~mask;
  return part;
}

u32 PartSetMaterialAlpha(Env& g, u32 part, u32 alpha) {
  const Geometry geometry = GeometryOf(g, part);
  for (s32 i = 0; i < MaterialCount(g, geometry); ++i) {
    const Material material = MaterialAt(g, geometry, i);
    // Only one byte is read at `alpha`. With 0x80 there, 0xFF302010 becomes 0x80302010.
    material.colour() = (material.colour() & kColourBits) | u32{g.Load<u8>(alpha)} << kAlphaShift;
  }
  return part;
}

void ObjectForAllParts(Env& g, u32 /*self*/, u32 object, u32 alpha) {
  g.Call(sym::game::ModelForAllParts, ObjectGetModel(g, Guest<Object>{object}),
         sym::game::PartSetMaterialAlpha.address, alpha);
}

namespace {

// The callbacks need rows of their own because the walker calls them by guest address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::HandleSetPartValue),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetPartFlags),
    QV_SYMBOL_ROW(Cdecl, game::PartSetMaterialColour),
    QV_SYMBOL_ROW(Cdecl, game::PartSetGeometryFlags),
    QV_SYMBOL_ROW(Cdecl, game::PartSetMaterialAlpha),
    QV_SYMBOL_ROW(Thiscall, game::ObjectForAllParts),
};

}  // namespace
}  // namespace qv::game
