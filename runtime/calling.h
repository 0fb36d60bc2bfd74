#pragma once
// Typed functions in the guest's calling conventions. An adapter (Cdecl<F>, Stdcall<F>,
// Thiscall<F>, Fastcall<F>, Regcall<F, "ecx esi">, RegcallPop<F, "ecx eax">) turns a typed C++
// function into the host function shape: it reads the arguments from the guest stack and registers,
// stores the result in eax, edx:eax or on the x87 stack and pops esp as the convention says.
// GuestFn is a typed guest function pointer, called through the dispatcher. X87<F> is the
// form of the replacements of the game's x87 maths routines. Game hooks, which the game's
// code calls at its patch sites, read the calling routine's frame through a HookFrame
// (Hook<F>); Prologue<F, C, address> runs typed code in front of the game's own function
// at an address, which then runs as if called directly.
//
// A call from host code into guest code names what it gives back of the caller's
// registers, its CallContract:
//   kInGuest         g.Call(fn, ...): a call of guest code through a function word, as the
//                    translated code makes it; only esp is put back, every other register
//                    is as the callee left it.
//   kRestoreGeneral  g.Call<CallContract::kRestoreGeneral>(fn, ...), dispatch::CallGuest:
//                    the eight general registers are put back, flags and the x87, MMX and
//                    XMM state are as the guest left them; the gate is taken around the
//                    call when the thread does not hold it. Left by an exception, only the
//                    gate is given back.
//   kRestoreAll      g.Call<CallContract::kRestoreAll>(fn, ...): the kRestoreGeneral call
//                    with the whole context (every field of X86Context) put back after it,
//                    for game hooks: the routine that called the hook goes on as if nothing
//                    had run.
// Fixed guest entries are GuestFn constants, e.g.
//   constexpr GuestFn<void(Guest<Widget>), Convention::kThiscall> kDrawWidget{0x11B18};

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/call_shape.h"
#include "runtime/cpu.h"
#include "runtime/dispatch.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/args.h"
#include "runtime/kernel/gate.h"
#include "runtime/x86_context.h"

namespace qv {

// A typed guest function pointer (4 bytes in guest memory), e.g.
// GuestFn<u32(Guest<Node>, u32), Convention::kStdcall>.
template <class Signature, Convention C = Convention::kCdecl>
struct GuestFn;

template <class R, class... A, Convention C>
struct GuestFn<R(A...), C> {
  static_assert(C != Convention::kRegister && C != Convention::kRegisterPop,
                "register calls are not made through pointers");
  uint32_t address = 0;

  constexpr explicit operator bool() const { return address != 0; }
  friend constexpr bool operator==(GuestFn, GuestFn) = default;
};

// A cdecl function that takes more arguments than it names (a formatter), R(A...) the named
// ones: a call passes them and any further words.
template <class Signature>
struct VarargsFn;

template <class R, class... A>
struct VarargsFn<R(A...)> {
  uint32_t address = 0;

  constexpr explicit operator bool() const { return address != 0; }
  friend constexpr bool operator==(VarargsFn, VarargsFn) = default;
};

struct Env;

enum class CallContract : uint8_t { kInGuest, kRestoreGeneral, kRestoreAll };

namespace detail {

template <class T>
inline constexpr bool kIsWide =
    std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, double>;

// Guest words an argument of type T occupies.
template <class T>
constexpr uint32_t WordCount() {
  static_assert(kIsWide<T> || (GuestScalar<T> && sizeof(T) <= 4),
                "a guest argument is a value of one or two words");
  return kIsWide<T> ? 2 : 1;
}

template <class T>
T FromWord(uint32_t word) {
  if constexpr (std::is_same_v<T, bool>) {
    return (word & 0xFF) != 0;  // a bool travels in the low byte
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(word);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(word);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(word));
  } else {
    std::array<uint8_t, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &word, sizeof(T));
    return std::bit_cast<T>(bytes);
  }
}

template <class T>
T FromWords(uint32_t low, uint32_t high) {
  const uint64_t bits = low | uint64_t{high} << 32;
  if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(bits);
  } else {
    return static_cast<T>(bits);
  }
}

