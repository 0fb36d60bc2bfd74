/*
 * Calls typed functions through the guest conventions and checks the registers, esp and x87 stack
 * they leave. The fixture's Run plays translated code, pushing words and going through the
 * dispatcher, while other tests enter from host code, through fakes that stand where a guest
 * pointer leads, or as a patch site calls a hook. All of them share the fixture's ctx and mem, so
 * each case must put back the esp and x87 top that the next one starts from. File-level and static
 * variables carry values into and out of functions that can capture nothing. The prologue tests
 * first rebuild the dispatch table with rows of their own.
 */
#include "runtime/calling.h"

#include <bit>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::calling_test {
namespace {

using synthetic::Rect;

// One call as the caller sees it. An empty eax_after or edx_after leaves that register unchecked,
// but an empty st0 is itself a check: the x87 top must not have moved.
struct ShapeCase {
  const char* name;
  uint32_t target;
  std::vector<uint32_t> stack;  // first argument first
  uint32_t ecx, edx, eax, esi;
  uint32_t esp_delta;  // esp after the call minus esp at the call (pointing at the return)
  std::optional<uint32_t> eax_after;
  std::optional<uint32_t> edx_after;
  std::optional<double> st0;
};

// Only its shape is used: three one-word parameters, so 12 bytes of arguments.
u32 Sum3(u32 a, u32 b, u32 c) {
  return a + b + c;
}

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}
// Low and High split a double into the two words it takes on the stack, low word at the lower
// address: 3.0 is 0x4008000000000000, so 0 and then 0x40080000.
uint32_t Low(double d) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(d));
}
uint32_t High(double d) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32);
}

// The example of the toolkit's header, as written there.
struct Model : GuestRecord<8> {
  auto radius() const { return Field<f32, 4>(); }
};
struct Node : GuestRecord<44> {};
struct Billboard : GuestRecord<44> {
  auto width() const { return Field<f32, 0>(); }
  auto alloc() const { return Field<GuestFn<Guest<Node>(u32)>, 8>(); }
  auto model() const { return Field<Guest<Model>, 40>(); }
};

f32 ModelRadius(Env& g, Guest<Model> model) {
  return g[model].radius();
}

// The call to alloc may change any register but esp. That does no harm here, since self was read
// into a C++ value on entry, and b reads width and model from guest memory again for the result.
f32 BillboardGrow(Env& g, Guest<Billboard> self, f32 by) {
  auto b = g[self];
  b.width() += by;
  Guest<Node> node = g.Call(b.alloc(), 44);
  g[node.As<u32>()] = 1;
  return ModelRadius(g, b.model()) * b.width();
}

class Calling : public testing::GuestFixture {
 protected:
  // Pushes like translated code, calls through the dispatcher and checks the result.
  void Run(const ShapeCase& c) {
    // Names the case in any failure below, since all cases fail on the same lines.
    SCOPED_TRACE(c.name);
    ctx.ecx = c.ecx;
    ctx.edx = c.edx;
    ctx.eax = c.eax;
    ctx.esi = c.esi;
    // Pushed from last to first, so that the first argument ends up next to the return address, at
    // esp + 4 on entry.
    for (size_t i = c.stack.size(); i-- > 0;) cpu::Push(ctx, mem, c.stack[i]);
    cpu::Push(ctx, mem, testing::kTestReturn);
    // Taken after the return address is pushed, so the delta counts its 4 bytes: 4 for a
    // caller-cleaned call, 16 for a callee that removes three words.
    const uint32_t esp = ctx.esp;
    const uint32_t top = ctx.fpu_top;
    dispatch::CallIndirect(ctx, mem, c.target);
    EXPECT_EQ(ctx.esp - esp, c.esp_delta);
    if (c.eax_after) {
      EXPECT_EQ(ctx.eax, *c.eax_after);
    }
    if (c.edx_after) {
      EXPECT_EQ(ctx.edx, *c.edx_after);
    }
    if (c.st0) {
      // An x87 push lowers the top modulo 8, so a top of 0 becomes 7. This check must come before
      // the pop, which moves the top back for the next case.
      EXPECT_EQ(ctx.fpu_top, (top - 1) & 7);
      EXPECT_EQ(cpu::FpuPop(ctx), *c.st0);
    } else {
      EXPECT_EQ(ctx.fpu_top, top);
    }
    // Caller-cleaned functions leave their arguments on the stack; starting again from the top
    // keeps them from piling up over the cases.
    ctx.esp = testing::NewContext(testing::kStackTop, 0).esp;
  }
};

