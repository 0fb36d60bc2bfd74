#pragma once
// Typed fakes of guest functions for engine and game tests: Fake<R(A...), Convention> keeps
// the convention as the real function would (its pops, its result in eax, edx:eax or ST(0),
// eax untouched when it gives nothing), logs each call's typed arguments with the esp and
// return address it saw, and runs a body of the test's, which reaches the test's state
// through what it captures. At an entry it takes the address over from any registered row, a
// landed replacement row included; without one it takes the next test stand-in. It is placed
// in the running image fixture and lives as long as the object; a call after that aborts.
// Placed at the entry of a row of the symbol table, it must have the row's shape (its
// convention, stack words and result kind), or the test fails: a fake that gives a result the
// function never gives would hide a caller that reads one. An entry that no row holds fails
// too, unless the test marked it stray (`Stray(entry)`, engine/testing/image_fixture.h). Written
// from the row's constant, `Fake fake(sym::game::WorldCreate, body)`, it takes the row's signature
// and convention. A FakeSet keeps fakes for as long as it lives, and makes them from an object's
// methods.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/guest.h"
#include "symbols/function.h"

namespace qv::testing {

namespace detail {

using FakeBody = std::function<void(X86Context&, uint8_t*)>;
// A host function that runs `body` until ReleaseFakeSlot(slot).
HostFunction ClaimFakeSlot(FakeBody body, uint32_t& slot);
void ReleaseFakeSlot(uint32_t slot);
// Installs the function in the running image fixture, at the entry (taken over) or at the
// next test stand-in, and gives its address; at a row's entry, a `shape` other than the row's
// fails the test, and so does an entry that no row holds unless the test marked it stray.
uint32_t PlaceFake(HostFunction function, std::optional<uint32_t> entry, const CallShape& shape);

}  // namespace detail

template <class Signature, Convention C = Convention::kCdecl>
class Fake;

namespace detail {

// The shape a guest function of the signature and convention has.
template <class Signature, Convention C>
struct ShapeOf;
template <class R, class... A, Convention C>
struct ShapeOf<R(A...), C> {
  static constexpr auto kLayout = qv::detail::MakeLayout<C, qv::detail::ParsedRegisters{}, A...>();
  static constexpr CallShape kShape = {C,
                                       Entry::kGuest,
                                       qv::detail::KindOf<R>(),
                                       static_cast<uint8_t>(kLayout.stack_words),
                                       kLayout.register_mask,
                                       true};
};

// Whether a fake of the shape `fake` may stand where a function of `shape` is called: a fake
// that pops other words or gives another result than the function would lets a caller's fault
// pass; a varargs function's fake may name more words than it does.
constexpr bool Fits(const CallShape& fake, const CallShape& shape, bool varargs = false) {
  const bool words_fit =
      varargs ? fake.stack_words >= shape.stack_words : fake.stack_words == shape.stack_words;
  return fake.convention == shape.convention && fake.result == shape.result && words_fit;
}

// The shape of the functions a typed guest function word calls.
template <class Slot>
struct SlotShape;
template <class S, Convention C>
struct SlotShape<GuestFn<S, C>> : ShapeOf<S, C> {};

// The signature and convention a fake written from a row's constant takes: the row's, its
// named words for a row that takes more.
template <class Row>
struct RowFake;
template <class S, Convention C, class N>
struct RowFake<sym::Function<S, C, N>> {
  static_assert(!sym::kThroughRegisters<S, C>, "a fake of a register call names its registers");
  using type = Fake<typename sym::detail::Named<S>::type, C>;
};
template <class Row>
using RowFakeOf = typename RowFake<std::remove_cvref_t<Row>>::type;

}  // namespace detail

template <class R, class... A, Convention C>
class Fake<R(A...), C> {
 public:
  struct Call {
    std::tuple<A...> args;
    u32 esp;  // at entry, pointing to the return address
    u32 return_address;
  };

