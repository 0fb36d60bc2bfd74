/*
 * Tests of the SPIR-V disk cache, from key and file name through damaged files to the warm-up
 * table and a second run of the program. The helpers either go through the cache, compile without
 * it, or write raw bytes under a key's path, so a test decides exactly what the loader meets. The
 * last test runs its body in two processes that share a folder: the child fills the caches, and
 * the parent then has to start without compiling a shader.
 */
#include "gpu/vulkan/spirv_cache.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace qv::gpu::spirv_cache_test {
namespace {

constexpr char kShader[] = R"(
Texture2D t : register(t0);
SamplerState s : register(s0);
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }
)";

// Writes the given number of bytes, which need not be a whole number of words, so a file can be
// cut inside a word.
void WriteWords(const std::filesystem::path& path, const std::vector<uint32_t>& words,
                size_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // test loads the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
}

// The SPIR-V of the shader from the cache, else compiled and stored, as the draw path does.
std::vector<uint32_t> CachedOrCompiled(const std::string& source) {
  const uint64_t key = SpirvShaderKey(source, "main", spirv::Stage::kPixel);
  std::vector<uint32_t> words;
  // A hit returns before Compile, so it leaves the count of CompilesForTest unchanged; the two-run
  // test relies on this.
  if (LoadCachedSpirv(key, words)) return words;
  std::string message;
  EXPECT_TRUE(spirv::Compile(source, "main", spirv::Stage::kPixel, words, message)) << message;
  StoreCachedSpirv(key, words);
  return words;
}

using SpirvCache = testing::VkFixture;

TEST_F(SpirvCache, KeysAndNamesDependOnStageAndEntryAndOneNameIsPinned) {
  const uint64_t vertex = SpirvShaderKey(kShader, "main", spirv::Stage::kVertex);
  const uint64_t pixel = SpirvShaderKey(kShader, "main", spirv::Stage::kPixel);
  EXPECT_NE(vertex, pixel);
  EXPECT_NE(SpirvCachePath(vertex), SpirvCachePath(pixel));
  EXPECT_NE(SpirvShaderKey(kShader, "ps_main", spirv::Stage::kPixel), pixel);
  EXPECT_EQ(SpirvCachePath(pixel).parent_path(), app::ShaderCacheFolder());
  // Later runs look files up by this name: it never changes for this compiler.
  EXPECT_EQ(SpirvCachePath(0x0123456789ABCDEFull).filename().string(), "8D921F39B8DF700A.spv");
}

// Leaves the cache alone, so nothing is on disk until the test puts it there.
std::vector<uint32_t> Compiled(const std::string& source) {
  std::vector<uint32_t> words;
  std::string message;
  EXPECT_TRUE(spirv::Compile(source, "main", spirv::Stage::kPixel, words, message)) << message;
  return words;
}

TEST_F(SpirvCache, StoredWordsComeBackAndBadFilesAreIgnored) {
  std::vector<uint32_t> words;
  const uint64_t key = 0x5EED;
  EXPECT_FALSE(LoadCachedSpirv(key, words));
  const std::vector<uint32_t> module = Compiled(kShader);
  // Six words are at least 24 bytes, enough for the cuts at 16 and 22 bytes below to stay inside
  // the vector.
  ASSERT_GT(module.size(), 5u);
  StoreCachedSpirv(key, module);
  ASSERT_TRUE(LoadCachedSpirv(key, words));
  EXPECT_EQ(words, module);

  const std::filesystem::path path = SpirvCachePath(key);
  // 16 bytes fall short of the 20-byte minimum; 22 pass it but leave a remainder of 2 when divided
  // by 4.
  for (const size_t bytes : {size_t{16}, size_t{22}}) {
    WriteWords(path, module, bytes);
    // Filled beforehand, so that the empty vector afterwards proves the loader cleared it.
    words = {1, 2};
    EXPECT_FALSE(LoadCachedSpirv(key, words)) << bytes;
    EXPECT_TRUE(words.empty());
  }
  std::vector<uint32_t> wrong = module;
  // The SPIR-V magic with its bytes in reverse order; size and remaining words are still good, so
  // the first word alone decides.
  wrong[0] = 0x03022307;
  WriteWords(path, wrong, wrong.size() * 4);
  EXPECT_FALSE(LoadCachedSpirv(key, words));
  EXPECT_TRUE(words.empty());
  // A bad file stays where it is.
  EXPECT_TRUE(std::filesystem::exists(path));
}

