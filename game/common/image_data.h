#pragma once
// The values of the game image that game code uses, by role, at the addresses the image
// has them. They are read in place at each use (or, for a table's address, stored as it
// is); the program writes none of the image's values. The engine's own are in
// engine/core/image_data.h.

#include "runtime/guest_types.h"
#include "runtime/guest_view.h"

namespace qv::game {

// A class's table of virtual operations in the image's read-only data; its slots are the
// image's and are read where a virtual call is made.
struct Vtable;

// The virtual tables the trivial constructors and destructors store at +0.
inline constexpr Guest<Vtable> kComponentRefBaseVtable{0x2BBA28};
inline constexpr Guest<Vtable> kObjectTableRecordAVtable{0x2BA818};
inline constexpr Guest<Vtable> kObjectTableRecordBVtable{0x2BA830};
inline constexpr Guest<Vtable> kResourceNodeVtable{0x2BA7E4};
inline constexpr Guest<Vtable> kEmptyInterfaceVtable{0x2BA708};
inline constexpr Guest<Vtable> kEntryListVtable{0x2BB060};
inline constexpr Guest<Vtable> kLightListVtable{0x2BB044};
inline constexpr Guest<Vtable> kIdAllocatorVtable{0x2BA5C0};
inline constexpr Guest<Vtable> kLevelObjectManagerVtable{0x2BADD0};
inline constexpr Guest<Vtable> kCrystalVtable{0x2BAC60};

}  // namespace qv::game
