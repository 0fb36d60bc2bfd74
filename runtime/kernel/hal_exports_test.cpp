/*
 * Calls the HAL, debug, device and system exports by name and checks eax, guest memory and the
 * text on stderr. Many tests plant a buffer filled with a known byte, make a call and look at
 * which bytes changed, so a write that is missing or too long shows up. HalTest resets the shared
 * counters and the cache size before each test. Calls that do not return run inside EXPECT_EXIT in
 * a child process, so what they change in memory is lost and only the exit status, stderr and
 * files on disk can be checked.
 */
#include "runtime/kernel/hal_exports.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/title_exit.h"
#include "base/log.h"
#include "base/settings/settings.h"
#include "platform/process.h"
#include "runtime/exports.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/status.h"

namespace qv::kernel::hal_exports_test {
namespace {

// The rate-limited line counts and the disk cache size outlive a test within one process, so SetUp
// restores them. Without that the 16 in FixedAnswers and the cut-offs in
// SettingLinesAreRateLimited would depend on the order of the tests.
class HalTest : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    log::SetLevel(1);
    ResetHalStateForTest();
  }

  // The filler marks bytes the export left alone: after a call that zeroes 6 bytes of an 8-byte
  // buffer, the last two still read 0xCC.
  uint32_t Filled(uint32_t size, uint8_t byte = 0xCC) {
    const uint32_t at = Allocate(size);
    std::memset(mem + at, byte, size);
    return at;
  }

  struct Query {
    uint32_t eax;
    uint32_t type;
    uint32_t result_length;
  };
  // Both out words start as 0xEEEEEEEE, so an export that skips one of them cannot pass by luck.
  // The value buffer belongs to the caller, who picks its size and the length reported for it
  // separately.
  Query QuerySetting(uint32_t index, uint32_t value, uint32_t length) {
    const uint32_t type = Plant<uint32_t>(0xEEEEEEEE).address;
    const uint32_t result_length = Plant<uint32_t>(0xEEEEEEEE).address;
    const uint32_t eax =
        Stdcall("ExQueryNonVolatileSetting", {index, type, value, length, result_length}).eax;
    return {eax, Load<uint32_t>(mem, type), Load<uint32_t>(mem, result_length)};
  }

