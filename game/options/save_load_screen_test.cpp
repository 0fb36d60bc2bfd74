// The save and load screen's record routines: enter, the device counts and the selection
// over choosable devices (no endless loop without one), the copies to and from a slot, the
// slot read, the call counter (also after an entry on a former screen's bytes) and the draw
// by mode and state.

#include "game/options/save_load_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "game/options/testing/save_load_fixture.h"
#include "game/shell/shell.h"
#include "symbols/game/options.h"

namespace qv::game::save_load_screen_test {
namespace {

using testing::F;
using Lines = std::vector<std::string>;

// Base for the tests below. Kinds() sets up the device list, and Run() enters a routine by its
// symbol address with the screen as its this pointer, so a test exercises the registered entry and
// then reads the result back from guest memory. Calls that reach the fixture's fakes are recorded
// as text lines, which Take() hands over.
class SaveLoadScreenTest : public testing::SaveLoadFixture {
 protected:
  // Fills devices from 0 upwards. A list shorter than nine would leave the later devices as an
  // earlier case set them, which is why the lists here name nine kinds.
  void Kinds(std::initializer_list<u8> kinds) {
    u32 d = 0;
    for (const u8 k : kinds) Device(d++, k);
  }
  // Fits routines that take nothing but the screen. Those with a further argument, such as the
  // mode or a device number, call CallThiscall directly.
  template <class R = void>
  R Run(u32 entry) {
    return CallThiscall<R>(entry, screen.address);
  }
};

TEST_F(SaveLoadScreenTest, EnterSetsTheModeClearsTheDevicesAndLaysTheScreenOut) {
  // Nonzero values go in first, so that the zeros expected after the call prove a reset and not a
  // fresh block.
  S().save_state() = 77;
  S().device() = 4;
  S().slot() = 3;
  for (u32 d = 0; d < 9; ++d) Device(d, 40, "unit", 9);
  CallThiscall<void>(sym::game::SaveLoadEnter.address, screen.address, u8{1});
  EXPECT_EQ(S().mode(), 1);
  EXPECT_EQ(S().save_state(), 0);
  EXPECT_EQ(S().device(), 0);
  EXPECT_EQ(S().slot(), 0);
  // The cleared bytes run from 3220 to 3220 + 468 = 3688, which is where the first slot record
  // starts (see the write offset in the saving test).
  for (u32 i = 0; i < 468; ++i) EXPECT_EQ(env().Load<u8>(screen.address + 3220 + i), 0) << i;
  const Drawable placed = env()[Guest<Drawable>{kSaveLoadPlacedWidget}];
  EXPECT_EQ(f32{placed.x()}, -1.0f);
  EXPECT_EQ(f32{placed.y()}, -1.0f);
  EXPECT_EQ(f32{placed.x_scale()}, 0.265625f);
  EXPECT_EQ(f32{placed.y_scale()}, 0.2125f);
  const f32 layout[10] = {0.3f, 0.06f, 0.095f, 0.1f, 0.535f, 0.1f, 0.15f, 0.18f, 0.06f, 0.635f};
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(env().Load<f32>(screen.address + 11836 + 4 * i), layout[i]) << i;
  }
  EXPECT_EQ(Take(), Lines{"layout"});
  CallThiscall<void>(sym::game::SaveLoadEnter.address, screen.address, u8{1});
  EXPECT_EQ(help, (Lines{"help 0 0", "help 1 1"}));
}

TEST_F(SaveLoadScreenTest, CountsTellKindsApart) {
  // Kind 1 occurs twice; 6, 40 and 8 are above 5; leaving out the one 0 and the two 5s gives six
  // present devices. The 2 counts as present though it cannot be chosen.
  Kinds({1, 5, 0, 6, 40, 2, 1, 5, 8});
  EXPECT_EQ(Run<u8>(sym::game::SaveLoadCountKind1.address), 2);
  EXPECT_EQ(Run<u8>(sym::game::SaveLoadCountKindAbove5.address), 3);
  EXPECT_EQ(Run<u8>(sym::game::SaveLoadCountPresent.address), 6);
}

// The search wraps at both ends. With kinds 6 at device 2 and 1 at device 6, next from 8 passes 0
// and 1 and stops at 2, while previous from 0 passes 8 and 7 and stops at 6. A lone choosable
// device is found again after a full circle, and -1 works as a start before device 0.
TEST_F(SaveLoadScreenTest, SelectionMovesOverChoosableDevicesOnly) {
  struct Case {
    std::initializer_list<u8> kinds;
    s8 from;
    bool next;
    s8 to;
  };
  const Case cases[] = {
      // Nothing can be chosen (5 unusable, 2 and 0 neither 1 nor above 5): no move.
      {{5, 2, 0, 5, 5, 0, 2, 5, 0}, 3, true, 3},  {{5, 2, 0, 5, 5, 0, 2, 5, 0}, 3, false, 3},
      {{0, 0, 6, 0, 0, 0, 1, 0, 0}, 8, true, 2},  {{0, 0, 6, 0, 0, 0, 1, 0, 0}, 2, true, 6},
      {{0, 0, 6, 0, 0, 0, 1, 0, 0}, 0, false, 6}, {{0, 0, 6, 0, 0, 0, 1, 0, 40}, 0, false, 8},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, true, 0},  {{0, 0, 0, 0, 0, 0, 0, 0, 1}, -1, true, 8},
  };
  for (const Case& c : cases) {
    Kinds(c.kinds);
    S().device() = c.from;
    Run(c.next ? sym::game::SaveLoadSelectNext.address : sym::game::SaveLoadSelectPrevious.address);
    EXPECT_EQ(S().device(), c.to) << int{c.from} << (c.next ? " next" : " previous");
  }
}

