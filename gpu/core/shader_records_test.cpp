/*
 * Builds record files byte by byte and checks how many records survive each kind of damage. The
 * fixture writes the bytes to a temporary file and reads them back through ReadShaderRecords,
 * while ReadRecordString is also tested alone on memory streams around its size limit. Str and
 * Length write the format by hand, so they must follow the reader's byte order.
 */
#include "gpu/core/shader_records.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace qv::gpu::shader_records_test {
namespace {

std::string Str(const std::string& text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::string out{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                  static_cast<char>(n >> 24)};
  return out + text;
}

// A bare length, so that a test can promise more bytes than it supplies.
std::string Length(uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
          static_cast<char>(n >> 24)};
}

class ShaderRecordsTest : public ::testing::Test {
 protected:
  std::vector<ShaderRecord> Read(const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the read.
    std::ofstream(path_, std::ios::binary) << bytes;
    return ReadShaderRecords(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // The process id keeps test processes that run side by side off each other's file.
  std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                ("qv_kss_" + std::to_string(platform::CurrentProcessId()));
};

TEST_F(ShaderRecordsTest, Files) {
  const std::string one = Str("main") + Str("vs_5_0") + Str("float4 main() : SV_Position;");
  const std::string two = Str("ps") + Str("ps_5_0") + Str("");
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;
  };
  // substr(0, 5) keeps the four length bytes and one of three characters. Reading stops at the
  // oversized length, so the intact record behind it is not counted.
  const Case cases[] = {
      {"magic alone", "KSS1", 0},
      {"wrong magic", "KSS2" + one, 0},
      {"two records", "KSS1" + one + two, 2},
      {"last without source", "KSS1" + one + two + Str("a") + Str("vs_5_0"), 2},
      {"last cut inside a string", "KSS1" + one + Str("abc").substr(0, 5), 1},
      {"length past 16 MiB", "KSS1" + one + Length(0x1000001) + std::string(16, 'x') + two, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes).size(), c.records) << c.name;
  const std::vector<ShaderRecord> records = Read("KSS1" + one + two);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].entry, "main");
  EXPECT_EQ(records[0].profile, "vs_5_0");
  EXPECT_EQ(records[0].source, "float4 main() : SV_Position;");
  EXPECT_EQ(records[1].source, "");
}

TEST_F(ShaderRecordsTest, MissingFileGivesNone) {
  EXPECT_TRUE(ReadShaderRecords(path_ / "none").empty());
}

TEST(ReadRecordStringTest, LimitIsSixteenMebibytes) {
  std::string out;
  std::istringstream at_limit(Length(0x1000000));
  EXPECT_FALSE(ReadRecordString(at_limit, out));  // within the limit but short
  std::istringstream over(Length(0x1000001) + "abc");
  EXPECT_FALSE(ReadRecordString(over, out));
  std::istringstream empty(Length(0));
  EXPECT_TRUE(ReadRecordString(empty, out));
  EXPECT_EQ(out, "");
  std::istringstream short_length(std::string("\x01\x00", 2));
  EXPECT_FALSE(ReadRecordString(short_length, out));

  // The whole 16 MiB, read piece by piece, comes back as it was.
  std::string text(0x1000000, 'k');
  // Offset 0x12345 lies in the second 64 KiB piece and the last byte in the final one, so a
  // misplaced piece would show.
  text[0x12345] = 'a';
  text.back() = 'z';
  std::istringstream whole(Length(0x1000000) + text);
  EXPECT_TRUE(ReadRecordString(whole, out));
  // Compared as a bool so that a failure does not print 16 MiB.
  EXPECT_TRUE(out == text);
}

}  // namespace
}  // namespace qv::gpu::shader_records_test
