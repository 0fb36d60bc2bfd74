/*
 * Reads and writes small settings kept in guest memory, such as the text background, the selected
 * font, the text rectangle, read-completion flags and button masks. No state lives on the host
 * side: every routine goes through Env or returns an address. The one-word routines are templates
 * on an entry number, which a table turns into an address at compile time. The rows at the end
 * register each routine, and each template instance, with its calling convention.
 */
#include "game/common/shared_settings.h"

#include <bit>

#include "game/common/image_data.h"
#include "game/records/shell.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace detail {
void EntryNotListed();  // not constexpr: an entry missing from its table does not compile
}  // namespace detail

// The word pairs and the triple the shared settings keep (game/common/image_data.h).
struct WordPair : GuestRecord<8> {
  auto a() const { return Field<u32, 0>(); }
  auto b() const { return Field<u32, 4>(); }
};
struct WordTriple : GuestRecord<12> {
  auto a() const { return Field<u32, 0>(); }
  auto b() const { return Field<u32, 4>(); }
  auto c() const { return Field<u32, 8>(); }
};
namespace {

// Views the item anchor as two raw words, so SetGlobalPair moves that anchor.
constexpr Guest<WordPair> kPairA{kItemAnchor};

// The global word each trivial setter, reader, clearer and address routine works on, by
// entry.
struct EntryWord {
  u32 entry;
  u32 address;
};
// Several entries share an address, which is how a setter and a reader meet: 0x1349A writes the
// word that 0x1306C reads. The table does not record which template an entry belongs to, so the
// groups and the rows below must be kept in step by hand.
constexpr EntryWord kGlobalWords[] = {
    // Setters.
    {0x1349A, kGlobalFloatA},
    {0x1266C, kGlobalFloatB},
    {0x1331E, kGlobalWordC},
    {0x135EE, kBodyListHead},
    {0x139D1, kBodyLibraryVersion},
    {0x12EF5, kGlobalWordTable},  // a table, indexed without a range test
    // Float readers.
    {0x1306C, kGlobalFloatA},
    {0x1380A, kGlobalFloatB},
    // Word readers.
    {0x12DF6, kRingBEnded},
    {0x12FF9, kDebugMenuMode},
    {0x132BF, kBillboardCount},
    {0x1363E, kRingBLate},
    {0x13CD8, kGlobalRecordPointer},  // the record pointer whose +4 is read
    // Address constants.
    {0x12C25, kBodyListSerialCount},
    {0x13D2D, kBodyListSerial},
    {0x12D29, kBodyListFixedCount},
    // Clearers.
    {0x11B7C, kRingBLate},
    {0x11B81, kRingALow},
};
consteval u32 WordFor(u32 entry) {
  for (const EntryWord& w : kGlobalWords) {
    if (w.entry == entry) return w.address;
  }
  // Reached during compilation only when no row matched. Calling a function that is not constexpr
  // there stops the build, so the 0 below never becomes an address.
  detail::EntryNotListed();
  return 0;
}

struct PointeeWord : GuestRecord<8> {
  auto word() const { return Field<u32, 4>(); }
};

// The button-binding table's entries and the masks of layouts 0, 1 and 2; 0 where a
// layout leaves the entry.
struct Binding {
  // The guest address that receives the mask.
  u32 entry;
  u32 masks[3];
};
// Within one layout no two entries share a bit, so one button never triggers two of them. Keep
// that when editing: layout 1 swaps 0x10 and 0x20 between two entries.
constexpr Binding kBindings[] = {
    {kAction2Mask, {0x10, 0x20, 0x10}},     {kLaunchMask, {0x40, 0x80, 0x40}},
    {kStepDownMask, {0x4, 0x4, 0x4}},       {kBindingMaskA, {0x80, 0x40, 0x20}},
    {kAction34Mask, {0x200, 0x200, 0x200}}, {kAction33Mask, {0x100, 0x100, 0x100}},
    {kStepRightMask, {0x1, 0x1, 0x1}},      {kBindingMaskB, {0x800, 0x800, 0x400}},
    {kStepLeftMask, {0x2, 0x2, 0x2}},       {kAction16Mask, {0x20, 0x10, 0x80}},
    {kStepUpMask, {0x8, 0, 0x8}},
};

}  // namespace

void SetGlobalColour(Env& g, u8 red, u8 green, u8 blue, u8 alpha) {
  // Four zeros switch the background off and leave the stored colour alone. Black with any
  // non-zero alpha still counts as a colour.
  if ((red | green | blue | alpha) == 0) {
    g[kTextBackgroundOn] = 0;
    return;
  }
  const Rgba colour = g[kTextBackground];
  colour.red() = red;
  colour.green() = green;
  colour.blue() = blue;
  colour.alpha() = alpha;
  g[kTextBackgroundOn] = 1;
}

u32 SelectSlotIfPresent(Env& g, u8 slot) {
  // An empty slot answers 0 and keeps the earlier selection.
  if (g.Load<u32>(kFontSlots + 4u * slot) == 0) return 0;
  g[kSelectedFont] = slot;
  return 1;
}

f64 SetSharedInt(X86Context& ctx, Env& g, s32 value) {
  g[kSharedTextValue] = value;
  // The result goes out twice, as an integer in eax and as a floating value: -1 gives 0xFFFFFFFF
  // and -1.0. An f64 holds every s32 exactly.
  ctx.eax = static_cast<u32>(value);
  return static_cast<f64>(value);
}