TEST_F(SaveLoadScreenTest, EnsureSelectionMovesOnlyOffADeviceThatCannotBeChosen) {
  struct Case {
    std::initializer_list<u8> kinds;
    s8 from;
    s8 to;
  };
  // A choosable selection stays put (7 holds kind 1). From device 0 with kind 5 the search goes
  // forward to 4, with nothing choosable it stays at 0, and from -1 it reaches 2.
  const Case cases[] = {
      {{5, 0, 0, 0, 6, 0, 0, 1, 0}, 0, 4},
      {{5, 0, 0, 0, 6, 0, 0, 1, 0}, 7, 7},
      {{5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {{0, 0, 1, 0, 0, 0, 0, 0, 0}, -1, 2},
  };
  for (const Case& c : cases) {
    Kinds(c.kinds);
    S().device() = c.from;
    Run(sym::game::SaveLoadEnsureSelection.address);
    EXPECT_EQ(S().device(), c.to) << int{c.from};
  }
}

TEST_F(SaveLoadScreenTest, SavingRaisesTheCountAndMarksTheSlotWhateverTheWriteGives) {
  // Success, plain failure and 0xFF must leave the same traces: the count goes from 41 to 42 in
  // the progress record and in the slot, and the slot is marked. Only the returned value differs.
  for (const u8 result : {u8{1}, u8{0}, u8{0xFF}}) {
    write_result = result;
    Progress().save_count() = 41;
    Progress().slot_state() = 7;
    Progress().text()[0] = 'Q';
    // A field near the end of the entries, set together with the first text byte, shows that the
    // copy covers the record and not just its head.
    Progress().entries()[89].seconds() = 59;
    S().device() = 3;
    S().slot() = 4;
    S().save_records()[4].slot_state() = 0;
    EXPECT_EQ(Run<u8>(sym::game::SaveLoadStoreRecord.address), result);
    EXPECT_EQ(Progress().save_count(), 42u);
    const ShellState slot = S().save_records()[4];
    EXPECT_EQ(slot.slot_state(), kSlotHoldsSave);
    EXPECT_EQ(slot.save_count(), 42u);
    EXPECT_EQ(slot.text()[0], 'Q');
    EXPECT_EQ(slot.entries()[89].seconds(), 59);
    // The write is handed the slot's own record, 3688 + 4 * 1628 = 10200 bytes into the screen for
    // slot 4.
    EXPECT_EQ(Take(), Lines{"write 3 4 +" + std::to_string(3688 + 4 * 1628)});
    ASSERT_EQ(written.size(), 1628u);
    // The bytes given to the device already carry the mark and the raised count, so both have to
    // be set before the write.
    EXPECT_EQ(written[0], kSlotHoldsSave);
    EXPECT_EQ(written[184], 42);
  }
}

TEST_F(SaveLoadScreenTest, LoadingCopiesOnlyASlotThatHoldsASave) {
  S().slot() = 2;
  for (const u8 state : {kSlotEmpty, kSlotUnreadable}) {
    S().save_records()[2].slot_state() = state;
    // This 99 stays in the slot after the loop, and the successful load further down expects it in
    // the progress record.
    S().save_records()[2].save_count() = 99;
    Progress().save_count() = 5;
    EXPECT_EQ(Run<u8>(sym::game::SaveLoadFetchRecord.address), 0);
    EXPECT_EQ(Progress().save_count(), 5u);
  }
  S().save_records()[2].slot_state() = kSlotHoldsSave;
  S().save_records()[2].entries()[3].hours() = 12;
  EXPECT_EQ(Run<u8>(sym::game::SaveLoadFetchRecord.address), 1);
  EXPECT_EQ(Progress().save_count(), 99u);
  EXPECT_EQ(Progress().slot_state(), kSlotHoldsSave);
  EXPECT_EQ(Progress().entries()[3].hours(), 12);
}

TEST_F(SaveLoadScreenTest, ReadSlotAsksOnlyForDevicesBelowTen) {
  read_result = 0xFF;
  // Device 9 is the last number passed on, and its result comes back unchanged, 0xFF included.
  EXPECT_EQ(CallThiscall<u8>(sym::game::SaveLoadReadSlot.address, screen.address, u8{9}), 0xFF);
  EXPECT_EQ(Take(), Lines{"read 9"});
  // 0xFF is also what a selection of -1 becomes as a byte, so a read with no device selected gives
  // 0 without a storage call.
  for (const u8 d : {u8{10}, u8{0xFF}}) {
    EXPECT_EQ(CallThiscall<u8>(sym::game::SaveLoadReadSlot.address, screen.address, d), 0);
  }
  EXPECT_TRUE(Take().empty());
}

TEST_F(SaveLoadScreenTest, TheFiveHundredAndFirstTickTimesOutAndStartsTheCountAgain) {
  env()[kSaveTickCount] = 0;
  // 500 calls raise the count to 500 and leave the flag clear. Call 501 sets the flag and puts the
  // count back to 0, and the flag stays set while the next call counts 1.
  for (u32 i = 0; i < 500; ++i) Run(sym::game::SaveLoadTick.address);
  EXPECT_EQ(S().timed_out(), 0);
  EXPECT_EQ(u32{env()[kSaveTickCount]}, 500u);
  Run(sym::game::SaveLoadTick.address);
  EXPECT_EQ(S().timed_out(), 1);
  EXPECT_EQ(u32{env()[kSaveTickCount]}, 0u);
  Run(sym::game::SaveLoadTick.address);
  EXPECT_EQ(u32{env()[kSaveTickCount]}, 1u);

  // Entering on the block of a former screen (every byte 1) and a count left part-way: the
  // wait is a full one.
  for (u32 i = 0; i < DeviceScreen::kSize; ++i) env().Store<u8>(screen.address + i, 1);
  // If entering kept this count, the time-out would come on call 201 (300 + 201 = 501) and the 500
  // calls below would already have set the flag.
  env()[kSaveTickCount] = 300;
  CallThiscall<void>(sym::game::SaveLoadEnter.address, screen.address, u8{0});
  EXPECT_EQ(S().timed_out(), 0);
  for (u32 i = 0; i < 500; ++i) Run(sym::game::SaveLoadTick.address);
  EXPECT_EQ(S().timed_out(), 0);
  Run(sym::game::SaveLoadTick.address);
  EXPECT_EQ(S().timed_out(), 1);
}

// Replaces the drawing routines with fakes that write their arguments as text, so one list
// comparison checks what is drawn, with which values and in which order.
class SaveLoadDrawTest : public SaveLoadScreenTest {
 protected:
  void SetUp() override {
    SaveLoadScreenTest::SetUp();
    FakeBatch batch(*this);
    draw_.At<void(u32, u32, f32)>(
        sym::game::DrawWidgetGraphics.address, [this](u32 placement, u32 colours, f32 factor) {
          const Drawable p = env()[Guest<Drawable>{placement}];
          std::string line =
              "quad " + F(p.x()) + " " + F(p.y()) + " " + F(p.x_scale()) + " " + F(p.y_scale());
          // The colours argument is the address of four colours of four bytes, printed in memory
          // order.
          for (u32 c = 0; c < 4; ++c) {
            line += " (";
            for (u32 b = 0; b < 4; ++b) {
              line += std::to_string(env().Load<u8>(colours + 4 * c + b));
              line += b < 3 ? "," : ")";
            }
          }
          calls.push_back(line + " " + F(factor));
        });
    draw_.At<void(u32, f32, f32, f32, f32, f32, f32), Convention::kThiscall>(
        sym::game::WidgetPlaceSprite.address,
        [this](u32 w, f32 x, f32 y, f32 u, f32 v, f32 sw, f32 sh) {
          // Widgets are named by their offset in the screen, which keeps the expected text
          // independent of where the screen was allocated.
          calls.push_back("place +" + std::to_string(w - screen.address) + " " + F(x) + " " + F(y) +
                          " " + F(u) + " " + F(v) + " " + F(sw) + " " + F(sh));
        });
    draw_.At<u32(u32), Convention::kThiscall>(sym::game::WidgetDraw.address, [this](u32 w) {
      calls.push_back("draw +" + std::to_string(w - screen.address));
      return w;
    });
  }
  void TearDown() override {
    // The draw fakes capture this fixture and use its screen, so they are removed before the base
    // is torn down.
    draw_.Clear();
    SaveLoadScreenTest::TearDown();
  }
  testing::FakeSet draw_;
};

TEST_F(SaveLoadDrawTest, DrawsTheBackdropByModeAndTheFrontEndsDrawingsByState) {
  const std::string load_quad =
      "quad 0 0 1 1 (255,255,255,255) (255,255,255,255) (136,196,239,255) (136,196,239,255) 0";
  const std::string save_quad = "quad 0 0 1 1 (0,0,0,100) (0,0,0,100) (0,0,0,100) (0,0,0,100) 0";
  struct Case {
    s8 mode;
    u8 state;
    bool present;
    Lines middle;
  };
  // The states stand on both sides of the limits: the grid appears at 15, the busy sign at 40, 41
  // and 90 but not at 91, and the slot list at 41 and 90 but not at 40. A state of 200 still gets
  // the common parts.
  const Case cases[] = {
      {1, 15, true, {"grid", "common", "info box", "cursor"}},
      {0, 15, false, {"grid", "common", "cursor"}},
      {0, 40, true, {"common", "info box", "cursor", "busy"}},
      {1, 41, true, {"common", "info box", "cursor", "busy", "slot list"}},
      {0, 90, false, {"common", "cursor", "busy", "slot list"}},
      {1, 91, false, {"common", "cursor"}},
      {0, 200, false, {"common", "cursor"}},
  };
  for (const Case& c : cases) {
    S().mode() = c.mode;
    S().save_state() = c.state;
    // Kind 1 counts as a present device and kind 5 does not, which decides whether the info box is
    // expected.
    Device(3, c.present ? 1 : 5);
    // Drops lines recorded while the case was set up, so that the comparison sees the draw alone.
    Take();
    Run(sym::game::SaveLoadDraw.address);
    // The first sprite's source row depends on the mode: 0 when loading, 8 when saving. The second
    // sprite is the same in both.
    const std::string v = c.mode == 1 ? "0" : "8";
    Lines expected{c.mode == 1 ? load_quad : save_quad, "place +1544 0.22 0.82 16 " + v + " 10 4",
                   "draw +1544", "place +1544 0.51 0.82 16 4 10 4", "draw +1544"};
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.push_back("prompt drawing");
    expected.push_back("panels +656");
    EXPECT_EQ(Take(), expected) << int{c.mode} << " " << int{c.state};
  }
  // With the base screen's state at 0 the draw does nothing at all, not even the backdrop.
  Base().state() = 0;
  Run(sym::game::SaveLoadDraw.address);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace qv::game::save_load_screen_test