TEST_F(Calling, EachConventionReadsItsArgumentsAndPopsWhatItShould) {
  const Guest<Rect> rect = PlantRecord<Rect>();
  env()[rect].width() = 3.0f;
  env()[rect].height() = 0.5f;
  // Fills the registers a case does not use, so that an argument read from the wrong register
  // gives a wrong result, and a register that must stay untouched can be compared.
  const uint32_t p = testing::kPoison;
  // Expected values follow from the layout. For kFastOne the float cannot go in edx, so it is a
  // stack word and the pop is 4 + 4 = 8. For kScaleWide the first two words are -3 as 64 bits,
  // times 2 is -6, so eax is 0xFFFFFFFA and edx 0xFFFFFFFF, with three words popped. For
  // kWideProduct, 0x80000000 times 4 is 0x200000000, which puts 2 in edx and 0 in eax.
  const ShapeCase cases[] = {
      {"stdcall", synthetic::kAdd3, {1, 2, 3}, p, p, p, p, 16, 6u, {}, {}},
      {"cdecl", synthetic::kSubtract, {5, 7}, p, p, p, p, 4, 0xFFFFFFFEu, {}, {}},
      {"thiscall float", synthetic::kRectWidth, {}, rect.address, p, p, p, 4, {}, {}, 3.0},
      {"fastcall", synthetic::kMulAdd, {5}, 3, 4, p, p, 8, 17u, {}, {}},
      {"fastcall float on the stack",
       synthetic::kFastOne,
       {Bits(2.9f)},
       10,
       p,
       p,
       p,
       8,
       12u,
       {},
       {}},
      {"register call", synthetic::kRegisterSum, {}, p, p, 10, 20, 4, 30u, {}, {}},
      {"register call with a stack word",
       synthetic::kRegisterPush,
       {3},
       10,
       p,
       p,
       p,
       4,
       7u,
       {},
       {}},
      {"cdecl u64", synthetic::kWideProduct, {0x80000000, 4}, p, p, p, p, 4, 0u, 2u, {}},
      {"cdecl f64", synthetic::kHalf, {Low(3.0), High(3.0)}, p, p, p, p, 4, {}, {}, 1.5},
      {"stdcall s64",
       synthetic::kScaleWide,
       {0xFFFFFFFD, 0xFFFFFFFF, 2},
       p,
       p,
       p,
       p,
       16,
       0xFFFFFFFAu,
       0xFFFFFFFFu,
       {}},
      {"bool from the low byte", synthetic::kIsPositive, {0x00000005}, p, p, p, p, 4, 1u, {}, {}},
      {"s16 sign-extended",
       synthetic::kSignExtend,
       {0x1234FFFE},
       p,
       p,
       p,
       p,
       4,
       0xFFFFFFFEu,
       {},
       {}},
      {"stdcall void leaves eax", synthetic::kStdcallVoid, {9}, p, p, p, p, 8, p, {}, {}},
      {"variable arguments", synthetic::kCountWords, {3, 1, 2, 3}, p, p, p, p, 4, 6u, {}, {}},
  };
  for (const ShapeCase& c : cases) Run(c);

  // Runs after the table because it overwrites the width that the "thiscall float" case expects to
  // be 3. The two floats go on the stack even though edx is free: thiscall takes one register
  // only.
  Run({"thiscall void",
       synthetic::kRectSetSize,
       {Bits(4.0f), Bits(2.0f)},
       rect.address,
       p,
       p,
       p,
       12,
       {},
       {},
       {}});
  EXPECT_EQ(env()[rect].width(), 4.0f);
  EXPECT_EQ(env()[rect].height(), 2.0f);
}

