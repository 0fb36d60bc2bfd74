/*
 * Runs the device layer's query functions by name against a scripted device and checks the request
 * each one makes, its result and the error it leaves. AnswerWord, Script and Refuse set up the
 * device's reply to a request number, Requests lists what the device was asked, and TakeError
 * reads the error record. All suite names are aliases of one fixture, so they differ only in how
 * the tests are grouped. The sub-device requests get the closest look, because a refusal there can
 * still end in a default answer and no error.
 */
#include "engine/core/device_queries.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/fake_device.h"
#include "runtime/guest_strings.h"

namespace qv::device_queries_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when no error is on record, so a refusal that expects this pair was
// answered with a default and nothing was raised.
const Error kNoError{0, 0x80000000};
// The request number goes with the error as its parameter, which the record does not keep.
const Error kRefused{1, game::kErrorDeviceRefused};

using DeviceQueries = testing::DeviceFixture;

using VideoModeCount = DeviceQueries;
using SubDeviceName = DeviceQueries;
using SubDeviceCount = DeviceQueries;
using DeviceRequest = DeviceQueries;

// Each query's request, its success with the device's answer and its refusal row.
TEST_F(VideoModeCount, EachQueryMakesOneRequestAndAnswersItsRefusalAsTabled) {
  const uint32_t info = Allocate(16);
  const uint32_t buffer = Allocate(64);
  struct Case {
    const char* name;
    std::vector<uint32_t> arguments;
    uint32_t request;
    uint32_t answer;  // the word the device writes
    uint32_t success;
    uint32_t refusal;
    Error refusal_error;
    bool out_is_local;  // out is a local word; else the out given, with extra the index
  };
  // Minus one as an unsigned word. The queries that answer it on refusal can have 0 as a real
  // answer, while those that return an address or a success flag use 0 for refusal.
  const uint32_t kNone = 0xFFFFFFFF;
  const Case cases[] = {
      {"game::VideoModeCount", {}, 5, 7, 7, kNone, kRefused, true},
      {"game::VideoModeInfo", {info, 3}, 6, 640, info, 0, kRefused, false},
      {"game::VideoModeSelect", {3}, 7, 0, 1, 0, kRefused, false},
      {"game::DeviceSetValue8", {3}, 8, 0, 1, 0, kRefused, false},
      {"game::VideoModeCurrent", {}, 10, 2, 2, kNone, kRefused, true},
      {"game::DeviceQuery12", {}, 12, 9, 9, kNone, kRefused, true},
      {"game::SubDeviceCount", {}, 13, 4, 4, 1, kNoError, true},
      {"game::SubDeviceName", {buffer, 3}, 14, 0x41, buffer, 0, kRefused, false},
      {"game::SubDeviceCurrent", {}, 15, 2, 2, 0, kNoError, true},
      {"game::SubDeviceSelect", {3}, 16, 0, 1, 0, kRefused, false},
      {"game::DeviceQuery19", {}, 19, 11, 11, kNone, kRefused, true},
  };
  // Each row runs twice, first answered and then refused. The device's request list keeps growing
  // across rows, so the counts are relative to its size at the start of the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerWord(c.request, c.answer);
    const size_t before = Requests().size();
    EXPECT_EQ(CallNamed(c.name, c.arguments), c.success);
    ASSERT_EQ(Requests().size(), before + 1);
    const testing::DeviceRequestSeen seen = Requests().back();
    EXPECT_EQ(seen.request, c.request);
    EXPECT_EQ(seen.in, 0u);
    // The address of a query's own local word can't be foretold, so it is only checked to be
    // non-null.
    if (c.out_is_local) {
      EXPECT_NE(seen.out, 0u);
      EXPECT_EQ(seen.extra, 0u);
    } else {
      // Two arguments are an out address and an index: {info, 3} must arrive as out = info, extra
      // = 3. A single argument is the index alone: {3} arrives as out = 0, extra = 3.
      EXPECT_EQ(seen.out, c.arguments.size() == 2 ? c.arguments[0] : 0u);
      EXPECT_EQ(seen.extra, c.arguments.back());
    }
    EXPECT_EQ(TakeError(), kNoError);

    Refuse(c.request);
    // The sub-device name and select rows use index 3, so their refusals are real failures. Index
    // 0 would get a default instead.
    EXPECT_EQ(CallNamed(c.name, c.arguments), c.refusal);
    EXPECT_EQ(Requests().size(), before + 2);
    EXPECT_EQ(TakeError(), c.refusal_error);
  }
}

