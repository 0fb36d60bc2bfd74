/*
 * Tests the saved Vulkan pipeline cache at three levels: what a backend start makes of the file it
 * finds, what SavePipelineCache leaves behind, and how WriteCacheFile replaces a file. The fixture
 * tests start a backend, drop it with backend_.reset(), plant a file at Path() and start again,
 * then judge the result by the pipeline_cache handle and the text in log_. Since a teardown writes
 * the cache file itself, a test plants its file after the reset. The CacheFile tests need no
 * backend and work in folders named after the process.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/vulkan/cache_file.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/fake_vulkan.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"
#include "platform/process.h"

namespace qv::gpu::pipeline_cache_test {
namespace {

using testing::FakeVulkan;

// Gives bare names in no set order, which suits the tests here because they compare against a list
// of one name. Such a comparison also shows that no temporary file is left beside it.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  return names;
}

// A folder of this process's own under the temporary folder, empty.
std::filesystem::path EmptyFolder(const std::string& stem) {
  // The process id keeps two test runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       (stem + std::to_string(platform::CurrentProcessId()));
  // Clears what a crashed run with the same id may have left. The folder does not exist on return:
  // the code that writes into it has to make it.
  std::filesystem::remove_all(folder);
  return folder;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test starts a backend on it. Opening it also drops the earlier content.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class VkPipelineCacheFile : public testing::VkFixture {
 protected:
  std::filesystem::path Path() const { return app::ShaderCacheFolder() / "vk_pipeline_cache.bin"; }

  // The header lavapipe would accept, as the first 32 bytes of a file.
  std::vector<uint8_t> OwnHeader() {
    // Reads the physical device from backend_, so a backend must be running when this is called.
    VkPhysicalDeviceProperties properties{};
    Vk().vkGetPhysicalDeviceProperties(backend_->physical_device, &properties);
    std::vector<uint8_t> bytes(32);
    // Four words fill bytes 0 to 15 and the UUID bytes 16 to 31, which makes the 32 that the first
    // word announces.
    const uint32_t words[4] = {32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, properties.vendorID,
                               properties.deviceID};
    std::memcpy(bytes.data(), words, 16);
    std::memcpy(bytes.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE);
    return bytes;
  }

  // Silence is checked over the whole log of the test, so a message from an earlier start in the
  // same test fails it too.
  void ExpectSilentEmptyStart() {
    ASSERT_TRUE(StartBackend()) << backend_->error;
    EXPECT_NE(backend_->pipeline_cache, VK_NULL_HANDLE);
    EXPECT_FALSE(log_.Has("pipeline cache")) << log_.Text();
  }
};

TEST_F(VkPipelineCacheFile, NoFileOrOneOfAnUnreadableSizeStartsSilently) {
  ExpectSilentEmptyStart();
  backend_.reset();
  // The teardown wrote lavapipe's cache.
  ASSERT_TRUE(std::filesystem::exists(Path()));
  // 10 bytes are fewer than the 32 of a header; 600,000,000 bytes stand for a file too large to
  // load.
  for (const uintmax_t size : {uintmax_t{10}, uintmax_t{600} * 1000 * 1000}) {
    std::filesystem::remove(Path());
    WriteFile(Path(), {});
    // Sizing an empty file gives it its length without a buffer of 600 MB in the test.
    std::filesystem::resize_file(Path(), size);
    ExpectSilentEmptyStart();
    backend_.reset();
  }
}

TEST_F(VkPipelineCacheFile, EachFieldOfTheHeaderDecidesWhetherTheFileIsTheCards) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // Taken while the backend runs, then used for all the cases after it is gone.
  const std::vector<uint8_t> own = OwnHeader();
  backend_.reset();
  // Each case changes one little-endian word of the card's own header by these bits.
  const struct {
    const char* name;
    size_t offset;
    uint32_t bits;
    bool refused;
  } cases[] = {
      {"a header length of 31", 0, 32 ^ 31, true},
      {"a header length of 64", 0, 32 ^ 64, false},
      {"header version 2", 4, 1 ^ 2, true},
      {"another vendor", 8, 0x40, true},
      {"another device", 12, 0x40, true},
      {"the UUID's first byte", 16, 0x40, true},
      {"the UUID's last byte", 28, 0x40000000, true},
      {"the card's own", 0, 0, false},
  };
  constexpr char kRefused[] =
      "vulkan: the saved pipeline cache is another card's or driver's; started again\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> header = own;
    // XOR turns the old value into the wanted one: 32 ^ 31 is 63, and 32 ^ 63 is 31. The lowest
    // byte goes first, so 0x40000000 at offset 28 changes only byte 31, the last of the UUID.
    for (size_t b = 0; b < 4; ++b) header[c.offset + b] ^= static_cast<uint8_t>(c.bits >> (8 * b));
    WriteFile(Path(), header);
    // The log keeps growing over the cases, so each case compares counts from before and after its
    // own start.
    const size_t refusals = log_.Count(kRefused), loads = log_.Count("from the last run");
    ASSERT_TRUE(StartBackend()) << backend_->error;
    EXPECT_NE(backend_->pipeline_cache, VK_NULL_HANDLE);
    EXPECT_EQ(log_.Count(kRefused) - refusals, c.refused ? 1u : 0u) << log_.Text();
    // An accepted header is held only to the absence of the refusal line; whether the driver took
    // the data is left open.
    if (c.refused) {
      EXPECT_EQ(log_.Count("from the last run"), loads);
    }
    // This teardown may write the file again, which is why every case plants its own.
    backend_.reset();
  }
}

TEST_F(VkPipelineCacheFile, RefusedInitialDataGivesAnEmptyCacheWithoutTheSizeLine) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  std::vector<uint8_t> own = OwnHeader();
  backend_.reset();
  // The true header followed by 4064 zero bytes: it passes the header check, so the data gets as
  // far as vkCreatePipelineCache.
  own.resize(4096, 0);
  WriteFile(Path(), own);
  FakeVulkan fake;
  // Static because the answer below is a plain function pointer, which a lambda with captures
  // can't become.
  static int refused = 0;
  fake.Answer(
      "vkCreatePipelineCache", +[](VkDevice device, const VkPipelineCacheCreateInfo* info,
                                   const VkAllocationCallbacks* callbacks, VkPipelineCache* cache) {
        if (info->initialDataSize > 0) {
          ++refused;
          return VK_ERROR_INITIALIZATION_FAILED;
        }
        // A call without initial data goes to the real driver, so the second attempt yields a
        // cache.
        return FakeVulkan::RealAs<PFN_vkCreatePipelineCache>("vkCreatePipelineCache")(
            device, info, callbacks, cache);
      });
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // Exactly one attempt carried the file's data; it was not offered again after the refusal.
  EXPECT_EQ(refused, 1);
  EXPECT_NE(backend_->pipeline_cache, VK_NULL_HANDLE);
  EXPECT_FALSE(log_.Has("KB from the last run")) << log_.Text();
}

TEST_F(VkPipelineCacheFile, LessThanAHeaderFromTheDriverWritesNoFile) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  // No error if there is no file yet; what matters is that none stands there before the save.
  std::filesystem::remove(Path());
  VkFunctionTable& vk = Vk();
  const PFN_vkGetPipelineCacheData real = vk.vkGetPipelineCacheData;
  // One byte short of a header, yet reported as a success, so only the size can stop the save.
  vk.vkGetPipelineCacheData = [](VkDevice, VkPipelineCache, size_t* size, void*) {
    *size = 31;
    return VK_SUCCESS;
  };
  backend_->SavePipelineCache();
  EXPECT_FALSE(std::filesystem::exists(Path()));
  // With the real function back, the same call does write the file. That shows the missing file
  // was due to the size and not to a save that never works.
  vk.vkGetPipelineCacheData = real;
  backend_->SavePipelineCache();
  EXPECT_TRUE(std::filesystem::exists(Path()));
}

TEST(CacheFile, MakesTheFolderAndShowsTheFileOnlyUnderItsFinalName) {
  const std::filesystem::path folder = EmptyFolder("qv_cache_file_");
  // Neither folder level exists yet, so the write has to create both.
  const std::filesystem::path path = folder / "a" / "b" / "file.bin";
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  WriteCacheFile(path, bytes.data(), bytes.size());
  EXPECT_EQ(FilesIn(path.parent_path()), std::vector<std::filesystem::path>{"file.bin"});
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
  std::filesystem::remove_all(folder);
}

TEST(CacheFile, AFailedRenameLeavesWhatStoodThereAndNoTemporary) {
  const std::filesystem::path folder = EmptyFolder("qv_cache_rename_");
  // A folder with a file in it stands at the path: no file can be renamed over it.
  const std::filesystem::path path = folder / "file.bin";
  const std::vector<uint8_t> kept{7, 8, 9};
  // WriteFile makes the parent of what it writes, so this turns file.bin into a folder.
  WriteFile(path / "kept.bin", kept);
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  WriteCacheFile(path, bytes.data(), bytes.size());
  EXPECT_EQ(FilesIn(folder), std::vector<std::filesystem::path>{"file.bin"});
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(FilesIn(path), std::vector<std::filesystem::path>{"kept.bin"});
  std::ifstream in(path / "kept.bin", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), kept);
  std::filesystem::remove_all(folder);
}

TEST(CacheFile, EightWritersOfOnePathLeaveOneIntactFileAndNoTemporary) {
  const std::filesystem::path folder = EmptyFolder("qv_cache_writers_");
  const std::filesystem::path path = folder / "shared.bin";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    // t is taken by value because the loop goes on changing it; path can be a reference because it
    // outlives the joins below.
    writers.emplace_back([&path, t] {
      // Each thread fills its 256 KiB with one value of its own, 1 to 8, so a file mixed from two
      // writers would hold two values.
      const std::vector<uint8_t> bytes(256 * 1024, static_cast<uint8_t>(t + 1));
      for (int round = 0; round < 10; ++round) WriteCacheFile(path, bytes.data(), bytes.size());
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(FilesIn(folder), std::vector<std::filesystem::path>{"shared.bin"});
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> read(std::istreambuf_iterator<char>(in), {});
  // An assertion, since the lines below read the first byte and need one to be there.
  ASSERT_EQ(read.size(), 256u * 1024);
  // Zero is no writer's value, so it would mean a gap that was never written.
  EXPECT_NE(read[0], 0);
  EXPECT_EQ(std::count(read.begin(), read.end(), read[0]), static_cast<long>(read.size()));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv::gpu::pipeline_cache_test
