/*
 * Walks the declaration's tokens once, filling the record's attributes, constants and strides. A
 * token's top three bits choose its kind, and a running stream and byte offset place each element.
 */
#include <algorithm>
#include <cstring>

#include "gpu/core/vertex_elements.h"
#include "gpu/state/shaders.h"

namespace qv::gpu {

void VertexShader::ParseDeclaration() {
  constexpr uint32_t kEnd = 0xFFFFFFFF;
  strides = {};
  uint32_t s = 0;
  uint32_t a = 0;
  const size_t size = declaration.size();
  for (size_t p = 0; p < size; ++p) {
    const uint32_t token = declaration[p];
    if (token == kEnd) break;
    const uint32_t kind = token >> 29;
    if (kind == 4) {  // constant memory
      const uint32_t n = (token >> 25) & 0xF;
      const uint32_t r = token & 0xFF;
      for (uint32_t j = 0; j < n && p + 4 < size; ++j) {
        DeclaredConstant c{r + j, {}};
        std::memcpy(c.value.data(), &declaration[p + 1], sizeof c.value);
        constants.push_back(c);
        p += 4;
      }
    } else if (kind == 2) {  // stream data
      const uint32_t t = (token >> 16) & 0xFF;
      if ((token >> 28) & 1) {
        a += (token >> 27) & 1 ? t : t * 4;
      } else if (t != 0x02) {
        attributes[token & 0xF] = {static_cast<int32_t>(s), a, t};
        a += GuestElementSize(t);
      }
    } else if (kind == 1 && ((token >> 28) & 1) == 0) {  // stream selector
      // Stores the end of the stream being left and resumes the chosen one at its own, so a stream
      // selected twice keeps growing.
      strides[s] = std::max(strides[s], a);
      s = token & 0xF;
      a = strides[s];
    }
  }
  // No selector follows the last stream, so its stride is stored here.
  strides[s] = std::max(strides[s], a);
}

}  // namespace qv::gpu