// Vulkan is given no module that is not valid SPIR-V: a file with the magic and a
// SPIR-V header in front of junk, torn or grown, is as absent as a missing one.
TEST_F(SpirvCache, AFileWithTheMagicAndJunkAfterItIsAbsent) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const std::vector<uint32_t> module = Compiled(kShader);
  ASSERT_GT(module.size(), 5u);
  // The five header words are magic, version 1.3, generator 0, id bound 16 and schema 0.
  std::vector<uint32_t> header_and_junk = {0x07230203, 0x00010300, 0, 16, 0};
  // The upper half of each junk word is 0xDEAD, an instruction length of 57005 words where at most
  // 8 are left.
  for (uint32_t i = 0; i < 8; ++i) header_and_junk.push_back(0xDEADBEEF + i);
  std::vector<uint32_t> grown = module;
  grown.push_back(0xFFFFFFFF);
  // The file is still a multiple of four bytes with the right magic, so size and first word pass
  // and the validator has to refuse it.
  const std::vector<uint32_t> torn(module.begin(), module.end() - 1);
  const struct {
    const char* name;
    std::vector<uint32_t> words;
  } cases[] = {
      {"a header then junk", header_and_junk},
      {"a module with a junk word after it", grown},
      {"a module less its last word", torn},
  };
  uint64_t key = 0xBAD0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a key of its own, 0xBAD1 to 0xBAD3, so no case reads the file of another.
    const std::filesystem::path path = SpirvCachePath(++key);
    WriteWords(path, c.words, c.words.size() * 4);
    std::vector<uint32_t> words = {1, 2};
    EXPECT_FALSE(LoadCachedSpirv(key, words));
    EXPECT_TRUE(words.empty());
    WarmUpModules table;
    EXPECT_EQ(WarmUpModule(table, *backend_, key), VK_NULL_HANDLE);
    // The null answer takes an entry in the table too.
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  // With validation silent, no broken module was handed to the driver on the way to the null
  // answers.
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(SpirvCache, AWarmUpModuleIsLookedUpOncePerKey) {
  ASSERT_TRUE(StartBackend()) << backend_->error;
  const std::vector<uint32_t> words = CachedOrCompiled(kShader);
  const uint64_t key = SpirvShaderKey(kShader, "main", spirv::Stage::kPixel);
  // Flipping the lowest bit gives a key that is certain to differ from the shader's own.
  const uint64_t missing = key ^ 1;
  WarmUpModules table;
  EXPECT_EQ(WarmUpModule(table, *backend_, missing), VK_NULL_HANDLE);
  // Even once the file exists, the table remembers the miss.
  StoreCachedSpirv(missing, words);
  EXPECT_EQ(WarmUpModule(table, *backend_, missing), VK_NULL_HANDLE);
  const VkShaderModule module = WarmUpModule(table, *backend_, key);
  EXPECT_NE(module, VK_NULL_HANDLE);
  EXPECT_EQ(WarmUpModule(table, *backend_, key), module);
  EXPECT_EQ(table.size(), 2u);
  // The table holds bare handles and destroys nothing itself, so the modules are destroyed here
  // while the device still exists.
  for (const auto& [ignored, made] : table)
    if (made != VK_NULL_HANDLE) Vk().vkDestroyShaderModule(backend_->device, made, nullptr);
}

// The first run happens in a process of its own, started by the second with the shared
// shader-cache folder in the environment.
constexpr char kFirstRunFolder[] = "QV_VULKAN_FIRST_RUN_FOLDER";

class VkSecondRun : public testing::VkFixture {
 protected:
  // Runs in both processes. The child takes the folder from the environment; the parent makes up a
  // name with its process id, so parents running at the same time do not share one.
  VkSecondRun() {
    const char* given = std::getenv(kFirstRunFolder);
    first_run_ = given != nullptr;
    folder_ = given != nullptr
                  ? std::filesystem::path(given)
                  : std::filesystem::temp_directory_path() /
                        ("qv_vulkan_runs_" + std::to_string(platform::CurrentProcessId()));
    extra_arguments_ = {"--shader-cache", folder_.string()};
  }

  bool first_run_ = false;
  std::filesystem::path folder_;
};

TEST_F(VkSecondRun, FindsTheShaderAndPipelineCachesOfTheFirst) {
  // The child's part: it fills the folder and returns before the code that would start another
  // process.
  if (first_run_) {
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // The start compiles the menu renderer's shaders first.
    const uint64_t before = spirv::CompilesForTest();
    CachedOrCompiled(kShader);
    // The parent emptied the folder before the start, so this shader has to be compiled exactly
    // once; a difference is taken because the backend's start compiles too.
    EXPECT_EQ(spirv::CompilesForTest() - before, 1u);
    backend_.reset();
    return;
  }
  // Clears what an earlier process with the same id may have left behind.
  std::filesystem::remove_all(folder_);
  // Has to be set before the start, because the child inherits it. Without it the child would take
  // the parent's branch and start a child of its own.
  setenv(kFirstRunFolder, folder_.string().c_str(), 1);
  platform::HeldProcess first;
  int error = 0;
  ASSERT_TRUE(first.Start(platform::ExecutablePath(),
                          {"--gtest_filter=VkSecondRun.FindsTheShaderAndPipelineCachesOfTheFirst"},
                          error))
      << error;
  ASSERT_TRUE(first.Release(error)) << error;
  int exit_code = -1;
  // Waits for at most 3000 rounds of 50 ms, about 150 seconds.
  for (int i = 0; i < 3000 && !first.Ended(exit_code); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  unsetenv(kFirstRunFolder);
  ASSERT_EQ(exit_code, 0);
  ASSERT_TRUE(std::filesystem::exists(folder_ / "vk_pipeline_cache.bin"));

  ASSERT_TRUE(StartBackend()) << backend_->error;
  // The log line gives whole kilobytes, so the division rounds down as it does here: 5000 bytes
  // read as 4 KB.
  const size_t size = std::filesystem::file_size(folder_ / "vk_pipeline_cache.bin");
  EXPECT_TRUE(log_.Has("vulkan: pipeline cache of " + std::to_string(size / 1024) +
                       " KB from the last run\n"))
      << log_.Text();
  EXPECT_FALSE(CachedOrCompiled(kShader).empty());
  // The total of the process and not a difference: it covers the backend's start as well as the
  // shader above, and needs a process in which nothing compiled earlier.
  EXPECT_EQ(spirv::CompilesForTest(), 0u);
  backend_.reset();
  std::filesystem::remove_all(folder_);
}

}  // namespace
}  // namespace qv::gpu::spirv_cache_test
