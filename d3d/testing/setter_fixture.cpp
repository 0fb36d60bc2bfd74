/*
 * Builds a dispatcher over the registered replacements plus fakes for the library's add-reference
 * and release functions, so that tests can watch the references setters take and drop. The list
 * rows_ stands behind it: Bind appends to it and rebuilds, and CallAt searches it for the shape to
 * check a call against. The fakes log to the running fixture through a file-level pointer.
 */
#include "d3d/testing/setter_fixture.h"

#include <algorithm>
#include <cstring>

#include "d3d/pixel_shaders.h"
#include "d3d/resources.h"
#include "d3d/targets.h"
#include "d3d/textures.h"
#include "d3d/vertex_shaders.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::d3d::testing {
namespace {

// The fakes have no this, so they reach the fixture here. SetUp sets it and TearDown clears it, so
// one fixture can be active at a time.
SetterFixture* current = nullptr;

}  // namespace

void SetterFixture::SetUp() {
  DeviceFixture::SetUp();
  current = this;
  ResetTargetsForTest();
  ResetTexturesForTest();
  ResetVertexShadersForTest();
  ResetPixelShadersForTest();
  rows_.assign(dispatch::RegisteredRows().begin(), dispatch::RegisteredRows().end());
  rows_.emplace_back(kAddDeviceReference.address, Stdcall<&SetterFixture::AddReference>,
                     "fake add reference");
  rows_.emplace_back(kDropDeviceReference.address, Stdcall<&SetterFixture::DropReference>,
                     "fake release");
  Build();
}

void SetterFixture::TearDown() {
  ResetTexturesForTest();
  ResetVertexShadersForTest();
  ResetPixelShadersForTest();
  current = nullptr;
  DeviceFixture::TearDown();
}

void SetterFixture::Build() {
  static dispatch::Image image = [] {
    dispatch::Image library = synthetic::Image();
    library.descriptor.code_start = kSetterCodeStart;
    library.descriptor.code_end = kSetterCodeEnd;
    return library;
  }();
  ASSERT_TRUE(dispatch::BuildFrom(image, rows_));
}

void SetterFixture::Bind(uint32_t address, HostFunction function, const CallShape& shape,
                         dispatch::RowKind kind) {
  rows_.emplace_back(address, function, "bound", kind, shape);
  Build();
}

qv::testing::CallResult SetterFixture::CallAt(uint32_t address,
                                              const std::vector<uint32_t>& stack_words) {
  // The row that runs there: a replacement before a translated one, the last bound first.
  const dispatch::Row* row = nullptr;
  for (const dispatch::Row& r : rows_) {
    if (r.address != address) continue;
    // A replacement overwrites any earlier find, so the later of two wins; a row of another kind
    // counts only while nothing has been found.
    if (row == nullptr || r.kind == dispatch::RowKind::kReplacement) row = &r;
  }
  EXPECT_NE(row, nullptr) << "nothing bound at " << std::hex << address;
  if (row == nullptr) return {};
  return CallCheckedAt(address, row->shape, stack_words);
}

qv::testing::CallResult SetterFixture::CallAt(uint32_t address, uint32_t ecx, uint32_t edx,
                                              const std::vector<uint32_t>& stack_words) {
  ctx.ecx = ecx;
  ctx.edx = edx;
  return CallAt(address, stack_words);
}

uint32_t SetterFixture::PlantSurface(uint32_t width, uint32_t height, uint32_t format_code) {
  // Four bytes a pixel, rounded up to a multiple of 64: width 100 gives 400, then 448.
  const uint32_t pitch = (width * 4 + 63) & ~63u;
  // The last word packs width - 1, height - 1 and pitch / 64 - 1 from bits 0, 12 and 24: 64 by 64
  // with pitch 256 gives 0x0303F03F. Width and height must be 1 to 4096 to fit their 12 bits.
  return PlantWords({0x40001, 0x03000000, 0, format_code << 8 | 0x10021,
                     (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24});
}

uint32_t SetterFixture::PlantFloats(const std::vector<float>& values) {
  return PlantBytes(values.data(), static_cast<uint32_t>(values.size() * sizeof(float)));
}

void SetterFixture::AddReference(u32 resource) {
  ++current->references[resource];
  current->reference_events.push_back({true, resource});
}

void SetterFixture::DropReference(u32 resource) {
  const int left = --current->references[resource];
  // Keeps the lowest count reached, since a later add could hide a drop below zero.
  current->lowest_reference = std::min(current->lowest_reference, left);
  current->reference_events.push_back({false, resource});
}

}  // namespace qv::d3d::testing