void SetGlobalPair(Env& g, u32 a, u32 b) {
  g[kPairA].a() = a;
  g[kPairA].b() = b;
}
void SetSharedPairB(Env& g, u32 a, u32 b) {
  g[kPairB].a() = a;
  g[kPairB].b() = b;
}
void SetSharedPairC(Env& g, u32 a, u32 b) {
  // The text rectangle's position, its size cleared (the text sizes it).
  const TextRect rect = g[kTextRect];
  // The words carry float bits and are not converted: 0x3F800000 becomes 1.0, not 1065353216.
  rect.x() = std::bit_cast<f32>(a);
  rect.y() = std::bit_cast<f32>(b);
  rect.w() = 0.0f;
  rect.h() = 0.0f;
}
void SetSharedTriple(Env& g, u32 a, u32 b, u32 c) {
  const WordTriple triple = g[kSharedTriple];
  triple.a() = a;
  triple.b() = b;
  triple.c() = c;
}
void GetSharedTriple(Env& g, Guest<u32> pa, Guest<u32> pb, Guest<u32> pc) {
  const WordTriple triple = g[kSharedTriple];
  g[pa] = u32{triple.a()};
  g[pb] = u32{triple.b()};
  g[pc] = u32{triple.c()};
}

// Also serves the float settings, because it stores the bits unchanged: 0x3F800000 written here
// reads back as 1.0 through GetGlobalFloat.
template <u32 kEntry>
u32 SetGlobalWord(Env& g, u32 value) {
  g.Store<u32>(WordFor(kEntry), value);
  return value;
}
template <u32 kEntry>
void SetGlobalTableWord(Env& g, u32 value, u32 index) {
  // The index counts words, so index 3 lands 12 bytes past the table's start.
  g.Store<u32>(WordFor(kEntry) + 4 * index, value);
}
template <u32 kEntry>
f32 GetGlobalFloat(Env& g) {
  return g.Load<f32>(WordFor(kEntry));
}
f32 GetSharedFloatConstant(Env& g) {
  return g[kFloatZero];
}
template <u32 kEntry>
u32 GetGlobalWord(Env& g) {
  return g.Load<u32>(WordFor(kEntry));
}
// Takes two loads: the global gives a record's address, then the word at +4 of that record is
// returned. The global must therefore point at a record before this is called.
template <u32 kEntry>
u32 GetGlobalRecordWord(Env& g) {
  return g[Guest<PointeeWord>{g.Load<u32>(WordFor(kEntry))}].word();
}
template <u32 kEntry>
u32 GlobalAddress() {
  return WordFor(kEntry);
}
u32 CameraFrameDeltaCell() {
  return kCameraFrameDelta.address;
}
// The three arguments are unused but must stay in the signature: the routine is registered as
// Stdcall, where the callee removes its arguments from the stack.
void AsyncReadCompletion(Env& g, u32, u32, u32) {
  g[kAsyncReadDone] = 1;
}
void SyncReadCompletion(Env& g, u32, u32, u32) {
  g[kSyncReadDone] = 1;
}
template <u32 kEntry>
void ClearGlobalWord(Env& g) {
  g.Store<u32>(WordFor(kEntry), 0);
}
u32 SnapshotInputWord(Env& g) {
  // The buttons are read once, so the stored snapshot and the answer agree.
  const u32 word = g[CurrentShell(g)].buttons();
  g[kInputSnapshot] = word;
  return word;
}

void SetControllerLayout(Env& g, u8 layout) {
  // Also keeps the index within the three masks; a larger number changes nothing.
  if (layout > 2) return;
  for (const Binding& b : kBindings) {
    // A zero mask leaves the earlier value in place: going from layout 0 to layout 1 keeps
    // kStepUpMask at 0x8.
    if (b.masks[layout] != 0) g.Store<u32>(b.entry, b.masks[layout]);
  }
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalColour),
    QV_SYMBOL_ROW(Cdecl, game::SelectSlotIfPresent),
    QV_SYMBOL_ROW(Cdecl, game::SetSharedInt),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalPair),
    QV_SYMBOL_ROW(Cdecl, game::SetSharedPairB),
    QV_SYMBOL_ROW(Cdecl, game::SetSharedPairC),
    QV_SYMBOL_ROW(Cdecl, game::SetSharedTriple),
    QV_SYMBOL_ROW(Cdecl, game::GetSharedTriple),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalWord<0x1349A>),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalWord<0x1266C>),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalWord<0x1331E>),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalWord<0x135EE>),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalWord<0x139D1>),
    QV_SYMBOL_ROW(Cdecl, game::SetGlobalTableWord<0x12EF5>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalFloat<0x1306C>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalFloat<0x1380A>),
    QV_SYMBOL_ROW(Cdecl, game::GetSharedFloatConstant),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalWord<0x12DF6>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalWord<0x12FF9>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalWord<0x132BF>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalWord<0x1363E>),
    QV_SYMBOL_ROW(Cdecl, game::GetGlobalRecordWord<0x13CD8>),
    QV_SYMBOL_ROW(Cdecl, game::GlobalAddress<0x12C25>),
    QV_SYMBOL_ROW(Cdecl, game::GlobalAddress<0x13D2D>),
    QV_SYMBOL_ROW(Cdecl, game::GlobalAddress<0x12D29>),
    QV_SYMBOL_ROW(Cdecl, game::CameraFrameDeltaCell),
    QV_SYMBOL_ROW(Stdcall, game::AsyncReadCompletion),
    QV_SYMBOL_ROW(Stdcall, game::SyncReadCompletion),
    QV_SYMBOL_ROW(Cdecl, game::ClearGlobalWord<0x11B7C>),
    QV_SYMBOL_ROW(Cdecl, game::ClearGlobalWord<0x11B81>),
    QV_SYMBOL_ROW(Cdecl, game::SnapshotInputWord),
    QV_SYMBOL_ROW(Cdecl, game::SetControllerLayout),
};
// clang-format on

}  // namespace
}  // namespace qv::game
