// Typed functions in each calling convention, bound by rows to their guest addresses.

#include "runtime/guest.h"
#include "runtime/testing/synthetic/functions.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic {

// Outside the unnamed namespace because raw code calls it by name through functions.h, besides its
// row at kAdd3.
u32 Add3(u32 a, u32 b, u32 c) {
  return a + b + c;
}

namespace {

void Entry(Env& g) {
  g.Store<u32>(kEntered, 1);
  g.Store<u32>(kLastResult, Add3(1, 2, 3));
}

s32 Subtract(s32 a, s32 b) {
  // Subtracting as unsigned makes overflow wrap as the guest's does: 0x80000000 - 1 gives
  // 0x7FFFFFFF, where signed overflow would be undefined.
  return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}

f32 RectWidth(Env& g, Guest<Rect> self) {
  return g[self].width();
}

void RectSetSize(Env& g, Guest<Rect> self, f32 width, f32 height) {
  // The record is a view of guest memory, so assigning through this const local changes the
  // guest's Rect. The tag stays as it was.
  const Rect rect = g[self];
  rect.width() = width;
  rect.height() = height;
}

u32 MulAdd(u32 a, u32 b, u32 c) {
  return a * b + c;
}

u32 RegisterSum(u32 a, u32 b) {
  return a + b;
}

u64 WideProduct(u32 a, u32 b) {
  // One operand is widened before the multiplication, or the high half would be lost: 0x10000 *
  // 0x10000 gives 0x100000000, not 0.
  return u64{a} * b;
}

f64 Half(f64 x) {
  return x / 2;
}

s64 ScaleWide(s64 value, s32 factor) {
  // The factor is sign-extended to 64 bits before it turns unsigned, so -1 becomes all ones and 5
  // * -1 wraps to -5. Overflow wraps too.
  return static_cast<s64>(static_cast<u64>(value) * static_cast<u64>(static_cast<s64>(factor)));
}

bool IsPositive(s32 value) {
  return value > 0;
}

u32 CallAddOne(Env& g, Guest<Callbacks> callbacks, u32 x) {
  // The target address comes from the guest record, while the field's type supplies the
  // convention: stdcall here, cdecl for area.
  return g.Call(g[callbacks].add_one(), x);
}

f32 CallArea(Env& g, Guest<Callbacks> callbacks, Guest<Rect> rect) {
  return g.Call(g[callbacks].area(), rect);
}

u32 AddOne(u32 x) {
  return x + 1;
}

f32 RectArea(Env& g, Guest<Rect> rect) {
  const Rect r = g[rect];
  return r.width() * r.height();
}

u32 Square(u32 x) {
  return x * x;
}
u32 hle_Synth_Square(u32 x) {
  return x * x;
}

void StdcallVoid(Env& g, u32 x) {
  // With no result to return, the stored argument is the trace that the call ran and got its word.
  g.Store(kLastResult, x);
}

// A variable argument list: the count, then that many words.
u32 CountWords(const kernel::Args& args, u32 count) {
  u32 sum = 0;
  // args[0] is the count itself, so the summed words start at 1: a count of 2 adds args[1] and
  // args[2].
  for (u32 i = 1; i <= count; ++i) sum += args[i];
  return sum;
}

// The float goes on the stack; the word takes ecx.
u32 FastOne(f32 scale, u32 value) {
  return static_cast<u32>(cpu::TruncateToInt<s32>(scale)) + value;
}

u32 RegisterPush(u32 in_ecx, u32 on_stack) {
  // Subtraction shows swapped operands, which a sum would hide: 5 in ecx and 3 on the stack give
  // 2, the reverse 0xFFFFFFFE.
  return in_ecx - on_stack;
}

s16 SignExtend(s16 value) {
  return value;
}

u32 CallGuestFromHost(Env& g, u32 x) {
  // Goes by guest address rather than calling Add3 directly, so the call takes the guest path; x =
  // 4 gives 12.
  return dispatch::CallGuest(g.ctx, g.mem, GuestFn<u32(u32, u32, u32), Convention::kStdcall>{kAdd3},
                             x, x, x);
}

s32 Divide(Env& g, s32 a, s32 b) {
  return cpu::Divide<s32>(g.ctx, g.mem, a, b, kDivide).quotient;
}

// kSquare has two rows, the translated function and its replacement. A Regcall row names registers
// in parameter order, and a parameter left without one, as in RegisterPush, comes from the stack.
const dispatch::RegisterRows kRows{
    QV_ROW(kEntry, Cdecl, synthetic::Entry),
    QV_ROW(kAdd3, Stdcall, synthetic::Add3),
    QV_ROW(kSubtract, Cdecl, synthetic::Subtract),
    QV_ROW(kRectWidth, Thiscall, synthetic::RectWidth),
    QV_ROW(kRectSetSize, Thiscall, synthetic::RectSetSize),
    QV_ROW(kMulAdd, Fastcall, synthetic::MulAdd),
    QV_ROW(kRegisterSum, Regcall, synthetic::RegisterSum, "eax esi"),
    QV_ROW(kWideProduct, Cdecl, synthetic::WideProduct),
    QV_ROW(kHalf, Cdecl, synthetic::Half),
    QV_ROW(kScaleWide, Stdcall, synthetic::ScaleWide),
    QV_ROW(kIsPositive, Cdecl, synthetic::IsPositive),
    QV_ROW(kCallAddOne, Cdecl, synthetic::CallAddOne),
    QV_ROW(kCallArea, Cdecl, synthetic::CallArea),
    QV_ROW(kAddOne, Stdcall, synthetic::AddOne),
    QV_ROW(kRectArea, Cdecl, synthetic::RectArea),
    QV_ROW(kSquare, Cdecl, synthetic::Square),
    QV_REPLACEMENT_ROW(kSquare, Cdecl, hle_Synth_Square),
    QV_ROW(kStdcallVoid, Stdcall, synthetic::StdcallVoid),
    QV_ROW(kCountWords, Cdecl, synthetic::CountWords),
    QV_ROW(kFastOne, Fastcall, synthetic::FastOne),
    QV_ROW(kRegisterPush, Regcall, synthetic::RegisterPush, "ecx"),
    QV_ROW(kSignExtend, Cdecl, synthetic::SignExtend),
    QV_ROW(kCallGuestFromHost, Stdcall, synthetic::CallGuestFromHost),
    QV_ROW(kDivide, Cdecl, synthetic::Divide),
};

}  // namespace
}  // namespace qv::synthetic
