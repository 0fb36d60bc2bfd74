// The font slots and the text printers: loading by slot with spacing and size factors, the
// selected font, the background box measured from the text, the automatic size, and the
// sanitising of unprintable bytes.

#include "game/options/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/shared_settings.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game::text_test {
namespace {

using testing::F;
using testing::Fake;
using testing::OptionsFixture;
using Lines = std::vector<std::string>;

// Sums of powers of two, such as 0.125 + 0.25 = 0.375, are exact in a float, so the expected lines
// need no tolerance.
constexpr f32 kMargin = 0.125f;
constexpr f32 kLift = 0.0625f;
constexpr f32 kMeasured = 0.25f;

// Replaces the two library calls TextPrint ends in: measuring gives a constant, and drawing
// becomes one line in printed. The rectangle, slots and colours stay real guest memory, so a line
// shows what the printers left there.
class TextFixture : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    Env g = env();
    g[kTextBoxMargin] = kMargin;
    g[kTextBoxLift] = kLift;
    // A made-up paint handle; it shows up as 53248 at the end of each printed line.
    g[kDrawFont] = 0xD000;
    text = PlantString("Hi");
    measure = std::make_unique<Fake<f32(u32, u32, f32)>>(sym::game::TextMeasureWidth.address,
                                                         [](u32, u32, f32) { return kMeasured; });
    draw = std::make_unique<Fake<u32(u32, u32, f32, u32, s32, u32)>>(
        sym::game::TextDrawWrapped.address,
        [this](Env& e, u32 font, u32 t, f32 size, u32 rect, s32 shared, u32 colour) {
          // Read through the address at the time of the call, so the line holds the rectangle
          // after TextPrint has resized it. The order is font, text, size, x, y, w, h, shared
          // value, paint.
          const TextRect r = e[Guest<TextRect>{rect}];
          printed.push_back(std::to_string(font) + " " + ReadGuestCString(e.mem, t, 64) + " " +
                            F(size) + " " + F(r.x()) + " " + F(r.y()) + " " + F(r.w()) + " " +
                            F(r.h()) + " " + std::to_string(shared) + " " + std::to_string(colour));
          return 1u;
        });
  }
  void TearDown() override {
    draw.reset();
    measure.reset();
    OptionsFixture::TearDown();
  }
  // Plants a handle and its size factor directly, without LoadFonts, so the two can disagree with
  // what the font calls would give.
  void Font(u32 slot, u32 font, f32 size) {
    env()[Guest<u32>{kFontSlots + 4 * slot}] = font;
    env()[Guest<f32>{kFontSizes + 4 * slot}] = size;
  }
  void Rect(f32 x, f32 y, f32 w, f32 h) {
    const TextRect r = env()[kTextRect];
    r.x() = x;
    r.y() = y;
    r.w() = w;
    r.h() = h;
  }

  u32 text = 0;
  Lines printed;
  std::unique_ptr<Fake<f32(u32, u32, f32)>> measure;
  std::unique_ptr<Fake<u32(u32, u32, f32, u32, s32, u32)>> draw;
};

using TextPrint = TextFixture;
using Fonts = TextFixture;

