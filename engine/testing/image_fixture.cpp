/*
 * Runs tests on guest code over an image whose data words are planted into guest memory before the
 * test. SetUp makes the fixture the running one, which lets the free function detail::PlaceFake
 * reach it through g_running. A fake put at a known entry goes through ExpectFakeFitsEntry, which
 * compares its call shape with the symbol table. Calls by address take their shape from the same
 * table.
 */
#include "engine/testing/image_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/testing/image_ledger.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "symbols/table.h"

namespace qv::testing {
namespace {

const uint32_t kNoResume[] = {0};

// The placeholder slots past the image region are the translated code's own words.
const dispatch::Image kGameImage{
    {kGameCodeStart, kGameCodeEnd, 0x10000, 0x36A0C0, 0x12C405, 0x35DB54, {0, 0}},
    kNoResume,
    false,
    game::kPlaceholderEnd};

// Used twice below, as the planted offset and as the place of the slot itself; the two must agree.
constexpr uint32_t kErrorSlotOffset = 0x154;

// The fixture of the running test: fakes are placed through it. Test state, not guest state.
ImageFixture* g_running = nullptr;

}  // namespace

const dispatch::Image& GameImage() {
  return kGameImage;
}

// Lays the words out one after another, 4 bytes each in the host's byte order: two values at
// address a fill a to a + 7.
ImageDatum ImageWords(uint32_t address, std::initializer_list<uint32_t> values) {
  ImageDatum datum{address, std::vector<uint8_t>(values.size() * 4)};
  uint32_t at = 0;
  for (uint32_t value : values) {
    std::memcpy(datum.bytes.data() + at, &value, 4);
    at += 4;
  }
  return datum;
}

ImageDatum ImageWord(uint32_t address, uint32_t value) {
  return ImageWords(address, {value});
}

std::span<const ImageDatum> BaseImageData() {
  // Built once, on the first call; being static, it outlives the span returned.
  static const std::vector<ImageDatum> data = [] {
    std::vector<ImageDatum> rows = {
        ImageWord(game::kErrorModuleOffset, kErrorSlotOffset),
        ImageWords(game::kEngineGlobals + kErrorSlotOffset, {0, 0x80000000}),
    };
    // Ledger rows follow the fixed ones and data is planted in order, so a ledger row would win
    // where both cover an address.
    for (const ImageDatum& d :
         LedgerData({game::kEngineGlobalsRegistry, game::kFrameRegistry, game::kCameraRegistry,
                     game::kRasterRegistry, game::kImageRegistry, game::kTextureRegistry,
                     game::kTexDictRegistry})) {
      rows.push_back(d);
    }
    return rows;
  }();
  return data;
}

ImageFixture::ImageFixture()
    : GuestFixture(GameImage(), dispatch::StandInAddress(dispatch::kFirstTestStandIn),
                   dispatch::kStandInEnd) {
  check_callee_saved = true;
}

void ImageFixture::SetUp() {
  g_running = this;
  GuestFixture::SetUp();
  PlantImageData(BaseImageData());
}

void ImageFixture::TearDown() {
  // The kept fakes go before the base class tears down, and g_running is cleared last, so
  // Running() still works until then.
  kept_fakes_.Clear();
  GuestFixture::TearDown();
  g_running = nullptr;
}

// The latest SetUp or BecomeRunning wins, and a TearDown clears the pointer whichever fixture it
// names. A fixture that is to go on after another's TearDown has to call this.
void ImageFixture::BecomeRunning() {
  g_running = this;
}

ImageFixture& ImageFixture::Running() {
  // Returns a reference, so with no running test there is nothing to give back.
  if (g_running == nullptr) std::abort();
  return *g_running;
}

namespace {

std::string ShapeText(const CallShape& shape) {
  // Both tables are indexed by the enumerators' values; their order must follow the enums, and a
  // new enumerator needs a text here.
  static const char* const kConventions[] = {"cdecl",    "stdcall",  "thiscall",
                                             "fastcall", "register", "register, popped"};
  static const char* const kResults[] = {"no result", "a result in eax", "a result in edx:eax",
                                         "a result in ST(0)"};
  return std::string(kConventions[static_cast<int>(shape.convention)]) + ", " +
         std::to_string(shape.stack_words) + " stack words, " +
         kResults[static_cast<int>(shape.result)];
}

void ExpectFakeFitsRow(const game::Symbol& row, uint32_t entry, const CallShape& fake) {
  if (detail::Fits(fake, row.shape, row.varargs)) return;
  ADD_FAILURE() << "a fake of " << ShapeText(fake) << " at " << std::hex << entry
                << ", the entry of " << row.name << ", whose row is " << ShapeText(row.shape);
}

}  // namespace

// A row of the table decides first, even when typed is given. Without a row the fake must fit
// typed, and without typed the entry must have been marked stray.
void ImageFixture::ExpectFakeFitsEntry(uint32_t entry, const CallShape& fake,
                                       std::optional<CallShape> typed) {
  if (!fake.known) {
    ADD_FAILURE() << "a fake of no known shape at " << std::hex << entry;
    return;
  }
  if (const game::Symbol* row = game::FindSymbol(entry))
    return ExpectFakeFitsRow(*row, entry, fake);
  if (!typed) {
    if (stray_entries_.contains(entry)) return;
    ADD_FAILURE() << "a fake of " << ShapeText(fake) << " at " << std::hex << entry
                  << ", which no row of the symbol table holds";
  } else if (!detail::Fits(fake, *typed)) {
    ADD_FAILURE() << "a fake of " << ShapeText(fake) << " at " << std::hex << entry
                  << ", whose function is " << ShapeText(*typed);
  }
}

void ImageFixture::InstallFakeAt(uint32_t entry, HostFunction function, const CallShape& shape) {
  // A misfit is recorded as a failure that does not stop the test; the fake is installed all the
  // same.
  ExpectFakeFitsEntry(entry, shape);
  InstallUncheckedFakeAt(entry, function);
}

void ImageFixture::InstallFakeOver(uint32_t entry, HostFunction function, const CallShape& shape) {
  ExpectFakeFitsEntry(entry, shape);
  InstallUncheckedFakeOver(entry, function);
}

uint32_t ImageFixture::PlaceFake(HostFunction function, std::optional<uint32_t> entry,
                                 const CallShape& shape) {
  // Without an entry there is no function to match, so the shape is not looked at.
  if (!entry) return GuestFixture::InstallFake(function);
  ExpectFakeFitsEntry(*entry, shape);
  InstallUncheckedFakeOver(*entry, function);
  return *entry;
}

// Has to come before the fake is placed. Returning the entry lets the call stand as the argument
// of InstallFakeAt.
uint32_t ImageFixture::MarkStray(uint32_t entry) {
  EXPECT_EQ(game::FindSymbol(entry), nullptr)
      << std::hex << entry << " is marked stray, but a row of the symbol table holds it";
  stray_entries_.insert(entry);
  return entry;
}

namespace detail {

uint32_t PlaceFake(HostFunction function, std::optional<uint32_t> entry, const CallShape& shape) {
  return ImageFixture::Running().PlaceFake(function, entry, shape);
}

}  // namespace detail

void ImageFixture::PlantImageData(std::span<const ImageDatum> data) {
  for (const ImageDatum& datum : data) {
    // Copies with no check of the range: each datum must lie inside guest memory.
    std::memcpy(mem + datum.address, datum.bytes.data(), datum.bytes.size());
  }
}

const game::Symbol* SymbolRowNamed(std::string_view name) {
  const game::Symbol* symbol = game::FindSymbolNamed(name);
  if (symbol == nullptr) ADD_FAILURE() << name << " is not in the symbol table";
  return symbol;
}

// Gives 0 for an unknown name, after SymbolRowNamed has recorded the failure.
uint32_t SymbolNamed(std::string_view name) {
  const game::Symbol* symbol = SymbolRowNamed(name);
  return symbol != nullptr ? symbol->address : 0;
}

CallResult ImageFixture::CallSymbol(uint32_t address, const std::vector<uint32_t>& stack_words) {
  const game::Symbol* symbol = game::FindSymbol(address);
  EXPECT_NE(symbol, nullptr) << std::hex << address << " is not in the symbol table";
  // EXPECT_NE does not leave the function, so this guards the use of symbol below.
  if (symbol == nullptr) return {};
  return CallCheckedAt(address, symbol->shape, stack_words);
}

void ImageFixture::SetPrecisionSingle(bool single) {
  // Bits 8 and 9 are the x87 precision field, 0 for single and 2 for double; the others are kept,
  // so 0x27F becomes 0x07F for single.
  ctx.fpu_control = static_cast<uint16_t>((ctx.fpu_control & ~0x300u) | (single ? 0u : 0x200u));
}

// Runs body in double, then in single precision. Nothing is reset between the runs, so body must
// set up what it needs, and the control word stays at 0x07F afterwards.
void ImageFixture::ForEachPrecision(const std::function<void()>& body) {
  for (const uint16_t control : {uint16_t{0x27F}, uint16_t{0x07F}}) {
    SCOPED_TRACE(::testing::Message() << "x87 control word " << std::hex << control);
    ctx.fpu_control = control;
    body();
  }
}

}  // namespace qv::testing
