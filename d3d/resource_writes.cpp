#include "d3d/resource_writes.h"

namespace qv::gpu {

void NoteResourceWrite(const uint8_t* /*mem*/, uint32_t /*header*/) {}

}  // namespace qv::gpu
