/*
 * Resolves handles to guest object addresses and passes the remaining words on, with address 0
 * standing for no object throughout. The commands in the first half stop at that 0; the object
 * methods in the second half assume a valid object and change its record, its model or one of its
 * clip entries. State stays in guest memory reached through Env, so nothing is held here between
 * calls. The row table at the end binds both groups to their guest symbols.
 */
#include "game/behaviour/handles.h"

#include <bit>

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The up row as the rotation's axis selector.
constexpr u32 kAxisUp = 2;

// Set in each word ObjectSetChannel writes, so even with all three switches off the word is 8, not
// 0.
constexpr u32 kChannelSet = 1u << 3;
constexpr u32 kChannelSwitchA = 1u << 0;
constexpr u32 kChannelSwitchB = 1u << 2;
// Covers switch B's bit as well: C alone gives 8 | 6 = 14, the same word as B and C together.
constexpr u32 kChannelSwitchC = (1u << 1) | (1u << 2);
// Bit 2 of the play flags +524.
constexpr u32 kPlayFlag4 = 1u << 2;

// Refusing 0 matters as much as refusing 3, because Channel subtracts 1 from an unsigned number
// and 0 would wrap.
bool IsSwitchableChannel(u32 channel) {
  return channel == 1 || channel == 2;
}

// The commands number the object's channels from 1; an index outside them reaches the words
// beside them, as the game's own arithmetic does.
ChannelRecord Channel(Env& g, Guest<Object> object, u32 channel) {
  // Records are 16 bytes apart, with channel 1 at object +460 and channel 2 at +476. No range
  // check happens here, so callers test the channel first.
  return g[Guest<ChannelRecord>{g[object].channels().Address()}.At(channel - 1)];
}

u32 FromHandle(Env& g, u32 table, u32 handle) {
  return g.Call(sym::game::ObjectFromHandle, table, handle);
}

// A lookup that finds no clip entry gives 0; the test keeps that from becoming a store near guest
// address 0.
void StoreClipValue(Env& g, u32 entry, f32 value) {
  if (entry != 0) g[Guest<ClipEntry>{entry}].speed() = value;
}

// FloatSumGreater (value, 0.0, floor): whether 0.0 + floor > value; NaN answers 0.
bool BelowFloor(Env& g, f32 value) {
  // With a floor of 0.25, a value of 0.25 is not below it, since 0.25 > 0.25 is false, while 0.125
  // is.
  return g.Call(sym::game::FloatSumGreater, value, 0.0f, f32{g[kLinkedValueFloor]}) != 0;
}

}  // namespace

// Gives the object's whole word, not 0 or 1, so a result of 0 can mean either a clear word or no
// object.
u32 HandleIsFlagSet(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = FromHandle(g, self.address, handle);
  return object == 0 ? 0 : ObjectGetClipFlag(g, Guest<Object>{object});
}

void HandleSetModelPosition(Env& g, Guest<ObjectTable> self, u32 handle, u32 position) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) ObjectSetModelPosition(g, Guest<Object>{object}, position);
}

void HandleSetScale(Env& g, Guest<ObjectTable> self, u32 handle, u32 scale) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) g.Call(sym::game::ObjectSetScale, object, scale);
}

void HandleRotateAboutUp(Env& g, Guest<ObjectTable> self, u32 handle, f32 angle) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) g.Call(sym::game::ObjectRotateInPlace, object, kAxisUp, angle);
}

void HandleSetLinkedValue(Env& g, Guest<ObjectTable> self, u32 handle, u32 index, f32 value) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) ObjectSetClipValue(g, Guest<Object>{object}, index, value);
}

void HandleSetCurrentClipValue(Env& g, Guest<ObjectTable> self, u32 handle, f32 value) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) ObjectSetCurrentClipValue(g, Guest<Object>{object}, value);
}

// The result is a guest address, so a caller has to test it for 0 before reading the matrix.
u32 HandleGetWorldMatrix(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = FromHandle(g, self.address, handle);
  return object == 0 ? 0 : g.Call(sym::game::ObjectGetWorldMatrix, object);
}

u32 HandleCompareValue(Env& g, Guest<ObjectTable> self, u32 handle, f32 value) {
  const u32 object = FromHandle(g, self.address, handle);
  return object == 0 ? 0 : g.Call(sym::game::ObjectAnimationNearEnd, object, value);
}

// The default is read from the image as f32 and widened to the f64 that the method also returns.
f64 HandleGetFloatValue(Env& g, Guest<ObjectTable> self, u32 handle, u32 index) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object == 0) return f32{g[kFloatZero]};
  return g.Call(sym::game::ObjectSlotFloat, object, index);
}

u32 HandleSetTimedMode(Env& g, Guest<ObjectTable> self, u32 handle, u32 index, u32 mode,
                       u32 count) {
  const u32 object = FromHandle(g, self.address, handle);
  return object == 0 ? 0 : g.Call(sym::game::ObjectSetClipRepeat, object, index, mode, count);
}

