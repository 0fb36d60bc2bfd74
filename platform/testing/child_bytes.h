#pragma once
// Bytes made in a child process: for test support that builds data in a scratch
// environment (a guest space, its fixtures) and leaves it as it is, without tearing it down
// or touching the caller's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qv::platform::testing {

// `make` run in a forked child, which ends at once after handing its bytes back (no exit
// handlers, no destructors); nothing when the child fails or `make` answers nothing.
std::optional<std::vector<uint8_t>> BytesFromChild(
    const std::function<std::optional<std::vector<uint8_t>>()>& make);

}  // namespace qv::platform::testing
