#include "boot/xbe.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/xbe_writer.h"
#include "boot/xbe_format.h"

namespace qv::boot::xbe_test {
namespace {

using fixtures::BuildXbe;
using fixtures::PutU32;
using fixtures::TypicalXbe;
using fixtures::XbeLayout;

TEST(ParseXbe, ReadsTheWholeRecord) {
  fixtures::XbeSpec spec = TypicalXbe();
  spec.title_id = 0x4D530042;
  spec.stack_size = 0x24000;
  spec.init_flags = 5;
  XbeLayout layout;
  std::vector<uint8_t> bytes = BuildXbe(spec, &layout);
  const uint8_t* data = bytes.data();

  Xbe xbe;
  std::string error;
  ASSERT_TRUE(ParseXbe(xbe, std::move(bytes), error)) << error;
  EXPECT_EQ(xbe.file.data(), data) << "the bytes are moved in, not copied";
  EXPECT_EQ(xbe.base_address, 0x10000u);
  EXPECT_EQ(xbe.headers_size, layout.headers_size);
  EXPECT_EQ(xbe.image_size, layout.image_size);
  EXPECT_EQ(xbe.entry_point, layout.section_address[0]);
  EXPECT_EQ(xbe.kernel_thunk_address, layout.section_address[1] + 0x10);
  EXPECT_FALSE(xbe.debug);
  EXPECT_EQ(xbe.title_id, 0x4D530042u);
  EXPECT_EQ(xbe.stack_size, 0x24000u);
  EXPECT_EQ(xbe.init_flags, 5u);

  ASSERT_EQ(xbe.sections.size(), 4u);
  EXPECT_EQ(xbe.sections[0].name, ".text");
  EXPECT_EQ(xbe.sections[2].name, ".data");
  EXPECT_EQ(xbe.sections[2].flags, xbe::kSectionPreload | xbe::kSectionWritable);
  EXPECT_EQ(xbe.sections[2].virtual_size, 0x3000u);
  EXPECT_EQ(xbe.sections[2].file_size, 0x200u);
  EXPECT_EQ(xbe.sections[2].file_offset, layout.section_raw[2]);
  EXPECT_EQ(xbe.sections[3].name, "BINK");

  ASSERT_EQ(xbe.libraries.size(), 3u);
  EXPECT_EQ(xbe.libraries[1].name, "D3D8");
  EXPECT_EQ(xbe.libraries[1].build, 5849);

  EXPECT_EQ(xbe.tls.raw_data_start, layout.section_address[2]);
  EXPECT_EQ(xbe.tls.raw_data_end, layout.section_address[2] + 8);
  EXPECT_EQ(xbe.tls.zero_fill_size, 8u);

  // Headers, a section's file bytes, its zero-filled tail, nothing.
  EXPECT_EQ(xbe.FileOffset(0x10000 + 0x120), 0x120);
  EXPECT_EQ(xbe.FileOffset(layout.section_address[2] + 0x1FF),
            int64_t(layout.section_raw[2]) + 0x1FF);
  EXPECT_EQ(xbe.FileOffset(layout.section_address[2] + 0x200), -1);
  EXPECT_EQ(xbe.FileOffset(0x8000), -1);
}

// Which key pair decodes the entry and thunk address: a pair counts only when both fit.
TEST(ParseXbe, EntryKeys) {
  struct Case {
    const char* name;
    uint32_t stored_entry;
    uint32_t stored_thunk;
    uint32_t image_size;
    bool ok;
    bool debug;
  };
  const uint32_t entry = 0x11000, thunk = 0x12000, small = 0x10000, large = 0x7FFF0000;
  const Case cases[] = {
      {"retail", fixtures::EncodeEntry(entry, false), fixtures::EncodeThunk(thunk, false), small,
       true, false},
      {"debug", fixtures::EncodeEntry(entry, true), fixtures::EncodeThunk(thunk, true), small, true,
       true},
      // In the large image the retail keys put the entry inside but the thunk outside.
      {"retail entry only", fixtures::EncodeEntry(entry, true), fixtures::EncodeThunk(thunk, true),
       large, true, true},
      {"neither", 0x12345678, 0x9ABCDEF0, large, false, false},
  };
  for (const Case& c : cases) {
    fixtures::XbeSpec spec;
    spec.overrides = {{xbe::kEntryPoint, c.stored_entry},
                      {xbe::kKernelThunkAddress, c.stored_thunk},
                      {xbe::kImageSize, c.image_size}};
    Xbe xbe;
    std::string error;
    EXPECT_EQ(ParseXbe(xbe, BuildXbe(spec), error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(xbe.debug, c.debug) << c.name;
      EXPECT_EQ(xbe.entry_point, entry) << c.name;
      EXPECT_EQ(xbe.kernel_thunk_address, thunk) << c.name;
    } else {
      EXPECT_EQ(error, "entry point key not recognised") << c.name;
    }
  }
  // The third case really is the mixed one.
  EXPECT_GE(entry ^ xbe::kDebugEntryKey ^ xbe::kRetailEntryKey, 0x10000u);
  EXPECT_LT(entry ^ xbe::kDebugEntryKey ^ xbe::kRetailEntryKey, large + 0x10000u);
  EXPECT_GE(thunk ^ xbe::kDebugThunkKey ^ xbe::kRetailThunkKey, large + 0x10000u);
}

constexpr char kNotXbe[] = "not an XBE";
constexpr char kBadSections[] = "the section table is outside the file (damaged or incomplete)";
constexpr char kBadLibraries[] = "the library table is outside the file (damaged or incomplete)";

// A headers-only file whose section table sits at its end, with room for `sections`
// zeroed headers and `libraries` zeroed library entries after it.
std::vector<uint8_t> WithTables(uint32_t sections, uint32_t libraries) {
  std::vector<uint8_t> bytes = BuildXbe(fixtures::XbeSpec());
  const uint32_t table = static_cast<uint32_t>(bytes.size());
  bytes.resize(table + size_t{xbe::kSectionHeaderSize} * sections + xbe::kLibrarySize * libraries);
  PutU32(bytes, xbe::kSectionCount, sections);
  PutU32(bytes, xbe::kSectionHeadersAddress, 0x10000 + table);
  PutU32(bytes, xbe::kLibraryCount, libraries);
  PutU32(bytes, xbe::kLibrariesAddress,
         0x10000 + table + static_cast<uint32_t>(xbe::kSectionHeaderSize) * sections);
  return bytes;
}

TEST(ParseXbe, Limits) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* error;  // null: parses
  };
  const Case cases[] = {
      {"383 bytes",
       [] {
         auto b = BuildXbe({});
         b.resize(383);
         return b;
       },
       kNotXbe},
      {"384 bytes",
       [] {
         auto b = BuildXbe({});
         b.resize(384);
         PutU32(b, xbe::kSectionHeadersAddress, 0x10000 + 384);
         return b;
       },
       nullptr},
      {"wrong magic",
       [] {
         auto b = BuildXbe({});
         b[3] = 'X';
         return b;
       },
       kNotXbe},
      {"65536 sections", [] { return WithTables(65536, 0); }, nullptr},
      {"65537 sections", [] { return WithTables(65537, 0); }, kBadSections},
      {"section table below the base",
       [] {
         auto b = WithTables(1, 0);
         PutU32(b, xbe::kSectionHeadersAddress, 0xFFF0);
         return b;
       },
       kBadSections},
      {"section table past the end",
       [] {
         auto b = WithTables(0, 0);
         PutU32(b, xbe::kSectionHeadersAddress, 0x10000 + static_cast<uint32_t>(b.size()) + 1);
         return b;
       },
       kBadSections},
      {"section table one byte short",
       [] {
         auto b = WithTables(3, 0);
         b.pop_back();
         return b;
       },
       kBadSections},
      {"4096 libraries", [] { return WithTables(0, 4096); }, nullptr},
      {"4097 libraries", [] { return WithTables(0, 4097); }, kBadLibraries},
      {"library table below the base",
       [] {
         auto b = WithTables(0, 1);
         PutU32(b, xbe::kLibrariesAddress, 0x100);
         return b;
       },
       kBadLibraries},
      {"library table one byte short",
       [] {
         auto b = WithTables(0, 2);
         b.pop_back();
         return b;
       },
       kBadLibraries},
      {"section data past the end of the file",
       [] {
         fixtures::XbeSpec spec = TypicalXbe();
         XbeLayout layout;
         auto b = BuildXbe(spec, &layout);
         b.resize(layout.section_raw[3] + 0x10);
         return b;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    Xbe xbe;
    std::string error;
    bool ok = ParseXbe(xbe, c.make(), error);
    if (c.error) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
    } else {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    }
  }
}

TEST(ParseXbe, NamesAndOptionalTables) {
  fixtures::XbeSpec spec = TypicalXbe();
  spec.libraries = {{"XONLINES", 1, 0, 5849, 0}, {"XNET", 1, 0, 5849, 0}};
  XbeLayout layout;
  std::vector<uint8_t> bytes = BuildXbe(spec, &layout);
  // Section 1's name points past the headers (into the file), section 2's past the file.
  PutU32(bytes, layout.section_headers + 56 * 1 + xbe::kSectionNameAddress,
         0x10000 + layout.headers_size + 4);
  PutU32(bytes, layout.section_headers + 56 * 2 + xbe::kSectionNameAddress, 0x7000000);
  Xbe xbe;
  std::string error;
  ASSERT_TRUE(ParseXbe(xbe, bytes, error)) << error;
  ASSERT_EQ(xbe.sections.size(), 4u);
  EXPECT_EQ(xbe.sections[0].name, ".text");
  EXPECT_EQ(xbe.sections[1].name, "");
  EXPECT_EQ(xbe.sections[2].name, "");
  EXPECT_EQ(xbe.sections[2].virtual_size, 0x3000u);
  ASSERT_EQ(xbe.libraries.size(), 2u);
  EXPECT_EQ(xbe.libraries[0].name, "XONLINES");
  EXPECT_EQ(xbe.libraries[1].name, "XNET");

  // No library table, no certificate, a TLS directory outside the file: no failure.
  PutU32(bytes, xbe::kLibrariesAddress, 0);
  PutU32(bytes, xbe::kCertificateAddress, 0x10000 + static_cast<uint32_t>(bytes.size()) - 8);
  PutU32(bytes, xbe::kTlsAddress, 0x0F000000);
  ASSERT_TRUE(ParseXbe(xbe, bytes, error)) << error;
  EXPECT_TRUE(xbe.libraries.empty());
  EXPECT_EQ(xbe.title_id, 0u);
  EXPECT_EQ(xbe.tls.raw_data_start, 0u);
  EXPECT_EQ(xbe.tls.zero_fill_size, 0u);
}

}  // namespace
}  // namespace qv::boot::xbe_test
