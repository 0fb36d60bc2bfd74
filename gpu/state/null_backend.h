#pragma once
// A backend whose every slot does nothing and whose Start succeeds: what benchmarks drive,
// and the base of the stand-ins for backends that are not part of a build.

#include <cstdint>

#include "gpu/state/backend.h"

namespace qv::gpu {

class NullBackend : public Backend {
 public:
  ~NullBackend() override = default;
  bool Start(uint32_t, uint32_t) override { return true; }
  void Clear(const DeviceState*, const ClearRects&, uint32_t, uint32_t, float, uint32_t) override {}
  void Draw(const DeviceState*, const DrawCall&) override {}
  void CopyRects(const SurfaceRef*, const SurfaceRef*, uint32_t, uint32_t, uint32_t) override {}
  void Present(const PresentInfo*) override {}
  void ReadBack(uint32_t, uint32_t) override {}
  void LateReadBack(uint32_t) override {}
  void Flush() override {}
  void SetGammaRamp(const uint8_t*) override {}
};

}  // namespace qv::gpu
