/*
 * Reads and writes single members of guest records for many small routines that differ in little
 * but the offset they touch. A routine's entry number is its template argument; it usually selects
 * an offset from kObjectWords or kRecordWords at compile time, and MemberOf turns the record
 * address and that offset into a reference to guest memory. The templates cover the shapes: a
 * member of the object, of an argument record, of a Reference's target, or of a record whose
 * pointer is passed by address. The rows at the end tie the instantiations to a calling
 * convention, so a further routine of a known shape needs a table line and a row.
 */
#include "game/common/accessors.h"

#include "game/records/paths.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace detail {
void EntryNotListed();  // not constexpr: an entry missing from its table does not compile
}  // namespace detail
namespace {

// A member of a record of which these routines know that member alone.
template <class T, u32 kOffset>
struct Member : GuestRecord<kOffset + kStride<T>> {
  // The base class depends on the template parameters, so Field has to be reached through this and
  // marked as a template.
  auto value() const { return this->template Field<T, kOffset>(); }
};

// Gives a reference into guest memory, not a copy: assigning to the result stores at record +
// kOffset, and T decides how the bytes there are read. The address is not tested for 0, so a
// routine that accepts 0 has to test it before coming here.
template <class T, u32 kOffset>
Ref<T> MemberOf(const Env& g, u32 record) {
  return g[Guest<Member<T, kOffset>>{record}].value();
}

// The member each routine of a shape reads or writes, by the routine's entry.
struct EntryOffset {
  u32 entry;
  u32 offset;
};

// A linear search run by the compiler. The first match wins, so an entry listed twice would take
// its earlier line. For kObjectWords and 0x12FEF it gives 0x1A4.
consteval u32 OffsetFor(const EntryOffset* table, u32 count, u32 entry) {
  for (u32 i = 0; i < count; ++i) {
    if (table[i].entry == entry) return table[i].offset;
  }
  // An unmatched entry never yields offset 0: the return below only completes the function.
  detail::EntryNotListed();
  return 0;
}

// Takes the length from the array type, so a table can grow without a count to keep in step.
template <size_t N>
consteval u32 OffsetFor(const EntryOffset (&table)[N], u32 entry) {
  return OffsetFor(table, N, entry);
}

// Words of the object.
constexpr EntryOffset kObjectWords[] = {
    {0x11591, 0x04},  {0x1260D, 0x04},  {0x13A9E, 0x04}, {0x112AD, 0x08}, {0x11375, 0x08},
    {0x140B1, 0x0C},  {0x11AE1, 0x10},  {0x12833, 0x2C}, {0x13F7B, 0x3C}, {0x113F7, 0xC0},
    {0x12FEF, 0x1A4}, {0x12BBC, 0x28C}, {0x110C8, 0x04}, {0x11456, 0x10}, {0x136DE, 0x08},
    {0x138E6, 0x890}, {0x1136B, 0x08},  {0x1343B, 0x00},
};
// Words of a record passed as the argument, of a reference's target, or of a record
// passed by the address of its pointer.
constexpr EntryOffset kRecordWords[] = {
    {0x116FE, 0x14}, {0x129B9, 0x14}, {0x126C1, 0x10}, {0x13F62, 0x10}, {0x134FE, 0x00},
    {0x1186B, 0xB8}, {0x126E4, 0x10}, {0x13189, 0x20}, {0x13409, 0x2C}, {0x13B7A, 0x0C},
    {0x14228, 0x10}, {0x14002, 0x10}, {0x14098, 0x2C}, {0x11140, 0x20}, {0x11C1C, 0x0C},
    {0x13F26, 0x0C}, {0x12B94, 0x3C}, {0x12DD3, 0x0C},
};

// Searches kObjectWords alone; an entry that is listed only in kRecordWords does not compile here.
template <u32 kEntry>
Ref<u32> ObjectWord(const Env& g, u32 self) {
  return MemberOf<u32, OffsetFor(kObjectWords, kEntry)>(g, self);
}
// T changes how the same four bytes are viewed: u32 by default, s32 for the bounded setters, f32
// for the float routines.
template <u32 kEntry, class T = u32>
Ref<T> RecordWord(const Env& g, u32 record) {
  return MemberOf<T, OffsetFor(kRecordWords, kEntry)>(g, record);
}

// The bounded setters: a value outside [1, most] (compared signed) stores the default.
struct Bounds {
  u32 entry;
  // The highest value that is stored as given; the lowest is 1 for both entries.
  s32 most;
  s32 fallback;
};
constexpr Bounds kBounds[] = {{0x11140, 59, 30}, {0x11C1C, 120, 20}};

consteval Bounds BoundsFor(u32 entry) {
  for (const Bounds& b : kBounds) {
    if (b.entry == entry) return b;
  }
  detail::EntryNotListed();
  return {};
}

// Shared by the two argument layouts below. It uses the reference's second word without looking at
// bound, so the caller must pass a reference whose target is a record. The result is the target's
// address, not the value that was stored.
template <u32 kEntry>
u32 SetBounded(Env& g, Guest<Reference> r, s32 value) {
  constexpr Bounds kB = BoundsFor(kEntry);
  const u32 target = g[r].target();
  // Out of range means replaced, not clamped. For 0x11140 a value of 59 is stored as 59, while 60,
  // 0 and -1 all store 30; for 0x11C1C, 121 stores 20.
  RecordWord<kEntry, s32>(g, target) = value >= 1 && value <= kB.most ? value : kB.fallback;
  return target;
}

// The words an index selects start here; the index is not bounded.
constexpr u32 kIndexedWords = 0x1EC;

}  // namespace

