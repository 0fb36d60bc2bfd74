#pragma once
// The booted engine with the world modules a model needs registered as the world module
// attaches them (materials 0x501, meshes 0x502, models 0x504, lights 0x505, the model
// membership on cameras and lights) and opened with the engine; the image values of
// geometries, materials, parts, models and lights planted (base sizes 112, 48 and 64, cone
// bounds 0.1 and 3.0). The world module's functions that have not landed run as fakes:
// the default part render records the parts it draws, the part's world is a word the test
// sets, the counting callback counts, and the light registry's forwarder registers. A
// test registers plugins of its own in RegisterPlugins, before the engine opens.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/testing/booted_engine.h"
#include "engine/testing/image_ledger.h"
#include "engine/worlds/lights.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"

namespace qv::testing {

constexpr uint32_t kModelPartBaseSize = ledger::kModelPartBaseSize;
constexpr uint32_t kModelBaseSize = ledger::kModelBaseSize;
constexpr uint32_t kLightBaseSize = ledger::kLightBaseSize;
constexpr float kConeAngleMin = ledger::kConeAngleMin;
constexpr float kConeAngleMax = ledger::kConeAngleMax;

class ModelFixture : public BootedEngineFixture {
 protected:
  ModelFixture() { boot_in_setup = false; }
  void SetUp() override;
  void TearDown() override;
  // Runs after the start-up registrations, while no engine is open.
  virtual void RegisterPlugins() {}

  game::ModelPart PartAt(uint32_t part) { return env()[Guest<game::ModelPart>{part}]; }
  game::Model ModelAt(uint32_t model) { return env()[Guest<game::Model>{model}]; }
  game::Light LightAt(uint32_t light) { return env()[Guest<game::Light>{light}]; }
  uint32_t NewFrame() { return CallNamed("game::FrameCreate", {}); }
  uint32_t NewPart() { return CallNamed("game::ModelPartCreate", {}); }
  uint32_t NewModel() { return CallNamed("game::ModelCreate", {}); }
  // A geometry of one triangle over three vertices with n morph targets, whose target i
  // has the sphere {i, 2i, 3i, i + 1}.
  uint32_t NewGeometry(int32_t targets = 1);
  int16_t References(uint32_t geometry);
  void SetTargetSphere(uint32_t geometry, uint32_t target, const std::array<float, 4>& sphere);
  std::array<float, 4> SphereAt(uint32_t at);
  // A frame, a part on it with a new geometry, added to the model.
  uint32_t AddPart(uint32_t model, uint32_t frame, uint32_t geometry);

  // The parts the default render drew, in order; a part listed in failing_renders draws
  // and answers NULL.
  std::vector<uint32_t> rendered;
  std::vector<uint32_t> failing_renders;
  // What game::ModelPartGetWorld answers.
  uint32_t part_world = 0;

 private:
  u32 DefaultRender(u32 part);
  u32 PartGetWorld(u32 part);
  u32 Counting(Env& g, u32 object, u32 counter);
  s32 LightRegister(Env& g, s32 size, u32 id, u32 constructor, u32 destructor, u32 copy);
};

}  // namespace qv::testing