TEST_F(Calling, ExportsStoreTheirResultAndPopAsTheConsoleDeclaresThem) {
  const uint32_t p = testing::kPoison;
  auto thunk = [](uint32_t ordinal) { return exports::ThunkAddress(ordinal); };
  // The void case differs from "stdcall void leaves eax" above: a runtime entry stores 0 in eax
  // where a guest entry keeps the caller's value.
  const ShapeCase cases[] = {
      {"stdcall", thunk(synthetic::kExportAdd2), {20, 22}, p, p, p, p, 12, 42u, {}, {}},
      {"void stores 0", thunk(synthetic::kExportVoid), {9}, p, p, p, p, 8, 0u, {}, {}},
      {"cdecl", thunk(synthetic::kExportFormat), {2, 5, 6}, p, p, p, p, 4, 11u, {}, {}},
      {"fastcall", thunk(synthetic::kExportFastAdd), {3}, 1, 2, p, p, 8, 6u, {}, {}},
      {"64-bit result", thunk(synthetic::kExportWide), {1}, p, p, p, p, 8, 2u, 1u, {}},
  };
  for (const ShapeCase& c : cases) Run(c);
  // The void case passed 9. Finding it here shows that the body received its argument, which the 0
  // in eax cannot show.
  EXPECT_EQ(Load<uint32_t>(mem, synthetic::kLastResult), 9u);
}

TEST_F(Calling, AdaptersKnowTheirShape) {
  struct Expected {
    uint32_t address;
    CallShape shape;
  };
  // The last number of each shape but the flag is the register mask, by encoding order: bit 0 is
  // eax, bit 1 ecx, bit 6 esi. A function with variable arguments counts only its named word,
  // hence 1 for kCountWords.
  const Expected expected[] = {
      {synthetic::kAdd3, {Convention::kStdcall, Entry::kGuest, ResultKind::kEax, 3, 0, true}},
      {synthetic::kRectWidth,
       {Convention::kThiscall, Entry::kGuest, ResultKind::kSt0, 0, 1 << 1, true}},
      {synthetic::kFastOne,
       {Convention::kFastcall, Entry::kGuest, ResultKind::kEax, 1, 1 << 1, true}},
      {synthetic::kRegisterSum,
       {Convention::kRegister, Entry::kGuest, ResultKind::kEax, 0, 1 << 0 | 1 << 6, true}},
      {synthetic::kScaleWide,
       {Convention::kStdcall, Entry::kGuest, ResultKind::kEdxEax, 3, 0, true}},
      {synthetic::kCountWords, {Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 1, 0, true}},
  };
  for (const Expected& e : expected) {
    const dispatch::Row* row = nullptr;
    // There is no early exit, so if several rows share an address the last one is compared.
    for (const dispatch::Row& r : dispatch::RegisteredRows()) {
      if (r.address == e.address) row = &r;
    }
    // Must be an ASSERT: the lines below dereference row.
    ASSERT_NE(row, nullptr) << std::hex << e.address;
    EXPECT_EQ(row->shape.convention, e.shape.convention) << row->name;
    EXPECT_EQ(row->shape.result, e.shape.result) << row->name;
    EXPECT_EQ(row->shape.stack_words, e.shape.stack_words) << row->name;
    EXPECT_EQ(row->shape.register_args, e.shape.register_args) << row->name;
  }
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments. Stdcall pops 4 + 3 * 4 = 16 bytes, cdecl only the return address.
  EXPECT_EQ((Stdcall<Sum3, Entry::kRuntime>.kShape.PopBytes()), 16u);
  EXPECT_EQ((Cdecl<Sum3, Entry::kRuntimeNoGate>.kShape.PopBytes()), 4u);
}

