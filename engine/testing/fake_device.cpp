#include "engine/testing/fake_device.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/image_data.h"
#include "symbols/engine/pipelines.h"

namespace qv::testing {

DeviceFixture* DeviceFixture::current_ = nullptr;

void DeviceFixture::SetUp() {
  EngineFixture::SetUp();
  current_ = this;
  driver_record_ = PlantRecord<game::DeviceRecord>().address;
  const game::DeviceRecord driver = env()[Guest<game::DeviceRecord>{driver_record_}];
  {
    FakeBatch batch(*this);
    InstallFakeAt(sym::game::DeviceRecordGet.address, Cdecl<DriverGet>);
    driver.gamma() = kFakeGamma;
    driver.system_function() = {InstallFake(Cdecl<System>)};
    driver.near_screen_z() = kFakeNearZ;
    driver.far_screen_z() = kFakeFarZ;
    driver.set_render_state() = {InstallFake(Cdecl<SetRenderState>)};
    driver.get_render_state() = {InstallFake(Cdecl<GetRenderState>)};
    driver.draw_28() = {InstallFake(Cdecl<Draw28>)};
    driver.draw_2c() = {InstallFake(Cdecl<Draw2C>)};
    driver.draw_primitive() = {InstallFake(Cdecl<DrawPrimitive>)};
    driver.draw_indexed_primitive() = {InstallFake(Cdecl<DrawIndexed>)};
    InstallStandard(std::make_index_sequence<game::kStandardFunctionCount>{});
  }
  // As engine open asks for them.
  const game::DeviceSystemFunction system = driver.system_function();
  ASSERT_EQ(env().Call(system, game::kRequestDeviceRecord, game::kDeviceRecord,
                       game::kMemoryFunctions, 0u),
            1u);
  ASSERT_EQ(env().Call(system, game::kRequestStandardFunctions, game::kDeviceStandardFunctions, 0u,
                       game::kStandardFunctionCount),
            1u);
  requests_.clear();
}

void DeviceFixture::TearDown() {
  current_ = nullptr;
  EngineFixture::TearDown();
}

template <size_t... I>
void DeviceFixture::InstallStandard(std::index_sequence<I...>) {
  ((standard_functions_[I] = InstallFake(Cdecl<Standard<I>>)), ...);
}

void DeviceFixture::AnswerWord(uint32_t request, uint32_t value) {
  Script(request, [value](Env& g, uint32_t out, uint32_t, uint32_t) {
    if (out != 0) g.Store<u32>(out, value);
    return 1u;
  });
}

DeviceFixture& DeviceFixture::Current() {
  if (current_ == nullptr) std::abort();
  return *current_;
}

u32 DeviceFixture::System(Env& g, u32 request, u32 out, u32 in, u32 extra) {
  DeviceFixture& f = Current();
  f.requests_.push_back({request, out, in, extra});
  const auto scripted = f.answers_.find(request);
  if (scripted != f.answers_.end()) return scripted->second(g, out, in, extra);
  if (request == game::kRequestDeviceRecord) {
    std::memmove(g.mem + out, g.mem + f.driver_record_, game::DeviceRecord::kSize);
    return 1;
  }
  if (request == game::kRequestStandardFunctions) {
    for (uint32_t i = 0; i < extra && i < game::kStandardFunctionCount; ++i) {
      g.Store<u32>(out + 4 * i, f.standard_functions_[i]);
    }
    return 1;
  }
  return 0;
}

u32 DeviceFixture::DriverGet() {
  return Current().driver_record_;
}

u32 DeviceFixture::Record(const char* function, const kernel::Args& args, uint32_t words) {
  DeviceFixture& f = Current();
  DeviceCallSeen call{function, {}, args.Esp(), args.ReturnAddress()};
  for (uint32_t i = 0; i < words; ++i) call.arguments.push_back(args[i]);
  f.calls_.push_back(std::move(call));
  return f.draw_result;
}

u32 DeviceFixture::SetRenderState(const kernel::Args& args, u32 state, u32 value) {
  Record("set render state", args, 2);
  Current().render_states[state] = value;
  return Current().set_render_state_result;
}

u32 DeviceFixture::GetRenderState(Env& g, const kernel::Args& args, u32 state, u32 value_out) {
  Record("get render state", args, 2);
  g.Store<u32>(value_out, Current().render_states[state]);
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

template <uint32_t kSlot>
u32 DeviceFixture::Standard(Env& g, const kernel::Args& args, u32 out, u32 in, u32 number) {
  DeviceFixture& f = Current();
  const std::string name = "standard " + std::to_string(kSlot);
  f.calls_.push_back({name, {out, in, number}, args.Esp(), args.ReturnAddress()});
  const auto scripted = f.standard_.find(kSlot);
  return scripted == f.standard_.end() ? 1 : scripted->second(g, out, in, number);
}

}  // namespace qv::testing
