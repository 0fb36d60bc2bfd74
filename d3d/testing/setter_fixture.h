#pragma once
// The Direct3D fixture for the setters: the dispatcher built over a code range that holds
// the library's addresses, the game's reference routines as counting fakes, entries bound
// at synthetic addresses, and calls made through the dispatcher as the game makes them.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "d3d/testing/device_fixture.h"
#include "runtime/guest.h"

namespace qv::d3d::testing {

// Synthetic addresses for the entries the image's table binds, above the library's.
constexpr uint32_t kSyntheticEntries = 0x202000;
constexpr uint32_t kSetterCodeStart = 0x1F0000;
constexpr uint32_t kSetterCodeEnd = 0x204000;

// The single render-state setters: the library function's address and its render state.
inline constexpr std::array<std::pair<uint32_t, uint32_t>, 29> kSingleRenderStateSetters{
    {{0x1F85A0, 136}, {0x1F9080, 137}, {0x1F8BF0, 138}, {0x1F8F60, 139}, {0x1F8FB0, 140},
     {0x1F9010, 141}, {0x1F8CF0, 142}, {0x1F9DD0, 143}, {0x1F9E60, 144}, {0x1F9EF0, 145},
     {0x1F8CB0, 146}, {0x1F8C40, 147}, {0x1F8D30, 148}, {0x1F8F00, 150}, {0x1F8B70, 151},
     {0x1FA150, 152}, {0x1FA1D0, 153}, {0x1FA0D0, 154}, {0x1FA110, 155}, {0x1F8BB0, 156},
     {0x1F8D90, 157}, {0x1FA220, 158}, {0x1F8E00, 159}, {0x1F9F60, 160}, {0x1F9F90, 161},
     {0x1FA000, 162}, {0x1FA070, 163}, {0x1FA090, 164}, {0x1FA0B0, 165}}};

struct ReferenceEvent {
  bool add;
  uint32_t resource;
};

class SetterFixture : public DeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A row at the address (a replacement unless said) and the dispatcher rebuilt.
  void Bind(uint32_t address, HostFunction function, const CallShape& shape,
            dispatch::RowKind kind = dispatch::RowKind::kReplacement);
  template <class Adapter>
  requires requires { Adapter::kShape; }
  void Bind(uint32_t address, const Adapter&) { Bind(address, &Adapter::Call, Adapter::kShape); }

  // Through the dispatcher with the shape of the row bound there; ecx and edx are set
  // beforehand for register arguments.
  qv::testing::CallResult CallAt(uint32_t address, const std::vector<uint32_t>& stack_words);
  qv::testing::CallResult CallAt(uint32_t address, uint32_t ecx, uint32_t edx,
                                 const std::vector<uint32_t>& stack_words);

  // A linear surface header of the given size with a format code.
  uint32_t PlantSurface(uint32_t width, uint32_t height, uint32_t format_code);
  // Sixteen or more words of guest floats.
  uint32_t PlantFloats(const std::vector<float>& values);

  // The device references the fakes counted, per resource, and every call in order.
  std::map<uint32_t, int> references;
  std::vector<ReferenceEvent> reference_events;
  // The lowest count a release left behind.
  int lowest_reference = 1 << 30;

 private:
  static void AddReference(u32 resource);
  static void DropReference(u32 resource);
  void Build();

  std::vector<dispatch::Row> rows_;
};

}  // namespace qv::d3d::testing
