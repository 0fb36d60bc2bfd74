#include "platform/testing/heap.h"

#include <malloc.h>

namespace qv::platform::testing {

void KeepHeapGrown() {
  // 1 GiB: far above what a benchmark's heap frees at once.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace qv::platform::testing
