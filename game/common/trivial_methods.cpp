/*
 * Supplies the guest's smallest routines, which do nothing, give a constant, store a virtual table
 * or set an object's defaults, and registers them in the dispatch rows at the end. Many are
 * templates over their entry address, so entries of one shape share a body and still have rows of
 * their own. The constant and virtual-table templates find their value by that entry in two tables
 * while compiling, so a new entry of these kinds needs a table line as well as a row. The
 * constructors and initialisers write guest memory through record fields and return the object's
 * address as the result.
 */
#include "game/common/trivial_methods.h"

#include "engine/transforms/matrix.h"
#include "game/common/image_data.h"
#include "game/common/vectors.h"
#include "game/records/crystal.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace detail {
void EntryNotListed();  // not constexpr: an entry missing from its table does not compile
}  // namespace detail
namespace {

// The results of the constant methods and functions, by entry.
struct EntryConstant {
  u32 entry;
  u32 value;
};
// The order of the lines carries no meaning, since ConstantFor searches from the start and takes
// the first match. Read as signed, 0xFFFFFFFF is -1.
constexpr EntryConstant kConstants[] = {
    {0x1145B, 0}, {0x116D6, 0}, {0x12E78, 0}, {0x12266, 0},          {0x13418, 0},
    {0x114C9, 1}, {0x12D6F, 1}, {0x12DD8, 1}, {0x13ADA, 1},          {0x13B89, 1},
    {0x13E4A, 1}, {0x1436D, 1}, {0x13BF7, 2}, {0x13251, 0xFFFFFFFF}, {0x1131B, 0xFFFFFFFF},
};
// Runs only while compiling: entry 0x13BF7, for example, becomes the plain constant 2 in
// ConstantMethod<0x13BF7>.
consteval u32 ConstantFor(u32 entry) {
  for (const EntryConstant& c : kConstants) {
    if (c.entry == entry) return c.value;
  }
  // Reached only when no line matched. A call to a function that is not constexpr cannot be
  // evaluated at compile time, so the build stops here and the 0 below is never handed out.
  detail::EntryNotListed();
  return 0;
}

// The virtual tables that the constructors and destructors without a name of their own
// store, by entry.
struct EntryVtable {
  u32 entry;
  Guest<Vtable> vtable;
};
constexpr EntryVtable kVtables[] = {
    {0x11640, kObjectTableRecordAVtable},
    {0x11CB2, kObjectTableRecordBVtable},
    {0x121A8, kResourceNodeVtable},
};
// Works as ConstantFor does, and an entry without a line stops the build in the same way, so the
// empty pointer at the end never reaches an object.
consteval Guest<Vtable> VtableFor(u32 entry) {
  for (const EntryVtable& v : kVtables) {
    if (v.entry == entry) return v.vtable;
  }
  detail::EntryNotListed();
  return {};
}

// R 10, G 255, B 255, A 254.
constexpr u32 kCrystalColour = 0xFEFFFF0A;
constexpr f32 kCrystalSize = 3.0f;

// In guest memory these bytes read as the two little-endian words 0x01000001 and 0x00000808.
constexpr u8 kByteSettings[8] = {1, 0, 0, 1, 8, 8, 0, 0};

// The floats lie at +0x14, +0x18 and +0x1C, so the record ends right behind the last one.
struct FloatTriple : GuestRecord<0x20> {
  auto values() const { return Field<f32[3], 0x14>(); }
};

// The fields are not declared in offset order: the word at +0x44 lies between the second byte at
// +0x41 and the third at +0x48. The size 0x4B ends right behind the fifth byte at +0x4A.
struct MemberFlags : GuestRecord<0x4B> {
  auto word() const { return Field<u32, 0x44>(); }
  auto first() const { return Field<u8, 0x40>(); }
  auto second() const { return Field<u8, 0x41>(); }
  auto third() const { return Field<u8, 0x48>(); }
  auto fourth() const { return Field<u8, 0x49>(); }
  auto fifth() const { return Field<u8, 0x4A>(); }
};

// The virtual-table word that every object of a class with virtual operations starts with,
// whatever its class.
struct AnyClassObject : GuestRecord<4> {
  auto vtable() const { return Field<Guest<Vtable>, 0>(); }
};

}  // namespace

// Writes word 0 and nothing else, so the other fields keep whatever the memory held. The address
// is taken as it comes, without a check for null or for the object's class.
u32 StoreVtable(Env& g, u32 self, Guest<Vtable> vtable) {
  g[Guest<AnyClassObject>{self}].vtable() = vtable;
  return self;
}

