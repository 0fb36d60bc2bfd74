// A small library of our own that exports the vendor functions' names and answers fixed
// results, so the loading code and the wrappers run without a vendor file. Built in
// variants that lack one name (QV_FAKE_NO_FFX_QUERY; QV_FAKE_NO_XESS_OPTIMAL, which also
// drops xefgSwapChainSetPresentId).

#include "gpu/up/testing/fake_vendor_win.h"

#include <cstdint>
#include <cstring>

// C linkage keeps the exported names unmangled, so a lookup by the plain string finds them.
#define QV_FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

// Lives as long as the loaded module and starts zeroed, so until a test writes an answer the XeSS
// and XeLL creations report 0 and hand out a context. Nothing locks it.
qv::gpu::up::testing::FakeVendorRecord record{};
// Only the addresses of these two objects matter: they stand in as non-null handles. XeSS and XeLL
// contexts share the same one.
int context_object = 0;
int token_object = 0;

// Not exported: its address is handed out by slGetFeatureFunction, as is that of ReflexSleep.
int32_t PclSetMarker(uint32_t, const void*) {
  ++record.sl_markers;
  return 0;
}

int32_t ReflexSleep(const void*) {
  ++record.sl_sleeps;
  return 0;
}

}  // namespace

// Gives the live record, not a copy, so a test can set answers before a call and read counters
// after it. The pointer dies with the module when the library is unloaded.
QV_FAKE_EXPORT qv::gpu::up::testing::FakeVendorRecord* fakeRecord() {
  return &record;
}

// Answers 1, unlike the other ffx functions here, and leaves the context pointer unwritten.
QV_FAKE_EXPORT uint32_t ffxCreateContext(void**, const void*, const void*) {
  ++record.ffx_creates;
  return 1;
}
QV_FAKE_EXPORT uint32_t ffxDestroyContext(void**, const void*) {
  return 0;
}
QV_FAKE_EXPORT uint32_t ffxConfigure(void**, const void*) {
  return 0;
}
#if !defined(QV_FAKE_NO_FFX_QUERY)
QV_FAKE_EXPORT uint32_t ffxQuery(void**, void*) {
  return 0;
}
#endif
QV_FAKE_EXPORT uint32_t ffxDispatch(void**, const void*) {
  return 0;
}

QV_FAKE_EXPORT int32_t xessGetVersion(void*) {
  return 0;
}
// The result and the handle are set by separate fields, so a test can pair a result of 0 with a
// null context and check that the caller looks at both.
QV_FAKE_EXPORT int32_t xessD3D12CreateContext(void*, void** context) {
  ++record.xess_creates;
  *context = record.xess_null_context != 0 ? nullptr : &context_object;
  return record.xess_create_result;
}
QV_FAKE_EXPORT int32_t xessD3D12Init(void*, const void*) {
  return 0;
}
QV_FAKE_EXPORT int32_t xessDestroyContext(void*) {
  ++record.xess_destroys;
  return 0;
}
QV_FAKE_EXPORT int32_t xessSetVelocityScale(void*, float, float) {
  return 0;
}
// Keeps the last level only; the callback is neither stored nor called.
QV_FAKE_EXPORT int32_t xessSetLoggingCallback(void*, int32_t level, void*) {
  record.xess_logging_level = level;
  return 0;
}
QV_FAKE_EXPORT int32_t xessIsOptimalDriver(void*) {
  return record.xess_driver_result;
}
#if !defined(QV_FAKE_NO_XESS_OPTIMAL)
QV_FAKE_EXPORT int32_t xessGetOptimalInputResolution(void*, const void*, int32_t, void*, void*,
                                                     void*) {
  return 0;
}
#endif
QV_FAKE_EXPORT int32_t xessD3D12Execute(void*, void*, const void*) {
  return 0;
}

QV_FAKE_EXPORT int32_t slShutdown() {
  ++record.sl_shutdowns;
  return 0;
}
QV_FAKE_EXPORT int32_t slSetD3DDevice(void*) {
  return 0;
}
// The frame index is ignored and each call gives the same token, so only sl_tokens shows how many
// were asked for.
QV_FAKE_EXPORT int32_t slGetNewFrameToken(void** token, const uint32_t*) {
  ++record.sl_tokens;
  *token = &token_object;
  return 0;
}
QV_FAKE_EXPORT int32_t slSetConstants(const void* constants, const void*, const void*) {
  ++record.sl_constants_calls;
  // Reads 16 bytes whatever the caller's record holds, so the pointer must cover at least that
  // many. A later call overwrites the earlier bytes.
  std::memcpy(record.sl_constants, constants, sizeof record.sl_constants);
  return 0;
}
// The number and the name must both match: feature 3 with "slPCLSetMarker" answers 1 and leaves
// the slot unwritten.
QV_FAKE_EXPORT int32_t slGetFeatureFunction(uint32_t feature, const char* name, void** slot) {
  if (feature == 4 && std::strcmp(name, "slPCLSetMarker") == 0) {
    *slot = reinterpret_cast<void*>(&PclSetMarker);
    return 0;
  }
  if (feature == 3 && std::strcmp(name, "slReflexSleep") == 0) {
    *slot = reinterpret_cast<void*>(&ReflexSleep);
    return 0;
  }
  return 1;
}

// One field decides both outcomes here: a non-zero xell_create_result also gives a null context.
QV_FAKE_EXPORT int32_t xellD3D12CreateContext(void*, void** context) {
  ++record.xell_creates;
  *context = record.xell_create_result != 0 ? nullptr : &context_object;
  return record.xell_create_result;
}
QV_FAKE_EXPORT int32_t xellDestroyContext(void*) {
  ++record.xell_destroys;
  return 0;
}
QV_FAKE_EXPORT int32_t xefgSwapChainDestroy(void*) {
  ++record.xefg_destroys;
  return 0;
}

// The rest of XeSS frame generation and XeLL, never reached without their records.
#define QV_FAKE_UNUSED(name)      \
  QV_FAKE_EXPORT int32_t name() { \
    return 1;                     \
  }
// These are exported so that a lookup of each name succeeds. They change nothing in the record, so
// a call to one shows only in its result of 1.
QV_FAKE_UNUSED(xellSetSleepMode)
QV_FAKE_UNUSED(xellSleep)
QV_FAKE_UNUSED(xellAddMarkerData)
QV_FAKE_UNUSED(xefgSwapChainGetVersion)
QV_FAKE_UNUSED(xefgSwapChainD3D12CreateContext)
QV_FAKE_UNUSED(xefgSwapChainSetLoggingCallback)
QV_FAKE_UNUSED(xefgSwapChainSetLatencyReduction)
QV_FAKE_UNUSED(xefgSwapChainD3D12InitFromSwapChainDesc)
QV_FAKE_UNUSED(xefgSwapChainD3D12GetSwapChainPtr)
QV_FAKE_UNUSED(xefgSwapChainGetProperties)
QV_FAKE_UNUSED(xefgSwapChainSetNumInterpolatedFrames)
QV_FAKE_UNUSED(xefgSwapChainD3D12TagFrameResource)
QV_FAKE_UNUSED(xefgSwapChainTagFrameConstants)
QV_FAKE_UNUSED(xefgSwapChainSetEnabled)
#if !defined(QV_FAKE_NO_XESS_OPTIMAL)
QV_FAKE_UNUSED(xefgSwapChainSetPresentId)
#endif

#undef QV_FAKE_EXPORT
#undef QV_FAKE_UNUSED
