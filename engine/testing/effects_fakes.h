#pragma once
// Fakes of what the material effects reach of other changes, by symbol: the world layer's
// render-node definitions and callbacks, lighting and split draw, model-part and
// world-sector registrations; the pipeline functions; the console library's shader
// creates and deletes, pixel-shader constants, 4x4 matrix product, vertex-buffer lock and
// stream source; the dynamic vertex buffer; the work matrices; the bumped-texture builder
// and the texture dictionary. Each call is a line given to `line`, in the order made; the
// work matrices are 3x3 (an orthonormal frame's inverse is its transpose).

#include <cstdint>
#include <functional>
#include <string>

#include "engine/testing/fake.h"
#include "runtime/guest.h"

namespace qv::testing {

struct EffectsFakes {
  std::function<void(const std::string&)> line;
  std::function<uint32_t(uint32_t)> allocate;
  // (material texture, bump texture) -> the bumped texture.
  std::function<uint32_t(uint32_t, uint32_t)> make_bumped;

  uint32_t part_definition = 0;
  uint32_t sector_definition = 0;
  uint32_t lighting_end = 0x77;
  uint32_t dynamic_buffer = 0;  // the data the dynamic buffer hands out
  uint32_t dictionary = 0;      // the current texture dictionary
  bool refuse_pipeline_open = false;
  bool refuse_lock = false;
  bool refuse_acquire = false;
  bool refuse_matrix = false;
  uint32_t shaders_made = 0;
  int32_t part_offset = 0x40;  // what the model-part registration answers

  // Installs every fake over its table entry, acting on this object while it lives.
  void Install();

  static std::string Hex(uint32_t value);
  static std::string Floats(Env& g, uint32_t at, uint32_t count);

 private:
  FakeSet fakes_;
};

}  // namespace qv::testing