// Slot 3 is never planted, so the selection stays on slot 2: 242 is its handle 0xF2 and 0.75 its
// factor.
TEST_F(TextPrint, AnEmptySlotKeepsTheOldFontAndTheBoxLeavesSlot0) {
  Font(0, 0xF0, 0.5f);
  Font(2, 0xF2, 0.75f);
  env()[kSelectedFont] = 2;
  env()[kSharedTextValue] = 1;
  // The box's numbers reach the printed line only through the shared rectangle, so the fake has to
  // store them there.
  Fake<void(f32, f32, f32, f32)> set_rect(sym::game::SetSharedFloatQuad.address,
                                          [this](f32 x, f32 y, f32 w, f32 h) { Rect(x, y, w, h); });
  CallCdecl<void>(sym::game::TextPrintBox.address, text, 0.1f, 0.2f, 0.3f, 0.4f, 3);
  EXPECT_EQ(printed, (Lines{"242 Hi 0.75 0.1 0.2 0.3 0.4 1 53248"})) << "slot 3 is empty";
  EXPECT_EQ(env()[kSelectedFont], 0);

  // With the selected slot empty nothing is printed.
  Font(0, 0, 0);
  // TextPrintBox has left slot 0 selected and its font is now 0, so the count stays at the one
  // earlier line.
  CallCdecl<void>(sym::game::TextPrint.address, text);
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(TextPrint, TheBackgroundBoxIsMeasuredFromTheTextAndReplacesTheWidth) {
  Font(0, 0xF0, 0.5f);
  env()[kSelectedFont] = 0;
  CallCdecl<void>(sym::game::SetGlobalColour.address, 0, 0, 0, 1);  // almost transparent: on
  // Writes the same four bytes, red first, to each of the four corners, which gives the 00000001
  // entries for an alpha of 1.
  Fake<u32(u32, u8, u8, u8, u8), Convention::kThiscall> corners(
      sym::game::WidgetSetCornerColours.address, [](Env& e, u32 q, u8 r, u8 g, u8 b, u8 a) {
        for (u32 c = 0; c < 4; ++c) {
          e.Store<u8>(q + 4 * c, r);
          e.Store<u8>(q + 4 * c + 1, g);
          e.Store<u8>(q + 4 * c + 2, b);
          e.Store<u8>(q + 4 * c + 3, a);
        }
        return q;
      });
  // The width of 0.75 is there to be replaced: the box and the text both come out 0.375 wide.
  Rect(0.25f, 0.5f, 0.75f, 0.125f);
  CallCdecl<void>(sym::game::TextPrint.address, text);
  // The box's y is 0.5 - 0.0625 = 0.4375, while the text below is still printed at 0.5.
  EXPECT_EQ(layer->Draws(), (Lines{"rect 0.25 0.4375 0.375 0.125",
                                   "colours 00000001 00000001 00000001 00000001", "fill"}));
  EXPECT_EQ(printed, (Lines{"240 Hi 0.5 0.25 0.5 0.375 0.125 0 53248"}))
      << "w = M + the measured width";
}

// The first rectangle becomes 0.375 wide, margin included, and 0.5 high, the font's factor. The
// second has a height, so its width of 0 stays.
TEST_F(TextPrint, OnlyANoughtWidthAndHeightSizeTheRectangleToTheText) {
  Font(0, 0xF0, 0.5f);
  env()[kSelectedFont] = 0;
  Rect(0.25f, 0.5f, 0, 0);
  CallCdecl<void>(sym::game::TextPrint.address, text);
  Rect(0.25f, 0.5f, 0, 0.25f);
  CallCdecl<void>(sym::game::TextPrint.address, text);
  EXPECT_EQ(printed,
            (Lines{"240 Hi 0.5 0.25 0.5 0.375 0.5 0 53248", "240 Hi 0.5 0.25 0.5 0 0.25 0 53248"}));
  EXPECT_TRUE(layer->Draws().empty()) << "no background box";
}

TEST_F(Fonts, TextSanitiseComparesSigned) {
  struct Case {
    std::string in, out;
  };
  // Both limits are crossed: '~' is 126 and '{' 123, just past 'z' at 122, while tab is 9. 0xC8 is
  // above 122 unsigned but -56 signed; either way it is replaced.
  const Case cases[] = {{"~", "\xA1"},
                        {"\t", "\xA1"},
                        {" z09AZ", " z09AZ"},
                        {"\xC8", "\xA1"},
                        {"a{b",
                         "a\xA1"
                         "b"},
                        {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const u32 at = PlantString(c.in);
    CallCdecl<void>(sym::game::TextSanitise.address, at);
    EXPECT_EQ(ReadGuestCString(mem, at, 64), c.out);
  }
}

// Adds fakes for the path and font calls that write into one log, so a test checks their order as
// well as their arguments.
class FontLoading : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    WriteGuestCString(env(), kFontFolderName, "fonts");
    for (u32 i = 0; i < 4; ++i) {
      // The names are font0, font2, font4 and font6, each ending in the number of the slot it
      // belongs to.
      WriteGuestCString(env(), kFontFiles + 32 * i, "font" + std::to_string(2 * i));
    }
    base = Allocate(64);
    // The base folder copied into the work buffer afresh at each call.
    join = std::make_unique<Fake<u32(u32), Convention::kThiscall>>(
        sym::game::PathJoinBase.address, [this](Env& e, u32) {
          // LoadFonts appends the folder to this buffer, so without the fresh copy a second load
          // would see the folder twice.
          WriteGuestCString(e, base, "d:\\");
          return base;
        });
    normalise =
        std::make_unique<Fake<u32(u32)>>(sym::game::NormalizePath.address, [this](Env& e, u32 p) {
          log.push_back("path " + ReadGuestCString(e.mem, p, 64));
          // Logged as 30576. It differs from the buffer's address, so the log proves that the
          // normalised path is the one set and later freed.
          return 0x7770u;
        });
    folder = std::make_unique<Fake<u32(u32)>>(sym::game::FontSetSearchPath.address, [this](u32 p) {
      return log.push_back("folder " + std::to_string(p)), 1u;
    });
    read =
        std::make_unique<Fake<u32(u32)>>(sym::game::FontReadFile.address, [this](Env& e, u32 name) {
          const std::string n = ReadGuestCString(e.mem, name, 64);
          log.push_back("read " + n);
          // The handle carries the digit of the file name: font4 gives 0xF04, logged as 3844.
          return 0xF00u + static_cast<u32>(n.back() - '0');
        });
    free_path = std::make_unique<Fake<void(u32)>>(sym::game::ReleaseIfSet.address, [this](u32 p) {
      log.push_back("free " + std::to_string(p));
    });
    spacing = std::make_unique<Fake<u32(u32, f32)>>(
        sym::game::FontSetSpacing.address, [this](u32 f, f32 s) {
          return log.push_back("spacing " + std::to_string(f) + " " + F(s)), 1u;
        });
    height = std::make_unique<Fake<f32(u32)>>(
        sym::game::FontPixelHeight.address, [](u32 f) { return static_cast<f32>(f & 0xF) + 0.5f; });
  }
  f32 Size(u32 slot) { return env()[Guest<f32>{kFontSizes + 4 * slot}]; }
  u32 Slot(u32 slot) { return env()[Guest<u32>{kFontSlots + 4 * slot}]; }

  u32 base = 0;
  Lines log;
  std::unique_ptr<Fake<u32(u32), Convention::kThiscall>> join;
  std::unique_ptr<Fake<u32(u32)>> normalise, folder, read;
  std::unique_ptr<Fake<void(u32)>> free_path;
  std::unique_ptr<Fake<u32(u32, f32)>> spacing;
  std::unique_ptr<Fake<f32(u32)>> height;
};

