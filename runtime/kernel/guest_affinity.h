#pragma once
// The processor mask for the host threads that run guest code, set once at
// start-up in one-core mode; every host thread kernel::CreateHostThread starts
// afterwards applies it.

#include <cstdint>

namespace qv::kernel {

// 0 means no mask.
void SetGuestAffinity(uint64_t mask);
uint64_t GuestAffinity();

}  // namespace qv::kernel
