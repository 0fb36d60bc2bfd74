// The pad layer over faked XInput entries, with the posts to sink 2 and the dispatcher
// logged.

#include "game/shell/pads.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::pads_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Any nonzero value lets PadPoll run; the faked read checks that this one reaches it.
constexpr u32 kHandle = 0x00C0FFEE;

// The defaults describe an untouched pad: no buttons and both sticks at raw 0.
struct Input {
  u16 buttons = 0;
  u8 analog[8] = {};
  s16 axes[4] = {};
};

// Sink posts and dispatcher calls go into one log in the order they happen, so a test can check
// the order as well as the content.
struct Event {
  u32 code;
  u32 first;   // 0, or the X value's bits
  u32 second;  // the bits, or the Y value's bits
  bool operator==(const Event&) const = default;
};

// Stick values are compared as bit patterns because the log keeps plain words. A value inside the
// dead zone is replaced by a literal 0.0f, which is why the tests can expect the word 0 for it.
u32 Bits(f32 v) {
  u32 b;
  std::memcpy(&b, &v, 4);
  return b;
}

class Pads : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // These constants make the expected numbers easy to work out: a raw axis divided by 32768 with
    // its sign flipped, and 0 for raw magnitudes below 8192.
    PlantF32At(kFloatHalf.address, 0.0f);
    PlantF32At(kStickScale, 1.0f / 32768.0f);
    PlantF64At(kStickDeadZone, 0.25);
    PlantF32At(kFloatZero.address, 0.0f);
    // The handle is planted directly, so most tests can poll without going through PadOpen.
    env()[Guest<PadState>{kPadState}].handle() = kHandle;
    post = std::make_unique<Fake<u32(u32, u32)>>(
        sym::game::PostToSink2.address, [this](Env& g, u32 code, u32 data) {
          // The words are copied out during the call, since PadPoll reuses the same record for its
          // next event.
          events.push_back({code, g.Load<u32>(data), g.Load<u32>(data + 4)});
          return 1u;
        });
    dispatch = std::make_unique<Fake<u32(u32, u32)>>(sym::game::DispatchEvent.address,
                                                     [this](u32 code, u32 data) {
                                                       events.push_back({code, data, 0});
                                                       return 1u;
                                                     });
  }
  void TearDown() override {
    // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
    post.reset();
    dispatch.reset();
    GameFixture::TearDown();
  }

  // One poll with the state given; the events it posted.
  std::vector<Event> Poll(const Input& input, u32 read_result = 0) {
    events.clear();
    // Installed for this single poll, so capturing the input by reference is enough.
    Fake<u32(u32, u32), Convention::kStdcall> get_state(
        sym::game::SdkXInputGetState.address, [&](Env& g, u32 handle, u32 state) {
          EXPECT_EQ(handle, kHandle);
          ++reads;
          // A failing read writes nothing into the record, so events after it could only come from
          // unfilled memory.
          if (read_result != 0) return read_result;
          g.Store<u32>(state, 1);
          g.Store<u16>(state + 4, input.buttons);
          // The offsets follow PadInputState: buttons at 4, analog bytes at 6, axes at 14.
          for (u32 i = 0; i < 8; ++i) g.Store<u8>(state + 6 + i, input.analog[i]);
          for (u32 i = 0; i < 4; ++i) g.Store<s16>(state + 14 + 2 * i, input.axes[i]);
          return 0u;
        });
    CallCdecl<void>(sym::game::PadPoll.address);
    return events;
  }
  // The first poll of a test also posts both centred sticks, so button checks filter the log by
  // event code.
  static std::vector<Event> Only(const std::vector<Event>& all, u32 code) {
    std::vector<Event> out;
    for (const Event& e : all) {
      if (e.code == code) out.push_back(e);
    }
    return out;
  }
  PadState Pad() { return env()[Guest<PadState>{kPadState}]; }

  std::vector<Event> events;
  u32 reads = 0;
  std::unique_ptr<Fake<u32(u32, u32)>> post;
  std::unique_ptr<Fake<u32(u32, u32)>> dispatch;
};

// Analog bytes 0 and 1 map to bits 6 and 7 of the word.
constexpr u32 kA = 0x40, kB = 0x80;

TEST_F(Pads, PadPollPostsEachButtonOnceEachWay) {
  Input a;
  a.analog[0] = 200;
  Input b;
  // 128 is the lowest value that counts as held.
  b.analog[1] = 128;
  EXPECT_EQ(Only(Poll(a), 22), (std::vector<Event>{{22, 0, kA}}));
  EXPECT_TRUE(Only(Poll(a), 22).empty()) << "still held";
  // One pressed, the other released in one poll: 22, then 23.
  const std::vector<Event> swap = Poll(b);
  // The sticks were reported centred in the first poll, so the button events lead the log here.
  ASSERT_GE(swap.size(), 2u);
  EXPECT_EQ(swap[0], (Event{22, 0, kB}));
  EXPECT_EQ(swap[1], (Event{23, 0, kA}));
  EXPECT_EQ(Only(Poll(Input{}), 23), (std::vector<Event>{{23, 0, kB}}));
  EXPECT_TRUE(Poll(Input{}).empty());
  EXPECT_EQ(Pad().previous_buttons(), 0u);
}