u32 LockLike(u32 buffer, u32 flags, u32 offset, u32 size, u32 out) {
  return buffer + flags + offset + size + out;
}

TEST_F(Calling, RegisterCallsThatPopTheirStackWords) {
  // The list is matched to parameters in order: buffer comes from ecx and flags from eax, and the
  // other three are stack words.
  constexpr CallShape kShape = RegcallPop<LockLike, "ecx eax">.kShape;
  EXPECT_EQ(kShape.convention, Convention::kRegisterPop);
  EXPECT_EQ(kShape.stack_words, 3u);
  // The mask records which registers are used, not their order, so "eax ecx" would give the same
  // value.
  EXPECT_EQ(kShape.register_args, 1 << 0 | 1 << 1);
  EXPECT_EQ(kShape.PopBytes(), 16u);
  // Regcall leaves the same words for the caller.
  EXPECT_EQ((Regcall<LockLike, "ecx eax">.kShape.PopBytes()), 4u);
  ctx.ecx = 0x1000;
  ctx.eax = 0x80;
  // The checked call expects esp 16 bytes up and the callee-saved registers kept.
  EXPECT_EQ(CallChecked(RegcallPop<LockLike, "ecx eax">, kShape, {1, 2, 3}).eax, 0x1086u);
}

TEST_F(Calling, GuestFunctionPointersGoThroughTheDispatcher) {
  const Guest<synthetic::Callbacks> callbacks = PlantRecord<synthetic::Callbacks>();
  synthetic::FillCallbacks(mem, callbacks);
  const Guest<Rect> rect = PlantRecord<Rect>();
  env()[rect].width() = 3.0f;
  env()[rect].height() = 4.0f;
  // Shapes written by hand for the caller's side: two stack words, the callbacks record and the
  // value or record handed on.
  const CallShape cdecl_eax{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 2, 0, true};
  const CallShape cdecl_st0{Convention::kCdecl, Entry::kGuest, ResultKind::kSt0, 2, 0, true};
  EXPECT_EQ(CallCheckedAt(synthetic::kCallAddOne, cdecl_eax, {callbacks.address, 41}).eax, 42u);
  EXPECT_EQ(CallCheckedAt(synthetic::kCallArea, cdecl_st0, {callbacks.address, rect.address}).st0,
            12.0);

  // A fake put where the game's pointer leads is what runs.
  static uint32_t seen;
  // The fake also removes its argument, adding 8 to esp. The call puts back the esp it started
  // with, so the check of esp below holds whatever the callee pops.
  env()[callbacks].add_one() = {InstallFake([](X86Context& c, uint8_t* m) {
    seen = Load<uint32_t>(m, c.esp + 4);
    c.eax = 100;
    c.esp += 8;
  })};
  const uint32_t esp = ctx.esp;
  EXPECT_EQ(env().Call(env()[callbacks].add_one(), 7), 100u);
  EXPECT_EQ(seen, 7u);
  EXPECT_EQ(ctx.esp, esp);
  // Shows that the call went through the dispatcher rather than straight to the host function.
  EXPECT_EQ(ctx.last_target, synthetic::kFakeStart);
}

