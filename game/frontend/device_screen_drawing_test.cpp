// The device screen's drawing: the layout's steps, the grid and the cursor by device
// column, the slot list's texts and pulse, the device box's name, counts and states, the
// build lines, and a slot's panel: its level text (none past the copied table), numbers,
// frames and level picture cell.

#include "game/frontend/device_screen_drawing.h"

#include <bit>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/frontend/testing/storage_fixture.h"
#include "game/levels/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game::device_screen_drawing_test {
namespace {

using testing::DrawnNumber;
using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Fakes that declare their float arguments as u32 receive the raw bits. Turning them back into a
// float here lets the word 0x3F800000 show up in the log as the number 1.
std::string F(u32 bits) {
  return DrawnNumber(std::bit_cast<f32>(bits));
}
std::string D(f32 v) {
  return DrawnNumber(v);
}

// Turns each faked drawing call into one line of text in log, in call order, so a test can compare
// a whole sequence. Fakes whose results are read back later, such as those for colours and
// rectangles, also write guest memory.
class DeviceScreenDrawingTest : public testing::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    screen = MakeRecord<DeviceScreen>();
    const DeviceScreen s = S();
    // With a start of 0.1 and a step of 0.2 the columns lie at 0.1, 0.3, 0.5, 0.7 and 0.9. An
    // expected x of 0.72 is therefore column 3 plus an offset of 0.02.
    s.first_column_x() = 0.1f;
    s.column_spacing() = 0.2f;
    s.icon_row_y() = 0.5f;
    s.slot_list_x() = 0.3f;
    s.slot_list_y() = 0.8f;
    s.slot_row_step() = 0.1f;
    // The cell and cursor offsets are distinct hundredths while the screen's own positions are
    // tenths, so an expected sum tells which constant went into it: a y of 0.54 is the icon row's
    // 0.5 plus 0.04 from kDeviceCellY.
    const std::pair<u32, f32> floats[] = {
        {kDiskCellX.address, 0.01f},
        {kSlotACellX.address, 0.02f},
        {kSlotBCellX.address, 0.03f},
        {kDeviceCellY.address, 0.04f},
        {kDeviceCursorY.address, 0.05f},
        {kSlotACursorX.address, 0.06f},
        {kSlotBCursorX.address, 0.07f},
        {kPictureColumnWidth.address, 0.25f},
        {kFloatOne.address, 1.0f},
        {kGridPitchMargin.address, 2.0f},
        {kPanelRowDrawableY.address, 0.015f},
    };
    for (const auto& [at, v] : floats) PlantF32At(at, v);
    // The keys are byte offsets from the start of the screen record, 80 apart, one drawable each.
    // A drawable that moves within the record is no longer found here and turns up in the logs as
    // "local".
    names = {{1544, "piece"},    {1624, "disk icon"}, {1704, "unit icon"}, {1784, "other icon"},
             {1864, "marker a"}, {1944, "marker b"},  {2024, "column"},    {2104, "disk cell"},
             {2184, "a cell"},   {2264, "b cell"},    {2344, "cursor"},    {2424, "disk label"},
             {2504, "port 1"},   {2584, "port 2"},    {2664, "port 3"},    {2744, "port 4"},
             {2824, "row left"}, {2904, "row right"}, {2984, "box"}};

