#pragma once
// A function of the engine's and the game's table as a typed constant: `sym::game::Name`
// carries its table address (the guest entry or the stand-in), its thunk-table slot and the
// typed GuestFn its row gives, so a call reads g.Call(sym::game::ObjectFromHandle, handle)
// and a call with the wrong arguments does not compile. Each subsystem's rows are one file,
// symbols/<library>/<folder>.def, read by its header symbols/<library>/<folder>.h as these
// constants and by symbols/table.cpp as the table. A row:
//   QV_FN(Name, entry, convention, library, built, signature)
//   QV_FN_SLOT(Name, entry, slot, convention, library, built, signature)
//   QV_FN_REG(Name, entry, Register or RegisterPop, registers, library, built, signature)
//   QV_FN_AT(Family, entry, convention, library, built, signature)  // game::Family<entry>
//   QV_ALIAS(Other, Name)  // another name of the function, never looked up
// The entry is an address or StandIn(index) (runtime/dispatch.h); the signature is the
// guest's view of the function: this first for a method, a word for a pointer, and `...`
// last where a cdecl function takes more arguments than it names.

#include <cstdint>
#include <type_traits>

#include "runtime/call_shape.h"
#include "runtime/calling.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/args.h"
#include "symbols/families.h"

namespace qv::sym {

// What a register call's row names of it: only its entry, since it is not called through
// a pointer.
template <class Signature, Convention C>
struct RegisterEntry {
  uint32_t address = 0;
};

template <class Signature, Convention C>
inline constexpr bool kThroughRegisters =
    C == Convention::kRegister || C == Convention::kRegisterPop;

// The typed pointer a row's signature gives: a varargs row's names its named words.
template <class Signature, Convention C>
struct PointerOf {
  using type = GuestFn<Signature, C>;
};
template <class R, class... A, Convention C>
struct PointerOf<R(A..., ...), C> {
  static_assert(C == Convention::kCdecl, "only the caller can remove arguments it chose");
  using type = VarargsFn<R(A...)>;
};

// The constant of one row; `Name` is a type named after the function, so that a mismatched
// call's message names it.
template <class Signature, Convention C, class Name>
struct Function : std::conditional_t<kThroughRegisters<Signature, C>, RegisterEntry<Signature, C>,
                                     typename PointerOf<Signature, C>::type> {
  uint32_t slot = 0;

  // The typed pointer itself, where two functions meet in one expression.
  constexpr typename PointerOf<Signature, C>::type fn() const { return {this->address}; }
  // The function as a guest function word of another type (a callback slot of a record):
  // its convention and its stack words must be the slot's, only its result may be one the
  // caller ignores.
  template <class Slot>
  constexpr Slot As() const;
  template <class S, Convention C2>
  requires(!std::is_same_v<S, Signature> || C2 != C) constexpr operator GuestFn<S, C2>() const {
    return As<GuestFn<S, C2>>();
  }
};

constexpr uint32_t StandIn(uint32_t index) {
  return dispatch::StandInAddress(index);
}

// The registers of a register call's row.
inline constexpr uint8_t kEax = 1u << static_cast<int>(Reg::kEax);
inline constexpr uint8_t kEcx = 1u << static_cast<int>(Reg::kEcx);
inline constexpr uint8_t kEdx = 1u << static_cast<int>(Reg::kEdx);
inline constexpr uint8_t kEbx = 1u << static_cast<int>(Reg::kEbx);
inline constexpr uint8_t kEbp = 1u << static_cast<int>(Reg::kEbp);
inline constexpr uint8_t kEsi = 1u << static_cast<int>(Reg::kEsi);
inline constexpr uint8_t kEdi = 1u << static_cast<int>(Reg::kEdi);

namespace detail {

// The guest's view of a host function's parameter or result: a guest pointer, an out
// pointer or a small record is a word, an enumeration its integer, the runtime's own
// parameters (Env, the context, the stack arguments) are none.
template <class T, class = void>
struct Word {
  using type = uint32_t;
};
template <class T>
struct Word<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  using type = T;
};
template <class T>
struct Word<T, std::enable_if_t<std::is_enum_v<T>>> {
  using type = std::underlying_type_t<T>;
};
template <>
struct Word<void> {
  using type = void;
};

template <class... T>
struct List {};

template <class Done, class... P>
struct Words {
  using type = Done;
};
template <class... Done, class P, class... P2>
struct Words<List<Done...>, P, P2...> {
  using Next = std::conditional_t<::qv::detail::kIsSpecial<P>, List<Done...>,
                                  List<Done..., typename Word<std::remove_cvref_t<P>>::type>>;
  using type = typename Words<Next, P2...>::type;
};

template <class R, class L>
struct Make;
template <class R, class... A>
struct Make<R, List<A...>> {
  using type = R(A...);
};

template <class F>
struct RowSignature;
template <class R, class... P>
struct RowSignature<R (*)(P...)> {
  using type = typename Make<typename Word<R>::type, typename Words<List<>, P...>::type>::type;
};
// A forwarder (Forward<F>) has the signature of the function it goes on at.
template <class R, class... A, Convention C, class... P>
struct RowSignature<GuestFn<R(A...), C> (*)(P...)> {
  using type = typename Make<typename Word<R>::type, typename Words<List<>, A...>::type>::type;
};

template <class S>
struct Named {
  using type = S;
};
template <class R, class... A>
struct Named<R(A..., ...)> {
  using type = R(A...);
};

template <class S>
struct StackWords;
template <class R, class... A>
struct StackWords<R(A...)> {
  static constexpr uint32_t Of(Convention convention) {
    uint32_t words = (0 + ... + ::qv::detail::WordCount<A>());
    if (convention == Convention::kThiscall && sizeof...(A) > 0) --words;
    return words;
  }
};

template <class Slot>
struct SlotTraits;
template <class S, Convention C>
struct SlotTraits<GuestFn<S, C>> {
  using Signature = S;
  static constexpr Convention kConvention = C;
};

template <class F>
struct SignatureOf;
template <class S, Convention C, class N>
struct SignatureOf<Function<S, C, N>> {
  using type = S;
};

// The address of a tail row: its constant has a row (a family's entry without one is an
// incomplete type) and F has the host shape, since a tail runs on its caller's frame with no
// adapter.
template <class Constant, class F>
consteval uint32_t CheckedTail(const Constant& constant) {
  static_assert(std::is_same_v<F, HostFunction>, "a tail row's function has the host shape");
  return constant.address;
}

// The address of a row whose host function F has the row's signature. A disagreement
// fails here, with the function's name in the instantiation.
template <class Constant, class F>
consteval uint32_t Checked(const Constant& constant, uint32_t address) {
  static_assert(
      std::is_same_v<typename Named<typename SignatureOf<std::remove_cv_t<Constant>>::type>::type,
                     typename RowSignature<F>::type>,
      "the function's type is not its row's signature");
  (void)constant;
  return address;
}

}  // namespace detail