TEST_F(Calling, TheHeaderExampleRunsAsAThiscall) {
  const Guest<Billboard> billboard = PlantRecord<Billboard>();
  const Guest<Model> model = PlantRecord<Model>();
  static uint32_t node;
  // Assigned apart from the declaration, because a static's initializer would run only once even
  // if the test is repeated in one process.
  node = Allocate(44);
  env()[billboard].width() = 1.5f;
  env()[billboard].model() = model;
  env()[billboard].alloc() = {InstallFake([](X86Context& c, uint8_t* m) {
    // A wrong size gives a null node, so the 44 passed by BillboardGrow is checked as well.
    c.eax = Load<uint32_t>(m, c.esp + 4) == 44 ? node : 0;
    c.esp += 4;  // cdecl
  })};
  env()[model].radius() = 2.0f;
  ctx.ecx = billboard.address;
  const testing::CallResult result =
      CallChecked(Thiscall<BillboardGrow>, {std::bit_cast<uint32_t>(0.5f)});
  // The width grows from 1.5 to 2.0 before the product is taken, and 2.0 * 2.0 is 4.0; the old
  // width would give 3.0.
  EXPECT_EQ(result.st0, 4.0);
  EXPECT_EQ(env()[billboard].width(), 2.0f);
  EXPECT_EQ(Load<uint32_t>(mem, node), 1u);
}

TEST_F(Calling, TypedHostToGuestCalls) {
  const Guest<Rect> rect = PlantRecord<Rect>();
  env()[rect].width() = 2.5f;
  const uint32_t esp = ctx.esp;
  // A value to lose: the thiscall below loads ecx with the address of rect, and CallGuest must put
  // this back.
  ctx.ecx = 0x1234;
  EXPECT_EQ(
      dispatch::CallGuest(
          ctx, mem, GuestFn<f32(Guest<Rect>), Convention::kThiscall>{synthetic::kRectWidth}, rect),
      2.5f);
  EXPECT_EQ(ctx.ecx, 0x1234u);
  // The product is 2 to the power 32, so a result taken from eax alone would be 0.
  EXPECT_EQ(dispatch::CallGuest(ctx, mem, GuestFn<u64(u32, u32)>{synthetic::kWideProduct}, 0x10000,
                                0x10000),
            0x100000000ull);
  // 6 travels in ecx, 7 in edx and 8 on the stack; 6 * 7 + 8 is 50.
  EXPECT_EQ(dispatch::CallGuest(
                ctx, mem, GuestFn<u32(u32, u32, u32), Convention::kFastcall>{synthetic::kMulAdd}, 6,
                7, 8),
            50u);
  // Guest code that calls guest code from the host side, on the same context.
  EXPECT_EQ(CallCheckedAt(synthetic::kCallGuestFromHost,
                          {Convention::kStdcall, Entry::kGuest, ResultKind::kEax, 1, 0, true}, {5})
                .eax,
            15u);
  EXPECT_EQ(ctx.esp, esp);
  // Taking the f32 result must also have popped it from the x87 stack.
  EXPECT_EQ(ctx.fpu_top, 0u);
}

// What each call contract gives back of the caller's context after the callee changed
// every register: only esp, the general registers, or everything.
TEST_F(Calling, EachCallContractPutsBackWhatItNames) {
  // Moves esp by 0x40, which fits no pop of this call, so a right esp afterwards can only come
  // from the caller's side putting it back.
  const uint32_t scrambler = InstallFake([](X86Context& c, uint8_t*) {
    c.eax = c.ebx = c.ecx = c.edx = c.esi = c.edi = c.ebp = 0xBADBAD00;
    c.zf = 1;
    c.fpu_top = (c.fpu_top + 3) & 7;
    c.esp += 0x40;
  });
  const GuestFn<void(u32), Convention::kThiscall> fn{scrambler};
  // The contract arrives as an integral_constant type because Call needs it as a template
  // argument, and the value of an ordinary parameter is not a constant expression.
  const auto run = [&](auto contract) {
    // Each run starts from a new context; otherwise the registers left by the run before would
    // count as the caller's.
    ctx = testing::NewContext(testing::kStackTop, testing::kKpcr);
    ctx.ebx = 0x1111;
    ctx.zf = 0;
    const X86Context before = ctx;
    env().Call<decltype(contract)::value>(fn, 0x2222);
    return before;
  };
  X86Context before = run(std::integral_constant<CallContract, CallContract::kInGuest>{});
  EXPECT_EQ(ctx.esp, before.esp);
  EXPECT_EQ(ctx.ebx, 0xBADBAD00u);
  before = run(std::integral_constant<CallContract, CallContract::kRestoreGeneral>{});
  EXPECT_EQ(ctx.esp, before.esp);
  EXPECT_EQ(ctx.ebx, 0x1111u);
  EXPECT_EQ(ctx.zf, 1);
  // The x87 top stays 3 places away under this contract, since only the general registers are put
  // back.
  EXPECT_NE(ctx.fpu_top, before.fpu_top);
  before = run(std::integral_constant<CallContract, CallContract::kRestoreAll>{});
  EXPECT_EQ(ctx.esp, before.esp);
  EXPECT_EQ(ctx.ebx, 0x1111u);
  EXPECT_EQ(ctx.ebp, before.ebp);
  EXPECT_EQ(ctx.zf, 0);
  EXPECT_EQ(ctx.fpu_top, before.fpu_top);
}