    // The words "at" and "to" keep the two placing functions apart. The grid test counts its
    // placements by "at" alone.
    Add<u32(u32, u32, u32)>(sym::game::SetMemberPair.address, [this](u32 d, u32 x, u32 y) {
      log.push_back("at " + Name(d) + " " + F(x) + "," + F(y));
      return d;
    });
    Add<u32(u32, u32, u32)>(sym::game::ForwardSetValues.address, [this](u32 d, u32 x, u32 y) {
      log.push_back("to " + Name(d) + " " + F(x) + "," + F(y));
      return d;
    });
    // For the cells the line also carries the four colour bytes at 48 and the mode byte at 64,
    // read at the moment of drawing. This shows values written straight into the record, which no
    // fake would log.
    Add<u32(u32)>(sym::game::WidgetDraw.address, [this](Env& g, u32 d) {
      std::string line = "draw " + Name(d);
      if (Name(d).find("cell") != std::string::npos) {
        line += " [";
        for (u32 i = 0; i < 4; ++i) line += std::to_string(g.Load<u8>(d + 48 + i)) + " ";
        line += std::to_string(g.Load<u8>(d + 64)) + "]";
      }
      log.push_back(line);
      return 0u;
    });
    // The colour goes to the same offset, 48, that the WidgetDraw fake reads, so a colour set here
    // is seen in later draws. The log line keeps just red and alpha.
    Add<u32(u32, u8, u8, u8, u8)>(
        sym::game::WidgetSetColourA.address, [this](Env& g, u32 d, u8 r, u8 gr, u8 b, u8 a) {
          const u8 c[] = {r, gr, b, a};
          for (u32 i = 0; i < 4; ++i) g.Store<u8>(d + 48 + i, c[i]);
          log.push_back("colour " + Name(d) + " " + std::to_string(r) + "," + std::to_string(a));
          return d;
        });
    Add<u32(u32, s32)>(sym::game::WidgetSetValue.address, [this](u32 d, s32 v) {
      log.push_back("value " + Name(d) + " " + std::to_string(v));
      return d;
    });
    // Both functions take the same arguments, so one body serves them and the first word tells
    // them apart. Each lambda holds its own copy of that word because it is called long after this
    // loop has ended.
    for (const auto& [entry, kind] :
         {std::pair{sym::game::WidgetPlaceSprite.address, "frame "},
          std::pair{sym::game::WidgetPlaceSpriteInset.address, "panel "}}) {
      Add<void(u32, f32, f32, f32, f32, f32, f32)>(
          entry, [this, k = std::string(kind)](u32 d, f32 a, f32 b, f32 c, f32 e, f32 f, f32 h) {
            log.push_back(k + Name(d) + " " + D(a) + "," + D(b) + "," + D(c) + "," + D(e) + "," +
                          D(f) + "," + D(h));
          });
    }
    // The text is read during the call, so a buffer that is filled again afterwards can't change a
    // line already logged.
    Add<void(u32, f32, f32, f32, f32, u8), kPlain>(
        sym::game::TextPrintBox.address, [this](u32 text, f32 x, f32 y, f32 w, f32 h, u8 font) {
          log.push_back("text " + Text(text) + " " + D(x) + "," + D(y) + "," + D(w) + "," + D(h) +
                        "," + std::to_string(font));
        });
    Add<void(u32), kPlain>(sym::game::TextPrint.address,
                           [this](u32 text) { log.push_back("print " + Text(text)); });
    Add<void(u32, u32, u32, u32), kPlain>(
        sym::game::SetDrawColour.address, [this](u32 r, u32 gr, u32 b, u32 a) {
          log.push_back("ink " + std::to_string(r) + "," + std::to_string(gr) + "," +
                        std::to_string(b) + "," + std::to_string(a));
        });
    Add<f64(s32), kPlain>(sym::game::SetSharedInt.address, [this](s32 v) {
      log.push_back("shared " + std::to_string(v));
      return 0.0;
    });
    Add<u32(u32, u8)>(sym::game::QuadSetAlpha.address, [this](u32 c, u8 a) {
      log.push_back("alpha " + std::to_string(a));
      return c;
    });
    Add<void(u32, u32, f32), kPlain>(
        sym::game::DrawWidgetGraphics.address, [this](Env& g, u32 rect, u32, f32) {
          log.push_back("bar " + D(g.Load<f32>(rect)) + "," + D(g.Load<f32>(rect + 4)));
        });
    Add<void(u32, f32, u32, f32), kPlain>(sym::game::DrawTextBlock.address,
                                          [this](u32, f32, u32, f32) { log.push_back("frame"); });
    // The four words must really be stored, since the DrawWidgetGraphics fake reads x and y back
    // from the rectangle's memory for its "bar" line.
    Add<u32(u32, u32, u32, u32, u32)>(sym::game::SetMemberQuad.address,
                                      [](Env& g, u32 r, u32 x, u32 y, u32 w, u32 h) {
                                        const u32 v[] = {x, y, w, h};
                                        for (u32 i = 0; i < 4; ++i) g.Store<u32>(r + 4 * i, v[i]);
                                        return r;
                                      });
    Add<u32(u32, u32)>(sym::game::WidgetSetWord0.address, [this](u32 d, u32 x) {
      log.push_back("box x " + Name(d) + " " + F(x));
      return d;
    });
    Add<void(u32)>(sym::game::PanelBoxDraw.address, [this](u32) { log.push_back("box"); });
    Add<void(u32), kPlain>(sym::game::TextSanitise.address,
                           [this](u32 text) { log.push_back("sanitise " + Text(text)); });
  }
  // Storing the fake in storage_fakes keeps it alive after Add returns. The convention defaults to
  // thiscall, so a function without a this pointer has to be added with kPlain.
  template <class Signature, Convention Conv = kThis, class Body>
  void Add(u32 entry, Body body) {
    storage_fakes.push_back(std::make_shared<Fake<Signature, Conv>>(entry, body));
  }
  // The subtraction is unsigned: an address below the screen wraps to a large number and simply
  // isn't found. The slot marker lies outside the record and is matched by its full address;
  // anything else is "local".
  std::string Name(u32 at) {
    const auto it = names.find(at - screen.address);
    if (it != names.end()) return it->second;
    if (at == kSlotMarkerDrawable) return "marker";
    return "local";
  }
  DeviceScreen S() { return env()[screen]; }
  // Emptying the log first leaves the output of this one call in it. The slot panel takes a slot
  // number as well, so its test makes the call itself.
  void Call(const auto& row) {
    TakeLog();
    CallThiscall<void>(row.address, screen.address);
  }
  Guest<DeviceScreen> screen;
  std::map<u32, std::string> names;
};

