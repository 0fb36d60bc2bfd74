/*
 * Keeps the process's one copy of the shell's callbacks and registers the renderer with the
 * backend factory. The callbacks are stored first, so they are in place once the factory can be
 * used.
 */
#include "gpu/d3d12/shell_services.h"

#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/state/backend_factory.h"

namespace qv::gpu {
namespace {

D3D12ShellServices services;

}  // namespace

void InstallD3D12Backend(const D3D12ShellServices& given) {
  services = given;
  InstallD3D12Factory(&CreateD3D12Backend);
}

const D3D12ShellServices& D3D12Services() {
  return services;
}

bool ShellGuestClockFast() {
  return services.guest_clock_fast != nullptr && services.guest_clock_fast();
}

bool ShellTakeRequest(std::atomic<bool>* request) {
  // The exchange reads and clears in one step, so one request is taken once.
  return request != nullptr && request->exchange(false);
}

}  // namespace qv::gpu
