/*
 * Keeps the application record, passes events to the handlers in its three sinks, and ends the
 * game with a message. AppStateInit empties the sinks, so it has to run before InstallEventHandler
 * fills them; the PostToSink routines then call whatever handler is installed and return its
 * answer. The fatal messages post a key release to sink 0 and then hand their text to the SDK's
 * debug print. The tail templates finish a debug frame entered part way through, working directly
 * on the guest registers and stack. The rows at the end register all of these for guest calls.
 */
#include "game/shell/app_state.h"

#include "game/common/guest_frame.h"
#include "game/common/library_entries.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace detail {
void TailEntryNotListed();  // not constexpr: an entry missing from the table does not compile
}  // namespace detail
namespace {

// The release code and the key of the record the fatal messages post.
constexpr u32 kKeyReleased = 20;
constexpr u32 kFatalKey = 255;
constexpr u32 kNotHandled = 2;

// The installed flag decides, not the handler word: a handler left in a sink whose flag is 0 is
// not called. The index is not checked here; the three callers pass 0, 1 and 2.
u32 PostToSink(Env& g, u32 index, u32 code, u32 data) {
  const EventSink sink = g[kAppState].sinks()[index];
  if (sink.installed() == 0) return kNotHandled;
  return g.Call(sink.handler(), code, data);
}

// The record lies in a guest stack frame that is open only during this call, so a handler must
// read it before returning and not keep its address. The sink's answer is dropped, and the message
// follows whatever it was.
void PostFatalKey(Env& g) {
  const GuestFrame frame(g, 0, KeyEvent::kSize);
  const Guest<KeyEvent> record{frame.Local(4 + KeyEvent::kSize, KeyEvent::kSize)};
  g[record].head() = kFatalKey;
  g[record].key() = kFatalKey;
  PostToSink0(g, kKeyReleased, record.address);
}

// The debug frame's instruction starts (push ebp; mov ebp, esp; sub esp, n; push ebx, esi,
// edi; pop edi, esi, ebx; mov esp, ebp; pop ebp; ret) that the image lists as entries: each
// does what remains of the routine's exit from there.
enum class TailFrom { kPopEdi, kPopEsi, kPopEbx, kRestoreEsp, kPopEbp, kRet };

// The cases fall through in the order of the exit instructions, so each one does its own pop and
// all later ones. From 0x2005D, for example, esi and ebx are popped, esp is reset from ebp, ebp is
// popped and the return address is dropped; edi is left alone because it was already popped.
void RunTail(X86Context& ctx, uint8_t* mem, TailFrom from) {
  switch (from) {
    case TailFrom::kPopEdi:
      ctx.edi = cpu::Pop(ctx, mem);
      [[fallthrough]];
    case TailFrom::kPopEsi:
      ctx.esi = cpu::Pop(ctx, mem);
      [[fallthrough]];
    case TailFrom::kPopEbx:
      ctx.ebx = cpu::Pop(ctx, mem);
      [[fallthrough]];
    case TailFrom::kRestoreEsp:
      // Drops the locals and any saved registers still on the stack without reading them, so
      // starting here relies on ebx, esi and edi still holding the caller's values.
      ctx.esp = ctx.ebp;
      [[fallthrough]];
    case TailFrom::kPopEbp:
      ctx.ebp = cpu::Pop(ctx, mem);
      [[fallthrough]];
    case TailFrom::kRet:
      // Only steps over the return address; control goes back when the host function returns.
      ctx.esp += 4;
  }
}

struct TailEntry {
  u32 entry;
  TailFrom from;
};
// 0x20021 comes before ebp is set up, so esp cannot be reset from it and the tail starts at the
// pop of ebp. 0x20026 to 0x20028 are the three pushes: resetting esp discards them whether they
// ran or not, so they share a start with 0x2002C.
constexpr TailEntry kTails[] = {
    {0x20021, TailFrom::kPopEbp},     {0x20023, TailFrom::kRestoreEsp},
    {0x20026, TailFrom::kRestoreEsp}, {0x20027, TailFrom::kRestoreEsp},
    {0x20028, TailFrom::kRestoreEsp}, {0x20029, TailFrom::kPopEdi},
    {0x2002A, TailFrom::kPopEsi},     {0x2002B, TailFrom::kPopEbx},
    {0x2002C, TailFrom::kRestoreEsp}, {0x2002F, TailFrom::kRet},
    {0x2005C, TailFrom::kPopEdi},     {0x2005D, TailFrom::kPopEsi},
    {0x2005E, TailFrom::kPopEbx},     {0x2005F, TailFrom::kRestoreEsp},
};
// Runs at compile time only, so the search costs nothing in a call. The final return is never
// reached in code that compiles.
consteval TailFrom TailFor(u32 entry) {
  for (const TailEntry& t : kTails) {
    if (t.entry == entry) return t.from;
  }
  detail::TailEntryNotListed();
  return TailFrom::kRet;
}

}  // namespace