template <class T>
uint32_t ToWord(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? 1 : 0;
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<uint32_t>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint32_t>(value);  // signed values are sign-extended
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
    uint32_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof(T));
    return word;
  }
}

template <class T>
uint64_t ToWide(T value) {
  if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<uint64_t>(value);
  } else {
    return static_cast<uint64_t>(value);
  }
}

template <class R>
constexpr ResultKind KindOf() {
  if constexpr (std::is_void_v<R>) {
    return ResultKind::kNone;
  } else if constexpr (std::is_floating_point_v<R>) {
    return ResultKind::kSt0;
  } else if constexpr (kIsWide<R>) {
    return ResultKind::kEdxEax;
  } else {
    static_assert(GuestScalar<R> && sizeof(R) <= 4, "a result is a value of one or two words");
    return ResultKind::kEax;
  }
}

template <class R>
void StoreResult(X86Context& ctx, R value) {
  if constexpr (std::is_floating_point_v<R>) {
    cpu::FpuPush(ctx, static_cast<double>(value));
  } else if constexpr (kIsWide<R>) {
    const uint64_t bits = ToWide(value);
    ctx.eax = static_cast<uint32_t>(bits);
    ctx.edx = static_cast<uint32_t>(bits >> 32);
  } else {
    ctx.eax = ToWord(value);
  }
}

// The result of a guest call from eax, edx:eax or the x87 stack (popped).
template <class R>
R TakeResult(X86Context& ctx, uint32_t eax, uint32_t edx) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_floating_point_v<R>) {
    return static_cast<R>(cpu::FpuPop(ctx));
  } else if constexpr (kIsWide<R>) {
    return FromWords<R>(eax, edx);
  } else {
    return FromWord<R>(eax);
  }
}

