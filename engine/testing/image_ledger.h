#pragma once
// The one list of the game image's values the engine reads in place, as the tests plant
// them: each at its address (one entry an address, naming every role that reads it), with
// its type and its value. A value the text gives is planted as given; every other one is a
// value of ours, marked, chosen so that the routines reading it behave sanely. The marked
// entries are what only the real image can confirm. The fixtures plant their defaults from
// here; a test that plants a distinct value on purpose still plants its own.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "engine/testing/image_fixture.h"

namespace qv::testing {

// The values several fixtures and their tests compute with, named once.
namespace ledger {
constexpr float kZero = 0.0f;  // the engine's zero constant
constexpr float kOne = 1.0f;   // the engine's one constant
constexpr float kHalf = 0.5f;  // the half factor several modules share
constexpr float kFullLevel = 255.0f;
constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr float kSignFactor = -1.0f;
constexpr uint32_t kMaterialBaseSize = 28;
constexpr uint32_t kGeometryBaseSize = 108;
constexpr uint32_t kWorldBaseSize = 124;
constexpr uint32_t kSectorBaseSize = 148;
constexpr uint32_t kModelPartBaseSize = 112;
constexpr uint32_t kModelBaseSize = 48;
constexpr uint32_t kLightBaseSize = 64;
constexpr float kConeAngleMin = 0.1f;
constexpr float kConeAngleMax = 3.0f;
constexpr float kOriginFactor = -1.0f;
constexpr float kNearParallel = 0.9999f;
constexpr float kSegmentDeterminantMin = 1e-9f;
constexpr float kSplitSpreadFactor = 1e-3f;
constexpr float kSplitBucketNumerator = 32.0f;
constexpr float kSplitCostLimit = 1e30f;
constexpr float kNormalScaleXY = 1023.0f;
constexpr float kNormalScaleZ = 511.0f;
constexpr float kByteNormalUnit = 1.0f / 128.0f;
constexpr float kScaleUpper = 1.01f;
constexpr float kScaleLower = 0.99f;
constexpr float kAttenuationFactor = 25.0f;
constexpr uint32_t kTexCoordRegister[4] = {7, 8, 9, 10};
constexpr float kDefaultNormal[3] = {0.0f, 0.0f, 1.0f};
constexpr uint8_t kRefreshTable[7] = {0, 1, 1, 1, 2, 2, 2};
constexpr float kGridPitchMargin = 4.0f;
constexpr float kPatchShortLength = 1e-6f;
constexpr float kWindowScale = 0.5f;
constexpr float kScreenCentre = 0.5f;
constexpr float kDepthMargin = 0.0078125f;
constexpr const char* kDefaultFontPath = "fonts\\";  // the image keeps 8 bytes for it
constexpr const char* kFontExtension = ".fnt";
constexpr const char* kFontMode = "rb";
constexpr const char* kSubDeviceName = "placeholder sub-device";
constexpr const char* kMipSuffixes = "0123456789abcdef";
constexpr uint8_t kDebugSkip = '~';
// Row `row` of the debug font's glyph `glyph`: every glyph and row distinct.
constexpr uint8_t DebugGlyphRow(uint32_t glyph, uint32_t row) {
  return static_cast<uint8_t>((glyph + 7 * row) & 0xFF);
}
}  // namespace ledger

// Whether a Part gives the value, or the value is ours and only the image can confirm it:
// chosen so that its readers behave sanely, inferred from the flow a text describes rather
// than from its words, or a routine word holding a stand-in where the image holds an entry
// no row of ours answers.
enum class LedgerSource : uint8_t { kGiven, kOurs, kInferred, kStandIn };

struct LedgerEntry {
  std::string_view roles;  // the names of the roles read at the address, space-separated
  uint32_t address;
  std::string_view type;  // "f32", "u32[6]", "text[8]", "node definition", ...
  std::vector<uint8_t> value;
  LedgerSource source;
};

// Every entry, in address order.
std::span<const LedgerEntry> ImageLedger();
// The entry at an address; a test aborts on an address the ledger does not hold.
const LedgerEntry& LedgerAt(uint32_t address);
// The entries at these addresses, as data to plant.
std::vector<ImageDatum> LedgerData(std::initializer_list<uint32_t> addresses);
// Every entry, as data to plant.
std::vector<ImageDatum> AllLedgerData();
// The entries whose value is ours (of any kind but kGiven).
size_t MarkedLedgerEntries();

}  // namespace qv::testing
