#pragma once
// Typed views of guest memory in place: loads and stores at guest addresses, typed
// guest pointers, and records whose fields are named once at their offsets. Every
// access is a byte copy at mem + address, so alignment and aliasing never matter.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "runtime/guest_types.h"

namespace qv {

static_assert(std::endian::native == std::endian::little, "guest records are little-endian");

class RecordBase;

template <class T>
concept GuestRecordType = std::is_base_of_v<RecordBase, T>;

// A value that lives in guest memory as its own bytes (numbers, enums, guest pointers).
template <class T>
concept GuestScalar = std::is_trivially_copyable_v<T> && !std::is_array_v<T> && !GuestRecordType<T>;

// Bytes from one element of an array of T to the next.
template <class T>
struct StrideOf {
  static constexpr uint32_t value = sizeof(T);
};
template <>
struct StrideOf<void> {
  static constexpr uint32_t value = 1;
};
template <GuestRecordType T>
struct StrideOf<T> {
  static constexpr uint32_t value = T::kSize;
};
template <class T, size_t N>
struct StrideOf<T[N]> {
  static constexpr uint32_t value = static_cast<uint32_t>(N) * StrideOf<T>::value;
};
template <class T>
inline constexpr uint32_t kStride = StrideOf<T>::value;

template <GuestScalar T>
T Load(const uint8_t* mem, uint32_t address) {
  if constexpr (std::is_same_v<T, bool>) {
    return mem[address] != 0;  // a guest byte may hold any value
  } else {
    T value;
    std::memcpy(&value, mem + address, sizeof value);
    return value;
  }
}

template <GuestScalar T>
void Store(uint8_t* mem, uint32_t address, T value) {
  std::memcpy(mem + address, &value, sizeof value);
}

// [address, address + length) computed in 64 bits lies inside the 4 GB space.
constexpr bool InSpace(uint32_t address, uint64_t length) {
  return uint64_t{address} + length <= 0x100000000ull;
}

// `length` cut at the top of the 4 GB space.
constexpr uint64_t ClampToSpace(uint32_t address, uint64_t length) {
  const uint64_t room = 0x100000000ull - address;
  return length < room ? length : room;
}

// A typed guest address: what a guest record's pointer field holds (4 bytes).
template <class T>
struct Guest {
  uint32_t address = 0;

  constexpr explicit operator bool() const { return address != 0; }
  friend constexpr bool operator==(Guest, Guest) = default;
  // Element i of an array of T that starts here; wraps as guest addressing does.
  constexpr Guest At(uint32_t i) const { return {address + i * kStride<T>}; }
  template <class U>
  constexpr Guest<U> As() const {
    return {address};
  }
};

template <class T>
inline constexpr bool kIsGuestPointer = false;
template <class T>
inline constexpr bool kIsGuestPointer<Guest<T>> = true;

// void for other types, so that the constraints naming it stay well-formed (clang).
template <class T>
struct PointeeOf {
  using type = void;
};
template <class T>
struct PointeeOf<Guest<T>> {
  using type = T;
};

template <class T>
class Ref;
template <class T, uint32_t N>
class ArrayRef;

namespace detail {

template <class T>
T MakeView(uint8_t* mem, uint32_t address);

// What a field or an array element of type T is accessed through.
template <class T>
auto At(uint8_t* mem, uint32_t address) {
  if constexpr (std::is_array_v<T>) {
    return ArrayRef<std::remove_extent_t<T>, std::extent_v<T>>(mem, address);
  } else if constexpr (GuestRecordType<T>) {
    return MakeView<T>(mem, address);
  } else {
    return Ref<T>(mem, address);
  }
}

#ifdef NDEBUG
inline constexpr bool kCheckBounds = false;
#else
inline constexpr bool kCheckBounds = true;
#endif

[[noreturn]] inline void IndexOutOfBounds(uint32_t i, uint32_t n, uint32_t address) {
  std::fprintf(stderr, "guest array index %u out of bounds: the array at %08X has %u elements\n", i,
               address, n);
  std::abort();
}

// cvttsd2si of the width: toward zero, the integer-indefinite value out of range or NaN.
// The same rule as cpu::TruncateToInt, which this header cannot include.
template <class S>
S TruncateOperand(double value) {
  constexpr double kLow = -static_cast<double>(uint64_t{1} << (sizeof(S) * 8 - 1));
  if (!(value >= kLow && value < -kLow)) return static_cast<S>(uint64_t{1} << (sizeof(S) * 8 - 1));
  return static_cast<S>(value);
}

template <class T>
struct Arrow {
  T view;
  const T* operator->() const { return &view; }
};

}  // namespace detail

// The guest value at an address, read and written through: a reference, not a copy.
template <class T>
class Ref {
  static_assert(GuestScalar<T>);

 public:
  Ref(uint8_t* mem, uint32_t address) : mem_(mem), address_(address) {}
  Ref(const Ref&) = default;

  T Get() const { return Load<T>(mem_, address_); }
  operator T() const { return Get(); }
  uint32_t Address() const { return address_; }
  uint8_t* Mem() const { return mem_; }

  const Ref& operator=(T value) const {
    Store(mem_, address_, value);
    return *this;
  }
  const Ref& operator=(const Ref& other) const { return *this = other.Get(); }