TEST_F(FontLoading, LoadFontsAllThenOneThenNone) {
  Font(2, 0xE02, 9.0f);  // loaded already: kept
  // 0xFF is -1 as a signed byte. Slot 2 is filled, so font2 is missing from the reads below.
  CallCdecl<void>(sym::game::LoadFonts.address, 0xFF);
  EXPECT_EQ(log, (Lines{"path d:\\fonts", "folder 30576", "read font0", "read font4", "read font6",
                        "free 30576", "spacing 3844 -0.09", "spacing 3846 -0.05"}));
  EXPECT_EQ(Slot(2), 0xE02u);
  // Slot 2 shows that kept fonts are measured again: 2.5 replaces the planted 9. Slot 1 is empty
  // and gets 0.
  for (const auto& [slot, size] :
       {std::pair{0u, 0.5f}, {1u, 0.0f}, {2u, 2.5f}, {4u, 4.5f}, {6u, 6.5f}}) {
    EXPECT_EQ(Size(slot), size) << slot;
  }

  // 1 loads nothing but refreshes the spacing and the seven factors.
  log.clear();
  // Stale factors of 3 on an emptied and on a filled slot: the refresh must turn them into 0 and
  // 5.5.
  Font(0, 0, 3.0f);
  Font(5, 0xE05, 3.0f);
  CallCdecl<void>(sym::game::LoadFonts.address, 1);
  EXPECT_EQ(log, (Lines{"path d:\\fonts", "folder 30576", "free 30576", "spacing 3844 -0.09",
                        "spacing 3846 -0.05"}));
  EXPECT_EQ(Size(0), 0.0f);
  EXPECT_EQ(Size(5), 5.5f);

  log.clear();
  CallCdecl<void>(sym::game::LoadFonts.address, 11);
  EXPECT_TRUE(log.empty()) << "above 10 nothing happens";
  // Slot 0 was emptied above, so asking for it by number reads font0 again.
  CallCdecl<void>(sym::game::LoadFonts.address, 0);
  EXPECT_EQ(Slot(0), 0xF00u);
}

TEST_F(FontLoading, TextInitUnloadFontsAndTheSelectedSize) {
  Fake<u32()> create(sym::game::PaintCreate.address, [] { return 0xC000u; });
  std::vector<u32> destroyed;
  Fake<u32(u32)> destroy_font(sym::game::FontDestroy.address,
                              [&](u32 f) { return destroyed.push_back(f), 0u; });
  Fake<u32(u32)> destroy_paint(sym::game::PaintDestroy.address,
                               [&](u32 p) { return destroyed.push_back(p), 0u; });
  // A leftover handle that TextInit must clear. No destroy call is expected for it, since the list
  // at the end holds only 0xE04 and the paint.
  Font(3, 0xE03, 1.0f);
  env()[kSharedTextValue] = 1;
  CallCdecl<void>(sym::game::TextInit.address);
  EXPECT_EQ(env()[kDrawFont], 0xC000u);
  EXPECT_EQ(Slot(3), 0u);
  EXPECT_EQ(env()[kSharedTextValue], 0);
  EXPECT_EQ(env().Load<u32>(kDrawColour), 0xFFFFFFFFu);

  Font(4, 0xE04, 1.0f);
  env()[kSelectedFont] = 4;
  // 4.5 comes from the font's height; the planted factor of 1 is not used.
  EXPECT_EQ(CallCdecl<f32>(sym::game::SelectedFontSize.address), 4.5f);
  CallCdecl<void>(sym::game::UnloadFonts.address);
  // The fonts go first and the paint last.
  EXPECT_EQ(destroyed, (std::vector<u32>{0xE04, 0xC000}));
  EXPECT_EQ(Slot(4), 0u);
  EXPECT_EQ(env()[kDrawFont], 0u);
}

}  // namespace
}  // namespace qv::game::text_test
