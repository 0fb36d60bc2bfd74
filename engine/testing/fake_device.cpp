/*
 * Builds a fake device in guest memory: SetUp plants a driver record, fills its function slots
 * with fakes, then sends the two opening requests through the record's own system function, so the
 * engine globals are filled by the same path a later request takes. System and the standard
 * functions look up their scripts in answers_ and standard_ at the moment of the call, so a test
 * can add or drop a script after SetUp. What the guest asked for gathers in requests_, and the
 * device function calls in calls_.
 */
#include "engine/testing/fake_device.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/image_data.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {

void DeviceFixture::SetUp() {
  EngineFixture::SetUp();
  driver_record_ = PlantRecord<game::DeviceRecord>().address;
  const game::DeviceRecord driver = env()[Guest<game::DeviceRecord>{driver_record_}];
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::DeviceRecordGet.address, &DeviceFixture::DriverGet);
    driver.gamma() = kFakeGamma;
    driver.system_function() = {FakeMethod(&DeviceFixture::System)};
    driver.near_screen_z() = kFakeNearZ;
    driver.far_screen_z() = kFakeFarZ;
    driver.set_render_state() = {FakeMethod(&DeviceFixture::SetRenderState)};
    driver.get_render_state() = {FakeMethod(&DeviceFixture::GetRenderState)};
    driver.draw_28() = {FakeMethod(&DeviceFixture::Draw28)};
    driver.draw_2c() = {FakeMethod(&DeviceFixture::Draw2C)};
    driver.draw_primitive() = {FakeMethod(&DeviceFixture::DrawPrimitive)};
    driver.draw_indexed_primitive() = {FakeMethod(&DeviceFixture::DrawIndexed)};
    for (uint32_t slot = 0; slot < game::kStandardFunctionCount; ++slot) {
      // Every slot gets its own fake with the slot number captured, so the 29 entries share one
      // body yet record distinct names and find their own scripts.
      standard_functions_[slot] = AddFake<u32(const kernel::Args&, u32, u32, u32)>(
          [this, slot](Env& g, const kernel::Args& args, u32 out, u32 in, u32 number) {
            calls_.push_back({"standard " + std::to_string(slot),
                              {out, in, number},
                              args.Esp(),
                              args.ReturnAddress()});
            const auto scripted = standard_.find(slot);
            return scripted == standard_.end() ? 1 : scripted->second(g, out, in, number);
          });
    }
  }
  // As engine open asks for them.
  const game::DeviceSystemFunction system = driver.system_function();
  // System copies the driver record byte for byte here, so the fields above must be set first. A
  // later change to the driver record does not reach the engine's copy.
  ASSERT_EQ(env().Call(system, game::kRequestDeviceRecord, game::kDeviceRecord,
                       game::kMemoryFunctions, 0u),
            1u);
  ASSERT_EQ(env().Call(system, game::kRequestStandardFunctions, game::kDeviceStandardFunctions, 0u,
                       game::kStandardFunctionCount),
            1u);
  // System has recorded both opening requests; they are dropped so that a test's Requests() starts
  // empty.
  requests_.clear();
}

void DeviceFixture::TearDown() {
  EngineFixture::TearDown();
}

void DeviceFixture::AnswerWord(uint32_t request, uint32_t value) {
  Script(request, [value](Env& g, uint32_t out, uint32_t, uint32_t) {
    // An out of 0 skips the store, but the request still counts as accepted.
    if (out != 0) g.Store<u32>(out, value);
    return 1u;
  });
}

u32 DeviceFixture::System(Env& g, u32 request, u32 out, u32 in, u32 extra) {
  requests_.push_back({request, out, in, extra});
  const auto scripted = answers_.find(request);
  // A script wins over the built-in copies below, so even requests 4 and 11 can be refused or
  // altered.
  if (scripted != answers_.end()) return scripted->second(g, out, in, extra);
  if (request == game::kRequestDeviceRecord) {
    std::memmove(g.mem + out, g.mem + driver_record_, game::DeviceRecord::kSize);
    return 1;
  }
  if (request == game::kRequestStandardFunctions) {
    // Bounded by both the caller's count and the table: an extra of 5 stores five words, at out to
    // out + 16.
    for (uint32_t i = 0; i < extra && i < game::kStandardFunctionCount; ++i) {
      g.Store<u32>(out + 4 * i, standard_functions_[i]);
    }
    return 1;
  }
  return 0;
}

u32 DeviceFixture::DriverGet() {
  return driver_record_;
}

// Copies the first words arguments from the guest call, and gives back draw_result, which the draw
// functions pass on and the render state functions ignore.
u32 DeviceFixture::Record(const char* function, const kernel::Args& args, uint32_t words) {
  DeviceCallSeen call{function, {}, args.Esp(), args.ReturnAddress()};
  for (uint32_t i = 0; i < words; ++i) call.arguments.push_back(args[i]);
  calls_.push_back(std::move(call));
  return draw_result;
}

u32 DeviceFixture::SetRenderState(const kernel::Args& args, u32 state, u32 value) {
  Record("set render state", args, 2);
  // The value is kept even when set_render_state_result is set to report failure.
  render_states[state] = value;
  return set_render_state_result;
}

u32 DeviceFixture::GetRenderState(Env& g, const kernel::Args& args, u32 state, u32 value_out) {
  Record("get render state", args, 2);
  // A state never set reads as 0, and the lookup leaves an entry for it in render_states.
  g.Store<u32>(value_out, render_states[state]);
  return 1;
}

u32 DeviceFixture::Draw28(const kernel::Args& args) {
  return Record("draw 28", args, 2);
}

u32 DeviceFixture::Draw2C(const kernel::Args& args) {
  return Record("draw 2C", args, 2);
}

u32 DeviceFixture::DrawPrimitive(const kernel::Args& args, u32, u32, u32) {
  return Record("draw primitive", args, 3);
}

u32 DeviceFixture::DrawIndexed(const kernel::Args& args, u32, u32, u32, u32, u32) {
  return Record("draw indexed primitive", args, 5);
}

}  // namespace qv::testing