template <u32 Entry>
void EmptyRoutineTail(X86Context& ctx, uint8_t* mem) {
  RunTail(ctx, mem, TailFor(Entry));
}
template <u32 Entry>
void DebugOutputTail(X86Context& ctx, uint8_t* mem) {
  RunTail(ctx, mem, TailFor(Entry));
}

u32 AppStateInit(Env& g) {
  const AppState app = g[kAppState];
  app.width() = 0;
  app.height() = 0;
  app.quit() = 0;
  for (u32 i = 0; i < app.sinks().Size(); ++i) {
    app.sinks()[i].installed() = 0;
    app.sinks()[i].handler() = GuestFn<u32(u32, u32)>{0};
  }
  return AppStateInitHook(g);
}

u32 AppStateInitHook(Env&) {
  return 1;
}

u32 InstallEventHandler(Env& g, u32 index, u32 handler) {
  const AppState app = g[kAppState];
  // The index is unsigned, so a negative one such as 0xFFFFFFFF is refused by the same test. A
  // second install on a sink replaces the first handler.
  if (index >= app.sinks().Size()) return 0;
  app.sinks()[index].installed() = 1;
  app.sinks()[index].handler() = GuestFn<u32(u32, u32)>{handler};
  return 1;
}

u32 PostToSink0(Env& g, u32 code, u32 data) {
  return PostToSink(g, 0, code, data);
}
u32 PostToSink1(Env& g, u32 code, u32 data) {
  return PostToSink(g, 1, code, data);
}
u32 PostToSink2(Env& g, u32 code, u32 data) {
  return PostToSink(g, 2, code, data);
}

void FatalMessage(Env& g, u32 text) {
  // Must come before the print, which does not return.
  PostFatalKey(g);
  DebugOutput(g, text);
}
void FatalMessageB(Env& g, u32 text) {
  PostFatalKey(g);
  DebugOutputB(g, text);
}

void DebugOutput(Env& g, u32 text) {
  g.Call(sym::game::SdkDebugPrint, text);
}
void DebugOutputB(Env& g, u32 text) {
  g.Call(sym::game::SdkDebugPrint, text);
}
// The text is the second argument; the first still takes up its place on the guest stack.
void DebugOutputSecond(Env& g, u32, u32 text) {
  g.Call(sym::game::SdkDebugPrint, text);
}

void EmptyRoutine11C71(Env&) {}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AppStateInit),
    QV_SYMBOL_ROW(Cdecl, game::AppStateInitHook),
    QV_SYMBOL_ROW(Cdecl, game::InstallEventHandler),
    QV_SYMBOL_ROW(Cdecl, game::PostToSink0),
    QV_SYMBOL_ROW(Cdecl, game::PostToSink1),
    QV_SYMBOL_ROW(Cdecl, game::PostToSink2),
    QV_SYMBOL_ROW(Cdecl, game::FatalMessage),
    QV_SYMBOL_ROW(Cdecl, game::FatalMessageB),
    QV_SYMBOL_ROW(Cdecl, game::DebugOutput),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::DebugOutput),
    QV_SYMBOL_ROW(Cdecl, game::DebugOutputB),
    QV_SYMBOL_ROW(Cdecl, game::DebugOutputSecond),
    QV_SYMBOL_ROW(Cdecl, game::EmptyRoutine11C71),
    QV_SYMBOL_SLOT_ROW(Cdecl, game::EmptyRoutine11C71),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20021>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20023>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20026>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20027>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20028>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x20029>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x2002A>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x2002B>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x2002C>),
    QV_TAIL_ROW(game::EmptyRoutineTail<0x2002F>),
    QV_TAIL_ROW(game::DebugOutputTail<0x2005C>),
    QV_TAIL_ROW(game::DebugOutputTail<0x2005D>),
    QV_TAIL_ROW(game::DebugOutputTail<0x2005E>),
    QV_TAIL_ROW(game::DebugOutputTail<0x2005F>),
};
// clang-format on

}  // namespace
}  // namespace qv::game
