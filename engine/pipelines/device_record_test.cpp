/*
 * Drives the device layer through its numbered system function, and a few functions by symbol name
 * or by registers, on top of a fixture that logs the device calls. A typical test opens the
 * device, sends requests, and compares the results, guest memory and the log with expected values.
 * Taking the log also empties it, so a test drains it before the step whose calls it wants to see.
 * Guest words are filled with a marker such as 0xEE beforehand, which tells a word the code wrote
 * from one it left alone. The slot tests swap the standard functions for fakes and call through
 * the filled table.
 */
#include "engine/pipelines/device_record.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "engine/testing/device_layer.h"
#include "runtime/guest_strings.h"

namespace qv::device_record_test {
namespace {

using Log = std::vector<std::string>;
constexpr const char* kName = "planted adapter";

class DeviceRecord : public testing::DeviceLayerFixture {
 protected:
  // The base set-up has to run first, because the name is written into the guest memory that it
  // prepares. This text is what both the open and request 14 are expected to hand back.
  void SetUp() override {
    DeviceLayerFixture::SetUp();
    WriteGuestCString(env(), game::kDeviceNameText, kName);
  }
  // Arguments a request does not use default to 0, so each call names just what matters to it.
  uint32_t Request(uint32_t request, uint32_t out = 0, uint32_t in = 0, uint32_t integer = 0) {
    return CallNamed("game::DeviceSystemRequest", {request, out, in, integer});
  }
  // Request 0 with the parameter block (0 for none).
  uint32_t Open(uint32_t block) { return Request(0, 0, PlantWords({block})); }
  game::DeviceGlobals Globals() { return game::DeviceGlobalsOf(env()); }
  uint32_t Word(uint32_t address) { return env().Load<u32>(address); }
};

TEST_F(DeviceRecord, OpenWithAndWithoutABlock) {
  // Whatever the globals held goes.
  for (uint32_t i = 0; i < game::DeviceGlobals::kSize; i += 4) {
    // The marker is nonzero, so the zeros expected below (device, mode index, flags, refresh rate)
    // prove that the open wrote them.
    env().Store<u32>(game::kDeviceGlobals.address + i, 0xEEEEEEEE);
  }
  // 0x1F80 is the processor's default SSE control word. The 0x9F80 expected after the open differs
  // in bit 15 alone, flush-to-zero.
  ctx.mxcsr = 0x1F80;
  EXPECT_EQ(Open(0), 1u);
  EXPECT_EQ(TakeLog(), (Log{"mode count 0", "enum modes 0 0"}));
  // This is a view of guest memory, not a snapshot: the same object is read again after each later
  // open and shows the new values.
  const game::DeviceGlobals d = Globals();
  EXPECT_EQ(d.adapter_count(), 1u);
  EXPECT_EQ(d.device(), 0u);
  EXPECT_EQ(d.mode_count(), 8u);
  EXPECT_EQ(d.mode_index(), 0u);
  EXPECT_EQ(d.mode_selected(), 1u);
  EXPECT_EQ(d.mode().width(), 640u);
  EXPECT_EQ(d.mode_format(), 0x12u);
  EXPECT_EQ(d.mode_bits(), 32u);
  // Without a block the open falls back to its own defaults: multisample type 0x11 and depth
  // format 0x2A, which counts as 32 bits.
  EXPECT_EQ(d.multisample_type(), 0x11u);
  EXPECT_EQ(d.depth_format(), 0x2Au);
  EXPECT_EQ(d.depth_bits(), 32u);
  EXPECT_EQ(d.present_flags(), 0u);
  EXPECT_EQ(d.refresh_rate(), 0u);
  EXPECT_EQ(d.clear_stencil(), 0u);
  EXPECT_EQ(ReadGuestCString(mem, d.name().Address(), 80), kName);
  EXPECT_EQ(ctx.mxcsr, 0x9F80u);

  // The words follow DeviceOpenParams: multisample type, depth format, presentation flags, refresh
  // rate. Format 0x2C is the 16-bit case, and the loop below rewrites the word at offset 4 with
  // formats that give 32.
  const uint32_t block = PlantWords({4, 0x2C, 0x10, 50});
  EXPECT_EQ(Open(block), 1u);
  EXPECT_EQ(d.multisample_type(), 4u);
  EXPECT_EQ(d.depth_format(), 0x2Cu);
  EXPECT_EQ(d.depth_bits(), 16u);
  EXPECT_EQ(d.present_flags(), 0x10u);
  EXPECT_EQ(d.refresh_rate(), 50u);
  for (uint32_t format : {0x2Bu, 0x2Eu, 0x2Fu}) {
    env().Store<u32>(block + 4, format);
    EXPECT_EQ(Open(block), 1u);
    EXPECT_EQ(d.depth_bits(), 32u) << format;
  }

  // With no adapter the open answers 0 and asks for no modes, hence the empty log. It still writes
  // the counts, since the earlier opens had left 1 and 8 there.
  adapter_count = 0;
  TakeLog();
  EXPECT_EQ(Open(0), 0u);
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(d.adapter_count(), 0u);
  EXPECT_EQ(d.mode_count(), 0u);
}

TEST_F(DeviceRecord, VideoModeRequests) {
  Open(0);
  const Guest<uint32_t> word = Plant<uint32_t>(0);
  EXPECT_EQ(Request(5, word.address), 1u);
  EXPECT_EQ(Word(word.address), 8u);
  const uint32_t info = Allocate(16);
  // Index 7 is the last of the eight modes: 7 mod 4 is 3, so its format is 0x1C and it has 16
  // bits. 8 is the first one past the end. 0xFFFFFFFF and 0x80000000 would pass a signed "less
  // than 8" test, so they pin the comparison as unsigned.
  struct Case {
    uint32_t index;
    uint32_t result, bits;
  };
  // The planted modes cycle through formats 0x12, 0x1E, 0x11 and 0x1C.
  const Case cases[] = {{0, 1, 32}, {1, 1, 32}, {2, 1, 16},         {3, 1, 16},
                        {7, 1, 16}, {8, 0, 0},  {0xFFFFFFFF, 0, 0}, {0x80000000, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Refilled for each case, so that a refused index can be seen to leave the record alone.
    for (uint32_t i = 0; i < 4; ++i) env().Store<u32>(info + 4 * i, 0xEE);
    TakeLog();
    EXPECT_EQ(Request(6, info, 0, c.index), c.result);
    if (c.result == 0) {
      EXPECT_EQ(TakeLog(), Log{});
      EXPECT_EQ(Word(info), 0xEEu);
      continue;
    }
    // Planted mode i is 640 + i wide and 480 + i high, so the size tells which mode was answered.
    EXPECT_EQ(Word(info), 640 + c.index);
    EXPECT_EQ(Word(info + 4), 480 + c.index);
    EXPECT_EQ(Word(info + 8), c.bits);
    EXPECT_EQ(Word(info + 12), 1u);
  }
  EXPECT_EQ(Request(7, 0, 0, 3), 1u);
  EXPECT_EQ(Globals().mode_index(), 3u);
  EXPECT_EQ(Globals().mode_width(), 643);
  EXPECT_EQ(Globals().mode_bits(), 16u);
  // A refused selection must leave the previous one standing, so the index is still 3 afterwards,
  // and request 10 reports the same 3.
  EXPECT_EQ(Request(7, 0, 0, 8), 0u);
  EXPECT_EQ(Request(7, 0, 0, 0xFFFFFFFF), 0u);
  EXPECT_EQ(Globals().mode_index(), 3u);
  EXPECT_EQ(Request(10, word.address), 1u);
  EXPECT_EQ(Word(word.address), 3u);
}

TEST_F(DeviceRecord, RequestFourCopiesTheRecord) {
  // Fourteen different values fill the 56-byte record, so a skipped or swapped word would show in
  // the copy.
  for (uint32_t i = 0; i < 14; ++i) env().Store<u32>(game::kDeviceRecordImage + 4 * i, 0x100 + i);
  const uint32_t out = Allocate(56);
  // The in argument is not read as a record here: the value itself must end up in the memory
  // functions word.
  EXPECT_EQ(Request(4, out, 0x352B70), 1u);
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(Word(out + 4 * i), 0x100 + i);
  EXPECT_EQ(Word(game::kDeviceMemoryFunctions), 0x352B70u);
  EXPECT_EQ(TakeLog(), Log{"raster plugin"});
  EXPECT_EQ(CallNamed("game::DeviceRecordGet", {}), game::kDeviceRecordImage);
}

TEST_F(DeviceRecord, StandardFunctionsFill) {
  const uint32_t no = SymbolNamed("game::DeviceStandardFunctionFalse");
  // One word more than the 29 standard slots, to catch a write past the end.
  const uint32_t table = Allocate(4 * 30);
  for (uint32_t i = 0; i < 30; ++i) env().Store<u32>(table + 4 * i, 0xEE);
  // The integer argument is the number of slots. Ten fills slots 0 to 9, so the last one written
  // is at byte 36 and byte 40 keeps its marker.
  EXPECT_EQ(Request(11, table, 0, 10), 1u);
  EXPECT_EQ(Word(table), no);
  EXPECT_EQ(Word(table + 4), SymbolNamed("game::DeviceCameraBeginUpdate"));
  EXPECT_EQ(Word(table + 36), SymbolNamed("game::DeviceRasterFormatForImage"));
  EXPECT_EQ(Word(table + 40), 0xEEu);
  EXPECT_EQ(
      CallRegisters("game::DeviceStandardFunctionsFill", {{Reg::kEbx, table}, {Reg::kEsi, 29}}),
      1u);
  EXPECT_EQ(Word(table + 4 * 29), 0xEEu);
  EXPECT_EQ(CallNamed("game::DeviceStandardFunctionFalse", {1, 2, 3}), 0u);
}

// The standard functions the device hands the engine, written out slot by slot from what
// the device layer is to give; the slots not listed, 0 and 22, answer FALSE.
constexpr uint32_t kStandardSlots = 29;
constexpr const char* kFalse = "game::DeviceStandardFunctionFalse";
// Pairs a slot with the symbol expected in it. Slots without a pair are expected to hold the FALSE
// function.
struct SlotTarget {
  uint32_t slot;
  const char* function;
};
constexpr SlotTarget kSlotTargets[] = {
    {1, "game::DeviceCameraBeginUpdate"},    {2, "game::DevicePixelFromRgba"},
    {3, "game::DeviceRgbaFromPixel"},        {4, "game::DeviceRasterCreate"},
    {5, "game::DeviceRasterDestroy"},        {6, "game::DeviceImageFromRaster"},
    {7, "game::DeviceRasterFromImage"},      {8, "game::DeviceTextureSetRaster"},
    {9, "game::DeviceRasterFormatForImage"}, {10, "game::DeviceCameraEndUpdate"},
    {11, "game::DeviceSetRasterContext"},    {12, "game::DeviceRasterSubRaster"},
    {13, "game::DeviceRasterClearRect"},     {14, "game::DeviceRasterClear"},
    {15, "game::DeviceRasterLock"},          {16, "game::DeviceRasterUnlock"},
    {17, "game::DeviceRasterRender"},        {18, "game::DeviceRasterRenderScaled"},
    {19, "game::DeviceRasterRenderFast"},    {20, "game::DeviceRasterShow"},
    {21, "game::DeviceCameraClear"},         {23, "game::DeviceRasterLockPalette"},
    {24, "game::DeviceRasterUnlockPalette"}, {25, "game::DeviceNativeTextureSize"},
    {26, "game::DeviceNativeTextureRead"},   {27, "game::DeviceNativeTextureWrite"},
    {28, "game::DeviceRasterMipLevelCount"},
};

class DeviceRecordSlots : public DeviceRecord {
 protected:
  // Each function's stand-in answers with its own entry, so a call through a slot tells
  // which function it reached.
  void SetUp() override {
    DeviceRecord::SetUp();
    FakeBatch batch(*this);
    Answering(SymbolNamed(kFalse));
    for (const SlotTarget& t : kSlotTargets) Answering(SymbolNamed(t.function));
  }
  void Answering(uint32_t entry) {
    // The fake runs long after this call has returned, so it captures the entry by value.
    FakeAt<u32(u32, u32, u32)>(entry, [entry](u32, u32, u32) { return entry; });
  }
  // The function the slot is to reach.
  static uint32_t Expected(uint32_t slot) {
    for (const SlotTarget& t : kSlotTargets) {
      if (t.slot == slot) return SymbolNamed(t.function);
    }
    // Slots 0 and 22 end up here, having no pair in the list.
    return SymbolNamed(kFalse);
  }
};

TEST_F(DeviceRecordSlots, EverySlotCalledReachesItsFunction) {
  // The table through the system function, the way the engine fills it at start; one more
  // word than the table holds stays untouched.
  const uint32_t table = Allocate(4 * (kStandardSlots + 1));
  // The loop runs one past the last slot on purpose, to mark the guard word checked after the
  // calls.
  for (uint32_t i = 0; i <= kStandardSlots; ++i) env().Store<u32>(table + 4 * i, 0xEE);
  ASSERT_EQ(Request(11, table, 0, kStandardSlots), 1u);
  for (uint32_t i = 0; i < kStandardSlots; ++i) {
    EXPECT_EQ(CallSymbol(Word(table + 4 * i), {1, 2, 3}).eax, Expected(i)) << "slot " << i;
  }
  EXPECT_EQ(Word(table + 4 * kStandardSlots), 0xEEu);
  // Asked for more slots than there are functions, the rest answer FALSE.
  const uint32_t wide = Allocate(4 * (kStandardSlots + 3));
  // Asks for 32 slots, so slots 29, 30 and 31 lie beyond the known functions.
  ASSERT_EQ(Request(11, wide, 0, kStandardSlots + 3), 1u);
  for (uint32_t i = kStandardSlots; i < kStandardSlots + 3; ++i) {
    EXPECT_EQ(CallSymbol(Word(wide + 4 * i), {1, 2, 3}).eax, SymbolNamed(kFalse)) << "slot " << i;
  }
}

TEST_F(DeviceRecord, TheOtherRequests) {
  Open(0);
  TakeLog();
  const Guest<uint32_t> word = Plant<uint32_t>(0xEE);
  // The word field is what the out word must hold afterwards: 0xEE means that the request did not
  // write it. Request 16 appears twice because its answer depends on the integer.
  struct Case {
    uint32_t request, integer, result, word;
    Log log;
  };
  const Case cases[] = {
      {8, 5, 1, 0xEE, {}},  {9, 0, 0, 0xEE, {}},
      {12, 0, 1, 4096, {}}, {13, 0, 1, 1, {}},
      {15, 0, 1, 0, {}},    {16, 0, 1, 0xEE, {}},
      {16, 1, 0, 0xEE, {}}, {17, 0, 0, 0xEE, {"vertex shader 0", "pixel shader 0"}},
      {18, 0, 1, 0xEE, {}}, {19, 0, 0, 0xEE, {}},
      {20, 0, 0, 0xEE, {}}, {0x7FFFFFFF, 0, 0, 0xEE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    env().Store<u32>(word.address, 0xEE);
    EXPECT_EQ(Request(c.request, word.address, 0, c.integer), c.result);
    EXPECT_EQ(Word(word.address), c.word);
    EXPECT_EQ(TakeLog(), c.log);
  }
  // Request 17 leaves the shadow's handles alone.
  EXPECT_EQ(game::StateCachesOf(env()).vertex_shader(), 0u);
  const uint32_t name = Allocate(80);
  EXPECT_EQ(Request(14, name, 0, 0), 1u);
  EXPECT_EQ(ReadGuestCString(mem, name, 80), kName);
  EXPECT_EQ(TakeError().second, game::kNoError);
  // The buffer is emptied first, so that the name from the successful call cannot be mistaken for
  // an answer to the refused one.
  WriteGuestCString(env(), name, "");
  EXPECT_EQ(Request(14, name, 0, 1), 0u);
  EXPECT_EQ(ReadGuestCString(mem, name, 80), "");
  EXPECT_EQ(TakeError(), std::make_pair(1u, game::kErrorDeviceRefused));
}

TEST_F(DeviceRecord, StartStopAndClose) {
  // None of these four values is the open's default, so finding them in the presentation
  // parameters proves that the start took them from the globals.
  Open(PlantWords({4, 0x2C, 0x10, 50}));
  Request(7, 0, 0, 1);
  TakeLog();
  // Whatever the parameters held goes.
  for (uint32_t at = 0; at < 68; at += 4) env().Store<u32>(game::kDevicePresentParams + at, 0xEE);
  EXPECT_EQ(Request(2), 1u);
  const Log calls = TakeLog();
  // The comparison below reads seven entries and the last one, so a shorter log has to end the
  // test here.
  ASSERT_GE(calls.size(), 7u);
  char create[96];
  // Built at run time because the last two numbers are guest addresses: the parameters and the
  // global that receives the device.
  std::snprintf(create, sizeof(create), "create device 0 1 0 40 %x %x", game::kDevicePresentParams,
                Globals().device().Address());
  EXPECT_EQ(Log(calls.begin(), calls.begin() + 7),
            (Log{create, "get render target", "release c010000", "get depth stencil",
                 "release c020000", "vertex shader 0", "pixel shader 0"}));
  // The state reset ends by clearing the texture of each stage in turn, so stage 3 being last
  // shows that the reset ran to its end.
  EXPECT_EQ(calls.back(), "texture 3 0");
  const game::DevicePresentParams p = game::PresentParamsOf(env());
  // The first three words come from mode 1: 640 + 1, 480 + 1 and format 0x1E. Words 4, 9, 10 and
  // 11 are the four open parameters: 4, 0x2C, 0x10 and 50.
  const uint32_t expected[17] = {641,  481,  0x1E, 1,          4, 1, 0, 0, 1,
                                 0x2C, 0x10, 50,   0x80000000, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 17; ++i)
    EXPECT_EQ(Word(game::kDevicePresentParams + 4 * i), expected[i]) << i;
  EXPECT_EQ(p.interval(), game::kIntervalImmediate);
  EXPECT_EQ(Globals().device(), created_device);
  EXPECT_EQ(Globals().back_buffer(), render_target);
  EXPECT_EQ(Globals().auto_depth_surface(), depth_stencil);
  EXPECT_EQ(CallNamed("game::DeviceGet", {}), created_device);

  EXPECT_EQ(Request(3), 1u);
  EXPECT_EQ(TakeLog(), Log{"device release"});
  EXPECT_EQ(Globals().device(), 0u);
  EXPECT_EQ(CallNamed("game::DeviceStop", {}), 1u);
  EXPECT_EQ(TakeLog(), Log{"device release"});

  // A failed creation: FALSE, no surfaces, no reset.
  create_device_result = 0x8876086C;
  // The successful start left the render target here. Clearing it first lets the check below show
  // that a failed start stores no surface.
  Globals().back_buffer() = 0;
  EXPECT_EQ(CallNamed("game::DeviceStart", {}), 0u);
  EXPECT_EQ(TakeLog(), Log{create});
  EXPECT_EQ(Globals().back_buffer(), 0u);
  EXPECT_EQ(Globals().multisample_type(), 4u);

  // Close frees the bit-spread table once; the word is cleared by its free.
  env().Store<u32>(game::kBitSpreadTable, 0x0BB00000);
  EXPECT_EQ(Request(1), 1u);
  EXPECT_EQ(TakeLog(), Log{"bit spread free bb00000"});
  EXPECT_EQ(Request(1), 1u);
  EXPECT_EQ(CallNamed("game::DeviceClose", {}), 1u);
  EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(DeviceRecord, RegisterHelpers) {
  // 29 and 31 lie on either side of the known format 0x1E, so the lookup must match exact formats,
  // not a range. Any format it does not know gives 0.
  struct Case {
    uint32_t format, bits;
  };
  const Case cases[] = {{0, 0},     {2, 0},     {3, 0},  {0x11, 16}, {0x12, 32},
                        {0x1C, 16}, {0x1E, 32}, {29, 0}, {31, 0},    {0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallRegisters("game::DisplayFormatBits", {{Reg::kEax, c.format}}), c.bits)
        << c.format;
  }
  // Address 0 must give 0 without being read as a pointer.
  EXPECT_EQ(CallRegisters("game::DerefOrNull", {{Reg::kEax, 0}}), 0u);
  EXPECT_EQ(CallRegisters("game::DerefOrNull", {{Reg::kEax, PlantWords({0x1234})}}), 0x1234u);
  EXPECT_EQ(CallRegisters("game::DeviceOpen", {{Reg::kEax, 0}}), 1u);
  EXPECT_EQ(Globals().depth_bits(), 32u);
}

}  // namespace
}  // namespace qv::device_record_test
