#pragma once
// The model fixture with the delta-target plugin on geometries and model parts (the engine
// plugin 0x122 is the start-up registrations' counted plugin already) and the morph-sequence
// module attached; geometries of any vertex count and format with known arrays, target
// arrays planted in the guest heap, and a recording render callback for parts.

#include <cstdint>
#include <vector>

#include "engine/testing/model_fixture.h"

namespace qv::testing {

// The radius scale of bounding spheres the tests plant.
constexpr float kSphereScale = 1.5f;

class MorphFixture : public ModelFixture {
 protected:
  void RegisterPlugins() override;

  // A geometry of n vertices and no triangles in the format, unlocked; vertex v has the
  // position (v, 2v, 3v), the normal (0, 0, 1), the colour bytes {v, 10, 250, 255} and the
  // texture coordinates (v / 2, 1).
  uint32_t NewShape(uint32_t vertices, uint32_t format);
  // A part on the geometry whose saved render callback is `render`, delta blending enabled.
  uint32_t DeltaPart(uint32_t geometry);

  uint32_t BasePositions(uint32_t geometry);
  uint32_t BaseNormals(uint32_t geometry);
  uint32_t BaseColours(uint32_t geometry);
  uint32_t BaseTextureCoordinates(uint32_t geometry);
  // A copy of `bytes` bytes of guest memory in a new guest block.
  uint32_t CopyOf(uint32_t address, uint32_t bytes);
  std::vector<float> Floats(uint32_t address, uint32_t count);
  std::vector<uint8_t> Bytes(uint32_t address, uint32_t count);
  void SetWeight(uint32_t part, uint32_t target, float weight);
  uint32_t Render(uint32_t part) { return CallNamed("game::DeltaTargetRenderCallback", {part}); }
  uint32_t Target(uint32_t geometry, uint32_t index) {
    return CallNamed("game::GeometryGetDeltaTarget", {geometry, index});
  }

  // The parts the recording render callback got; it answers render_answer.
  std::vector<uint32_t> renders;
  uint32_t render_answer = 1;
  uint32_t render = 0;

 private:
  u32 Record(u32 part);
};

}  // namespace qv::testing