// An Out parameter is one word, the address, and counts as an integer word. Under fastcall first
// is therefore in ecx, value in edx and second on the stack.
u32 StoreBoth(Out<u32> first, u32 value, Out<u16> second) {
  first.Set(value);
  second.Set(static_cast<u16>(value));
  return 0;
}

TEST_F(Calling, OutArgumentsAreWrittenOnlyWhenPassed) {
  const uint32_t first = Plant<uint32_t>(testing::kPoison).address;
  const uint32_t second = Plant<uint32_t>(testing::kPoison).address;
  ctx.ecx = first;
  ctx.edx = 0x12345678;
  CallChecked(Fastcall<StoreBoth, Entry::kRuntime>, {second});
  EXPECT_EQ(Load<uint32_t>(mem, first), 0x12345678u);
  // A u16 store changes only the low half, so the upper half of the poison word stays.
  EXPECT_EQ(Load<uint32_t>(mem, second), 0xDEAD5678u);
  // With both addresses 0 the Set calls must write nothing; first keeping its earlier value, not
  // 1, shows it.
  ctx.ecx = 0;
  ctx.edx = 1;
  CallChecked(Fastcall<StoreBoth, Entry::kRuntime>, {0});
  EXPECT_EQ(Load<uint32_t>(mem, first), 0x12345678u);
}

// Game hooks as a patch site runs them, in the frame of the routine they sit in.
constexpr uint32_t kHookFrame = testing::kStackTop - 0x400;  // the routine's ebp
// Set by the test before the hooks run. A GameHook is a plain function pointer, so the address
// cannot be captured.
uint32_t scrambler_at = 0;

u32 HookSum(Env&, HookFrame frame) {
  return frame.Argument<u32>(0) + frame.Argument<u32>(2) + frame.Local<u32>(4);
}
s16 HookNarrow(Env&, HookFrame frame) {
  return frame.Local<s16>(8);
}
u64 HookWide(Env&, HookFrame frame) {
  return frame.Argument<u64>(0);
}
f32 HookHalf(Env&, HookFrame frame) {
  return frame.Argument<f32>(1) * 0.5f;
}
// Writes through the frame even though it declines: the Ref reaches the routine's own local, and
// the false result does not undo that.
bool HookDeclines(Env&, HookFrame frame) {
  frame.Local<u32>(4) = 7;
  return false;
}
// The guest routine it calls leaves ebp elsewhere.
u32 HookAfterACall(Env& g, HookFrame frame) {
  // This call puts back only esp, so ebp is wrong afterwards. Argument still works because the
  // frame copied ebp before the hook ran.
  g.Call(GuestFn<void()>{scrambler_at});
  return frame.Argument<u32>(0);
}

