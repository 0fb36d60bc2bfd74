// The three upscalers and their factory. Creation runs every check and call up to the
// first one that hands a vendor its own record, which this build does not carry.

#include <string>

#include "base/log.h"
#include "gpu/up/vendor_calls.h"
#include "gpu/up/vendor_state_win.h"

namespace qv::gpu::up {
namespace {

using XessCreateContext = int32_t (*)(ID3D12Device*, void**);
using XessDestroyContext = int32_t (*)(void*);
using XessSetLoggingCallback = int32_t (*)(void*, int32_t, void (*)(const char*, int32_t));
using XessIsOptimalDriver = int32_t (*)(void*);

// The caller picks the signature and nothing checks it against the slot, so a wrong pair still
// compiles. MakeXess uses it only after LoadXess has succeeded.
template <typename Function>
Function XessFunction(XessSlot slot) {
  return reinterpret_cast<Function>(xess_functions.slots[slot]);
}

}  // namespace

uint32_t Upscaler::JitterPhaseCount(uint32_t render_width, uint32_t output_width) const {
  return DefaultJitterPhaseCount(render_width, output_width);
}

namespace {

// Gives null either way; after a failed load, reason is left as LoadFsr leaves it.
std::unique_ptr<Upscaler> MakeFsr(std::string& reason) {
  if (!LoadFsr(reason)) return nullptr;
  reason = "FSR is not part of this build (it was made without the FidelityFX headers)";
  return nullptr;
}

std::unique_ptr<Upscaler> MakeDlss(ID3D12Device* device, std::string& reason) {
  Streamline& s = StreamlineState();
  if (!s.started) {
    reason = s.dlssReason;
    return nullptr;
  }
  // The device is handed over once. deviceSet is raised only after success, so a failed call is
  // tried again on the next creation, while after a success later creations skip this step
  // whatever device they pass.
  if (!s.deviceSet) {
    if (sl::slSetD3DDevice(device) != 0) {
      reason = "DLSS could not use the graphics device";
      return nullptr;
    }
    s.deviceSet = true;
  }
  // Next is slIsFeatureSupported with Streamline's adapter record.
  reason = "DLSS is not part of this build (it was made without the Streamline headers)";
  return nullptr;
}

// The context lives only inside this function: it is created, used for logging and the driver
// check, then destroyed before the return.
std::unique_ptr<Upscaler> MakeXess(ID3D12Device* device, std::string& reason) {
  if (!LoadXess(reason)) return nullptr;
  void* context = nullptr;
  const int32_t created = XessFunction<XessCreateContext>(kXessCreateContext)(device, &context);
  // Both are checked because a result of 0 may still come with a null context; the message then
  // reads "error 0".
  if (created != 0 || context == nullptr) {
    reason = "XeSS could not start on this graphics card (error " + std::to_string(created) + ")";
    return nullptr;
  }
  XessFunction<XessSetLoggingCallback>(kXessSetLoggingCallback)(context, 2, XessLog);
  // A non-zero answer is only logged and does not stop the creation.
  const int32_t driver = XessFunction<XessIsOptimalDriver>(kXessIsOptimalDriver)(context);
  log::Write(log::Severity::kAlways, "upscaler: XeSS driver check: %s (%d)",
             driver == 0 ? "optimal" : "not optimal, a newer driver may be faster", driver);
  // Next is xessD3D12Init with XeSS's initialisation record.
  XessFunction<XessDestroyContext>(kXessDestroyContext)(context);
  reason = "XeSS is not part of this build (it was made without the XeSS headers)";
  return nullptr;
}

}  // namespace

// Each path here returns null with a reason, so callers must be ready for no upscaler. Only kind,
// device and reason are used.
std::unique_ptr<Upscaler> MakeUpscaler(uint32_t kind, uint32_t /*quality*/, ID3D12Device* device,
                                       ID3D12CommandQueue* /*queue*/, IDXGIAdapter1* /*adapter*/,
                                       uint32_t /*output_width*/, uint32_t /*output_height*/,
                                       uint32_t /*render_width*/, uint32_t /*render_height*/,
                                       bool /*hdr*/, std::string& reason) {
  // Kind has a fixed underlying type, so the cast is valid for any number; 7, for example, reaches
  // the default case and reports "off".
  switch (static_cast<Kind>(kind)) {
    case Kind::kFsr:
      return MakeFsr(reason);
    case Kind::kDlss:
      return MakeDlss(device, reason);
    case Kind::kXess:
      return MakeXess(device, reason);
    default:
      reason = "off";
      return nullptr;
  }
}

}  // namespace qv::gpu::up