// Empty methods and functions: no effect, the result word left as it came.
template <u32 kEntry>
void EmptyMethod(u32 /*self*/) {}
// The unread parameter has to stay. A thiscall routine removes its own stack words, so the
// parameter count decides how much is popped: 4 bytes here, 8 and 12 for the two templates below.
// A wrong count would leave the caller's stack pointer off.
template <u32 kEntry>
void EmptyMethodOneArg(u32 /*self*/, u32) {}
template <u32 kEntry>
void EmptyMethodTwoArgs(u32 /*self*/, u32, u32) {}
template <u32 kEntry>
void EmptyMethodThreeArgs(u32 /*self*/, u32, u32, u32) {}
// Registered as cdecl, where the caller removes the arguments, so no variants by argument count
// are needed.
template <u32 kEntry>
void EmptyFunction() {}

// Constant results.
template <u32 kEntry>
u32 ConstantMethod(u32 /*self*/) {
  return ConstantFor(kEntry);
}
template <u32 kEntry>
u32 ConstantMethodOneArg(u32 /*self*/, u32) {
  return ConstantFor(kEntry);
}
// The four unread words are part of the routine's shape: as a thiscall method it pops 16 bytes.
template <u32 kEntry>
u32 ConstantMethodFourArgs(u32 /*self*/, u32, u32, u32, u32) {
  return ConstantFor(kEntry);
}
template <u32 kEntry>
u32 ConstantFunction() {
  return ConstantFor(kEntry);
}

// Constructors and destructors.
template <u32 kEntry>
u32 SetVtable(Env& g, u32 self) {
  // The table is chosen while compiling: entry 0x121A8, for example, stores kResourceNodeVtable.
  return StoreVtable(g, self, VtableFor(kEntry));
}
// Only +0 and +0x14 are written; the words from +4 to +0x13 keep their old content.
u32 ComponentRefBaseCtor(Env& g, Guest<ComponentRefBase> self) {
  const ComponentRefBase ref = g[self];
  ref.vtable() = kComponentRefBaseVtable;
  ref.handle() = 0;
  return self.address;
}
// Puts the base's table back, so a virtual call made after this point reaches the base's methods
// and not those of a derived class. The word at +0x14 is not cleared.
u32 ComponentRefBaseDtor(Env& g, Guest<ComponentRefBase> self) {
  return StoreVtable(g, self.address, kComponentRefBaseVtable);
}
u32 EmptyInterfaceConstruct(Env& g, u32 self) {
  return StoreVtable(g, self, kEmptyInterfaceVtable);
}
u32 EntryListDestroy(Env& g, u32 self) {
  return StoreVtable(g, self, kEntryListVtable);
}
u32 LightListConstruct(Env& g, u32 self) {
  return StoreVtable(g, self, kLightListVtable);
}
// With the ends at 1 and 0xFFFFFFFE, the values 0 and 0xFFFFFFFF lie outside the range. The last
// id starts equal to the low end.
u32 IdAllocatorConstruct(Env& g, Guest<IdAllocator> self) {
  const IdAllocator a = g[self];
  a.vtable() = kIdAllocatorVtable.address;
  a.low() = 1;
  a.high() = 0xFFFFFFFE;
  a.step() = 1;
  a.issued() = 0;
  a.last() = 1;
  return self.address;
}
// Writes the table word and six zero words, four of which are the sequence.
u32 LevelObjectManagerConstruct(Env& g, Guest<LevelObjectManager> self) {
  const LevelObjectManager m = g[self];
  m.vtable() = kLevelObjectManagerVtable.address;
  m.cleared_word() = 0;
  m.ring_effect() = 0;
  for (u32 i = 0; i < 4; ++i) m.sequence()[i] = 0;
  return self.address;
}
u32 CrystalConstruct(Env& g, Guest<Crystal> self) {
  const Crystal c = g[self];
  c.vtable() = kCrystalVtable.address;
  // One word store sets all four channels; red is the lowest byte and so comes first in memory.
  c.colour() = kCrystalColour;
  SetRow(c.position(), 0.0f, 0.0f, 0.0f);
  // The matrix lies inside the crystal; matrix() gives its place there, and its rows are then set
  // through the matrix's own record.
  const Matrix m = g[c.matrix()];
  // SetRow writes three floats, so the fourth word of each matrix row is not touched by these four
  // calls.
  SetRow(m.right(), 1.0f, 0.0f, 0.0f);
  SetRow(m.up(), 0.0f, 1.0f, 0.0f);
  SetRow(m.at(), 0.0f, 0.0f, 1.0f);
  SetRow(m.position(), 0.0f, 0.0f, 0.0f);
  // The bits are added to what the word already holds, so other flag bits survive construction: 0
  // becomes just kMatrixTypeBits, and a word with all bits set stays as it is. A plain assignment
  // would lose those other bits.
  m.flags() |= kMatrixTypeBits;
  c.size() = kCrystalSize;
  c.model() = 0;
  c.world() = 0;
  for (u32 i = 0; i < 4; ++i) c.effects()[i] = 0;
  return self.address;
}