// A register list spelt as text, "ecx esi eax", for register calls.
template <size_t N>
struct RegisterList {
  char text[N];
  constexpr RegisterList(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

void NotARegisterName();  // not constexpr: a bad name in a register list does not compile

struct ParsedRegisters {
  std::array<Reg, 8> regs{};
  uint32_t count = 0;
};

template <size_t N>
constexpr ParsedRegisters ParseRegisters(const RegisterList<N>& list) {
  constexpr const char* kNames[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  ParsedRegisters parsed;
  size_t i = 0;
  while (i + 1 < N) {
    if (list.text[i] == ' ' || list.text[i] == ',') {
      ++i;
      continue;
    }
    int found = -1;
    for (int r = 0; r < 8 && i + 3 <= N - 1; ++r) {
      if (list.text[i] == kNames[r][0] && list.text[i + 1] == kNames[r][1] &&
          list.text[i + 2] == kNames[r][2]) {
        found = r;
      }
    }
    if (found < 0 || parsed.count == 8) NotARegisterName();
    parsed.regs[parsed.count++] = static_cast<Reg>(found);
    i += 3;
  }
  return parsed;
}

template <class P>
inline constexpr bool kIsSpecial = std::is_same_v<std::remove_cvref_t<P>, Env> ||
                                   std::is_same_v<std::remove_cvref_t<P>, X86Context> ||
                                   std::is_same_v<std::remove_cvref_t<P>, kernel::Args>;

template <class P>
constexpr uint32_t WordsOf() {
  if constexpr (kIsSpecial<P>) {
    return 0;
  } else if constexpr (kIsOut<std::remove_cvref_t<P>>) {
    return 1;
  } else {
    return WordCount<std::remove_cvref_t<P>>();
  }
}

// Where one parameter comes from.
struct Place {
  enum Kind : uint8_t { kSpecial, kRegister, kStack } kind = kStack;
  Reg reg = Reg::kEax;
  uint8_t word = 0;  // first stack word
};

template <class... P>
struct Layout {
  static constexpr size_t kCount = sizeof...(P);
  std::array<Place, kCount> places{};
  uint32_t stack_words = 0;
  uint8_t register_mask = 0;
};

template <Convention C, ParsedRegisters kRegs, class... P>
constexpr Layout<P...> MakeLayout() {
  Layout<P...> layout;
  constexpr std::array<bool, sizeof...(P)> special = {kIsSpecial<P>...};
  constexpr std::array<uint32_t, sizeof...(P)> words = {WordsOf<P>()...};
  constexpr std::array<bool, sizeof...(P)> integer = {
      (!kIsSpecial<P> && !std::is_floating_point_v<std::remove_cvref_t<P>> &&
       !kIsWide<std::remove_cvref_t<P>>)...};
  ParsedRegisters regs;
  if constexpr (C == Convention::kThiscall) {
    regs.regs[0] = Reg::kEcx;
    regs.count = 1;
  } else if constexpr (C == Convention::kFastcall) {
    regs.regs[0] = Reg::kEcx;
    regs.regs[1] = Reg::kEdx;
    regs.count = 2;
  } else if constexpr (C == Convention::kRegister || C == Convention::kRegisterPop) {
    regs = kRegs;
  }
  uint32_t next_reg = 0;
  bool first = true;
  for (size_t i = 0; i < sizeof...(P); ++i) {
    Place& place = layout.places[i];
    if (special[i]) {
      place.kind = Place::kSpecial;
      continue;
    }
    // thiscall: this only; fastcall: the first two integer words; register calls: in order.
    const bool eligible = C == Convention::kThiscall   ? first
                          : C == Convention::kFastcall ? integer[i]
                                                       : words[i] == 1;
    first = false;
    if (next_reg < regs.count && eligible) {
      place.kind = Place::kRegister;
      place.reg = regs.regs[next_reg++];
      layout.register_mask |= static_cast<uint8_t>(1u << static_cast<int>(place.reg));
    } else {
      place.kind = Place::kStack;
      place.word = static_cast<uint8_t>(layout.stack_words);
      layout.stack_words += words[i];
    }
  }
  return layout;
}

// The parameter at `place` of a function entered with esp = entry_esp.
template <class P, Place kPlace>
decltype(auto) ReadParam(Env& env, const kernel::Args& args, X86Context& ctx, uint8_t* mem) {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<T, Env>) {
    return static_cast<P>(env);
  } else if constexpr (std::is_same_v<T, X86Context>) {
    return static_cast<P>(ctx);
  } else if constexpr (std::is_same_v<T, kernel::Args>) {
    return static_cast<P>(args);
  } else if constexpr (kIsOut<T>) {
    return T(mem, kPlace.kind == Place::kRegister ? Gpr(ctx, kPlace.reg) : args[kPlace.word]);
  } else if constexpr (kPlace.kind == Place::kRegister) {
    return FromWord<T>(Gpr(ctx, kPlace.reg));
  } else if constexpr (kIsWide<T>) {
    return FromWords<T>(args[kPlace.word], args[kPlace.word + 1u]);
  } else {
    return FromWord<T>(args[kPlace.word]);
  }
}

template <auto F, Convention C, Entry E, RegisterList kRegs, class Signature = decltype(F)>
struct Adapter;

template <auto F, Convention C, Entry E, RegisterList kRegs, class R, class... P>
struct Adapter<F, C, E, kRegs, R (*)(P...)> {
  static constexpr Layout<P...> kLayout = MakeLayout<C, ParseRegisters(kRegs), P...>();
  static_assert((C != Convention::kRegister && C != Convention::kRegisterPop) ||
                    std::popcount(kLayout.register_mask) == ParseRegisters(kRegs).count,
                "every register of a register call takes one parameter of a word");
  static constexpr CallShape kShape = {
      C, E, KindOf<R>(), static_cast<uint8_t>(kLayout.stack_words), kLayout.register_mask, true};

  static void Call(X86Context& ctx, uint8_t* mem) {
    if constexpr (E == Entry::kRuntime) kernel::GateEntryCheck();
    const uint32_t entry_esp = ctx.esp;
    Invoke(ctx, mem, std::index_sequence_for<P...>{});
    ctx.esp = entry_esp + kShape.PopBytes();
  }

  constexpr operator HostFunction() const { return &Call; }
  void operator()(X86Context& ctx, uint8_t* mem) const { Call(ctx, mem); }

 private:
  template <size_t... I>
  static void Invoke(X86Context& ctx, uint8_t* mem, std::index_sequence<I...>);
};

enum class X87Args : uint8_t {
  kSt0,   // the one argument in ST(0)
  kStack  // doubles on the guest stack, left there for the caller
};

template <auto F, X87Args kArgs, class Signature = decltype(F)>
struct X87Adapter;

template <auto F, X87Args kArgs, class... P>
struct X87Adapter<F, kArgs, double (*)(P...)> {
  static_assert((std::is_same_v<P, double> && ...), "an x87 routine takes doubles");
  static_assert(kArgs == X87Args::kStack || sizeof...(P) == 1,
                "an x87 routine with its argument in ST(0) takes one");

  static void Call(X86Context& ctx, uint8_t* mem) {
    kernel::GateEntryCheck();
    double& st0 = cpu::St(ctx, 0);
    if constexpr (kArgs == X87Args::kSt0) {
      st0 = F(st0);
    } else {
      st0 = Invoke(kernel::Args(mem, ctx.esp), std::index_sequence_for<P...>{});
    }
    ctx.esp += 4;
  }

  constexpr operator HostFunction() const { return &Call; }
  void operator()(X86Context& ctx, uint8_t* mem) const { Call(ctx, mem); }

 private:
  template <size_t... I>
  static double Invoke(const kernel::Args& args, std::index_sequence<I...>) {
    return F(FromWords<double>(args[2 * I], args[2 * I + 1])...);
  }
};

// A call through a guest function pointer from guest code: arguments pushed, the sentinel
// return address pushed, the dispatcher, the result taken, esp back where it was.
template <class R, Convention C, class... A>
R CallThrough(X86Context& ctx, uint8_t* mem, uint32_t target, const A&... args);

template <Convention C, class... A>
struct CallArgs {
  static constexpr Layout<A...> kLayout = MakeLayout<C, ParsedRegisters{}, A...>();
  uint32_t words[kLayout.stack_words > 0 ? kLayout.stack_words : 1] = {};
  dispatch::detail::RegisterArgs registers{
      static_cast<uint32_t>(std::popcount(kLayout.register_mask)), 0, 0};

  explicit CallArgs(const A&... args) { Fill(std::index_sequence_for<A...>{}, args...); }

 private:
  template <size_t... I>
  void Fill(std::index_sequence<I...>, const A&... args) {
    (Put<kLayout.places[I]>(args), ...);
  }

  template <Place kPlace, class T>
  void Put(const T& value) {
    if constexpr (kPlace.kind == Place::kRegister) {
      (kPlace.reg == Reg::kEcx ? registers.ecx : registers.edx) = ToWord(value);
    } else if constexpr (kIsWide<T>) {
      const uint64_t bits = ToWide(value);
      words[kPlace.word] = static_cast<uint32_t>(bits);
      words[kPlace.word + 1] = static_cast<uint32_t>(bits >> 32);
    } else {
      words[kPlace.word] = ToWord(value);
    }
  }
};

}  // namespace detail

// The calling guest thread as typed code sees it: its registers and guest memory.
namespace detail {

template <class T>
struct NumberKindOf {
  using Type = T;
};
template <class T>
struct NumberKindOf<Ref<T>> {
  using Type = T;
};

template <class Param, class Given>
inline constexpr bool kChangesNumberKind =
    ((std::is_integral_v<Param> ||
      std::is_enum_v<Param>)&&std::is_floating_point_v<typename NumberKindOf<Given>::Type>) ||
    (std::is_floating_point_v<Param> && std::is_integral_v<typename NumberKindOf<Given>::Type>);

}  // namespace detail

struct Env {
  X86Context& ctx;
  uint8_t* mem;

