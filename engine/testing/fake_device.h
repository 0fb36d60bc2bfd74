#pragma once
// A device as the device layer would answer the engine, over the engine fixture: a system
// function that answers each request as scripted and records it, a driver record whose
// +4 holds it (what the fake of game::DeviceRecordGet gives), requests 4 and 11 copying
// the device record and the 29 standard functions into the engine globals, render states
// kept in a state array, 2-D draw functions that record their arguments (the first two
// words for the draws at +0x28 and +0x2C) with the esp and return address they see, and standard
// functions that record and answer as scripted. SetUp opens the device as engine open does
// (requests 4 and 11).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/device.h"
#include "engine/testing/engine_fixture.h"

namespace qv::testing {

// The driver record's values that tests check for.
constexpr float kFakeGamma = 1.5f;
constexpr float kFakeNearZ = 0.25f;
constexpr float kFakeFarZ = 0.75f;

struct DeviceRequestSeen {
  uint32_t request, out, in, extra;
};

// A device function call as the device saw it.
struct DeviceCallSeen {
  std::string function;  // "draw 28", "draw primitive", "standard 5", ...
  std::vector<uint32_t> arguments;
  uint32_t esp;  // at entry: the return address's place
  uint32_t return_address;
};

class DeviceFixture : public EngineFixture {
 protected:
  // (g, out, in, extra) -> the system function's result.
  using Answer = std::function<uint32_t(Env&, uint32_t, uint32_t, uint32_t)>;

  void SetUp() override;
  void TearDown() override;

  // A request the device answers with `answer` (requests 4 and 11 copy, the others refuse,
  // until scripted).
  void Script(uint32_t request, Answer answer) { answers_[request] = std::move(answer); }
  // The request answered as before any script again.
  void Unscript(uint32_t request) { answers_.erase(request); }
  void Refuse(uint32_t request) {
    Script(request, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  }
  // A request the device accepts, writing `value` to out when out is not 0.
  void AnswerWord(uint32_t request, uint32_t value);
  // A standard function's answer (TRUE until scripted).
  void ScriptStandard(uint32_t slot, Answer answer) { standard_[slot] = std::move(answer); }

  uint32_t DriverRecord() const { return driver_record_; }
  const std::vector<DeviceRequestSeen>& Requests() const { return requests_; }
  const std::vector<DeviceCallSeen>& Calls() const { return calls_; }

  std::map<uint32_t, uint32_t> render_states;
  uint32_t set_render_state_result = 1;
  uint32_t draw_result = 1;

 private:
  u32 System(Env& g, u32 request, u32 out, u32 in, u32 extra);
  u32 DriverGet();
  u32 SetRenderState(const kernel::Args& args, u32 state, u32 value);
  u32 GetRenderState(Env& g, const kernel::Args& args, u32 state, u32 value_out);
  u32 Draw28(const kernel::Args& args);
  u32 Draw2C(const kernel::Args& args);
  u32 DrawPrimitive(const kernel::Args& args, u32 type, u32 vertices, u32 count);
  u32 DrawIndexed(const kernel::Args& args, u32 type, u32 vertices, u32 count, u32 indices,
                  u32 index_count);
  u32 Record(const char* function, const kernel::Args& args, uint32_t words);

  uint32_t driver_record_ = 0;
  std::array<uint32_t, game::kStandardFunctionCount> standard_functions_{};
  std::map<uint32_t, Answer> answers_;
  std::map<uint32_t, Answer> standard_;
  std::vector<DeviceRequestSeen> requests_;
  std::vector<DeviceCallSeen> calls_;
};

}  // namespace qv::testing
