#pragma once
// The registrations an engine module's attach makes, recorded in order and each answered
// from a script, so that a test can fail any one step and see what ran before it. A test's
// own struct derives from RegistryScript and adds the registry functions it fakes, as
// methods its fixture fakes at their entries (ImageFixture::FakeMethodAt with the object).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::testing {

struct RegistryCall {
  std::string what;
  std::vector<uint32_t> args;
  friend bool operator==(const RegistryCall&, const RegistryCall&) = default;
};

struct RegistryScript {
  std::vector<RegistryCall> calls;
  std::vector<int32_t> results;
  s32 Next(std::string what, std::vector<uint32_t> args) {
    const s32 result = results[calls.size()];
    calls.push_back({std::move(what), std::move(args)});
    return result;
  }
  s32 Engine(s32 size, u32 id, u32 ctor, u32 dtor) {
    return Next("engine", {static_cast<uint32_t>(size), id, ctor, dtor});
  }
};

}  // namespace qv::testing