  // The record, or a reference to the value, that a guest pointer points to.
  template <class T>
  auto operator[](Guest<T> p) const {
    return Deref(mem, p);
  }
  template <class T>
  auto operator[](Ref<Guest<T>> p) const {
    return Deref(mem, p.Get());
  }

  template <GuestScalar T>
  T Load(uint32_t address) const {
    return qv::Load<T>(mem, address);
  }
  template <GuestScalar T>
  void Store(uint32_t address, T value) const {
    qv::Store(mem, address, value);
  }

  // A call through a guest function pointer, always through the dispatcher: the game may
  // have replaced the target, and tests install fakes there. K says which registers are
  // put back afterwards (see CallContract above).
  template <CallContract K = CallContract::kInGuest, class R, class... A, Convention C>
  R Call(GuestFn<R(A...), C> fn, std::type_identity_t<A>... args) const;
  // A float given for a word, or a word for a float, would be converted by value, not
  // passed as its bits: the caller says which it means.
  template <CallContract K = CallContract::kInGuest, class R, class... A, Convention C,
            class... Given>
  requires(sizeof...(A) == sizeof...(Given) &&
           (detail::kChangesNumberKind<A, std::remove_cvref_t<Given>> || ...)) R
      Call(GuestFn<R(A...), C> fn, Given&&... args)
  const = delete;
  template <CallContract K = CallContract::kInGuest, class R, class... A, Convention C>
  R Call(Ref<GuestFn<R(A...), C>> fn, std::type_identity_t<A>... args) const {
    return Call<K>(fn.Get(), args...);
  }
  template <CallContract K = CallContract::kInGuest, class R, class... A, Convention C,
            class... Given>
  requires(sizeof...(A) == sizeof...(Given) &&
           (detail::kChangesNumberKind<A, std::remove_cvref_t<Given>> || ...)) R
      Call(Ref<GuestFn<R(A...), C>> fn, Given&&... args)
  const = delete;
  // The named arguments, then further words of the types given.
  template <CallContract K = CallContract::kInGuest, class R, class... A, class... Given>
  R Call(VarargsFn<R(A...)> fn, Given... given) const {
    static_assert(sizeof...(Given) >= sizeof...(A), "a call passes every named argument");
    const std::tuple<Given...> words(given...);
    return [&]<size_t... I, size_t... J>(std::index_sequence<I...>, std::index_sequence<J...>) {
      using Named =
          GuestFn<R(A..., std::tuple_element_t<sizeof...(A) + J, std::tuple<Given...>>...)>;
      return Call<K>(Named{fn.address}, std::get<I>(words)...,
                     std::get<sizeof...(A) + J>(words)...);
    }
    (std::make_index_sequence<sizeof...(A)>{},
     std::make_index_sequence<sizeof...(Given) - sizeof...(A)>{});
  }
};

namespace detail {

template <auto F, Convention C, Entry E, RegisterList kRegs, class R, class... P>
template <size_t... I>
void Adapter<F, C, E, kRegs, R (*)(P...)>::Invoke(X86Context& ctx, uint8_t* mem,
                                                  std::index_sequence<I...>) {
  Env env{ctx, mem};
  const kernel::Args args(mem, ctx.esp);
  // The reads are plain loads, so their order does not matter.
  if constexpr (std::is_void_v<R>) {
    F(ReadParam<P, kLayout.places[I]>(env, args, ctx, mem)...);
    if constexpr (E != Entry::kGuest) ctx.eax = 0;
  } else {
    StoreResult<R>(ctx, F(ReadParam<P, kLayout.places[I]>(env, args, ctx, mem)...));
  }
}

template <class R, Convention C, class... A>
R CallThrough(X86Context& ctx, uint8_t* mem, uint32_t target, const A&... args) {
  const CallArgs<C, A...> call(args...);
  const uint32_t esp_before = ctx.esp;
  if (call.registers.count >= 1) ctx.ecx = call.registers.ecx;
  if (call.registers.count >= 2) ctx.edx = call.registers.edx;
  // esp is kept in a register and written to the context once: a store into guest memory
  // could alias the context, so each push would otherwise write esp back and read it again.
  uint32_t esp = esp_before;
  for (uint32_t i = call.kLayout.stack_words; i-- > 0;) {
    esp -= 4;
    Store(mem, esp, call.words[i]);
  }
  esp -= 4;
  Store(mem, esp, dispatch::ReturnSentinel);
  ctx.esp = esp;
  dispatch::CallIndirect(ctx, mem, target);
  ctx.esp = esp_before;
  return TakeResult<R>(ctx, ctx.eax, ctx.edx);
}

}  // namespace detail

// Adapters: typed function F in a guest calling convention, as a host function that also
// carries its shape. Entry::kRuntime for kernel exports and library replacements.
template <auto F, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kCdecl, E, ""> Cdecl{};
template <auto F, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kStdcall, E, ""> Stdcall{};
template <auto F, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kThiscall, E, ""> Thiscall{};
template <auto F, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kFastcall, E, ""> Fastcall{};
// Arguments in the named registers in order ("ecx esi eax"), any others on the stack,
// removed by the caller.
template <auto F, detail::RegisterList kRegs, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kRegister, E, kRegs> Regcall{};
// The same, with the stack arguments removed by the function itself.
template <auto F, detail::RegisterList kRegs, Entry E = Entry::kGuest>
inline constexpr detail::Adapter<F, Convention::kRegisterPop, E, kRegs> RegcallPop{};
// A replacement of the game's x87 maths routine F (double F(double...)): the gate check
// of a runtime entry, the arguments from ST(0) or the stack, the result written into
// ST(0) without moving the stack top, and 4 added to esp for the return address.
using detail::X87Args;
template <auto F, X87Args kArgs = X87Args::kSt0>
inline constexpr detail::X87Adapter<F, kArgs> X87{};

namespace dispatch {

// A typed host-to-guest call: CallGuest with the arguments laid out by the pointer's
// convention and the result taken from eax, edx:eax or the x87 stack.
template <class R, class... A, Convention C>
R CallGuest(X86Context& ctx, uint8_t* mem, GuestFn<R(A...), C> fn,
            std::type_identity_t<A>... args) {
  const qv::detail::CallArgs<C, A...> call(args...);
  const detail::GuestResult result = detail::CallGuestCore(
      ctx, mem, fn.address, call.words, call.kLayout.stack_words, call.registers);
  return qv::detail::TakeResult<R>(ctx, result.eax, result.edx);
}

}  // namespace dispatch

template <CallContract K, class R, class... A, Convention C>
R Env::Call(GuestFn<R(A...), C> fn, std::type_identity_t<A>... args) const {
  if constexpr (K == CallContract::kInGuest) {
    return detail::CallThrough<R, C, A...>(ctx, mem, fn.address, args...);
  } else if constexpr (K == CallContract::kRestoreGeneral) {
    return dispatch::CallGuest(ctx, mem, fn, args...);
  } else if constexpr (std::is_void_v<R>) {
    const X86Context saved = ctx;
    dispatch::CallGuest(ctx, mem, fn, args...);
    ctx = saved;
  } else {
    const X86Context saved = ctx;
    const R result = dispatch::CallGuest(ctx, mem, fn, args...);
    ctx = saved;
    return result;
  }
}

// The frame of the routine that a game hook runs in, read through the hook's Env: the
// routine's arguments above its ebp, its locals below. Taken when the hook is entered, so
// the guest calls the hook makes do not move it.
class HookFrame {
 public:
  explicit HookFrame(const Env& g) : mem_(g.mem), ebp_(g.ctx.ebp) {}