TEST_F(Calling, HooksReadTheirRoutinesFrameAndStoreATypedResult) {
  scrambler_at = InstallFake([](X86Context& c, uint8_t*) { c.ebp = c.eax = 0xBADBAD00; });
  const uint32_t p = testing::kPoison;
  struct Case {
    const char* name;
    GameHook hook;
    bool did;
    uint32_t local_after;  // at ebp - 4, which holds 44
    uint32_t eax;
    std::optional<uint32_t> edx = {};
    std::optional<double> st0 = {};
  };
  const Case cases[] = {
      {"arguments at ebp + 8 + 4i, locals below ebp", Hook<HookSum>, true, 44, 11 + 33 + 44},
      {"an s16 result sign-extended into eax", Hook<HookNarrow>, true, 44, 0xFFFFFFFE},
      {"a u64 result in edx:eax", Hook<HookWide>, true, 44, 11, Bits(2.5f)},
      {"an f32 result on the x87 stack", Hook<HookHalf>, true, 44, p, {}, 1.25},
      {"a bool hook stores nothing", Hook<HookDeclines>, false, 7, p},
      {"the slot holds a bool hook as it is", HookDeclines, false, 7, p},
      {"a guest call does not move the frame", Hook<HookAfterACall>, true, 44, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [i, word] : {std::pair{0u, 11u}, {1u, Bits(2.5f)}, {2u, 33u}}) {
      Store<u32>(mem, kHookFrame + 8 + 4 * i, word);
    }
    Store<u32>(mem, kHookFrame - 4, 44);
    // The upper half is zero, so the 0xFFFFFFFE expected in eax must come from widening an s16,
    // not from copying the whole word.
    Store<u32>(mem, kHookFrame - 8, 0xFFFE);
    ctx.ebp = kHookFrame;
    // Below the locals, so that what a hook pushes for a guest call does not overwrite them.
    ctx.esp = kHookFrame - 0x40;
    ctx.eax = ctx.edx = p;
    const uint32_t top = ctx.fpu_top;
    Env g = env();
    EXPECT_EQ(c.hook(g, HookFrame(g)), c.did);
    EXPECT_EQ(ctx.eax, c.eax);
    // Without an expected edx the register must still hold the poison value.
    EXPECT_EQ(ctx.edx, c.edx.value_or(p));
    if (c.st0) {
      ASSERT_EQ(ctx.fpu_top, (top - 1) & 7);
      EXPECT_EQ(cpu::FpuPop(ctx), *c.st0);
    }
    // After the pop above the top is back; for the other hooks this shows that nothing was pushed.
    EXPECT_EQ(ctx.fpu_top, top);
    EXPECT_EQ(Load<u32>(mem, kHookFrame - 4), c.local_after);
  }
}

// Pass-through prologues: typed code in front of the game's own function at an address.
std::vector<u32> prologue_saw;
std::vector<u32> body_saw;
uint32_t body_esp = 0;

// Env takes no argument word, so a and b are the first two words of the convention. A prologue has
// to return void, as the result is the body's.
void SeeTwo(Env&, u32 a, u32 b) {
  prologue_saw = {a, b};
}
// The context parameter lets it record esp as the body sees it.
u32 MultiplyTwo(X86Context& c, u32 a, u32 b) {
  body_saw = {a, b};
  body_esp = c.esp;
  return a * b;
}

constexpr uint32_t kStdcallAt = synthetic::kFakeStart + 0x800;
constexpr uint32_t kCdeclAt = kStdcallAt + 0x10;
constexpr uint32_t kThiscallAt = kStdcallAt + 0x20;
constexpr uint32_t kFastcallAt = kStdcallAt + 0x30;
// Its value appears in the trap message expected at the end, so moving these addresses means
// changing that text.
constexpr uint32_t kNoBodyAt = kStdcallAt + 0x40;

