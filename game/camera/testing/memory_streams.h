#pragma once
// A fixture's engine stream module, opened with the image's stream values planted, and
// memory streams over it: one that reads given bytes, one that writes and gives back what
// it was given.

#include <vector>

#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"

namespace qv::game::testing {

template <class Base>
class WithMemoryStreams : public Base {
 protected:
  void OpenStreamModule() {
    this->PlantImageData(qv::testing::StreamImageData());
    EXPECT_EQ(this->CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                              qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
  }
  void CloseStreamModule() {
    this->CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
                    qv::testing::kStreamModuleBlockOffset, 4u);
  }
  u32 OpenRead(const std::vector<u8>& bytes) {
    Env g = this->env();
    const u32 size = static_cast<u32>(bytes.size());
    const u32 buffer = this->PlantBytes(bytes.data(), size);
    const u32 data = this->Allocate(StreamMemory::kSize);
    g[Guest<StreamMemory>{data}].buffer() = buffer;
    g[Guest<StreamMemory>{data}].size() = size;
    return this->CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
  }
  u32 OpenWrite() {
    return this->CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
  }
  void Close(u32 stream) { this->CallCdecl(sym::game::StreamClose.address, stream, 0u); }
  // Closes a write stream and frees its buffer.
  std::vector<u8> CloseWrite(u32 stream) {
    Env g = this->env();
    const u32 out = this->Allocate(StreamMemory::kSize);
    EXPECT_EQ(this->CallCdecl(sym::game::StreamClose.address, stream, out), 1u);
    const StreamMemory m = g[Guest<StreamMemory>{out}];
    const u32 buffer = m.buffer();
    std::vector<u8> bytes(this->mem + buffer, this->mem + buffer + m.size());
    if (buffer != 0) g.Call(EngineMemory(g).free(), buffer);
    return bytes;
  }
};

}  // namespace qv::game::testing