// The log is compared as one string, so a changed order fails just as a changed value does. A
// negative width mirrors a sprite: "row right" starts at 10 with width -10 and so covers the same
// cells as "row left", 0 to 10; "b cell" mirrors "a cell" in the same way with 3 and -3.
TEST_F(DeviceScreenDrawingTest, BuildDeviceScreenLayoutSetsTheDrawablesUpInOrder) {
  PlantF32At(kDevicePanelInsetY.address, 0.25f);
  std::string box;
  // This call is written to box and not to the log, so its place among the other steps isn't
  // checked. The last four arguments are left out of the text as well.
  Add<void(u32, u8, f32, f32, u8, u8, u8, u8, u8, u8, u32, u8, u8, u8, u8)>(
      sym::game::PanelBoxSetup.address,
      [&](u32 d, u8 p, f32 x, f32 y, u8 c, u8 r, u8 u, u8 v, u8 w, u8 h, u32 fill, u8, u8, u8, u8) {
        box = Name(d) + " " + std::to_string(p) + " " + D(x) + "," + D(y) + " " +
              std::to_string(c) + "x" + std::to_string(r) + " " + std::to_string(u) + "," +
              std::to_string(v) + " " + std::to_string(w) + "," + std::to_string(h) + " " +
              std::to_string(fill);
      });
  Call(sym::game::BuildDeviceScreenLayout);
  EXPECT_EQ(box, "box 7 0,0.55 4x4 0,0 8,4 0");
  EXPECT_EQ(TakeLog(),
            "value piece 8 value disk icon 8 frame disk icon 0,0,20,12,6,4 "
            "value unit icon 8 frame unit icon 0,0,9,9,3,3 "
            "value other icon 8 frame other icon 0,0,12,9,3,3 "
            "value row left 8 frame row left 0,0,0,13,10,3 "
            "value row right 8 frame row right 0,0,10,13,-10,3 "
            "value a cell 8 frame a cell 0,0,0,8,3,4 colour a cell 0,60 "
            "value b cell 8 frame b cell 0,0,3,8,-3,4 colour b cell 0,60 "
            "value disk cell 8 frame disk cell 0,0,3,8,6,4 colour disk cell 0,60 "
            "value column 8 frame column 0,0,9,0,7,6 "
            "value disk label 8 panel disk label 0,0,0,5,4,1 "
            "value port 1 8 panel port 1 0,0,4,4,1,1 value port 2 8 panel port 2 0,0,5,4,1,1 "
            "value port 3 8 panel port 3 0,0,6,4,1,1 value port 4 8 panel port 4 0,0,7,4,1,1 "
            "value cursor 8 frame cursor 0,0,2,4,1,1 "
            "value marker a 8 value marker b 8 "
            "panel marker a 0,0,6,6,1,1 panel marker b 0,0,7,6,1,1");
}

