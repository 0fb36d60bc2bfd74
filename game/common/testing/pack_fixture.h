#pragma once
// The fixture of the PACK archive layer: the engine fixture's in-memory files and file
// functions, the string table's find-last routine, committed pages where the in-memory
// files' handles lie (the layer reads a handle's first word as it does on the console),
// and the image's texts the layer reads planted; whatever is still mounted at the end is
// unmounted.

#include "engine/testing/engine_fixture.h"

namespace qv::game::testing {

// The committed pages of the in-memory files' handles.
inline constexpr u32 kPackHandlePages = 0x7E000000;
inline constexpr u32 kPackHandleRange = 0x10000;

class PackFixture : public qv::testing::EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace qv::game::testing
