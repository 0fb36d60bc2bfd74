#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/direct_sound.h"
#include "audio/testing/dsound_fixture.h"
#include "base/testing/log_capture.h"
#include "boot/xbe.h"
#include "runtime/memory.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dsound::startup_report_test {
namespace {

using Record = std::pair<uint32_t, uint32_t>;  // function id, guest address

constexpr uint32_t kCodeStart = 0x220000;
constexpr uint32_t kCodeEnd = 0x228000;
constexpr const char* kLine = "dsound: exports running their original code:";

void Translated(X86Context&, uint8_t*) {}

class StartupReportTest : public testing::DsoundFixture {
 protected:
  void SetUp() override {
    DsoundFixture::SetUp();
    ASSERT_TRUE(memory::Commit(kCodeStart, 0x14000));
    std::memset(mem + kCodeStart, 0x90, 0x14000);
    // The dispatcher covers the library and a little past the code section.
    static const dispatch::Image image = [] {
      dispatch::Image library = synthetic::Image();
      library.descriptor.code_start = kCodeStart;
      library.descriptor.code_end = 0x234000;
      return library;
    }();
    std::vector<dispatch::Row> rows(dispatch::RegisteredRows().begin(),
                                    dispatch::RegisteredRows().end());
    for (const uint32_t at : {0x221000u, 0x221010u, 0x221020u, 0x221030u, 0x230010u}) {
      rows.emplace_back(at, &Translated, "translated");
    }
    ASSERT_TRUE(dispatch::BuildFrom(image, rows));
    JumpAt(0x221010, 0x226EFF);  // to a replaced export
    JumpAt(0x221020, 0x221000);  // to translated code
  }

  void TearDown() override { boot::SetCurrentXbe(nullptr); }

  void JumpAt(uint32_t at, uint32_t target) {
    mem[at] = 0xE9;
    Store<uint32_t>(mem, at + 1, target - (at + 5));
  }

  // An executable whose code section holds DirectSoundCreate, after a wider section that
  // holds it too, and whose ".XTLID" section holds the records.
  void Boot(const std::vector<Record>& records, bool with_ids = true) {
    xbe_.file.assign(0x1000, 0);
    xbe_.sections = {{".early", 0, 0x226000, 0x1A000, 0x400, 0x100},
                     {".text", 0, kCodeStart, kCodeEnd - kCodeStart, 0x500, 0x100}};
    if (with_ids) {
      const uint32_t offset = static_cast<uint32_t>(xbe_.file.size());
      for (const auto& [id, address] : records) {
        for (const uint32_t word : {id, address}) {
          uint8_t bytes[4];
          std::memcpy(bytes, &word, 4);
          xbe_.file.insert(xbe_.file.end(), bytes, bytes + 4);
        }
      }
      const uint32_t size = static_cast<uint32_t>(records.size() * 8);
      xbe_.sections.push_back({".XTLID", 0, 0x300000, size, offset, size});
    }
    xbe_.file.shrink_to_fit();
    boot::SetCurrentXbe(&xbe_);
  }

  uint32_t Create() {
    const uint32_t out = PlantWords({0});
    EXPECT_EQ(Call(testing::kDirectSoundCreate, {0, out, 0}), 0u);
    return Load<uint32_t>(mem, out);
  }

  boot::Xbe xbe_;
};

TEST_F(StartupReportTest, ReportsTheLibraryFunctionsStillRunningTranslatedOnce) {
  app::testing::LogCapture log(1);  // warnings show from the Detailed level
  Boot({
      {0xB0001, 0x221000},  // reported
      {0xB0002, 0x221010},  // a jump to a replaced export
      {0xB0003, 0x221020},  // reported: a jump to translated code
      {0xB0004, 0x226CFE},  // a replaced export
      {0xA0005, 0x221030},  // not the sound library's id
      {0xB0006, 0x221040},  // no translated function there
      {0xB0007, 0x230010},  // past the code section (inside the earlier section)
      {0xB0008, 0x2225B5},  // replaced, but not in the list: reported
  });
  const uint32_t object = Create();
  EXPECT_NE(object, 0u);
  EXPECT_EQ(Create(), object);
  EXPECT_EQ(
      log.Count(std::string(kLine) + " B0001 at 00221000 B0003 at 00221020 B0008 at 002225B5\n"),
      1u);
  EXPECT_EQ(log.Count(kLine), 1u) << log.Text();
}

TEST_F(StartupReportTest, RecordsEndWithinTheSmallerSizeOfTheSection) {
  app::testing::LogCapture log(1);  // warnings show from the Detailed level
  Boot({{0xB0001, 0x221000}, {0xB0003, 0x221020}});
  xbe_.sections.back().virtual_size = 12;  // the second record ends past it
  Create();
  EXPECT_TRUE(log.Has(std::string(kLine) + " B0001 at 00221000\n"));
}

TEST_F(StartupReportTest, NoIdSectionOrOnlyReplacedEntriesGiveNoLine) {
  for (const bool with_ids : {false, true}) {
    SCOPED_TRACE(with_ids);
    app::testing::LogCapture log(1);  // warnings show from the Detailed level
    Boot({{0xB0004, 0x226CFE}, {0xB0002, 0x221010}}, with_ids);
    ReportOriginalExports(mem);
    EXPECT_FALSE(log.Has(kLine));
  }
}

TEST_F(StartupReportTest, RecordsPastTheEndOfTheFileAreNotRead) {
  app::testing::LogCapture log(1);  // warnings show from the Detailed level
  Boot({{0xB0001, 0x221000}});
  boot::XbeSection& ids = xbe_.sections.back();
  ids.virtual_size = ids.file_size = 0x40;  // seven more records that the file lacks
  xbe_.sections.push_back({".XTLID", 0, 0x310000, 0x100, 0xFFFFFFF8, 0x100});
  Create();
  EXPECT_TRUE(log.Has(std::string(kLine) + " B0001 at 00221000\n"));
}

}  // namespace
}  // namespace qv::dsound::startup_report_test
