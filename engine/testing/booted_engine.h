#pragma once
// The engine brought up as the game brings it up, over the fake device: initialised with
// no memory-functions record, flags 0 and an arena of 0x800000 bytes; the start-up
// registrations of the engine plugins built so far (random numbers 0x10C, resource
// dictionaries 0x12C, spline paths 0x102, the counted plugin 0x122); opened; the first 640 x 480 x
// 32 mode with flag bit 0 selected; started. TearDown stops, closes and ends it, and the hook
// fixture then finds no leak. The pipeline module opens with a planted heap size and node
// limit; the placement modules' image values are planted (the angle factors, the zero
// length and the half-turn threshold). Module functions whose rows are not built yet (among them
// the image gamma) and 3-D immediate mode's open and close run as fakes that record their calls; a
// test chooses others by overriding Faked, so a landed module's real functions can stand in the
// engine.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/device_queries.h"
#include "engine/testing/fake_device.h"
#include "engine/testing/placement.h"
#include "symbols/table.h"

namespace qv::testing {

// A call of a faked module function: its name and the (globals, offset, size) it got.
struct ModuleCallSeen {
  std::string function;
  uint32_t globals, offset, size;
  friend bool operator==(const ModuleCallSeen&, const ModuleCallSeen&) = default;
};

// The video modes the fake device lists: the fourth is the one the game selects.
struct FakeVideoMode {
  uint32_t width, height, depth, flags;
};
inline constexpr FakeVideoMode kFakeVideoModes[] = {
    {320, 240, 32, 1}, {640, 480, 16, 1}, {640, 480, 32, 0}, {640, 480, 32, 1}, {640, 480, 32, 1}};
inline constexpr uint32_t kGameVideoMode = 3;

class BootedEngineFixture : public DeviceFixture {
 protected:
  BootedEngineFixture() { open_stream_module = false; }
  void SetUp() override;
  void TearDown() override;

  // Whether a module function runs as a recording fake: by default while its row is not
  // built, and 3-D immediate mode's open and close, whose default pipelines need node
  // definitions of the image.
  virtual bool Faked(const game::Symbol& symbol) const {
    return !symbol.built || symbol.name == "game::Immediate3DOpen" ||
           symbol.name == "game::Immediate3DClose";
  }
  // Cleared by tests that bring the engine up step by step.
  bool boot_in_setup = true;

  // The steps of the game's start-up, each checked; Boot runs them all.
  void Boot();
  void InitAsGame();
  void RegisterStartUpPlugins();
  void OpenWithFakeDevice();
  void SelectGameVideoMode();
  void Start();
  // Stops, closes and ends the engine from whatever state it is in.
  void ShutDown();

  uint32_t State() { return env().Load<u32>(game::kEngineGlobals + 0x14C); }
  uint32_t SelectedMode() const { return selected_mode_; }

  // Host matrices planted into guest memory and read back (engine/testing/placement.cpp).
  uint32_t Plant(const HostMatrix& m, uint32_t flags);
  HostMatrix Read(uint32_t m);
  uint32_t PlantVec(const std::array<float, 3>& v);
  // The roots on the dirty-frame list from its head.
  std::vector<uint32_t> Queued();
  std::array<float, 3> ReadVec(uint32_t v);
  static void ExpectNear(const std::array<float, 3>& got, const std::array<float, 3>& want);
  static void ExpectNear(const HostMatrix& got, const HostMatrix& want);
  // Two general matrices with translations.
  static HostMatrix Sample();
  static HostMatrix Sample2();

  std::vector<ModuleCallSeen> module_calls;
  std::vector<float> gammas;
  // The faked constructor of this name returns NULL, the faked step of this name FALSE.
  std::string failing_constructor;
  std::string failing_step;

 private:
  u32 SetGamma(f32 gamma);

  uint32_t selected_mode_ = ~0u;
};

}  // namespace qv::testing
