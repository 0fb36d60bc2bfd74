#pragma once
// std::uncaught_exceptions() at the cost of two loads. Scoped guest state (a game routine's
// guest frame, a guest exception frame) asks it twice per scope to leave its registers to
// an X86Resume that unwinds it; the library's own function is a call into the shared
// library and a dynamic thread-local lookup each time, which profiles put at about a quarter
// of a small routine's cost. The count lives in the thread's exception record of the
// Itanium C++ ABI ({caught exception stack, uncaught count}, the same on every library that
// follows it); its address is the thread's for the thread's life, so it is asked once per
// thread. Other libraries take the standard function.

#include <exception>

#if defined(__GLIBCXX__) || defined(_LIBCPPABI_VERSION)
#include <cstring>

#include <cxxabi.h>
#define QV_UNCAUGHT_FROM_ABI 1
#endif

namespace qv {

#if defined(QV_UNCAUGHT_FROM_ABI)
namespace detail {
// Zero-initialised, so reaching it needs no guard.
inline constinit thread_local const char* g_eh_globals = nullptr;
}  // namespace detail

inline int UncaughtExceptions() noexcept {
  const char* globals = detail::g_eh_globals;
  if (globals == nullptr) [[unlikely]] {
    globals = reinterpret_cast<const char*>(abi::__cxa_get_globals());
    detail::g_eh_globals = globals;
  }
  unsigned int count;  // after the pointer to the caught exception stack
  std::memcpy(&count, globals + sizeof(void*), sizeof count);
  return static_cast<int>(count);
}
#else
inline int UncaughtExceptions() noexcept {
  return std::uncaught_exceptions();
}
#endif

}  // namespace qv