TEST_F(DeviceScreenDrawingTest, DrawDeviceCursorPlacesUnitsThreeAndFourInColumnTwo) {
  // The 77 must come through to the draw: the cursor sets red, green, blue and the mode but keeps
  // the cell's alpha. The other two cells have no alpha planted and show 0.
  S().slot_a_cell().colour()[3] = 77;
  S().device() = 3;
  Call(sym::game::DrawDeviceCursor);
  EXPECT_EQ(TakeLog(),
            "at a cell 0.52,0.54 draw a cell [0 0 200 77 25] to cursor 0.56,0.55 "
            "draw cursor");
  S().device() = 4;
  Call(sym::game::DrawDeviceCursor);
  EXPECT_EQ(TakeLog(),
            "at b cell 0.53,0.54 draw b cell [0 0 200 0 25] to cursor 0.57,0.55 "
            "draw cursor");
  // The disk has column 0 to itself, so its cell lies at 0.1 + 0.01 = 0.11.
  S().device() = 0;
  Call(sym::game::DrawDeviceCursor);
  EXPECT_EQ(TakeLog(),
            "at disk cell 0.11,0.54 draw disk cell [0 0 200 0 25] to cursor "
            "0.12,0.55 draw cursor");
}

TEST_F(DeviceScreenDrawingTest, DrawDeviceGridDrawsEveryColumnAndDevice) {
  // A mode left over from an earlier draw, such as the cursor's 25, must not show in the grid. The
  // 9 has to be back at 0 when the cell is drawn, which the last number in the brackets below
  // checks.
  S().disk_cell().mode() = 9;
  Call(sym::game::DrawDeviceGrid);
  std::vector<std::string> cells;
  u32 placed = 0;
  for (const std::string& line : log) {
    if (line.rfind("at ", 0) == 0) ++placed;
    if (line.rfind("at ", 0) == 0 && line.find("cell") != std::string::npos) cells.push_back(line);
    if (line.rfind("draw ", 0) == 0 && line.find("cell") != std::string::npos) {
      EXPECT_NE(line.find("[128 128 128 35 0]"), std::string::npos) << line;
    }
  }
  // This makes 27 "at" lines. The final 9 are the cells listed below: one for the disk and two for
  // each of the four unit columns.
  EXPECT_EQ(placed, 5u + 1 + 3 * 4 + 9);
  EXPECT_EQ(cells, (std::vector<std::string>{
                       "at disk cell 0.11,0.54", "at a cell 0.32,0.54", "at b cell 0.33,0.54",
                       "at a cell 0.52,0.54", "at b cell 0.53,0.54", "at a cell 0.72,0.54",
                       "at b cell 0.73,0.54", "at a cell 0.92,0.54", "at b cell 0.93,0.54"}));
}

TEST_F(DeviceScreenDrawingTest, DrawSaveSlotListTextsAndPulse) {
  PlantTextAt(kEmptySlotText, "EMPTY");
  PlantTextAt(kBadSlotText, "BAD");
  // State 1 shows the slot's own text and 0xFF the bad-slot text. Record 2, left as created, and
  // record 3 with the unlisted state 7 both fall through to the empty text.
  S().save_records()[0].slot_state() = 1;
  PlantTextAt(S().save_records()[0].text().Address(), "MINE");
  S().save_records()[1].slot_state() = 0xFF;
  S().save_records()[3].slot_state() = 7;
  Call(sym::game::DrawSaveSlotList);
  std::vector<std::string> texts;
  for (const std::string& line : log) {
    // This cuts out the text up to the first space, so the planted texts have to be single words.
    if (line.rfind("text ", 0) == 0) texts.push_back(line.substr(5, line.find(' ', 5) - 5));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"MINE", "BAD", "EMPTY", "EMPTY"}));

  // Falling by 2 each 30 ms to 80, then between 80 and 82.
  env()[kSlotBarPulse] = 84;
  // Direction 0 is the falling one. Value, direction and time are all set by hand because they
  // outlast a call, and the draw above has already run once.
  env()[kSlotBarPulseDir] = 0;
  env()[kSlotBarPulseTime] = 0;
  // Time adds up across frames: 29 ms leaves 84 as it is, and 1 ms more completes the 30 and gives
  // 82. The next step reaches 80, where the direction turns, and at 82 it turns again.
  std::vector<u32> alphas;
  for (const u32 ms : {29u, 1u, 30u, 30u, 30u, 30u}) {
    SetFrameTime(ms);
    Call(sym::game::DrawSaveSlotList);
    alphas.push_back(env()[kSlotBarPulse]);
  }
  EXPECT_EQ(alphas, (std::vector<u32>{84, 82, 80, 82, 80, 82}));
}

