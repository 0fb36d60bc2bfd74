#pragma once
// The constructors, destructors and initialisers of the game's classes that other game
// code calls by name. The empty methods and constant results that fill the image's
// virtual tables, and the constructors no other code names, are rows of
// trivial_methods.cpp named by their shape and entry (game::EmptyMethod<0x1108C>).
// Each gives the object.

#include "game/common/image_data.h"
#include "game/records/crystal.h"
#include "game/records/id_allocator.h"
#include "game/records/level_object_manager.h"
#include "runtime/guest.h"

namespace qv::game {

struct ComponentRefBase : GuestRecord<0x18> {
  auto vtable() const { return Field<Guest<Vtable>, 0>(); }
  auto handle() const { return Field<u32, 0x14>(); }
};

// The level-object reference's base: its virtual table, the construction also clearing
// +0x14 (the referenced object's handle is left as it was).
u32 ComponentRefBaseCtor(Env& g, Guest<ComponentRefBase> self);
u32 ComponentRefBaseDtor(Env& g, Guest<ComponentRefBase> self);
// Stores the virtual table at +0 of an object of any class; gives the object.
u32 StoreVtable(Env& g, u32 self, Guest<Vtable> vtable);
// Classes whose constructor or destructor only stores their virtual table.
u32 EmptyInterfaceConstruct(Env& g, u32 self);
u32 EntryListDestroy(Env& g, u32 self);
u32 LightListConstruct(Env& g, u32 self);
// The id allocator of an empty range: low end 1, high end -2, step 1, none issued, last 1.
u32 IdAllocatorConstruct(Env& g, Guest<IdAllocator> self);
u32 LevelObjectManagerConstruct(Env& g, Guest<LevelObjectManager> self);
// The crystal's defaults: colour, position 0, identity matrix, size 3, no model.
u32 CrystalConstruct(Env& g, Guest<Crystal> self);

struct ScaleRecord : GuestRecord<0x20> {
  auto mode() const { return Field<u32, 0>(); }
  auto scales() const { return Field<f32[4], 4>(); }
  auto offsets() const { return Field<u32[3], 0x14>(); }
};
struct WidgetRect : GuestRecord<0x10> {
  auto x() const { return Field<u32, 0>(); }
  auto y() const { return Field<u32, 4>(); }
  auto width() const { return Field<f32, 8>(); }
  auto height() const { return Field<f32, 0x0C>(); }
};
struct ByteSettings : GuestRecord<8> {
  auto bytes() const { return Field<u8[8], 0>(); }
};

u32 InitScaleRecord(Env& g, Guest<ScaleRecord> self);
// The whole screen: offset 0, scale 1.
u32 WidgetResetScale(Env& g, Guest<WidgetRect> self);
u32 InitByteSettings(Env& g, Guest<ByteSettings> self);

}  // namespace qv::game
