#pragma once
// An owned reference to a COM object: released when the owner lets go of it.

#include <cstddef>
#include <utility>

#include <unknwn.h>

namespace qv::gpu {

template <typename T>
class Com {
 public:
  Com() = default;
  Com(std::nullptr_t) {}
  // Takes over a reference the caller holds.
  explicit Com(T* adopted) : p_(adopted) {}
  Com(const Com& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  Com(Com&& other) : p_(std::exchange(other.p_, nullptr)) {}
  template <typename U>
  Com(Com<U>&& other) : p_(other.Detach()) {}
  Com& operator=(Com other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For a call that hands out a new reference; the old one is released first.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() { return std::exchange(p_, nullptr); }

  // The object's interface U, or null when it has none.
  template <typename U>
  Com<U> As() const {
    Com<U> other;
    if (p_ != nullptr) p_->QueryInterface(__uuidof(U), other.PutVoid());
    return other;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace qv::gpu