TEST_F(Pads, PadPollReportsACentredStickOnceAndAnOffCentreOneEveryPoll) {
  Input centred;
  // 1000 / 32768 is about 0.03, well under the planted limit of 0.25.
  centred.axes[0] = 1000;  // inside the dead zone
  centred.axes[1] = -1000;
  EXPECT_EQ(Poll(centred), (std::vector<Event>{{24, 0, 0}, {26, 0, 0}}));
  EXPECT_TRUE(Poll(centred).empty());
  Input off = centred;
  off.axes[0] = -16384;
  // Raw -16384 becomes 0.5 on X, while Y stays in the dead zone and is posted as 0.
  const Event moved{24, Bits(0.5f), 0};
  EXPECT_EQ(Poll(off), (std::vector<Event>{moved}));
  EXPECT_EQ(Poll(off), (std::vector<Event>{moved})) << "unchanged, still posted";
  EXPECT_EQ(Pad().left_centred_reported(), 0u);
  EXPECT_EQ(Poll(centred), (std::vector<Event>{{24, 0, 0}}));
  EXPECT_TRUE(Poll(centred).empty());
  Input right = centred;
  // Axis 3 is right Y, so the left stick, still centred, adds no event.
  right.axes[3] = 32767;
  EXPECT_EQ(Poll(right), (std::vector<Event>{{26, 0, Bits(-32767.0f / 32768.0f)}}));
}

TEST_F(Pads, PadQuitComboQuitsEveryPollWhileHeld) {
  Input combo;
  combo.analog[4] = 128;
  combo.analog[6] = 255;
  combo.analog[7] = 130;
  // Two polls show that the combination has no latch.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Only(Poll(combo), 21), (std::vector<Event>{{21, 0, 0}}));
  }
  Input others;
  for (const u32 i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) others.analog[i] = 255;
  EXPECT_TRUE(Only(Poll(others), 21).empty()) << "white, not black";
  // One below the threshold on black alone breaks the combination.
  combo.analog[4] = 127;
  EXPECT_TRUE(Only(Poll(combo), 21).empty());
}

TEST_F(Pads, PadMapButtonsMapsDigitalAndAnalogButtons) {
  // Bytes 0, 3 and 7 reach 128, giving 0x40 + 0x200 + 0x2000 = 0x2240; the 127 at index 2 does not
  // count.
  const u32 analog = PlantByteTable({128, 0, 127, 255, 0, 0, 0, 0x80});
  EXPECT_EQ(CallCdecl(sym::game::PadMapButtons.address, u32{0xFFC0}, analog), 0x2240u)
      << "stick clicks and unknown bits ignored";
  EXPECT_EQ(CallCdecl(sym::game::PadMapButtons.address, u32{0x003F}, analog), 0x227Fu);
  const u32 none = PlantByteTable({0, 0, 0, 0, 0, 0, 0, 0});
  // Pressed singly, each digital button must give its own bit, which a combined mask could not
  // show.
  for (const auto& [digital, bit] : std::vector<std::pair<u32, u32>>{
           {0x4, 0x1}, {0x8, 0x2}, {0x1, 0x4}, {0x2, 0x8}, {0x10, 0x10}, {0x20, 0x20}}) {
    EXPECT_EQ(CallCdecl(sym::game::PadMapButtons.address, digital, none), bit);
  }
}

TEST_F(Pads, PadPollSkipsAFailedReadAndDoesNothingWithoutAPad) {
  Input a;
  a.analog[0] = 255;
  Poll(a);
  Input b;
  b.analog[1] = 255;
  EXPECT_TRUE(Poll(b, 0x8007048F).empty());
  // A failed read must keep the remembered word, so that the next good read is compared with what
  // was last reported.
  EXPECT_EQ(Pad().previous_buttons(), kA);
  Pad().handle() = 0;
  reads = 0;
  EXPECT_TRUE(Poll(b).empty());
  // Without a handle the poll must return before it reads the controller at all.
  EXPECT_EQ(reads, 0u);
}

TEST_F(Pads, PadOpenOpensPortZeroAndTheFirstPollReportsHeldButtons) {
  // Port 0 alone, port 1 alone, and ports 0 and 3 together.
  for (const u32 mask : {0x1u, 0x2u, 0x9u}) {
    SCOPED_TRACE(mask);
    // Stale values from an earlier opening, which PadOpen has to overwrite even when it finds no
    // pad.
    Pad().handle() = 0x1234;
    Pad().previous_buttons() = kA;
    std::vector<u32> init_types;
    Fake<u32(u32, u32), Convention::kStdcall> init(
        sym::game::SdkXInitDevices.address, [&](Env& g, u32 count, u32 types) {
          init_types = {count, g.Load<u32>(types), g.Load<u32>(types + 4)};
          return 0u;
        });
    Fake<u32(u32), Convention::kStdcall> devices(sym::game::SdkXGetDevices.address,
                                                 [mask](u32) { return mask; });
    Fake<u32(u32, u32, u32, u32), Convention::kStdcall> open(
        sym::game::SdkXInputOpen.address, [](u32, u32, u32, u32) { return kHandle; });
    const u32 expected = (mask & 1) != 0 ? kHandle : 0;
    EXPECT_EQ(CallCdecl(sym::game::PadOpen.address), expected);
    EXPECT_EQ(init_types, (std::vector<u32>{1, kGamepadDeviceType, 1}));
    ASSERT_EQ(devices.calls().size(), 1u);
    EXPECT_EQ(std::get<0>(devices.calls()[0].args), kGamepadDeviceType);
    EXPECT_EQ(Pad().handle(), expected);
    EXPECT_EQ(Pad().previous_buttons(), 0u);
    if (expected == 0) {
      EXPECT_TRUE(open.calls().empty());
      continue;
    }
    ASSERT_EQ(open.calls().size(), 1u);
    EXPECT_EQ(open.calls()[0].args, std::make_tuple(kGamepadDeviceType, 0u, 0u, 0u));
    Input a;
    // A was in the stale word, so it is reported here only because PadOpen cleared that word.
    a.analog[0] = 255;
    EXPECT_EQ(Only(Poll(a), 22), (std::vector<Event>{{22, 0, kA}}));
  }
}

}  // namespace
}  // namespace qv::game::pads_test
