/*
 * Boots small generated executables laid over the synthetic translated image, then inspects guest
 * memory, the thread list, the log and the published records. The successful boot enters a routine
 * that spins until the test writes its release word, which holds the main thread still for
 * inspection. Other cases cover the refusals, the stack and TLS sizes and the immediate process
 * exit. The registered image, the current executable and the wrong-executable flag belong to the
 * process, so each boot case expects to start where no other has run.
 */
#include "boot/boot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "boot/relaunch.h"
#include "boot/testing/temp_folder.h"
#include "boot/testing/xbe_writer.h"
#include "boot/xbe_format.h"
#include "platform/testing/eventually.h"
#include "runtime/dispatch.h"
#include "runtime/exports.h"
#include "runtime/guest_view.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/threads.h"
#include "runtime/loaded_xbe.h"
#include "runtime/memory.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::boot::boot_test {
namespace {

using fixtures::XbeLayout;
using fixtures::XbeSpec;

// Has no implementation: its import is logged with (?) for a name and counted as the one missing.
constexpr uint32_t kMissingOrdinal = 386;
constexpr uint32_t kLaterSection = 0x00C0A000;

// The synthetic image, entered at its spinning thread routine so the main thread can be
// looked at while it runs.
const dispatch::Image& SpinningImage() {
  // Only the entry differs from the synthetic image. It has to equal SpinningXbe's entry_point, or
  // BootXbe refuses the executable.
  static const dispatch::Image image = [] {
    dispatch::Image copy = synthetic::Image();
    copy.descriptor.entry = synthetic::kThreadSpin;
    return copy;
  }();
  return image;
}

// Byte i is seed + 7 * i modulo 256: seed 0x90 gives 0x90, 0x97, 0x9E. The first byte is the seed
// itself, so with a seed other than 0 a section that was copied by mistake shows at its first
// byte.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// An executable laid over the synthetic image: code, the thunk table's section, the data
// the spinning routine uses, a section loaded later and one whose bytes are cut off.
XbeSpec SpinningXbe() {
  XbeSpec spec;
  spec.base_address = synthetic::kImageBase;
  spec.entry_point = synthetic::kThreadSpin;
  // Below the 64 KB floor, so the boot has to raise it to 0x10000.
  spec.stack_size = 0x8000;
  spec.sections = {
      {".text", xbe::kSectionPreload | xbe::kSectionExecutable, synthetic::kCodeStart, 0,
       Bytes(0x200, 0x90)},
      {".rdata", xbe::kSectionPreload, synthetic::kThunkTable, 0, {}},
      {".data", xbe::kSectionPreload | xbe::kSectionWritable, synthetic::kData, 0x1000,
       std::vector<uint8_t>(0x80)},
      {"LATER", 0, kLaterSection, 0, Bytes(0x100, 0x33)},
      {"CUT", xbe::kSectionPreload, kLaterSection + 0x1000, 0, Bytes(0x100, 0x44)},
  };
  spec.libraries = {{"XAPILIB", 1, 0, 5849, 0}, {"D3D8LTCG", 1, 0, 5849, 0}};
  spec.kernel_imports = {synthetic::kExportAdd2, kernel::kLaunchDataPageOrdinal, kMissingOrdinal};
  spec.thunk_section = 1;
  spec.tls = XbeTls{synthetic::kData, synthetic::kData + 5, 0, 0, 0, 0};
  return spec;
}

// Polls because the word is written by the guest's thread while the test runs on its own.
bool WaitFor(uint8_t* mem, uint32_t address) {
  return qv::testing::Eventually([&] { return Load<uint32_t>(mem, address) != 0; });
}

TEST(Boot, MapsTheImageBindsItsImportsAndStartsTheMainThread) {
  fixtures::TempFolder saves;
  app::testing::LogCapture log(1);
  dispatch::RegisterImage(SpinningImage());
  XbeSpec spec = SpinningXbe();
  XbeLayout layout;
  // This first build only fills in the layout, which tells where the header to be overridden lies;
  // its bytes are dropped.
  BuildXbe(spec, &layout);
  // The last section claims bytes past the end of the file.
  spec.overrides = {
      {layout.section_headers + 4 * xbe::kSectionHeaderSize + xbe::kSectionRawSize, 0x10000}};
  // Section 4, CUT, now claims 0x10000 raw bytes where 0x100 were given, so CopyPreloadSections
  // has to skip it.
  const std::vector<uint8_t> file = BuildXbe(spec, &layout);

  ASSERT_TRUE(BootXbe(file, "default.xbe", saves.Path().string(), saves.Path().string()));
  uint8_t* mem = memory::Base();
  ASSERT_TRUE(WaitFor(mem, synthetic::kSpinning)) << log.Text();

  // The headers, the preloaded sections and their reference counts.
  const uint32_t base = synthetic::kImageBase;
  // Compared only up to the section headers, because the boot writes reference counts into those
  // and they no longer match the file.
  EXPECT_EQ(std::memcmp(mem + base, file.data(), layout.section_headers), 0);
  EXPECT_EQ(std::memcmp(mem + synthetic::kCodeStart, file.data() + layout.section_raw[0], 0x200),
            0);
  // LATER lacks the preload flag and CUT runs past the file. Had they been copied, these bytes
  // would be 0x33 and 0x44.
  EXPECT_EQ(mem[kLaterSection], 0);
  EXPECT_EQ(mem[kLaterSection + 0x1000], 0);
  const uint32_t counts = base + static_cast<uint32_t>(layout.section_headers) +
                          static_cast<uint32_t>(xbe::kSectionReferenceCount);
  const uint32_t expected_counts[] = {1, 1, 1, 0, 0};
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(Load<uint32_t>(mem, counts + i * xbe::kSectionHeaderSize), expected_counts[i]) << i;

  // The thunk table: a function's pseudo-address, a data export's block, a missing one.
  const uint32_t thunks = synthetic::kThunkTable;
  EXPECT_EQ(Load<uint32_t>(mem, thunks), exports::ThunkAddress(synthetic::kExportAdd2));
  EXPECT_EQ(Load<uint32_t>(mem, thunks + 4), kernel::LaunchDataPageExport());
  // A missing import still gets its own pseudo-address in the table, not 0, which would read as
  // the table's end.
  EXPECT_EQ(Load<uint32_t>(mem, thunks + 8), exports::ThunkAddress(kMissingOrdinal));
  EXPECT_EQ(Load<uint32_t>(mem, thunks + 12), 0u);

  // The main thread: the 64 KB stack floor and a TLS area of 5 bytes rounded to 16, plus 4.
  const auto threads = kernel::ListThreads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]->stack_size, 0x10000u);
  EXPECT_EQ(threads[0]->stack_base - threads[0]->tls_area, 20u);

  ASSERT_NE(CurrentXbe(), nullptr);
  EXPECT_EQ(CurrentXbe()->entry_point, synthetic::kThreadSpin);
  ASSERT_NE(GetLoadedXbe(), nullptr);
  EXPECT_EQ(GetLoadedXbe()->sections.size(), 5u);
  EXPECT_EQ(GetLoadedXbe()->file_size(), file.size());
  EXPECT_FALSE(WrongExecutable());

  // The boot creates this folder under the saves folder, named after the title id in hexadecimal.
  const std::filesystem::path cache = saves.Path() / "cache" / "51560001";
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  EXPECT_EQ(LaunchDataPath(), (cache / "launch.bin").string());

  // Library names are padded to eight characters, hence the two spaces after XAPILIB.
  const std::string text = log.Text();
  for (const char* line :
       {"boot: title 51560001, entry 00C01250, 5 sections\n", "boot: library XAPILIB  1.0.5849\n",
        "boot: library D3D8LTCG 1.0.5849\n", "boot: kernel import 386 (?) has no implementation\n",
        "boot: kernel imports resolved, 1 missing\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;

  // Lets the spinning routine go and waits for its thread to end before the temporary folder and
  // the log capture are destroyed.
  Store<uint32_t>(mem, synthetic::kSpinRelease, 1);
  qv::testing::Eventually([] { return kernel::ListThreads().empty(); });
}

// The registered image enters at 00C01000, the executable at 00C01250. The refusal comes before
// the image is committed and before anything is mounted, so the folder names need not exist.
TEST(Boot, AnotherEntryIsTheWrongExecutableAndMapsNothing) {
  app::testing::LogCapture log(1);
  dispatch::RegisterImage(synthetic::Image());
  const std::vector<uint8_t> file = BuildXbe(SpinningXbe());
  EXPECT_FALSE(BootXbe(file, "default.xbe", "game", "saves"));
  EXPECT_TRUE(WrongExecutable());
  EXPECT_TRUE(
      log.Has("boot: default.xbe entry 00C01250 does not match the recompiled entry "
              "00C01000, wrong executable\n"));
  EXPECT_FALSE(memory::IsCommitted(synthetic::kImageBase));
  EXPECT_TRUE(kernel::ListThreads().empty());
}

TEST(Boot, ABuildWithoutTranslatedCodeRefusesEveryExecutable) {
  app::testing::LogCapture log(1);
  // The case holds only while no image is registered; the expected entry is then logged as
  // 00000000.
  ASSERT_EQ(dispatch::RegisteredImage(), nullptr);
  EXPECT_FALSE(BootXbe(BuildXbe(SpinningXbe()), "default.xbe", "game", "saves"));
  EXPECT_TRUE(WrongExecutable());
  EXPECT_TRUE(
      log.Has("boot: default.xbe entry 00C01250 does not match the recompiled entry "
              "00000000, wrong executable\n"));
}

// Parsing fails before the record is published and before entries are compared, so CurrentXbe
// stays null and the wrong-executable flag stays clear.
TEST(Boot, AFileThatIsNoExecutableIsLoggedWithItsName) {
  app::testing::LogCapture log(1);
  dispatch::RegisterImage(synthetic::Image());
  EXPECT_FALSE(BootXbe(std::vector<uint8_t>(400, 'X'), "default.xbe", "game", "saves"));
  EXPECT_FALSE(WrongExecutable());
  EXPECT_TRUE(log.Has("boot: default.xbe: not an XBE\n"));
  EXPECT_EQ(CurrentXbe(), nullptr);
}

TEST(Boot, TheMainThreadGetsAtLeast64KBOfStackAndItsTlsRoundedPlusFour) {
  struct Case {
    uint32_t stack_size;
    bool tls;
    uint32_t tls_bytes;
    uint32_t zero_fill;
    uint32_t stack_expected;
    uint32_t tls_expected;
  };
  // The rows cover the edges: 5 TLS bytes without a directory give 0, 16 bytes stay 16 and give
  // 20, 17 round up to 32 and give 36, an empty directory still gives 4, and 5 + 11 zero-filled
  // bytes give 20. A stack of 0x10001 is kept as it is, not rounded.
  const Case cases[] = {
      {0, false, 5, 0, 0x10000, 0},        {0x8000, true, 5, 0, 0x10000, 20},
      {0x10000, true, 16, 0, 0x10000, 20}, {0x10001, true, 17, 0, 0x10001, 36},
      {0x20000, true, 0, 0, 0x20000, 4},   {0x20000, true, 5, 11, 0x20000, 20},
  };
  for (const Case& c : cases) {
    Xbe xbe;
    xbe.stack_size = c.stack_size;
    xbe.tls_address = c.tls ? 0x10200 : 0;
    xbe.tls.raw_data_start = 0x12000;
    xbe.tls.raw_data_end = 0x12000 + c.tls_bytes;
    xbe.tls.zero_fill_size = c.zero_fill;
    EXPECT_EQ(MainStackSize(xbe), c.stack_expected) << c.stack_size;
    EXPECT_EQ(MainTlsSize(xbe), c.tls_expected) << c.tls_bytes << " + " << c.zero_fill;
  }
}

void SayExitHandlerRan() {
  // Goes to stderr, the stream EXPECT_EXIT matches, so the line would show up there if Exit ran
  // the handlers.
  std::fputs("exit handler ran\n", stderr);
}

TEST(Exit, EndsAtOnceWithTheCodeAndNoExitHandlers) {
  // In this style the child process runs the test binary anew up to the statement, instead of
  // going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&SayExitHandlerRan);
        Exit(7);
      },
      ::testing::ExitedWithCode(7),
      ::testing::AllOf(::testing::HasSubstr("Exit (7)"),
                       ::testing::Not(::testing::HasSubstr("exit handler ran"))));
}

}  // namespace
}  // namespace qv::boot::boot_test