// Getters on the object.
u32 GetMember1(Env& g, u32 self) {
  return ObjectWord<0x11591>(g, self);
}
u32 GetMember1B(Env& g, u32 self) {
  return ObjectWord<0x1260D>(g, self);
}
u32 TextureEffectFirst(Env& g, u32 self) {
  return ObjectWord<0x13A9E>(g, self);
}
u32 GetMember48(Env& g, u32 self) {
  return ObjectWord<0x113F7>(g, self);
}
u32 ScreenGetState(Env& g, u32 self) {
  return ObjectWord<0x12BBC>(g, self);
}
// Serves the entries that have no name of their own; GetWord<0x13F7B> reads the word at self +
// 0x3C.
template <u32 kEntry>
u32 GetWord(Env& g, u32 self) {
  return ObjectWord<kEntry>(g, self);
}
// Reads no memory; the entry number only makes a distinct function to register.
template <u32 kEntry>
u32 GetSelf(u32 self) {
  return self;
}
// The result is an address inside the holder, so it is valid only as long as the holder is. A
// holder at 0x1000 gives 0x1050 while busy is 0.
u32 GetEmbeddedIfFree(Env& g, Guest<EmbeddedHolder> self) {
  const EmbeddedHolder holder = g[self];
  return holder.busy() == 0 ? self.address + EmbeddedHolder::kEmbedded : 0;
}

// Getters on an argument record.
template <u32 kEntry>
u32 GetIndexedWord(Env& g, u32 self, u32 i) {
  // The start offset is a constant and not looked up by entry, so the template is held to the one
  // entry it fits. Index 3 reads self + 0x1F8.
  static_assert(kEntry == 0x11988);
  return g.Load<u32>(self + kIndexedWords + 4 * i);
}
template <u32 kEntry>
u32 GetArgWord(Env& g, u32 /*self*/, u32 record) {
  return RecordWord<kEntry>(g, record);
}
template <u32 kEntry>
u32 GetArgWordOrZero(Env& g, u32 /*self*/, u32 record) {
  // The braces read the word out at once, so both arms of the conditional are plain values.
  return record == 0 ? 0 : u32{RecordWord<kEntry>(g, record)};
}
template <u32 kEntry>
u32 GetArgFieldAddress(Env& g, u32 /*self*/, u32 record) {
  // Gives where the member lies, not what it holds: record 0x1000 gives 0x1010. Without the test a
  // record of 0 would give 0x10, which a caller could not tell from a real address.
  return record == 0 ? 0 : RecordWord<kEntry>(g, record).Address();
}