  // Argument i of the routine, counted from 0: the word at ebp + 8 + 4i.
  template <GuestScalar T>
  Ref<T> Argument(u32 i) const {
    return Ref<T>(mem_, ebp_ + 8 + 4 * i);
  }
  // The local at ebp - offset.
  template <GuestScalar T>
  Ref<T> Local(u32 offset) const {
    return Ref<T>(mem_, ebp_ - offset);
  }

 private:
  uint8_t* mem_;
  u32 ebp_;
};

// A game hook as a patch site's slot holds it: true when it did the work, which at a
// replacing site skips the routine's own instructions.
using GameHook = bool (*)(Env&, HookFrame);

// The game hook of F(Env&, HookFrame). F gives bool, whether it did the work, or a guest
// value that stands for what the instructions it replaces compute, which Hook<F> stores
// where a result goes (eax, edx:eax or ST(0)) before it gives true.
template <auto F>
bool Hook(Env& g, HookFrame frame) {
  using R = decltype(F(g, frame));
  if constexpr (std::is_same_v<R, bool>) {
    return F(g, frame);
  } else {
    detail::StoreResult<R>(g.ctx, F(g, frame));
    return true;
  }
}

namespace detail {

template <auto F, Convention C, uint32_t kAddress, class Signature = decltype(F)>
struct PrologueAdapter;

template <auto F, Convention C, uint32_t kAddress, class... P>
struct PrologueAdapter<F, C, kAddress, void (*)(P...)> {
  static_assert(C != Convention::kRegister && C != Convention::kRegisterPop,
                "a prologue stands in front of a stack call");
  static constexpr Layout<P...> kLayout = MakeLayout<C, ParsedRegisters{}, P...>();
  // The result and the pops are the body's; the library routines that prologues stand in
  // front of answer in eax.
  static constexpr CallShape kShape = {C,
                                       Entry::kRuntime,
                                       ResultKind::kEax,
                                       static_cast<uint8_t>(kLayout.stack_words),
                                       kLayout.register_mask,
                                       true};

