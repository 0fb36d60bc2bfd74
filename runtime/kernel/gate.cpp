#include "runtime/kernel/gate.h"

#include "runtime/kernel/time_exports.h"

namespace qv::kernel {

// The gate stays off: every operation leaves the caller as it is.
void GateInit() {}
bool GateOn() {
  return false;
}
bool GateAcquire() {
  return false;
}
void GateRelease() {
  Locals().gate_held = 0;
}
void GateYield() {}
bool GateCanRelease() {
  return !IsAboveApcLevel() && Locals().d3d_depth == 0;
}

}  // namespace qv::kernel