// Initialisers.
u32 InitScaleRecord(Env& g, Guest<ScaleRecord> self) {
  const ScaleRecord r = g[self];
  r.mode() = 0;
  for (u32 i = 0; i < 4; ++i) r.scales()[i] = 1.0f;
  // The offsets are stored as integer words; a zero word is also the bit pattern of 0.0f.
  for (u32 i = 0; i < 3; ++i) r.offsets()[i] = 0;
  return self.address;
}
u32 WidgetResetScale(Env& g, Guest<WidgetRect> self) {
  const WidgetRect r = g[self];
  // The offsets x and y are integer words while the scales are floats, but a zero word reads as
  // 0.0f too.
  r.x() = 0;
  r.y() = 0;
  r.width() = 1.0f;
  r.height() = 1.0f;
  return self.address;
}
u32 InitByteSettings(Env& g, Guest<ByteSettings> self) {
  const ByteSettings s = g[self];
  for (u32 i = 0; i < 8; ++i) s.bytes()[i] = kByteSettings[i];
  return self.address;
}
template <u32 kEntry>
u32 InitFloats(Env& g, Guest<FloatTriple> self) {
  // The three values belong to this one entry. Using the template for a second entry fails to
  // compile, where it would otherwise quietly hand out the same numbers.
  static_assert(kEntry == 0x130DA);
  SetRow(g[self].values(), -25.0f, 4.0f, -385.0f);
  return self.address;
}
template <u32 kEntry>
u32 ClearMembers(Env& g, Guest<MemberFlags> self) {
  // The fields cleared below are those of this entry alone, so any other entry is refused while
  // compiling. The bytes at +0x42 and +0x43 are left as they were.
  static_assert(kEntry == 0x11361);
  const MemberFlags m = g[self];
  m.word() = 0;
  m.first() = 0;
  m.second() = 0;
  m.third() = 0;
  m.fifth() = 0;
  m.fourth() = 0;
  return self.address;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1108C>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x110F5>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11131>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11226>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1124E>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1152D>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x115E6>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11AF0>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11B54>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11B9A>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11DE8>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x11ED3>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1200E>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1208B>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x120BD>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1211C>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x123B0>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1241E>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x12C0C>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x12C89>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x12ED7>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x12FC7>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1337D>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1339B>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x135C1>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1386E>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13A30>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13AEE>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13C1A>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13CBF>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13DBE>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13DD7>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13E22>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13E59>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x13E8B>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethod<0x1415B>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodOneArg<0x112CB>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodOneArg<0x11A5F>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodOneArg<0x11CE4>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodOneArg<0x128A1>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodOneArg<0x141FB>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodTwoArgs<0x12F22>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyMethodThreeArgs<0x12D51>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x111C7>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x11776>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x11785>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x13517>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x13BFC>),
    QV_SYMBOL_ROW(Cdecl, game::EmptyFunction<0x13C42>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x1145B>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x116D6>),
    QV_SYMBOL_ROW(Cdecl, game::ConstantFunction<0x12E78>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethodOneArg<0x12266>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethodOneArg<0x13418>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x114C9>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x12D6F>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x12DD8>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x13ADA>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x13B89>),
    QV_SYMBOL_ROW(Cdecl, game::ConstantFunction<0x13E4A>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethodOneArg<0x1436D>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethod<0x13BF7>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethodOneArg<0x13251>),
    QV_SYMBOL_ROW(Thiscall, game::ConstantMethodFourArgs<0x1131B>),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefBaseCtor),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefBaseDtor),
    QV_SYMBOL_ROW(Thiscall, game::SetVtable<0x11640>),
    QV_SYMBOL_ROW(Thiscall, game::SetVtable<0x11CB2>),
    QV_SYMBOL_ROW(Thiscall, game::SetVtable<0x121A8>),
    QV_SYMBOL_ROW(Thiscall, game::EmptyInterfaceConstruct),
    QV_SYMBOL_ROW(Thiscall, game::EntryListDestroy),
    QV_SYMBOL_ROW(Thiscall, game::LightListConstruct),
    QV_SYMBOL_ROW(Thiscall, game::IdAllocatorConstruct),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectManagerConstruct),
    QV_SYMBOL_ROW(Thiscall, game::CrystalConstruct),
    QV_SYMBOL_ROW(Thiscall, game::InitScaleRecord),
    QV_SYMBOL_ROW(Thiscall, game::WidgetResetScale),
    QV_SYMBOL_ROW(Thiscall, game::InitByteSettings),
    QV_SYMBOL_ROW(Thiscall, game::InitFloats<0x130DA>),
    QV_SYMBOL_ROW(Thiscall, game::ClearMembers<0x11361>),
};
// clang-format on

}  // namespace
}  // namespace qv::game