// Through a reference; x is not read.
template <u32 kEntry>
u32 GetRefWord(Env& g, u32 /*self*/, Guest<Reference> r) {
  return RecordWord<kEntry>(g, g[r].target());
}
// The unused x keeps the reference in its place as the second argument after self.
template <u32 kEntry>
u32 GetRefWordX(Env& g, u32 /*self*/, u32 /*x*/, Guest<Reference> r) {
  return RecordWord<kEntry>(g, g[r].target());
}
// Returns the target's address and not the value. Entry 0x14002 writes +0x10 of the target, the
// same offset that GetRefWordX<0x14228> reads.
template <u32 kEntry>
u32 SetRefWordX(Env& g, u32 /*self*/, u32 /*x*/, Guest<Reference> r, u32 value) {
  const u32 target = g[r].target();
  RecordWord<kEntry>(g, target) = value;
  return target;
}
// The one reference routine here that looks at bound: an unbound reference gives 0 and its target
// is not touched. The 1 returned is a success flag that happens to equal the word stored.
template <u32 kEntry>
u32 MarkRefX(Env& g, u32 /*self*/, u32 /*x*/, Guest<Reference> r) {
  const Reference ref = g[r];
  if (ref.bound() == 0) return 0;
  RecordWord<kEntry>(g, ref.target()) = 1;
  return 1;
}
template <u32 kEntry>
u32 SetRefBounded(Env& g, u32 /*self*/, Guest<Reference> r, s32 value) {
  return SetBounded<kEntry>(g, r, value);
}
template <u32 kEntry>
u32 SetRefBoundedX(Env& g, u32 /*self*/, u32 /*x*/, Guest<Reference> r, s32 value) {
  return SetBounded<kEntry>(g, r, value);
}

// Through a record pointer passed by address.
template <u32 kEntry>
u32 SetPointeeWord(Env& g, Guest<u32> pp, u32 value) {
  const u32 record = g[pp];
  RecordWord<kEntry>(g, record) = value;
  return record;
}
// Reads, adds and stores in single precision, and returns the record's address instead of the sum.
template <u32 kEntry>
u32 AddPointeeFloat(Env& g, Guest<u32> pp, f32 by) {
  const u32 record = g[pp];
  RecordWord<kEntry, f32>(g, record) += by;
  return record;
}
// The float on the x87 stack and the record's address in eax.
template <u32 kEntry>
f32 GetPointeeFloat(X86Context& ctx, Env& g, Guest<u32> pp) {
  const u32 record = g[pp];
  ctx.eax = record;
  return RecordWord<kEntry, f32>(g, record);
}
// Follows two pointers, from the entry to its payload and from there to the state, and tests
// neither for 0. The payload has to be a PointPath for the word to mean anything.
u32 PointPathGetState(Env& g, u32 p) {
  const u32 points = g[Guest<PathEntry>{p}].payload();
  return g[Guest<PointPath>{points}].state();
}

// Setters on the object.
u32 SetMember1(Env& g, u32 self, u32 value) {
  ObjectWord<0x110C8>(g, self) = value;
  return self;
}
// The last two of the four words keep their values, unlike in SetMemberQuad.
u32 SetMemberPair(Env& g, Guest<WordQuad> self, u32 a, u32 b) {
  const WordQuad words = g[self];
  words.words()[0] = a;
  words.words()[1] = b;
  return b;
}
u32 SetMemberQuad(Env& g, Guest<WordQuad> self, u32 a, u32 b, u32 c, u32 d) {
  const WordQuad words = g[self];
  words.words()[0] = a;
  words.words()[1] = b;
  words.words()[2] = c;
  words.words()[3] = d;
  return self.address;
}
u32 SetMember4(Env& g, u32 self, u32 value) {
  ObjectWord<0x11456>(g, self) = value;
  return self;
}
template <u32 kEntry>
u32 SetWord(Env& g, u32 self, u32 value) {
  ObjectWord<kEntry>(g, self) = value;
  return self;
}
// The value and the flag are set together. A second request made while one is pending replaces its
// value, as there is no queue.
u32 SetPendingRequest(Env& g, Guest<MessagePanel> self, u32 value) {
  const MessagePanel panel = g[self];
  panel.pending() = 1;
  panel.command() = static_cast<s32>(value);
  return self.address;
}
u32 WidgetSetColourA(Env& g, Guest<WidgetColour> self, u8 r, u8 green, u8 b, u8 a) {
  const WidgetColour colour = g[self];
  colour.red() = r;
  colour.green() = green;
  colour.blue() = b;
  colour.alpha() = a;
  return self.address;
}
template <u32 kEntry>
u32 ClearWord(Env& g, u32 self) {
  ObjectWord<kEntry>(g, self) = 0;
  return self;
}
template <u32 kEntry>
u32 ClearByte(Env& g, u32 self) {
  static_assert(kEntry == 0x12040);
  // One byte wide, so the neighbouring bytes of the same word are kept.
  MemberOf<u8, 0x0D>(g, self) = 0;
  return self;
}

