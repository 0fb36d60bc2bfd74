/*
 * Keeps three copies of each console transform: the library's guest copy, the last applied matrix
 * and the entry in the device state record. SetTransform writes all three, while the flush
 * compares the first two to find matrices the title wrote into guest memory directly, and applies
 * those. The guest copy and the last applied matrix must therefore be byte-equal after each set.
 * Materials and lights go straight from guest memory into the record.
 */
#include "d3d/transforms.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/frame_hooks.h"
#include "d3d/library_data.h"
#include "d3d/push_buffer.h"
#include "d3d/resources.h"
#include "d3d/vertex_log.h"

namespace qv::d3d {
namespace {

constexpr uint32_t kMatrixBytes = sizeof(gpu::Matrix);
// This size and the two below are the byte counts copied from guest memory, so a host type that
// changed size would no longer match the guest's layout.
static_assert(kMatrixBytes == 64);

constexpr uint32_t kLightBytes = sizeof(gpu::Light);
static_assert(kLightBytes == 104);
constexpr uint32_t kMaterialBytes = sizeof(gpu::Material);
static_assert(kMaterialBytes == 68);

log::LineBudget inlined_budget(1);
// The transform log's site; its budget is 0, so only the log window or a snapshot opens it.
std::atomic<int32_t> transform_log_site{0};
std::array<bool, kConsoleTransformCount> first_set{};

// "a b c d / e f g h / ..." in memory order.
void FormatMatrix(const float* m, char* out, size_t size) {
  std::snprintf(out, size, "%g %g %g %g / %g %g %g %g / %g %g %g %g / %g %g %g %g", m[0], m[1],
                m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                m[15]);
}

}  // namespace

std::array<gpu::Matrix, kConsoleTransformCount> lastTransforms{};

// States 0-1 map to 2-3, 2-5 to 16-19 and 6-9 to 256-259; state 7 gives 7 - 6 + 256 = 257. The
// range is not checked here.
uint32_t HostTransformIndex(uint32_t state) {
  if (state < 2) return state + 2;
  if (state < 6) return state - 2 + 16;
  return state - 6 + 256;
}

void ApplyTransform(uint32_t state, const float* matrix) {
  if (VertexLogAllowed(transform_log_site, kVertexLogTransformBudget)) {
    char text[512];
    FormatMatrix(matrix, text, sizeof text);
    log::Write(log::Severity::kAlways, "d3d: transform %u <- %s%s", state, text,
               push_state.walking ? " (walking)" : "");
  }
  std::memcpy(lastTransforms[state].data(), matrix, kMatrixBytes);
  gpu::Matrix& host = GetDeviceState()->transforms[HostTransformIndex(state)];
  std::memcpy(host.data(), matrix, kMatrixBytes);
  // The hook changes the record's copy only: the guest copy and the last applied matrix
  // keep the game's values, so the flush sees no change.
  if (state == 1) {
    // Loaded once into a local, so a null stored meanwhile cannot come between the test and the
    // call.
    if (const ProjectionHookFn hook = ProjectionHook.load()) hook(host.data());
  }
}

u32 hle_D3DDevice_SetTransform(Env& g, u32 state, u32 matrix) {
  const DeviceEntry entry(g.mem);
  // The arrays indexed below have ten entries, so state 10 and up must leave before any of them is
  // touched.
  if (state >= kConsoleTransformCount) return 0;
  gpu::Matrix m;
  CopyFromGuest(g, matrix, m.data(), kMatrixBytes);
  if (!first_set[state]) {
    first_set[state] = true;
    char text[512];
    FormatMatrix(m.data(), text, sizeof text);
    log::Write(log::Severity::kInfo, "d3d: first SetTransform %u: %s", state, text);
  }
  // Without this store the next flush would find the old guest matrix different and apply it over
  // the new one.
  CopyToGuest(g, g[kLibrary].transforms()[state].Address(), m.data(), kMatrixBytes);
  ApplyTransform(state, m.data());
  return 0;
}

u32 hle_D3DDevice_SetMaterial(Env& g, u32 material) {
  const DeviceEntry entry(g.mem);
  CopyFromGuest(g, material, &GetDeviceState()->material, kMaterialBytes);
  return 0;
}

void hle_D3DDevice_SetLight(Env& g, u32 index, u32 light) {
  // Counted here because the DeviceEntry below is uncounted and is skipped for a bad index or a
  // null light.
  CountEntry();
  if (index < gpu::kLightCount && light != 0) {
    const DeviceEntry entry(g.mem, Counting::kUncounted);
    CopyFromGuest(g, light, &GetDeviceState()->lights[index], kLightBytes);
  }
}

void hle_D3DDevice_LightEnable(Env& g, u32 index, u32 enable) {
  CountEntry();
  if (index < gpu::kLightCount) {
    const DeviceEntry entry(g.mem, Counting::kUncounted);
    uint32_t& mask = GetDeviceState()->light_enable_mask;
    // Any non-zero enable turns the light on; index 3 sets or clears 0x8.
    mask = enable != 0 ? mask | 1u << index : mask & ~(1u << index);
  }
}

void TakeInlinedTransforms(uint8_t* mem) {
  bool applied = false;
  for (uint32_t n = 0; n < kConsoleTransformCount; ++n) {
    const uint8_t* guest = mem + Deref(mem, kLibrary).transforms()[n].Address();
    // Compares bytes, not floats: a NaN with the same bits is unchanged, while 0 against -0 is a
    // change.
    if (std::memcmp(guest, lastTransforms[n].data(), kMatrixBytes) == 0) continue;
    if (inlined_budget.Take()) {
      log::Write(log::Severity::kInfo,
                 "d3d: a transform the title set itself (inlined SetTransform), taken at the "
                 "flush");
    }
    gpu::Matrix matrix;
    std::memcpy(matrix.data(), guest, kMatrixBytes);
    ApplyTransform(n, matrix.data());
    applied = true;
  }
  // One count for the whole flush, however many matrices were taken.
  if (applied) stateChangeCount.fetch_add(1, std::memory_order_relaxed);
}

void FlushInlinedTransforms(uint8_t* mem) {
  const DeviceEntry entry(mem, Counting::kUncounted);
  TakeInlinedTransforms(mem);
}

void ResetTransformsForTest() {
  lastTransforms = {};
  first_set = {};
  inlined_budget.ResetForTest();
}

}  // namespace qv::d3d