TEST_F(DeviceRequest, TheDriverRecordOfTheDeviceLayerHoldsTheSystemFunction) {
  EXPECT_EQ(CallNamed("game::DeviceRecordGet", {}), DriverRecord());
  const game::DeviceRecord driver = env()[Guest<game::DeviceRecord>{DriverRecord()}];
  // Both records must lead to the same function, so a request sent through either one reaches the
  // same device.
  EXPECT_EQ(driver.system_function().Get(), game::EngineDevice(env()).system_function().Get());
  AnswerWord(game::kRequestVideoModeCount, 2);
  EXPECT_EQ(CallNamed("game::DeviceRequest", {DriverRecord(), 5, Allocate(4), 0, 0}), 1u);
  EXPECT_EQ(Requests().back().request, 5u);
}

TEST_F(SubDeviceName, IndexZeroOfARefusingDeviceGetsTheDefaultName) {
  Refuse(game::kRequestSubDeviceName);
  const uint32_t buffer = Allocate(64);
  // The default is copied into the caller's buffer and the call counts as a success, so the
  // buffer's address comes back as it would from an answering device.
  EXPECT_EQ(CallNamed("game::SubDeviceName", {buffer, 0}), buffer);
  EXPECT_EQ(ReadGuestCString(mem, buffer, 64), testing::kPlaceholderSubDeviceName);
  EXPECT_EQ(TakeError(), kNoError);
  // Only index 0 has a default. Index 1 is refused with a null result and the error raised.
  EXPECT_EQ(CallNamed("game::SubDeviceName", {buffer, 1}), 0u);
  EXPECT_EQ(TakeError(), kRefused);
}

TEST_F(SubDeviceCount, ADeviceWithoutSubDevicesHasOneAndSelectsIndexZero) {
  // Accepted without an answer written: the preset word.
  Script(game::kRequestSubDeviceCount, [](Env&, uint32_t, uint32_t, uint32_t) { return 1u; });
  // The device writes nothing here, so the 1 can only be the value the query put in its word
  // before asking.
  EXPECT_EQ(CallNamed("game::SubDeviceCount", {}), 1u);
  Refuse(game::kRequestSubDeviceCount);
  EXPECT_EQ(CallNamed("game::SubDeviceCount", {}), 1u);
  Refuse(game::kRequestCurrentSubDevice);
  EXPECT_EQ(CallNamed("game::SubDeviceCurrent", {}), 0u);
  Refuse(game::kRequestSelectSubDevice);
  // Selecting index 0 succeeds even when refused, which fits a count of one and a current index of
  // 0.
  EXPECT_EQ(CallNamed("game::SubDeviceSelect", {0}), 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(DeviceRequest, RefusedSubDeviceRequestsGetTheirDefaults) {
  // A marker that shows whether a refused request wrote to its out word: 13 leaves 1 there and 15
  // leaves 0, while the other rows must leave the marker alone.
  const uint32_t word = Plant<u32>(0xEEEEEEEE).address;
  const uint32_t buffer = Allocate(64);
  struct Case {
    uint32_t request;
    uint32_t out;
    uint32_t extra;
    uint32_t result;
    // What the marker word holds afterwards, also checked in rows whose out is the buffer or null.
    uint32_t word_after;
    Error error;
  } const cases[] = {
      {13, word, 0, 1, 1, kNoError},
      {14, buffer, 0, 1, 0xEEEEEEEE, kNoError},
      {14, buffer, 1, 0, 0xEEEEEEEE, kRefused},
      {15, word, 0, 1, 0, kNoError},
      {16, 0, 0, 1, 0xEEEEEEEE, kNoError},
      {16, 0, 2, 0, 0xEEEEEEEE, kRefused},
      {17, 0, 0, 1, 0xEEEEEEEE, kNoError},
      {18, 0, 0, 1, 0xEEEEEEEE, kNoError},
      {5, word, 0, 0, 0xEEEEEEEE, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "request " << c.request << " extra " << c.extra);
    // Put the marker back, or a default written by an earlier row would show up in the next.
    env().Store<u32>(word, 0xEEEEEEEE);
    Refuse(c.request);
    EXPECT_EQ(CallNamed("game::DeviceRequest", {DriverRecord(), c.request, c.out, 0, c.extra}),
              c.result);
    EXPECT_EQ(Requests().back().request, c.request);
    EXPECT_EQ(env().Load<u32>(word), c.word_after);
    EXPECT_EQ(TakeError(), c.error);
  }
  // Request 14 ran for index 0 and then index 1 on the same buffer, so this also shows that the
  // refused index 1 left the name in place.
  EXPECT_EQ(ReadGuestCString(mem, buffer, 64), testing::kPlaceholderSubDeviceName);
  // An answered request is TRUE whatever it is.
  AnswerWord(5, 3);
  EXPECT_EQ(CallNamed("game::DeviceRequest", {DriverRecord(), 5, word, 0, 0}), 1u);
  EXPECT_EQ(env().Load<u32>(word), 3u);
}

}  // namespace
}  // namespace qv::device_queries_test
