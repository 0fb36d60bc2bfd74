/*
 * Loads, saves, applies and resets one render-state record at a fixed address, and points members
 * of the level object manager at the objects a game mode needs. Reading a stream chunk fills the
 * record and scales it for the current game mode; applying turns its contents into engine
 * render-state calls and remembers the state 14 value last applied. Resetting changes the record
 * alone, so the next apply still notices that state 14 went to zero. The spin-node binding doesn't
 * touch the record: it picks a case from the game mode and looks objects up by id.
 */
#include "game/bodies/level_render_states.h"

#include <array>

#include "engine/core/image_data.h"
#include "game/bodies/level_objects_calls.h"
#include "game/bodies/level_objects_manager.h"
#include "game/bodies/sim_body.h"
#include "game/bodies/sim_body_control.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
// A byte offset, added to the pointer held at kEngineGlobals.
constexpr u32 kEngineValueWord = 136;
constexpr u32 kState14 = 14;
constexpr u32 kState15 = 15;
constexpr u32 kState16 = 16;
constexpr u32 kState17 = 17;

// The spin-node members the bindings fill, in the order the clearing case zeroes them.
constexpr u32 kClearedSpinNodes[] = {52, 44, 48, 28, 32, 36, 72, 56, 60, 64, 68};
struct SpinBinding {
  u32 member;
  u32 id;
};
constexpr SpinBinding kBinding1[] = {{52, 0x7100028}};
constexpr SpinBinding kBinding2[] = {{44, 0x710000D}};
constexpr SpinBinding kBinding3[] = {{48, 0x7100005}};
constexpr SpinBinding kBinding4[] = {{28, 0x7100039}, {32, 0x710003B}, {36, 0x710003A}};
constexpr SpinBinding kBinding5[] = {{40, 0x710000E}};
constexpr SpinBinding kBinding6[] = {
    {56, 0x710003F}, {60, 0x7100040}, {64, 0x7100041}, {68, 0x7100042}};
constexpr SpinBinding kBinding7[] = {{72, 0x7100019}};
// Indexed by case number, so the order must match the jump table's cases. Case 7 has no entry here
// and has to be handled before indexing.
constexpr std::span<const SpinBinding> kBindings[] = {kBinding1, kBinding2, kBinding3, kBinding4,
                                                      kBinding5, kBinding6, kBinding7};
constexpr u32 kClearingCase = 7;
constexpr u32 kFirstSpinMode = 2;
constexpr u32 kSpinModes = 23;  // modes 2 to 24

// Multiplies in f64 and applies the guest's precision setting before narrowing, so the result
// follows the guest context rather than plain host f32 arithmetic.
f32 Scaled(f32 value, Guest<f32> factor, const Env& g) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{value} * f64{g[factor]}));
}

u8 ScaledByte(Env& g, u8 value) {
  const f64 product =
      cpu::ApplyPrecision(g.ctx, static_cast<f64>(value) * f64{g[kRenderStatesColourScale]});
  return static_cast<u8>(Ftol(product));
}

// The mode's entry of the image's table of render state 16 values, when the image holds it.
bool ModeEntry(const Env& g, u32 mode, u32& value) {
  const dispatch::Image* image = dispatch::RegisteredImage();
  if (image == nullptr) return false;
  // Worked out in 64 bits because the mode is unbounded: in 32 bits, mode 0x40000000 times 4 would
  // wrap to 0 and pass for entry 0.
  const u64 at = u64{kRenderStatesModeTable} + 4 * u64{mode};
  const u64 start = image->descriptor.image_base;
  const u64 end = start + image->descriptor.image_size;
  if (at < start || at + 4 > end) return false;
  value = g.Load<u32>(static_cast<u32>(at));
  return true;
}

}  // namespace

u32 LevelRenderStatesRead(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamFindChunk, stream, kRenderStatesChunk, 0u, 0u) == 0) return 0;
  const u32 record = kLevelRenderStates.address;
  // A short read fails the chunk with the record as it was, not half overwritten.
  std::array<u8, LevelRenderStates::kSize> before;
  for (u32 i = 0; i < before.size(); ++i) before[i] = g.Load<u8>(record + i);
  if (g.Call(sym::game::StreamRead, stream, record, u32{LevelRenderStates::kSize}) !=
      LevelRenderStates::kSize) {
    for (u32 i = 0; i < before.size(); ++i) g.Store<u8>(record + i, before[i]);
    return 0;
  }
  // The swap works on whole 32-bit words and must come before the scaling, which reads the fields
  // as host values.
  g.Call(sym::game::MemFromLittleEndian32, record, u32{LevelRenderStates::kSize});
  const LevelRenderStates r = g[kLevelRenderStates];
  r.state17() = Scaled(r.state17(), kBodyCueTimerLimit, g);
  r.engine_value() = Scaled(r.engine_value(), kBodyCueTimerLimit, g);
  r.red() = ScaledByte(g, r.red());
  r.green() = ScaledByte(g, r.green());
  r.blue() = ScaledByte(g, r.blue());
  // These factors come on top of the common one: with a common scale of 2 and a mode factor of 3,
  // a stored 1.5 ends as 9.
  switch (LevelGameMode(g)) {
    case 2:
    case 6:
      r.state17() = Scaled(r.state17(), kFloatHalf, g);
      r.engine_value() = Scaled(r.engine_value(), kFloatHalf, g);
      break;
    case 8:
      r.state17() = Scaled(r.state17(), kRenderStatesMode8First, g);
      r.engine_value() = Scaled(r.engine_value(), kRenderStatesMode8Second, g);
      break;
    case 16:
      r.state17() = Scaled(r.state17(), kBodyRingShrink, g);
      break;
    case 33:
      r.state17() = 0.0f;
      break;
    default:
      break;
  }
  return 1;
}