  // The body takes (Env&, A...) or (A...) and gives R.
  template <class F>
  Fake(u32 entry, F body) {
    Install(entry, std::move(body));
  }
  template <class F>
  explicit Fake(F body) {
    Install(std::nullopt, std::move(body));
  }
  // At the entry of the row whose constant is given, in the row's signature.
  template <class S, Convention C2, class N, class F>
  Fake(const sym::Function<S, C2, N>& row, F body) {
    static_assert(std::is_same_v<detail::RowFakeOf<decltype(row)>, Fake>,
                  "a fake of another signature than its row's");
    Install(row.address, std::move(body));
  }
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;
  ~Fake() { detail::ReleaseFakeSlot(slot_); }

  u32 address() const { return address_; }
  GuestFn<R(A...), C> fn() const { return {address_}; }
  const std::vector<Call>& calls() const { return calls_; }
  // Keeps no log of its calls from now on. A fixture's kept fakes, whose logs nothing can
  // read, stop theirs: a fixture serving thousands of fuzz inputs, or an input making a
  // million guest blocks, would otherwise hold a record of every call for nothing.
  void StopLogging() {
    logging_ = false;
    std::vector<Call>().swap(calls_);
  }

 private:
  static constexpr auto kLayout = detail::ShapeOf<R(A...), C>::kLayout;
  static constexpr CallShape kShape = detail::ShapeOf<R(A...), C>::kShape;

  template <class F>
  void Install(std::optional<u32> entry, F body) {
    if constexpr (std::is_invocable_v<F&, Env&, A...>) {
      body_ = std::move(body);
    } else {
      // A body that answers where the row gives nothing has its answer dropped.
      body_ = [b = std::move(body)](Env&, A... args) mutable -> R {
        if constexpr (std::is_void_v<R>) {
          b(args...);
        } else {
          return b(args...);
        }
      };
    }
    const HostFunction function =
        detail::ClaimFakeSlot([this](X86Context& ctx, uint8_t* mem) { Run(ctx, mem); }, slot_);
    address_ = detail::PlaceFake(function, entry, kShape);
  }

  void Run(X86Context& ctx, uint8_t* mem) {
    const u32 entry_esp = ctx.esp;
    Invoke(ctx, mem, std::index_sequence_for<A...>{});
    ctx.esp = entry_esp + kShape.PopBytes();
  }

  template <size_t... I>
  void Invoke(X86Context& ctx, uint8_t* mem, std::index_sequence<I...>) {
    Env g{ctx, mem};
    const kernel::Args args(mem, ctx.esp);
    std::tuple<A...> values{qv::detail::ReadParam<A, kLayout.places[I]>(g, args, ctx, mem)...};
    if (logging_) calls_.push_back({values, ctx.esp, args.ReturnAddress()});
    if constexpr (std::is_void_v<R>) {
      body_(g, std::get<I>(values)...);
    } else {
      qv::detail::StoreResult<R>(ctx, body_(g, std::get<I>(values)...));
    }
  }

  std::function<R(Env&, A...)> body_;
  std::vector<Call> calls_;
  bool logging_ = true;
  uint32_t slot_ = 0;
  u32 address_ = 0;
};

// An adapter (`Cdecl<F>`) installed at a test stand-in, as the guest function word that names
// it: it becomes a typed word (`GuestFn<S, C>`, a callback field of a record) by assignment or
// `.As<Slot>()` only where the word's callers call a function of the adapter's shape, so a word
// of another convention, other stack words or another result kind does not compile.
template <class Adapter>
struct FakeWord {
  u32 address = 0;