  // Integer arithmetic wraps as the guest's does; no signed overflow. A floating operand
  // on an integer field is first truncated to the field's width as cvttss2si does (out of
  // range or NaN: the integer-indefinite value), then the integer arithmetic wraps:
  // a u32 field -= 1.5f takes 1 off, += -2.0f takes 2 off.
  template <class V>
  const Ref& operator+=(V v) const requires std::is_arithmetic_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a + b; });
  }
  template <class V>
  const Ref& operator-=(V v) const requires std::is_arithmetic_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a - b; });
  }
  template <class V>
  const Ref& operator*=(V v) const requires std::is_arithmetic_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a * b; });
  }
  template <class V>
  const Ref& operator&=(V v) const requires std::is_integral_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a & b; });
  }
  template <class V>
  const Ref& operator|=(V v) const requires std::is_integral_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a | b; });
  }
  template <class V>
  const Ref& operator^=(V v) const requires std::is_integral_v<T> {
    return *this = Combine(v, [](auto a, auto b) { return a ^ b; });
  }
  const Ref& operator++() const requires std::is_integral_v<T> { return *this += 1; }
  const Ref& operator--() const requires std::is_integral_v<T> { return *this -= 1; }

  // The record a pointer field points to.
  auto operator*() const requires kIsGuestPointer<T> {
    return detail::At<typename PointeeOf<T>::type>(mem_, Get().address);
  }
  auto operator->() const requires kIsGuestPointer<T> &&
      GuestRecordType<typename PointeeOf<T>::type> {
    return detail::Arrow<typename PointeeOf<T>::type>{**this};
  }

 private:
  template <class V, class Op>
  T Combine(V v, Op op) const {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      using U = std::make_unsigned_t<std::conditional_t<sizeof(T) < 4, uint32_t, T>>;
      return static_cast<T>(op(static_cast<U>(Get()), static_cast<U>(IntegerOperand(v))));
    } else {
      return static_cast<T>(op(Get(), v));
    }
  }

  template <class V>
  static auto IntegerOperand(V v) {
    if constexpr (std::is_floating_point_v<V>) {
      using S = std::conditional_t<sizeof(T) <= 4, int32_t, int64_t>;
      return detail::TruncateOperand<S>(static_cast<double>(v));
    } else {
      return v;
    }
  }

  uint8_t* mem_;
  uint32_t address_;
};

// An optional out-pointer argument: the caller passes 0 when it does not want the value.
// Set writes only through a pointer that is not 0.
template <class T>
class Out {
  static_assert(GuestScalar<T>);

 public:
  Out(uint8_t* mem, uint32_t address) : mem_(mem), address_(address) {}

  explicit operator bool() const { return address_ != 0; }
  uint32_t Address() const { return address_; }
  void Set(T value) const {
    if (address_ != 0) Store(mem_, address_, value);
  }

 private:
  uint8_t* mem_;
  uint32_t address_;
};

template <class T>
inline constexpr bool kIsOut = false;
template <class T>
inline constexpr bool kIsOut<Out<T>> = true;

// A fixed-length array inside a record; elements are fields, records or arrays.
template <class T, uint32_t N>
class ArrayRef {
 public:
  ArrayRef(uint8_t* mem, uint32_t address) : mem_(mem), address_(address) {}
  // An index past the end aborts in debug and test builds and is not checked in release.
  auto operator[](uint32_t i) const {
    if constexpr (detail::kCheckBounds) {
      if (i >= N) detail::IndexOutOfBounds(i, N, address_);
    }
    return detail::At<T>(mem_, address_ + i * kStride<T>);
  }
  static constexpr uint32_t Size() { return N; }
  uint32_t Address() const { return address_; }

 private:
  uint8_t* mem_;
  uint32_t address_;
};

// What every record view holds: the guest memory base and the record's address.
class RecordBase {
 public:
  uint32_t Address() const { return address_; }
  uint8_t* Mem() const { return mem_; }

 protected:
  RecordBase() = default;

  uint8_t* mem_ = nullptr;
  uint32_t address_ = 0;

  template <class T>
  friend T detail::MakeView(uint8_t* mem, uint32_t address);
};

// Base of a guest record of N bytes. A record names each field once, at its offset:
//   struct Billboard : GuestRecord<44> {
//     auto width() const { return Field<f32, 0>(); }
//     auto model() const { return Field<Guest<Model>, 40>(); }
//   };
// A field outside the record does not compile.
template <uint32_t N>
class GuestRecord : public RecordBase {
 public:
  static constexpr uint32_t kSize = N;

 protected:
  template <class T, uint32_t kOffset>
  auto Field() const {
    static_assert(uint64_t{kOffset} + kStride<T> <= N, "field lies outside the record");
    return detail::At<T>(mem_, address_ + kOffset);
  }
};

template <class T>
T detail::MakeView(uint8_t* mem, uint32_t address) {
  T view;
  view.mem_ = mem;
  view.address_ = address;
  return view;
}

// The value or record a typed guest pointer points to.
template <class T>
auto Deref(uint8_t* mem, Guest<T> p) {
  return detail::At<T>(mem, p.address);
}

// The typed guest pointer to a record view.
template <GuestRecordType T>
Guest<T> PointerTo(const T& view) {
  return {view.Address()};
}

}  // namespace qv