// Writes the record as it stands in memory; scaling done by an earlier read is not undone.
u32 LevelRenderStatesWrite(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kRenderStatesChunk,
             u32{LevelRenderStates::kSize}, kChunkVersion, kChunkBuild) == 0) {
    return 0;
  }
  g.Call(sym::game::StreamWrite, stream, kLevelRenderStates.address, u32{LevelRenderStates::kSize});
  return 1;
}

void LevelRenderStatesApply(Env& g) {
  const LevelRenderStates r = g[kLevelRenderStates];
  const u32 state14 = r.state14();
  // State 14 doubles as the enable flag. It is sent only on a change, while the other states are
  // sent again on each call as long as it is nonzero.
  if (state14 != g.Load<u32>(kRenderColourApplied))
    g.Call(sym::game::EngineSetRenderState, kState14, state14);
  if (state14 != 0) {
    // The level data's mode is not bounded: a mode past the image's table leaves state 16.
    u32 value = 0;
    if (ModeEntry(g, r.mode(), value)) g.Call(sym::game::EngineSetRenderState, kState16, value);
    // Red goes to the high colour byte under a fixed 0xFF: red 0x30, green 0x20 and blue 0x10 give
    // 0xFF302010. The record's fourth byte is not used.
    const u32 colour = 0xFF000000u | u32{r.red()} << 16 | u32{r.green()} << 8 | u32{r.blue()};
    g.Call(sym::game::EngineSetRenderState, kState15, colour);
    // State 17 takes the guest address of the float, not its value.
    g.Call(sym::game::EngineSetRenderState, kState17,
           kLevelRenderStates.address + LevelRenderStates::kState17);
    if (r.mode() == 0) {
      g.Store<f32>(g.Load<u32>(kEngineGlobals) + kEngineValueWord, r.engine_value());
    }
  }
  g.Store<u32>(kRenderColourApplied, state14);
}

void LevelRenderStatesReset(Env& g) {
  const LevelRenderStates r = g[kLevelRenderStates];
  r.colour() = 0xFFFFFFFFu;
  GuestMemset(g, r.Address() + 4, 0, LevelRenderStates::kSize - 4);
}

void LevelObjectsBindSpinNodes(Env& g, Guest<LevelObjectManager> self) {
  // Unsigned, so modes 0 and 1 wrap to huge values and fail the range test below along with modes
  // above 24; all of them take the clearing case.
  const u32 m = LevelGameMode(g) - kFirstSpinMode;
  u32 which = kClearingCase;
  if (m < kSpinModes) {
    const u8 select = g.Load<u8>(kSpinBindingSelect + m);
    which = JumpTableCase(g, kSpinBindingTable, select, kSpinBindingCases);
    // The jump was handled elsewhere, so the members stay as they are.
    if (which == kJumpedAway) return;
  }
  if (which == kClearingCase) {
    for (u32 member : kClearedSpinNodes) g.Store<u32>(self.address + member, 0);
    return;
  }
  for (const SpinBinding& b : kBindings[which]) {
    const u32 node = g.Call(sym::game::LevelObjectFindById, self.address, b.id);
    // Stored even when the lookup gives 0, so a missing object clears its member instead of
    // leaving an old pointer; only a found node has its body's gravity zeroed.
    g.Store<u32>(self.address + b.member, node);
    if (node != 0) g[g[Guest<SimBodyNode>{node}].body()].gravity() = 0.0f;
  }
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LevelRenderStatesRead),
    QV_SYMBOL_ROW(Cdecl, game::LevelRenderStatesWrite),
    QV_SYMBOL_ROW(Cdecl, game::LevelRenderStatesApply),
    QV_SYMBOL_ROW(Cdecl, game::LevelRenderStatesReset),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectsBindSpinNodes),
};

}  // namespace qv::game
