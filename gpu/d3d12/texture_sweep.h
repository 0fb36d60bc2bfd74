#pragma once
// One sweep of guest memory for texture headers, for texture-pack authors: textures that
// two sweeps in a row find resident are saved beside the upload dumps, including those the
// game never draws while dumping is on.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gpu/core/surface.h"

namespace qv::gpu {

class D3D12Backend;

class TextureSweep {
 public:
  // Counts into `seen` and `saved`; the sightings of the last sweep and the dumped set are
  // the backend's.
  TextureSweep(D3D12Backend& backend, uint64_t* seen, uint64_t* saved)
      : seen_(seen), backend_(backend), saved_(saved) {}

  // The pages from `first` while below `end` (multiples of 4,096).
  void ScanRange(uint32_t first, uint32_t end);
  // This sweep's sightings: 1 seen first now, 2 seen by the last sweep too.
  const std::unordered_map<uint64_t, uint8_t>& Sightings() const { return sightings_; }
  std::unordered_map<uint64_t, uint8_t> TakeSightings() { return std::move(sightings_); }

 private:
  void Consider(const SurfaceDesc& desc);

  std::vector<SurfaceDesc> scratch_;
  uint64_t* seen_;
  D3D12Backend& backend_;
  std::unordered_map<uint64_t, uint8_t> sightings_;
  uint64_t* saved_;
};

}  // namespace qv::gpu