  // GoogleTest allows one stderr capture at a time, so the body must not call Log itself.
  std::string Log(const std::function<void()>& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(HalTest, FixedAnswers) {
  struct Case {
    testing::ExportName function;
    std::vector<uint32_t> args;
    uint32_t eax;
  };
  // The arguments are small distinct numbers, not valid guest pointers, so these exports must
  // answer without reading through them. The 16 for FscGetCacheSize holds only after the reset in
  // SetUp.
  const Case cases[] = {
      {"AvSetDisplayMode", {0, 1, 2, 3, 4, 5}, 0},
      {"FscGetCacheSize", {}, 16},
      {"FscInvalidateIdleBlocks", {}, 0},
      {"HalRegisterShutdownNotification", {1, 2}, 0},
      {"IoBuildSynchronousFsdRequest", {1, 2, 3, 4, 5, 6, 7}, 0},
      {"IoCreateDevice", {1, 2, 3, 4, 5, 6}, status::kUnsuccessful},
      {"IoInvalidDeviceRequest", {1, 2}, status::kInvalidDeviceRequest},
      {"IoStartNextPacket", {1}, 0},
      {"IoStartPacket", {1, 2, 3}, 0},
      {"IoSynchronousFsdRequest", {1, 2, 3, 4, 5}, status::kUnsuccessful},
      {"IoDismountVolume", {1}, 0},
      {"IoDismountVolumeByName", {1}, 0},
      {"ObReferenceObjectByPointer", {1, 2}, 0},
      {"PhyGetLinkState", {1}, 0},
      {"PhyInitialize", {1, 2}, 0},
      {"HalIsResetOrShutdownPending", {}, 0},
      {"IoMarkIrpMustComplete", {1}, 0},
      {"HalEnableSecureTrayEject", {}, 0},
      {"HalWriteSMCScratchRegister", {1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stdcall(c.function, c.args).eax, c.eax) << c.function.name;
  }
  // These three take their arguments in ecx and edx, so they cannot go through the Stdcall table
  // above.
  EXPECT_EQ(Fastcall("IofCallDriver", 0x1000, 0x2000).eax, status::kUnsuccessful);
  EXPECT_EQ(Fastcall("IofCompleteRequest", 0x1000, 0).eax, 0u);
  EXPECT_EQ(Fastcall("ObfReferenceObject", 0x1000, 0).eax, 0u);
}

// Each value is read back only after this test has set it, so whatever an earlier test left behind
// does not matter.
TEST_F(HalTest, TheCacheSizeAndTheSavedPictureAreKept) {
  EXPECT_EQ(Stdcall("FscSetCacheSize", {64}).eax, 0u);
  EXPECT_EQ(Stdcall("FscGetCacheSize", {}).eax, 64u);
  EXPECT_EQ(Stdcall("AvSetSavedDataAddress", {0x80400000}).eax, 0u);
  EXPECT_EQ(Stdcall("AvGetSavedDataAddress", {}).eax, 0x80400000u);
}

TEST_F(HalTest, TheEncoderAnswersOption6WithTheWidescreenBit) {
  const uint32_t result = Plant<uint32_t>(0xEEEEEEEE).address;
  EXPECT_EQ(Stdcall("AvSendTVEncoderOption", {0, 6, 0, result}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, result), 0x480104u);
  // The result word still holds the answer to option 6 here, so reading 0 proves that another
  // option writes a zero and does not just leave the word alone.
  EXPECT_EQ(Stdcall("AvSendTVEncoderOption", {0, 5, 0, result}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, result), 0u);
  EXPECT_EQ(Stdcall("AvSendTVEncoderOption", {0, 6, 0, 0}).eax, 0u);  // no result pointer

  // Widescreen is switched on with a 16:9 size. The answer then gains bit 0x10000, from 0x480104
  // to 0x490104, and the same bit takes VideoFlags from 0x80000 to 0x90000.
  settings::Get().graphics_widescreen = true;
  settings::Get().display_width = 1280;
  settings::Get().display_height = 720;
  Stdcall("AvSendTVEncoderOption", {0, 6, 0, result});
  EXPECT_EQ(Load<uint32_t>(mem, result), 0x490104u);
  EXPECT_EQ(VideoFlags(), 0x90000u);
}

TEST_F(HalTest, PciReadsGiveZerosAndWritesDoNothing) {
  const uint32_t buffer = Filled(8);
  // The write flag 0x100 has a low byte of 0, so the call counts as a read and zeroes 6 of the 8
  // bytes.
  EXPECT_EQ(Stdcall("HalReadWritePCISpace", {0, 1, 2, buffer, 6, 0x100}).eax,
            0u);  // only the low byte counts
  // The explicit length keeps the embedded zero bytes; built from the literal alone, the string
  // would end at the first one.
  EXPECT_EQ(Bytes(buffer, 8), std::string("\0\0\0\0\0\0\xCC\xCC", 8));
  const uint32_t written = Filled(4);
  EXPECT_EQ(Stdcall("HalReadWritePCISpace", {0, 1, 2, written, 4, 1}).eax, 0u);
  EXPECT_EQ(Bytes(written, 4), "\xCC\xCC\xCC\xCC");
  // A read with a null buffer and a length of 4 still reports success.
  EXPECT_EQ(Stdcall("HalReadWritePCISpace", {0, 1, 2, 0, 4, 0}).eax, 0u);
}

// The request fails, yet the output is cleared for the given length and the returned length goes
// from 99 to 0, so a title that ignores the status reads zeros. A zero output length leaves the
// buffer alone, and a null returned-length pointer is accepted.
TEST_F(HalTest, DeviceControlRequestsFailWithZeroedOutput) {
  const uint32_t output = Filled(8);
  const uint32_t returned = Plant<uint32_t>(99).address;
  EXPECT_EQ(
      Stdcall("IoSynchronousDeviceIoControlRequest", {1, 2, 0, 0, output, 6, returned, 0}).eax,
      status::kUnsuccessful);
  EXPECT_EQ(Bytes(output, 8), std::string("\0\0\0\0\0\0\xCC\xCC", 8));
  EXPECT_EQ(Load<uint32_t>(mem, returned), 0u);
  const uint32_t untouched = Filled(4);
  EXPECT_EQ(Stdcall("IoSynchronousDeviceIoControlRequest", {1, 2, 0, 0, untouched, 0, 0, 0}).eax,
            status::kUnsuccessful);
  EXPECT_EQ(Bytes(untouched, 4), "\xCC\xCC\xCC\xCC");
}

TEST_F(HalTest, WordSettingsAnswerFromTheTable) {
  struct Case {
    uint32_t index;
    uint32_t value;
  };
  // Indexes 8 and 9 give the default video and audio words. The last two rows show that an index
  // may answer 0 and still report success, type 4 and length 4.
  const Case cases[] = {{7, 1},       {18, 1},           {0x104, 1}, {8, 0x80000},
                        {9, 0x10001}, {0x103, 0x400100}, {0x50, 0},  {0, 0}};
  for (const Case& c : cases) {
    const uint32_t value = Filled(8);
    const Query q = QuerySetting(c.index, value, 8);
    EXPECT_EQ(q.eax, 0u) << c.index;
    EXPECT_EQ(q.type, 4u) << c.index;
    EXPECT_EQ(q.result_length, 4u) << c.index;
    EXPECT_EQ(Load<uint32_t>(mem, value), c.value) << c.index;
    EXPECT_EQ(Load<uint32_t>(mem, value + 4), 0u) << "the whole buffer is zeroed first";
  }
}

// A length of 2 cannot hold the 4-byte word, so no part of the value is written: the two bytes are
// zeroed and the next two keep the filler. The status is still success, and the result length of 4
// tells the caller what is needed.
TEST_F(HalTest, AWordSettingInAShortBufferOnlyZeroesIt) {
  const uint32_t value = Filled(4);
  const Query q = QuerySetting(8, value, 2);
  EXPECT_EQ(q.eax, 0u);
  EXPECT_EQ(q.type, 4u);
  EXPECT_EQ(q.result_length, 4u);
  EXPECT_EQ(Bytes(value, 4), std::string("\0\0\xCC\xCC", 4));
  EXPECT_EQ(Stdcall("ExQueryNonVolatileSetting", {8, 0, 0, 0, 0}).eax, 0u);  // no pointers at all
}

TEST_F(HalTest, TheUserSettingsRecord) {
  // The 4 bytes past the 256-byte record are a guard, checked below. The words at 0x30, 0x34 and
  // 0x38 match those that indexes 7, 8 and 9 answer with.
  const uint32_t whole = Filled(260);
  Query q = QuerySetting(0xFF, whole, 256);
  EXPECT_EQ(q.eax, 0u);
  EXPECT_EQ(q.type, 3u);
  EXPECT_EQ(q.result_length, 256u);
  EXPECT_EQ(Load<uint32_t>(mem, whole + 0x30), 1u);
  EXPECT_EQ(Load<uint32_t>(mem, whole + 0x34), 0x80000u);
  EXPECT_EQ(Load<uint32_t>(mem, whole + 0x38), 0x10001u);
  EXPECT_EQ(Load<uint32_t>(mem, whole + 256), 0xCCCCCCCCu);

  const uint32_t part = Filled(104);
  q = QuerySetting(0xFF, part, 100);
  // Unlike a word setting, a short record fails with the buffer-too-small status, but its first
  // 100 bytes are still copied and the full size of 256 is reported.
  EXPECT_EQ(q.eax, 0xC0000023u);
  EXPECT_EQ(q.result_length, 256u);
  EXPECT_EQ(std::memcmp(mem + part, mem + whole, 100), 0) << "the record's first 100 bytes";
  EXPECT_EQ(Load<uint32_t>(mem, part + 100), 0xCCCCCCCCu);
}

TEST_F(HalTest, TheTimeZoneIsLoggedOnce) {
  SetLockstepModeForTest(true);  // UTC without daylight saving
  const uint32_t value = Filled(256);
  const std::string out = Log([&] {
    QuerySetting(0xFF, value, 256);
    QuerySetting(0xFF, value, 256);
  });
  // Lockstep mode goes off before the assertions, because a failing ASSERT leaves the test at once
  // and the mode would stay on for later tests.
  SetLockstepModeForTest(false);
  const std::string line = "kernel: time zone UTC+0:00 for local times\n";
  ASSERT_NE(out.find(line), std::string::npos) << out;
  // The second search starts one character after the first hit, so it finds the line only if the
  // second query logged it again.
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos);
  EXPECT_EQ(Load<uint32_t>(mem, value + 0x58) & 2, 2u);
}

TEST_F(HalTest, TheSettingsImage) {
  const uint32_t whole = Filled(256);
  Query q = QuerySetting(0xFFFF, whole, 256);
  EXPECT_EQ(q.eax, 0u);
  EXPECT_EQ(q.type, 3u);
  EXPECT_EQ(q.result_length, 256u);
  const std::pair<uint32_t, uint32_t> words[] = {
      {0xE8, 1}, {0xEC, 0x80000}, {0xF0, 0x10001}, {0x58, 0x400100}, {0x2C, 1}, {0, 0}, {0xFC, 0}};
  for (const auto& [offset, word] : words) {
    EXPECT_EQ(Load<uint32_t>(mem, whole + offset), word) << offset;
  }

  // A short buffer gets no partial image here: the words at 0x2C and 0x58 lie within the first 100
  // bytes and are nonzero in the whole image, yet all 100 bytes read 0. The status is success,
  // where index 0xFF fails.
  const uint32_t part = Filled(104);
  q = QuerySetting(0xFFFF, part, 100);
  EXPECT_EQ(q.eax, 0u);
  EXPECT_EQ(q.result_length, 256u);
  EXPECT_EQ(Bytes(part, 104), std::string(100, '\0') + "\xCC\xCC\xCC\xCC");
}

TEST_F(HalTest, SettingLinesAreRateLimited) {
  const std::string out = Log([&] {
    // Saves run over indexes 0x10 to 0x20: the 16th, 0x1F, is the last one logged and the 17th,
    // 0x20, is silent. Queries have a limit of 32, so of 0x100 to 0x120 the last one logged is
    // 0x11F.
    for (uint32_t i = 0; i < 17; ++i)
      EXPECT_EQ(Stdcall("ExSaveNonVolatileSetting", {0x10 + i, 4, 0, 4}).eax, 0u);
    for (int i = 0; i < 33; ++i) QuerySetting(0x100 + i, 0, 0);
  });
  EXPECT_NE(out.find("ExSaveNonVolatileSetting 1F ignored"), std::string::npos);
  EXPECT_EQ(out.find("ExSaveNonVolatileSetting 20 ignored"), std::string::npos);
  EXPECT_NE(out.find("ExQueryNonVolatileSetting 11F -> 0"), std::string::npos);
  EXPECT_EQ(out.find("ExQueryNonVolatileSetting 120 -> 0"), std::string::npos);
}

TEST_F(HalTest, DebugExportsLogAndGoOn) {
  const uint32_t assertion = PlantString("x > 0");
  const uint32_t file = PlantString("game.cpp");
  std::string out = Log([&] {
    EXPECT_EQ(Stdcall("DbgBreakPoint", {}).eax, 0u);
    EXPECT_EQ(Stdcall("RtlAssert", {assertion, file, 42, 0}).eax, 0u);
  });
  EXPECT_NE(out.find("DbgBreakPoint from FFFFFFF0\n"), std::string::npos) << out;
  // The message pointer is null, so nothing follows the space after the line number.
  EXPECT_NE(out.find("RtlAssert: x > 0 at game.cpp:42 \n"), std::string::npos) << out;
}

TEST_F(HalTest, BugChecksAndRipsTrap) {
  EXPECT_EXIT(Stdcall("KeBugCheck", {0xDEAD}), ::testing::KilledBySignal(SIGTRAP),
              "KeBugCheck 0000DEAD\n.*guest trap at FFFFFFF0: KeBugCheck");
  const uint32_t api = PlantString("XMountMU");
  const uint32_t message = PlantString("bad port");
  // The null expression prints as nothing, which leaves two spaces between the API name and the
  // message.
  EXPECT_EXIT(Stdcall("RtlRip", {api, 0, message}), ::testing::KilledBySignal(SIGTRAP),
              "RtlRip: XMountMU  bad port\n.*guest trap at FFFFFFF0: RtlRip");
}

TEST_F(HalTest, ShutdownExitsWithZero) {
  EXPECT_EXIT(Stdcall("HalInitiateShutdown", {}), ::testing::ExitedWithCode(0), "Exit \\(0\\)");
}

// The launch file is how a test sees whether the child process asked for another image. Its name
// holds the process id, so test programs running side by side do not share it.
class ReturnToFirmwareTest : public HalTest {
 protected:
  void SetUp() override {
    HalTest::SetUp();
    launch_file_ = std::filesystem::path(::testing::TempDir()) /
                   ("launch_" + std::to_string(platform::CurrentProcessId()) + ".bin");
    // A file left by an earlier process with the same id would make the checks that no file exists
    // fail.
    std::filesystem::remove(launch_file_);
    hooks::SetLaunchDataPath(launch_file_.string());
  }
  void TearDown() override { std::filesystem::remove(launch_file_); }

  // A launch data page at a fresh guest address, its path at +8.
  void PlantLaunchPage(const std::string& path) {
    // The page is filled with 0x5A, so the path ends only because its terminator is copied too,
    // hence size() + 1. The export finds the page through the launch data pointer stored last.
    const uint32_t page = Filled(kLaunchDataPageSize, 0x5A);
    std::memcpy(mem + page + 8, path.c_str(), path.size() + 1);
    Store<uint32_t>(mem, LaunchDataPageExport(), page);
  }

  std::filesystem::path launch_file_;
};

TEST_F(ReturnToFirmwareTest, AnyOtherRoutineDumpsTheRegistersAndExits) {
  // A valid page is planted to show that routine 1 ignores it: no launch file appears.
  PlantLaunchPage("\\Device\\CdRom0\\default.xbe");
  EXPECT_EXIT(Stdcall("HalReturnToFirmware", {1}), ::testing::ExitedWithCode(0),
              "HalReturnToFirmware\\(1\\): the title asked to leave\n.*  eax .*Exit \\(0\\)");
  EXPECT_FALSE(std::filesystem::exists(launch_file_));
}

TEST_F(ReturnToFirmwareTest, AnImageThisProgramLacksEndsTheProcess) {
  // Routine 2 does read the page, but this path names no image the program holds, so the process
  // ends without writing a launch file. In the expected text four backslashes stand for one, since
  // both C++ and the regular expression escape it.
  PlantLaunchPage("\\Device\\CdRom0\\dashboard.xbe");
  EXPECT_EXIT(Stdcall("HalReturnToFirmware", {2}), ::testing::ExitedWithCode(0),
              "HalReturnToFirmware: \\\\Device\\\\CdRom0\\\\dashboard.xbe is no recompiled "
              "image\n.*Exit \\(0\\)");
  EXPECT_FALSE(std::filesystem::exists(launch_file_));
}

TEST_F(ReturnToFirmwareTest, WithoutALaunchPageTheProcessEnds) {
  Store<uint32_t>(mem, LaunchDataPageExport(), 0);
  EXPECT_EXIT(Stdcall("HalReturnToFirmware", {2}), ::testing::ExitedWithCode(0), "Exit \\(0\\)");
  EXPECT_FALSE(std::filesystem::exists(launch_file_));
}

}  // namespace
}  // namespace qv::kernel::hal_exports_test