// Plain functions on pointers.
template <u32 kEntry>
u32 StoreThrough(Env& g, u32 value, Guest<u32> p) {
  g[p] = value;
  return 0;
}
// Takes p as a plain word and wraps it in a Guest, which gives the instantiation a name callers
// can use.
u32 FrameStoreFirstChild(Env& g, u32 value, u32 p) {
  return StoreThrough<0x117B2>(g, value, {p});
}
// Hands value back unchanged, so whoever visits the items gets its own argument back. The count is
// added to and never reset here; the caller has to set it before the first visit.
template <u32 kEntry>
u32 CountThrough(Env& g, u32 value, Guest<u32> p) {
  ++g[p];
  return value;
}
u32 PartCountCallback(Env& g, u32 value, u32 p) {
  return CountThrough<0x12D60>(g, value, {p});
}
template <u32 kEntry>
u32 PassThrough(u32 value) {
  return value;
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::GetMember1),
    QV_SYMBOL_ROW(Thiscall, game::GetMember1B),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectFirst),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x112AD>),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x11375>),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x140B1>),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x11AE1>),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x12833>),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x13F7B>),
    QV_SYMBOL_ROW(Thiscall, game::GetMember48),
    QV_SYMBOL_ROW(Thiscall, game::GetWord<0x12FEF>),
    QV_SYMBOL_ROW(Thiscall, game::ScreenGetState),
    QV_SYMBOL_ROW(Thiscall, game::GetSelf<0x13918>),
    QV_SYMBOL_ROW(Thiscall, game::GetEmbeddedIfFree),
    QV_SYMBOL_ROW(Thiscall, game::GetIndexedWord<0x11988>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWord<0x116FE>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWord<0x129B9>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWord<0x126C1>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWord<0x13F62>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWord<0x134FE>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgWordOrZero<0x1186B>),
    QV_SYMBOL_ROW(Thiscall, game::GetArgFieldAddress<0x126E4>),
    QV_SYMBOL_ROW(Thiscall, game::GetRefWord<0x13189>),
    QV_SYMBOL_ROW(Thiscall, game::GetRefWordX<0x13409>),
    QV_SYMBOL_ROW(Thiscall, game::GetRefWordX<0x13B7A>),
    QV_SYMBOL_ROW(Thiscall, game::GetRefWordX<0x14228>),
    QV_SYMBOL_ROW(Thiscall, game::SetRefWordX<0x14002>),
    QV_SYMBOL_ROW(Thiscall, game::MarkRefX<0x14098>),
    QV_SYMBOL_ROW(Thiscall, game::SetRefBounded<0x11140>),
    QV_SYMBOL_ROW(Thiscall, game::SetRefBoundedX<0x11C1C>),
    QV_SYMBOL_ROW(Cdecl, game::SetPointeeWord<0x13F26>),
    QV_SYMBOL_ROW(Cdecl, game::AddPointeeFloat<0x12B94>),
    QV_SYMBOL_ROW(Cdecl, game::GetPointeeFloat<0x12DD3>),
    QV_SYMBOL_ROW(Cdecl, game::PointPathGetState),
    QV_SYMBOL_ROW(Thiscall, game::SetMember1),
    QV_SYMBOL_ROW(Thiscall, game::SetMemberPair),
    QV_SYMBOL_ROW(Thiscall, game::SetMemberQuad),
    QV_SYMBOL_ROW(Thiscall, game::SetMember4),
    QV_SYMBOL_ROW(Thiscall, game::SetWord<0x136DE>),
    QV_SYMBOL_ROW(Thiscall, game::SetWord<0x138E6>),
    QV_SYMBOL_ROW(Thiscall, game::SetPendingRequest),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetColourA),
    QV_SYMBOL_ROW(Thiscall, game::ClearWord<0x1136B>),
    QV_SYMBOL_ROW(Thiscall, game::ClearByte<0x12040>),
    QV_SYMBOL_ROW(Thiscall, game::ClearWord<0x1343B>),
    QV_SYMBOL_ROW(Cdecl, game::StoreThrough<0x11172>),
    QV_SYMBOL_ROW(Cdecl, game::FrameStoreFirstChild),
    QV_SYMBOL_ROW(Cdecl, game::CountThrough<0x115A5>),
    QV_SYMBOL_ROW(Cdecl, game::PartCountCallback),
    QV_SYMBOL_ROW(Cdecl, game::PassThrough<0x13562>),
};
// clang-format on

}  // namespace
}  // namespace qv::game