  template <class Slot>
  constexpr Slot As() const {
    static_assert(detail::Fits(Adapter::kShape, detail::SlotShape<Slot>::kShape),
                  "a fake of another shape than the function word it is stored in");
    return Slot{address};
  }
  template <class S, Convention C>
  constexpr operator GuestFn<S, C>() const {
    return As<GuestFn<S, C>>();
  }
};

// A fake written from a row's constant takes the row's signature and convention.
template <class S, Convention C, class N, class F>
Fake(const sym::Function<S, C, N>&, F) -> Fake<typename sym::detail::Named<S>::type, C>;

namespace detail {

// The signature a fake of a method takes: its parameters after an optional leading Env&.
template <class M>
struct MethodFake;
template <class R, class T, class... A>
struct MethodFake<R (T::*)(A...)> {
  using Object = T;
  using Signature = R(A...);
  template <class Self, class Method>
  static auto Body(Self* self, Method method) {
    return [self, method](A... args) -> R { return (self->*method)(args...); };
  }
};
template <class R, class T, class... A>
struct MethodFake<R (T::*)(Env&, A...)> {
  using Object = T;
  using Signature = R(A...);
  template <class Self, class Method>
  static auto Body(Self* self, Method method) {
    return [self, method](Env& g, A... args) -> R { return (self->*method)(g, args...); };
  }
};
template <class R, class T, class... A>
struct MethodFake<R (T::*)(A...) const> : MethodFake<R (T::*)(A...)> {};
template <class R, class T, class... A>
struct MethodFake<R (T::*)(Env&, A...) const> : MethodFake<R (T::*)(Env&, A...)> {};

// The same for a plain function whose first parameter is the object it acts on.
template <class F>
struct BoundFake;
template <class R, class T, class... A>
struct BoundFake<R (*)(T&, A...)> {
  using Signature = R(A...);
  static auto Body(T* self, R (*function)(T&, A...)) {
    return [self, function](A... args) -> R { return function(*self, args...); };
  }
};
template <class R, class T, class... A>
struct BoundFake<R (*)(T&, Env&, A...)> {
  using Signature = R(A...);
  static auto Body(T* self, R (*function)(T&, Env&, A...)) {
    return [self, function](Env& g, A... args) -> R { return function(*self, g, args...); };
  }
};

}  // namespace detail

// Fakes kept until the set is cleared or ends.
class FakeSet {
 public:
  FakeSet() = default;
  FakeSet(const FakeSet&) = delete;
  FakeSet& operator=(const FakeSet&) = delete;

  // A fake at the entry, taken over; gives the entry.
  template <class Signature, Convention C = Convention::kCdecl, class F>
  u32 At(u32 entry, F body) {
    return Keep(std::make_shared<Fake<Signature, C>>(entry, std::move(body)));
  }
  // A fake at the entry of the row whose constant is given, in its signature and convention;
  // gives the entry.
  template <class Row, class F>
  requires requires { typename detail::RowFakeOf<Row>; }
  u32 At(const Row& row, F body) {
    return Keep(std::make_shared<detail::RowFakeOf<Row>>(row, std::move(body)));
  }
  // A fake at the next test stand-in; gives its address.
  template <class Signature, Convention C = Convention::kCdecl, class F>
  u32 Add(F body) {
    return Keep(std::make_shared<Fake<Signature, C>>(std::move(body)));
  }
  // The same running a method of `self`, whose parameters after an optional Env& are the
  // guest function's.
  template <Convention C = Convention::kCdecl, class T, class M>
  u32 MethodAt(u32 entry, T* self, M method) {
    using Traits = detail::MethodFake<M>;
    return At<typename Traits::Signature, C>(entry, Traits::Body(self, method));
  }
  template <Convention C = Convention::kCdecl, class T, class M>
  u32 Method(T* self, M method) {
    using Traits = detail::MethodFake<M>;
    return Add<typename Traits::Signature, C>(Traits::Body(self, method));
  }

  // The same running a function given `self` first, then its optional Env&, then the guest
  // function's parameters.
  template <Convention C = Convention::kCdecl, class T, class F>
  u32 BoundAt(u32 entry, T* self, F function) {
    using Traits = detail::BoundFake<F>;
    return At<typename Traits::Signature, C>(entry, Traits::Body(self, function));
  }

  void Clear() { fakes_.clear(); }

 private:
  template <class F>
  u32 Keep(std::shared_ptr<F> fake) {
    fake->StopLogging();
    const u32 address = fake->address();
    fakes_.push_back(std::move(fake));
    return address;
  }

  std::deque<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::testing