TEST_F(DeviceScreenDrawingTest, DrawDeviceInfoBoxNamesAndCounts) {
  // The fields are joined by bars and not spaces, because the helper below returns the text up to
  // its first space.
  PlantTextAt(kDeviceLineFormat, "%s|%s|%s|%s|%s");
  PlantTextAt(kDeviceLineTotalText, "T");
  PlantTextAt(kDeviceLineFreeText, "F");
  PlantTextAt(kBlockCountFormat, "%u");
  PlantTextAt(kManyBlocksText, "MANY");
  PlantTextAt(kDiskDefaultName, "DISK");
  // The default names start at device 1, the disk having its own, so device 4 uses index 3.
  PlantTextAt(kUnitDefaultNames[3], "MU2B");
  const StorageDevice disk = S().devices()[0];
  const StorageDevice unit = S().devices()[4];
  // Selects the device, draws the box and returns the first word of the first text printed, or an
  // empty string if none was.
  const auto line = [&](u32 device) {
    S().device() = static_cast<s8>(device);
    Call(sym::game::DrawDeviceInfoBox);
    for (const std::string& l : log) {
      if (l.rfind("text ", 0) == 0) return l.substr(5, l.find(' ', 5) - 5);
    }
    return std::string();
  };
  unit.state() = 1;
  // These two counts sit on either side of the limit: 50000 is still printed as a number, while
  // 50001 becomes the "many" text.
  unit.total_blocks() = 50000;
  unit.available_blocks() = 50001;
  PlantTextAt(unit.name().Address(), "ABCDEFGHIJ");
  EXPECT_EQ(line(4), "ABCDEFGHIJ|T|50000|F|MANY");
  EXPECT_EQ(log.front(), "bar 0.18,0.23");
  // Ten characters fit whole, as above. The eleventh makes the name be cut to ten with three dots
  // added.
  PlantTextAt(unit.name().Address(), "ABCDEFGHIJK");
  EXPECT_EQ(line(4), "ABCDEFGHIJ...|T|50000|F|MANY");
  // The sanitising step is given the name after it has been shortened, dots included.
  EXPECT_NE(std::find(log.begin(), log.end(), "sanitise ABCDEFGHIJ..."), log.end());
  // The hard disk's own name, and a unit named as it, show the defaults.
  PlantTextAt(unit.name().Address(), kDiskName);
  unit.state() = 40;
  EXPECT_EQ(line(4), "MU2B|T|50000|F|MANY");
  disk.state() = 1;
  PlantTextAt(disk.name().Address(), kDiskName);
  EXPECT_EQ(line(0), "DISK|T|0|F|0");
  // Other states draw nothing.
  for (const u8 state : {u8{0}, u8{2}, u8{5}, u8{8}, u8{10}}) {
    unit.state() = state;
    line(4);
    EXPECT_TRUE(log.empty());
  }
}

// With plain %d fields in the planted format, the four numbers passed by the code become visible,
// 99 each.
TEST_F(DeviceScreenDrawingTest, DrawBuildInfoPrintsItsTwoTextsAndTheLine) {
  PlantTextAt(kBuildTextA, "BUILD");
  PlantTextAt(kBuildTextB, "DATE");
  PlantTextAt(kBuildLineFormat, "%d.%d.%d.%d");
  Call(sym::game::DrawBuildInfo);
  EXPECT_EQ(TakeLog(), "print BUILD print DATE print 99.99.99.99");
}