class Prologues : public Calling {
 protected:
  // The base fixture is set up first, then the table is built anew from the registered rows plus
  // these. Each of the first four addresses has a body and a prologue in front of it; the last has
  // only the prologue.
  void SetUp() override {
    Calling::SetUp();
    std::vector<dispatch::Row> rows(dispatch::RegisteredRows().begin(),
                                    dispatch::RegisteredRows().end());
    rows.insert(rows.end(), {
                                QV_ROW(kStdcallAt, Stdcall, MultiplyTwo),
                                QV_PROLOGUE_ROW(kStdcallAt, Stdcall, SeeTwo),
                                QV_ROW(kCdeclAt, Cdecl, MultiplyTwo),
                                QV_PROLOGUE_ROW(kCdeclAt, Cdecl, SeeTwo),
                                QV_ROW(kThiscallAt, Thiscall, MultiplyTwo),
                                QV_PROLOGUE_ROW(kThiscallAt, Thiscall, SeeTwo),
                                QV_ROW(kFastcallAt, Fastcall, MultiplyTwo),
                                QV_PROLOGUE_ROW(kFastcallAt, Fastcall, SeeTwo),
                                QV_PROLOGUE_ROW(kNoBodyAt, Stdcall, SeeTwo),
                            });
    // A fatal failure in SetUp keeps the test body from running on an incomplete table.
    ASSERT_TRUE(dispatch::BuildFrom(synthetic::Image(), rows));
  }
};

TEST_F(Prologues, ReadTypedArgumentsThenRunTheBodyOnTheCallersStack) {
  struct Case {
    const char* name;
    uint32_t address;
    CallShape shape;
    std::vector<uint32_t> stack;
    uint32_t ecx = 0;
    uint32_t edx = 0;
  };
  const Case cases[] = {
      {"stdcall", kStdcallAt, Prologue<SeeTwo, Convention::kStdcall, kStdcallAt>.kShape, {6, 7}},
      {"cdecl", kCdeclAt, Prologue<SeeTwo, Convention::kCdecl, kCdeclAt>.kShape, {6, 7}},
      {"thiscall",
       kThiscallAt,
       Prologue<SeeTwo, Convention::kThiscall, kThiscallAt>.kShape,
       {7},
       6},
      {"fastcall",
       kFastcallAt,
       Prologue<SeeTwo, Convention::kFastcall, kFastcallAt>.kShape,
       {},
       6,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prologue_saw.clear();
    body_saw.clear();
    ctx.ecx = c.ecx;
    ctx.edx = c.edx;
    // Where esp stands once the arguments and the return address are pushed: 12 bytes down for two
    // stack words, 4 for the fastcall case. The body must see this same value, as nothing may be
    // pushed between prologue and body.
    const uint32_t esp_at_call = ctx.esp - 4 * static_cast<uint32_t>(c.stack.size()) - 4;
    // The shape's pops and result are the body's: the fixture checks esp and eax.
    EXPECT_EQ(CallCheckedAt(c.address, c.shape, c.stack).eax, 42u);
    EXPECT_EQ(prologue_saw, (std::vector<u32>{6, 7}));
    EXPECT_EQ(body_saw, (std::vector<u32>{6, 7}));
    EXPECT_EQ(body_esp, esp_at_call);
    EXPECT_EQ(c.shape.entry, Entry::kRuntime);
    ctx.esp = testing::NewContext(testing::kStackTop, 0).esp;
  }
}

TEST_F(Prologues, WithoutABodyUnderItTheRowTrapsWithItsAddress) {
  // The statement runs in a child process, so the trap ends the child while the test goes on, and
  // the text is matched against what the child wrote to stderr.
  EXPECT_EXIT(
      CallCheckedAt(kNoBodyAt, Prologue<SeeTwo, Convention::kStdcall, kNoBodyAt>.kShape, {6, 7}),
      ::testing::KilledBySignal(SIGTRAP),
      "guest trap at 00C02840: the game's own function under the replacement is not in "
      "the image");
}

}  // namespace
}  // namespace qv::calling_test
