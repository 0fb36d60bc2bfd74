/*
 * Calls the device entry points against a fake device that records the function, arguments, stack
 * pointer and return address of each call it receives. The tests use these records to tell a real
 * call, which returns into the engine, from a forwarded one that runs on the caller's frame.
 * Results and standard functions are scripted per test through fixture members.
 */
#include "engine/core/device_calls.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/fake_device.h"
#include "symbols/engine/core.h"

namespace qv::device_calls_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
const Error kNoError{0, 0x80000000};

using DeviceCalls = testing::DeviceFixture;
using Screen2DNearZ = DeviceCalls;
using EngineSetRenderState = DeviceCalls;
using Draw2DPrimitive = DeviceCalls;
using DeviceStandardQuery2 = DeviceCalls;
using DeviceStandardCall3 = DeviceCalls;

TEST_F(Screen2DNearZ, GivesTheDeviceRecordsDepthsOnTheX87Stack) {
  ForEachPrecision([&] {
    EXPECT_EQ(CallSymbol(sym::game::Screen2DNearZ.address, {}).st0, testing::kFakeNearZ);
    EXPECT_EQ(CallSymbol(sym::game::Screen2DFarZ.address, {}).st0, testing::kFakeFarZ);
  });
  EXPECT_EQ(f32{game::EngineDevice(env()).gamma()}, testing::kFakeGamma);
}

TEST_F(EngineSetRenderState, CallsTheDeviceOnlyInsideACameraUpdate) {
  const uint32_t set = sym::game::EngineSetRenderState.address;
  // No camera is current yet, so the call fails before it reaches the device and the list of calls
  // stays empty.
  EXPECT_EQ(CallSymbol(set, {8, 1}).eax, 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorNotInCameraUpdate));
  EXPECT_TRUE(Calls().empty());

  // The check is only for a non-zero camera, so any allocated block will do.
  env().Store<u32>(game::kCurrentCamera, Allocate(64));
  EXPECT_EQ(CallSymbol(set, {8, 1}).eax, 1u);
  EXPECT_EQ(render_states[8], 1u);
  set_render_state_result = 0;  // a FALSE from the device is passed on
  EXPECT_EQ(CallSymbol(set, {9, 2}).eax, 0u);
  EXPECT_EQ(TakeError(), kNoError);
  // Two calls, not three: the one refused at the start was never passed on.
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[1].arguments, (std::vector<uint32_t>{9, 2}));
  // A real call: the device returns into the engine, not to the caller.
  EXPECT_EQ(Calls()[1].return_address, dispatch::ReturnSentinel);

  const uint32_t value = Plant<u32>(0).address;
  // With the camera cleared the getter still answers. It reads 2 for state 9, so the fake stored
  // that value although its setter reported FALSE.
  env().Store<u32>(game::kCurrentCamera, 0);
  EXPECT_EQ(CallSymbol(sym::game::EngineGetRenderState.address, {9, value}).eax, 1u);
  EXPECT_EQ(env().Load<u32>(value), 2u);
}

// The forwarders run the device function on their caller's frame: it sees the caller's
// esp and return address and arguments, and its result reaches the caller.
TEST_F(Draw2DPrimitive, ForwardersLeaveTheDeviceTheCallersFrame) {
  struct Case {
    const char* name;
    const char* function;
    std::vector<uint32_t> words;
  } const cases[] = {
      {"game::EngineGetRenderState", "get render state", {3, Allocate(4)}},
      {"game::Draw2DPrimitive", "draw primitive", {4, 0x1000, 6}},
      {"game::Draw2DIndexedPrimitive", "draw indexed primitive", {4, 0x1000, 6, 0x2000, 9}},
      {"game::Draw2DDeviceCall28", "draw 28", {}},
      {"game::Draw2DDeviceCall2C", "draw 2C", {}},
  };
  draw_result = 0x55;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller pushes the arguments and a return address, one word each: three arguments lower
    // esp by 4 * (3 + 1) = 16. A forwarder that pushed anything more would show a lower value.
    const uint32_t esp_at_call = ctx.esp - 4 * (static_cast<uint32_t>(c.words.size()) + 1);
    const uint32_t result = CallNamed(c.name, c.words);
    ASSERT_FALSE(Calls().empty());
    const testing::DeviceCallSeen seen = Calls().back();
    EXPECT_EQ(seen.function, c.function);
    EXPECT_EQ(seen.esp, esp_at_call);
    EXPECT_EQ(seen.return_address, testing::kTestReturn);
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(seen.arguments[i], c.words[i]);
    // The state getter returns its own success value, not draw_result, so it is left out of this
    // check.
    if (std::string(c.function) != "get render state") {
      EXPECT_EQ(result, 0x55u);
    }
  }
}

TEST_F(DeviceStandardQuery2, GivesTheWordTheDeviceWroteThroughALocal) {
  // The scripted function adds its two inputs into the out word, so 40 and 2 must come back as 42
  // and not as the function's own result of 1.
  ScriptStandard(2, [](Env& g, uint32_t out, uint32_t in, uint32_t number) {
    g.Store<u32>(out, in + number);
    return 1u;
  });
  EXPECT_EQ(CallSymbol(sym::game::DeviceStandardQuery2.address, {40, 2}).eax, 42u);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].function, "standard 2");
  EXPECT_LT(Calls()[0].arguments[0], testing::kStackTop);
  // The stack grows down, so a local made before the call lies above the esp that the device sees.
  EXPECT_GT(Calls()[0].arguments[0], Calls()[0].esp);  // a local of the caller's frame
}

TEST_F(DeviceStandardCall3, PassesTheGuestAddressOfItsArgumentB) {
  uint32_t b_seen = 0;
  ScriptStandard(3, [&](Env& g, uint32_t, uint32_t in, uint32_t) {
    b_seen = g.Load<u32>(in);
    return 0u;
  });
  // Three arguments and the return address make four words. From this esp the return address is at
  // +0, a at +4 and b at +8, the address expected in the second argument.
  const uint32_t esp_at_call = ctx.esp - 4 * 4;
  // The scripted function returns 0, yet the result is still a, 0xA.
  EXPECT_EQ(CallSymbol(sym::game::DeviceStandardCall3.address, {0xA, 0xB, 0xC}).eax, 0xAu);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].arguments, (std::vector<uint32_t>{0xA, esp_at_call + 8, 0xC}));
  EXPECT_EQ(b_seen, 0xBu);
}

}  // namespace
}  // namespace qv::device_calls_test