  static void Call(X86Context& ctx, uint8_t* mem) {
    kernel::GateEntryCheck();
    Invoke(ctx, mem, std::index_sequence_for<P...>{});
    dispatch::RunDisplaced(ctx, mem, kAddress);
  }

  constexpr operator HostFunction() const { return &Call; }
  void operator()(X86Context& ctx, uint8_t* mem) const { Call(ctx, mem); }

 private:
  template <size_t... I>
  static void Invoke(X86Context& ctx, uint8_t* mem, std::index_sequence<I...>) {
    Env env{ctx, mem};
    const kernel::Args args(mem, ctx.esp);
    F(ReadParam<P, kLayout.places[I]>(env, args, ctx, mem)...);
  }
};

}  // namespace detail

// A pass-through prologue at kAddress: the gate check, F's typed arguments read as
// convention C lays them out (F gives nothing), F run, then the translated function that
// the row displaces at kAddress run on the unchanged context, making the call's result
// and pops. A row without a body under it traps with its address. Bound by
// QV_PROLOGUE_ROW(address, Stdcall, d3d::hle_D3D_LockSurfaceHook).
template <auto F, Convention C, uint32_t kAddress>
inline constexpr detail::PrologueAdapter<F, C, kAddress> Prologue{};

// The forwarding form, for functions that end by jumping to another: F(Env&, arguments)
// gives the GuestFn to go on at, and Forward<F> jumps there through the dispatcher with no
// push, so the target sees its caller's return address and arguments and leaves esp, eax
// and the x87 stack as it would for that caller. Its shape is the target's.
namespace detail {

template <auto F, class Signature = decltype(F)>
struct Forwarder;

template <auto F, class R, class... A, Convention C, class... P>
struct Forwarder<F, GuestFn<R(A...), C> (*)(P...)> {
  static constexpr Layout<P...> kLayout = MakeLayout<C, ParsedRegisters{}, P...>();
  static constexpr Layout<A...> kTargetLayout = MakeLayout<C, ParsedRegisters{}, A...>();
  static_assert(kLayout.stack_words == kTargetLayout.stack_words &&
                    kLayout.register_mask == kTargetLayout.register_mask,
                "a forwarder takes the arguments of the function it forwards to");
  static constexpr CallShape kShape = {C,
                                       Entry::kGuest,
                                       KindOf<R>(),
                                       static_cast<uint8_t>(kLayout.stack_words),
                                       kLayout.register_mask,
                                       true};

  static void Call(X86Context& ctx, uint8_t* mem) {
    const uint32_t target = Target(ctx, mem, std::index_sequence_for<P...>{});
    dispatch::CallIndirect(ctx, mem, target);
  }

  constexpr operator HostFunction() const { return &Call; }
  void operator()(X86Context& ctx, uint8_t* mem) const { Call(ctx, mem); }

 private:
  template <size_t... I>
  static uint32_t Target(X86Context& ctx, uint8_t* mem, std::index_sequence<I...>) {
    Env env{ctx, mem};
    const kernel::Args args(mem, ctx.esp);
    return F(ReadParam<P, kLayout.places[I]>(env, args, ctx, mem)...).address;
  }
};

}  // namespace detail

template <auto F>
inline constexpr detail::Forwarder<F> Forward{};

}  // namespace qv