TEST_F(DeviceScreenDrawingTest, DeviceScreenDrawSlotInfoPanelAndPictureCell) {
  // The fake holds this variable by reference, so each case below changes the level code just by
  // assigning to it.
  u8 code_value = 0;
  Add<u8(u8), kPlain>(sym::game::MapCodeToValueAlt.address, [&](u8) { return code_value; });
  // Each level its own text entry, so that levels past the copied table's 22 entries reach it.
  Add<u32(u8), kPlain>(sym::game::MapCodeToValue.address, [](u8 lv) { return u32{lv}; });
  Add<u32(u32)>(sym::game::InitSpriteDefaults.address, [](u32 d) { return d; });
  // Holds the four corner points, x and y each, from the latest call. They are kept out of the
  // log, so the cell can be compared on its own.
  std::string params;
  Add<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32)>(
      sym::game::WidgetSetParams.address,
      [&](u32 d, u32 a, u32 b, u32 c, u32 e, u32 f, u32 h, u32 i, u32 j) {
        params = F(a) + "," + F(b) + " " + F(c) + "," + F(e) + " " + F(f) + "," + F(h) + " " +
                 F(i) + "," + F(j);
        return d;
      });
  PlantTextAt(kSlotNumberFormatA, "%u");
  PlantTextAt(kSlotNumberFormatB, "%u");
  // Fills the table's 22 entries, 28 bytes apart, with L0 to L21, so the text drawn gives away the
  // entry used.
  for (u32 k = 0; k < 22; ++k) PlantTextAt(kSlotPanelLayout + 28 * k, "L" + std::to_string(k));
  PlantF32At(kPanelTextSize.address, 0.5f);
  PlantF32At(kPatchFactorThree.address, 2.0f);
  PlantF32At(kSlotFrameY.address, 0.1f);
  PlantF32At(kWaveRiseBase.address, 0.8f);
  PlantF32At(kSlotFrameXB.address, 1.3f);
  env()[kSlotNumberXB] = 1.3;
  // Not in use: only the white colour.
  CallThiscall<void>(sym::game::DeviceScreenDrawSlotInfo.address, screen.address, u8{2});
  EXPECT_EQ(TakeLog(), "ink 255,255,255,255");
  // Slot 9 lies past the five slots and must end just like an unused one, with the colour set to
  // white and nothing drawn.
  CallThiscall<void>(sym::game::DeviceScreenDrawSlotInfo.address, screen.address, u8{9});
  EXPECT_EQ(TakeLog(), "ink 255,255,255,255");

  const ShellState slot = S().save_records()[2];
  slot.slot_state() = 1;
  slot.restarts() = 12;
  slot.points() = 345;
  struct Case {
    u8 code_value;
    s8 scheme;
    const char* ink;
    const char* level_text;  // empty: an entry past the copied table, not drawn
    s32 value;
    const char* cell;  // empty: not looked at
  };
  // The text comes from entry code + 1: code 0 gives L1 and code 20 gives L21, the last one. Code
  // 21 would need entry 22, so no text is expected.
  const Case cases[] = {
      {0, 1, "ink 211,144,61,255", "L1", 4, "0.5,1.998 0.75,1.998 0.75,1.7982 0.5,1.7982"},
      {4, 3, "", "L5", 3, "0,0.3996 0.25,0.3996 0.25,0.1998 0,0.1998"},
      {20, 0, "ink 254,227,140,255", "L21", 4, ""},
      {21, 0, "ink 254,227,140,255", "", 4, ""},
      {40, 0, "ink 254,227,140,255", "", 4, "0.25,1.998 0.5,1.998 0.5,1.7982 0.25,1.7982"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_value);
    code_value = c.code_value;
    S().mode() = c.scheme;
    TakeLog();
    CallThiscall<void>(sym::game::DeviceScreenDrawSlotInfo.address, screen.address, u8{2});
    std::vector<std::string> expected;
    // Scheme 3 sets no colour of its own, so its log begins with the shared value.
    if (c.ink[0] != 0) expected.push_back(c.ink);
    expected.push_back("shared 1");
    // Leaving out the level text doesn't drop the change of the shared value to 1 before it or
    // back to 0 after it.
    if (c.level_text[0] != 0)
      expected.push_back("text " + std::string(c.level_text) + " -0.3,0.8,0.5,1,4");
    expected.insert(
        expected.end(),
        {"shared 0", "text 12 -0.3,0.8,0.2,0.5,4", "text 345 1,0.8,0.3,0.5,4", "value local 6",
         "frame local 0.5,0.7,21,15,2,2", "draw local", "frame local 1,0.7,21,17,2,2", "draw local",
         "value marker " + std::to_string(c.value)});
    // This must stop the test on a short log, since the ranges below would otherwise run past its
    // ends.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
    // Just the start and the last three lines are compared; what lies between them is left open.
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 3, log.end()),
        (std::vector<std::string>{"colour marker 255,255", "draw marker", "ink 255,255,255,255"}));
    if (c.cell[0] != 0) {
      EXPECT_EQ(params, c.cell);
    }
  }
}

}  // namespace
}  // namespace qv::game::device_screen_drawing_test