void HandleParkAnimation(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) g.Call(sym::game::ObjectHoldAnimation, object);
}

// The parameters after self are all u32, so passing them on in the wrong order would still
// compile; the method's order differs from this one.
u32 HandleSetChannel(Env& g, Guest<ObjectTable> self, u32 handle, u32 channel, u32 switch_a,
                     u32 switch_b, u32 value_1, u32 value_2, u32 switch_c) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object == 0) return 0;
  return ObjectSetChannel(g, Guest<Object>{object}, channel, switch_a, switch_b, switch_c, value_1,
                          value_2);
}

void HandleSetFlag4(Env& g, Guest<ObjectTable> self, u32 handle, u32 on) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) ObjectSetFlag4(g, Guest<Object>{object}, on);
}

void HandleSetChannelBit2(Env& g, Guest<ObjectTable> self, u32 handle, u32 channel, u32 on) {
  const u32 object = FromHandle(g, self.address, handle);
  if (object != 0) ObjectSetChannelBit2(g, Guest<Object>{object}, channel, on);
}

u32 ObjectGetClipFlag(Env& g, Guest<Object> self) {
  return g[self].end_mark();
}

// An object can exist without a model, which makes this a second zero test after the handle's.
void ObjectSetModelPosition(Env& g, Guest<Object> self, u32 position) {
  const u32 model = g[self].model();
  if (model != 0) g.Call(sym::game::ModelSetPosition, model, position);
}

// The floor is tested before the lookup, so a rejected value causes no clip call at all.
void ObjectSetClipValue(Env& g, Guest<Object> self, u32 index, f32 value) {
  if (BelowFloor(g, value)) return;
  StoreClipValue(g, g.Call(sym::game::ObjectGetClip, self.address, index), value);
}

void ObjectSetCurrentClipValue(Env& g, Guest<Object> self, f32 value) {
  if (BelowFloor(g, value)) return;
  StoreClipValue(g, g.Call(sym::game::ObjectCurrentClipEntry, self.address), value);
}

// Builds the flag word from nothing and overwrites the old one, so bits from an earlier call do
// not survive. Switch A alone gives 8 | 1 = 9, even if the word was 15 before. A refused channel
// leaves the record untouched.
u32 ObjectSetChannel(Env& g, Guest<Object> self, u32 channel, u32 switch_a, u32 switch_b,
                     u32 switch_c, u32 value_1, u32 value_2) {
  if (!IsSwitchableChannel(channel)) return 0;
  const ChannelRecord entry = Channel(g, self, channel);
  u32 flags = kChannelSet;
  if (switch_a != 0) flags |= kChannelSwitchA;
  if (switch_b != 0) flags |= kChannelSwitchB;
  if (switch_c != 0) flags |= kChannelSwitchC;
  entry.flags() = flags;
  // The values arrive as raw 32-bit words holding floats; a numeric conversion would change their
  // bits.
  entry.step_a() = std::bit_cast<f32>(value_1);
  entry.step_b() = std::bit_cast<f32>(value_2);
  return 1;
}

// Unlike ObjectSetChannel, this edits the existing word and keeps its other bits: 14 becomes 10
// when off and 14 again when on. The assertion has to come before Channel computes an address from
// the number.
void ObjectSetChannelBit2(Env& g, Guest<Object> self, u32 channel, u32 on) {
  GuestAssert(g, IsSwitchableChannel(channel), 0, 0, 0, 0);
  const ChannelRecord entry = Channel(g, self, channel);
  entry.flags() = on != 0 ? entry.flags() | kChannelSwitchB : entry.flags() & ~kChannelSwitchB;
}

// Any nonzero argument counts as on. Flags of 0x9 become 0xD when on and return to 0x9 when off.
void ObjectSetFlag4(Env& g, Guest<Object> self, u32 on) {
  const Object o = g[self];
  o.play_flags() = on != 0 ? o.play_flags() | kPlayFlag4 : o.play_flags() & ~kPlayFlag4;
}

namespace {

// Thiscall puts self in ecx and the other arguments on the stack, where the callee pops them, so
// changing a parameter list also changes the stack words a guest caller must push.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::HandleIsFlagSet),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetModelPosition),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetScale),
    QV_SYMBOL_ROW(Thiscall, game::HandleRotateAboutUp),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetLinkedValue),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetCurrentClipValue),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetWorldMatrix),
    QV_SYMBOL_ROW(Thiscall, game::HandleCompareValue),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetFloatValue),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetTimedMode),
    QV_SYMBOL_ROW(Thiscall, game::HandleParkAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetChannel),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetFlag4),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetChannelBit2),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetClipFlag),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetModelPosition),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetClipValue),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetCurrentClipValue),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetChannel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetChannelBit2),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetFlag4),
};

}  // namespace
}  // namespace qv::game