template <class Signature, Convention C, class Name>
template <class Slot>
constexpr Slot Function<Signature, C, Name>::As() const {
  using SlotSignature = typename detail::SlotTraits<Slot>::Signature;
  static_assert(detail::SlotTraits<Slot>::kConvention == C,
                "a function word of another convention");
  // A cdecl function may sit in a slot whose callers pass words it does not read.
  static_assert(C == Convention::kCdecl
                    ? detail::StackWords<SlotSignature>::Of(C) >=
                          detail::StackWords<typename detail::Named<Signature>::type>::Of(C)
                    : detail::StackWords<SlotSignature>::Of(C) ==
                          detail::StackWords<typename detail::Named<Signature>::type>::Of(C),
                "a function word whose callers pass fewer words than the function reads, or "
                "other words than it pops");
  return Slot{this->address};
}

}  // namespace qv::sym

// The constants of a row file, in namespace qv::sym::game.
#define QV_FN(name, address, convention, library, built, ...)                                     \
  inline constexpr ::qv::sym::Function<__VA_ARGS__, ::qv::Convention::k##convention, struct name> \
      name{{address}, 0};
#define QV_FN_SLOT(name, address, slot, convention, library, built, ...)                          \
  inline constexpr ::qv::sym::Function<__VA_ARGS__, ::qv::Convention::k##convention, struct name> \
      name{{address}, slot};
#define QV_FN_REG(name, address, convention, registers, library, built, ...) \
  QV_FN(name, address, convention, library, built, __VA_ARGS__)
#define QV_FN_AT(family, entry, convention, library, built, ...)                     \
  template <>                                                                        \
  inline constexpr ::qv::sym::Function<__VA_ARGS__, ::qv::Convention::k##convention, \
                                       fn::family<entry>>                            \
      family<entry>{{entry}, 0};
#define QV_ALIAS(alias, name)

// A row at the table's address for the function's name, which is written once:
// QV_SYMBOL_ROW(Cdecl, game::ErrorSet). A name without a row, an alias or a function whose
// type is not its row's signature does not compile.
#define QV_SYMBOL_ROW(adapter, function, ...)                                             \
  QV_ROW((::qv::sym::detail::Checked<decltype(::qv::sym::function), decltype(&function)>( \
             ::qv::sym::function, ::qv::sym::function.address)),                          \
         adapter, function __VA_OPT__(, ) __VA_ARGS__)
// The row at the function's thunk-table slot.
#define QV_SYMBOL_SLOT_ROW(adapter, function, ...)                                        \
  QV_ROW((::qv::sym::detail::Checked<decltype(::qv::sym::function), decltype(&function)>( \
             ::qv::sym::function, ::qv::sym::function.slot)),                             \
         adapter, function __VA_OPT__(, ) __VA_ARGS__)
// The row of a frame tail, a host function that goes on in its caller's frame
// (QV_TAIL_ROW(game::EmptyRoutineTail<0x20021>)), named once as QV_SYMBOL_ROW names its
// function; an entry without a row does not compile.
#define QV_TAIL_ROW(function)                                                              \
  ::qv::dispatch::Row(                                                                     \
      (::qv::sym::detail::CheckedTail<decltype(::qv::sym::function), decltype(&function)>( \
          ::qv::sym::function)),                                                           \
      function, #function)
