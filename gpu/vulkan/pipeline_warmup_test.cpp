/*
 * The tests play a program's successive runs against the fake driver: a first backend compiles a
 * shader pair and gives its key, the list or seed files are written by hand, and a second backend
 * warms up from them. Hooks on pipeline creation, module creation and pipeline destruction count
 * the calls from threads other than the test's own and pass them on to the real function. The
 * results are then read from those counts, the log lines, the pipelines the draw path hands out
 * and the bytes of the list file. The counters and the hold are globals, so SetUp resets them
 * before each test.
 */
#include "gpu/vulkan/pipeline_warmup.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/spirv_cache.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/testing/draw_pipeline_pair.h"
#include "gpu/vulkan/testing/fake_vulkan.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::pipeline_warmup_test {
namespace {

namespace fs = std::filesystem;

// Driver calls the warm-up thread makes (any thread but the test's own).
std::thread::id test_thread;
std::atomic<int> background_creates{0};
std::atomic<int> background_modules{0};
std::atomic<int> background_destroys{0};
// While set, the warm-up's pipeline creation waits for the test to let it go on.
std::atomic<bool> hold_creation{false};
// Points at a promise on the test's stack. It and the future below are plain variables, so both
// are set before hold_creation, whose atomic store makes them visible to the warm-up thread.
std::promise<void>* creation_started = nullptr;
std::shared_future<void> creation_may_finish;

// Calls from the test's own thread pass straight through, so a draw can make its pipeline while
// the warm-up's creation of the same key is held.
VkResult VKAPI_CALL CountedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                  const VkGraphicsPipelineCreateInfo* infos,
                                  const VkAllocationCallbacks* callbacks, VkPipeline* pipelines) {
  if (std::this_thread::get_id() != test_thread) {
    ++background_creates;
    // The exchange lets a single creation take the hold; a second set_value on the same promise
    // would throw.
    if (hold_creation.exchange(false)) {
      creation_started->set_value();
      // Bounded, so that a test that never lets go ends with a failure instead of hanging in a
      // join.
      creation_may_finish.wait_for(std::chrono::seconds(60));
    }
  }
  return testing::FakeVulkan::RealAs<PFN_vkCreateGraphicsPipelines>("vkCreateGraphicsPipelines")(
      device, cache, count, infos, callbacks, pipelines);
}

// Module counts show how far a record got: a record refused early makes no module at all, not
// merely no pipeline.
VkResult VKAPI_CALL CountedModule(VkDevice device, const VkShaderModuleCreateInfo* info,
                                  const VkAllocationCallbacks* callbacks, VkShaderModule* module) {
  if (std::this_thread::get_id() != test_thread) ++background_modules;
  return testing::FakeVulkan::RealAs<PFN_vkCreateShaderModule>("vkCreateShaderModule")(
      device, info, callbacks, module);
}

void VKAPI_CALL CountedDestroy(VkDevice device, VkPipeline pipeline,
                               const VkAllocationCallbacks* callbacks) {
  if (std::this_thread::get_id() != test_thread) ++background_destroys;
  testing::FakeVulkan::RealAs<PFN_vkDestroyPipeline>("vkDestroyPipeline")(device, pipeline,
                                                                          callbacks);
}

// A file that cannot be opened gives an empty vector, so a size check fails on it too.
std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the header, then 256 bytes a key whatever record_size claims, then tail junk bytes. One
// key with a tail of 100 gives 8 + 256 + 100 = 364 bytes. A file already there is replaced.
void WriteList(const fs::path& path, const std::vector<VkPipelineKey>& keys,
               uint32_t record_size = 256, size_t tail = 0) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write("VPL2", 4);
  out.write(reinterpret_cast<const char*>(&record_size), 4);
  for (const VkPipelineKey& key : keys) out.write(reinterpret_cast<const char*>(&key), 256);
  const std::string junk(tail, '\x5A');
  out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// A four-byte length in the machine's byte order, then the text without a terminator: "main" takes
// 8 bytes.
void WriteString(std::ofstream& out, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  out.write(reinterpret_cast<const char*>(&length), 4);
  out.write(text.data(), length);
}

// Each test has its own folder for the program, so the seed files the backend finds are the ones
// the test wrote.
class VkPipelineWarmUp : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    test_thread = std::this_thread::get_id();
    background_creates = 0;
    background_modules = 0;
    background_destroys = 0;
    hold_creation = false;
    exe_ = data_ / "exe";
    fs::create_directories(exe_);
    app::SetExeFolderForTest(exe_);
    // The hooks go in before a test starts its backend, so the warm-up's first call is counted
    // already.
    fake_.Answer("vkCreateGraphicsPipelines", &CountedCreate);
    fake_.Answer("vkCreateShaderModule", &CountedModule);
    fake_.Answer("vkDestroyPipeline", &CountedDestroy);
  }
  void TearDown() override {
    // The warm-up thread calls the hooks above, so it is stopped before the base fixture takes its
    // part down.
    if (backend_ != nullptr) backend_->pipelines.StopWarmUp();
    app::SetExeFolderForTest({});
    VkFixture::TearDown();
  }

  fs::path List() const { return app::ShaderCacheFolder() / "vk_pipelines.bin"; }
  fs::path Seed() const { return exe_ / "vk_pipelines.seed"; }
  // A started backend with the pair compiled (into the SPIR-V cache) and the pair's key.
  VkPipelineKey FirstRun() {
    EXPECT_TRUE(StartBackend()) << backend_->error;
    pair_ = testing::MakePipelinePair(*backend_);
    EXPECT_NE(pair_.vertex, VK_NULL_HANDLE);
    EXPECT_NE(pair_.pixel, VK_NULL_HANDLE);
    return testing::PairKey(*backend_, pair_);
  }
  // The next run on the files as they are, its warm-up finished.
  void NextRun(bool wait = true) {
    // The old backend goes first, so that two of them never have the same list file open.
    backend_.reset();
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // With nothing to warm up there is no thread, and joining a thread that is not joinable would
    // throw.
    if (wait && backend_->pipelines.WarmUpThreadForTest().joinable())
      backend_->pipelines.WarmUpThreadForTest().join();
    // The earlier pair's modules belonged to the backend just destroyed; draws need handles from
    // the new one.
    pair_ = testing::MakePipelinePair(*backend_);
  }
  std::vector<VkPipelineKey> ReadBack() {
    // A backend that was never started holds no known records, so nothing in the file is left out
    // because an earlier run listed it.
    VkBackend reader;
    PipelineWarmUpJob job;
    job.backend = &reader;
    EXPECT_TRUE(ReadPipelineList(job, List(), true));
    return job.records;
  }

  testing::FakeVulkan fake_;
  fs::path exe_;
  testing::PipelinePair pair_;
};

// Half the threads, rounded down and held between 1 and 4: 0 and 1 give 1, 6 gives 3, 9 gives 4,
// and 12 would give 6 but is cut to 4.
TEST(PipelineWarmUpWorkers, HalfTheThreadsUpToFour) {
  const std::pair<uint32_t, uint32_t> table[] = {{0, 1}, {1, 1}, {2, 1},  {6, 3},
                                                 {8, 4}, {9, 4}, {10, 4}, {12, 4}};
  for (const auto& [threads, workers] : table) EXPECT_EQ(SeedShaderWorkers(threads), workers);
}

TEST_F(VkPipelineWarmUp, AWrongRecordSizeIsBegunAfreshAndNothingWarmsUp) {
  const VkPipelineKey key = FirstRun();
  backend_.reset();
  // The header claims 192 bytes a record. The whole file is given up for that, although the key in
  // it is complete.
  WriteList(List(), {key}, 192);
  NextRun();
  const std::vector<uint8_t> bytes = FileBytes(List());
  ASSERT_EQ(bytes.size(), 8u);
  // The size 256 is 0x100, stored low byte first as 00 01 00 00. The zero bytes are why this is a
  // memcmp and not a string comparison.
  EXPECT_EQ(std::memcmp(bytes.data(), "VPL2\x00\x01\x00\x00", 8), 0);
  EXPECT_FALSE(backend_->pipelines.WarmUpThreadForTest().joinable());
  EXPECT_FALSE(log_.Has("vulkan: warming up")) << log_.Text();
  EXPECT_FALSE(log_.Has("vulkan: warm-up made"));
}

TEST_F(VkPipelineWarmUp, EarlierRunsAndSeedsAreMadeOnceAndTakenByTheDraw) {
  const VkPipelineKey a = FirstRun();
  VkPipelineKey b = a;
  // One differing field makes a second key that uses the same two shaders.
  b.cull_enable = 1;
  backend_.reset();
  WriteList(List(), {a});
  // The list already holds a, so the seed adds its two copies of b. Seed records do not become
  // known, hence 2 from the seed in the log; the second b finds its key claimed, which leaves two
  // pipelines in all.
  WriteList(Seed(), {a, b, b});
  NextRun();
  EXPECT_TRUE(
      log_.Has("vulkan: warming up 1 pipelines from earlier runs and 2 from the seed, 0 "
               "seed shaders\n"))
      << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: warm-up made 2 pipelines in ")) << log_.Text();
  EXPECT_FALSE(log_.Has("some cached shaders were missing"));
  EXPECT_EQ(background_creates.load(), 2);
  EXPECT_EQ(backend_->pipelines.WarmedForTest().size(), 2u);

  // The draw takes both; only the seed's key is new to the list.
  EXPECT_NE(backend_->pipelines.Pipeline(a, pair_.vertex, pair_.pixel), VK_NULL_HANDLE);
  EXPECT_NE(backend_->pipelines.Pipeline(b, pair_.vertex, pair_.pixel), VK_NULL_HANDLE);
  // Both draws were served by the warm-up, so neither had to create a pipeline itself.
  EXPECT_EQ(backend_->pipelines.from_warmup(), 2u);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 0u);
  // Drawing b appended it after a; a was in the list from the start and is not written twice.
  const std::vector<VkPipelineKey> listed = ReadBack();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(std::memcmp(&listed[1], &b, 256), 0);
  // The seed itself is never written.
  EXPECT_EQ(FileBytes(Seed()).size(), 8u + 3 * 256);
}

TEST_F(VkPipelineWarmUp, ASecondRunWarmsUpWhatTheFirstDrewAndCompilesNothing) {
  const VkPipelineKey key = FirstRun();
  // The draw itself puts the key into the list that the next run reads.
  ASSERT_NE(backend_->pipelines.Pipeline(key, pair_.vertex, pair_.pixel), VK_NULL_HANDLE);
  // Taken after the pair's first compile, so an unchanged count later means that the warm-up and
  // the second pair both found their SPIR-V in the cache.
  const uint64_t compiles = spirv::CompilesForTest();
  NextRun();
  EXPECT_TRUE(
      log_.Has("vulkan: warming up 1 pipelines from earlier runs and 0 from the seed, 0 "
               "seed shaders\n"))
      << log_.Text();
  EXPECT_NE(backend_->pipelines.Pipeline(key, pair_.vertex, pair_.pixel), VK_NULL_HANDLE);
  EXPECT_EQ(backend_->pipelines.from_warmup(), 1u);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 0u);
  EXPECT_EQ(spirv::CompilesForTest(), compiles);
  EXPECT_EQ(ReadBack().size(), 1u);
}

TEST_F(VkPipelineWarmUp, AKeyDrawnWhileTheWarmUpMakesItLeavesOneLivePipeline) {
  const VkPipelineKey key = FirstRun();
  backend_.reset();
  WriteList(List(), {key});
  std::promise<void> started;
  std::promise<void> go;
  creation_started = &started;
  creation_may_finish = go.get_future().share();
  // Set last: from here on the warm-up thread may use the promise and the future.
  hold_creation = true;
  // No join here: the thread stays in the hook until the test lets it go.
  NextRun(false);
  // Once this is ready the warm-up is inside its creation, so the draw below meets a key that is
  // being made and not finished.
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const VkPipeline drawn = backend_->pipelines.Pipeline(key, pair_.vertex, pair_.pixel);
  EXPECT_NE(drawn, VK_NULL_HANDLE);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 1u);
  go.set_value();
  backend_->pipelines.WarmUpThreadForTest().join();
  // The warm-up's pipeline came second and was destroyed by its own thread; the drawn one stays.
  EXPECT_EQ(background_destroys.load(), 1);
  EXPECT_TRUE(backend_->pipelines.WarmedForTest().empty());
  // The same handle as before: a late warm-up result must not replace a pipeline that draws
  // already use.
  EXPECT_EQ(backend_->pipelines.Pipeline(key, pair_.vertex, pair_.pixel), drawn);
  EXPECT_TRUE(log_.Has("vulkan: warm-up made 0 pipelines in ")) << log_.Text();
}

TEST_F(VkPipelineWarmUp, APartialTailIsCutBeforeAppending) {
  const VkPipelineKey a = FirstRun();
  VkPipelineKey b = a;
  b.strip = 1;
  backend_.reset();
  // 364 bytes: the header, one whole record and 100 bytes of a broken one.
  WriteList(List(), {a}, 256, 100);
  NextRun();
  // Cut back to 264 bytes. Without the cut, b would start at 364 and a reader stepping by 256
  // would take junk and the head of b as one record.
  EXPECT_EQ(fs::file_size(List()), 8u + 256);
  ASSERT_NE(backend_->pipelines.Pipeline(b, pair_.vertex, pair_.pixel), VK_NULL_HANDLE);
  EXPECT_EQ(fs::file_size(List()), 8u + 512);
  const std::vector<VkPipelineKey> listed = ReadBack();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(std::memcmp(&listed[0], &a, 256), 0);
  EXPECT_EQ(std::memcmp(&listed[1], &b, 256), 0);
}

TEST_F(VkPipelineWarmUp, DamagedRecordsNeverReachTheDriver) {
  const VkPipelineKey good = FirstRun();
  // A reference into the backend, so the damage is done before the backend is reset.
  const VkPhysicalDeviceLimits& limits = backend_->pipelines.LimitsForTest();
  struct Case {
    const char* name;
    void (*damage)(VkPipelineKey&, const VkPhysicalDeviceLimits&);
  };
  // An attribute word holds the format in its low byte, the binding in the next byte and the
  // offset from bit 16 up. Each case spoils one thing in a copy of the good key.
  const Case cases[] = {
      {"format without Vulkan's",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.attributes[2] = 20 | 1 << 8; }},
      {"binding past the count",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.attributes[2] = 87 | 2 << 8; }},
      {"seventeen bindings",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.binding_count = 17; }},
      {"a mask bit past slot 15",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.attribute_mask |= 1u << 16; }},
      {"stride past the limit",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits& l) {
         k.strides[1] = l.maxVertexInputBindingStride + 1;
       }},
      {"offset past the limit",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits& l) {
         // The offset field has 16 bits. A limit of 2047 lets the case store 2048, but with a
         // limit of 65535 or more no offset can pass it, and a wrong binding count stands in.
         if (l.maxVertexInputAttributeOffset < 0xFFFF)
           k.attributes[0] = 2 | (l.maxVertexInputAttributeOffset + 1) << 16;
         else
           k.binding_count = 99;
       }},
      {"three samples", [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.samples = 3; }},
      {"128 samples", [](VkPipelineKey& k, const VkPhysicalDeviceLimits&) { k.samples = 128; }},
      {"a count the device cannot draw",
       [](VkPipelineKey& k, const VkPhysicalDeviceLimits& l) {
         // Halves from 64 while the device supports the count, and stops at the highest
         // unsupported one. A device with 1, 2, 4 and 8 samples gives 64 at once; one that
         // supports everything down to 2 ends at 1, and 3 is used, which is no Vulkan sample
         // count.
         uint32_t s = 64;
         while (s > 1 && (l.framebufferColorSampleCounts & s) != 0) s >>= 1;
         k.samples = s > 1 ? s : 3;
       }},
  };
  EXPECT_TRUE(PipelineRecordUsable(*backend_, good));
  // A sample count of zero is accepted, unlike the 3 and 128 above.
  VkPipelineKey zero_samples = good;
  zero_samples.samples = 0;
  EXPECT_TRUE(PipelineRecordUsable(*backend_, zero_samples));
  std::vector<VkPipelineKey> damaged;
  for (const Case& c : cases) {
    VkPipelineKey key = good;
    c.damage(key, limits);
    EXPECT_FALSE(PipelineRecordUsable(*backend_, key)) << c.name;
    damaged.push_back(key);
  }
  backend_.reset();
  WriteList(List(), damaged);
  NextRun();
  EXPECT_EQ(background_creates.load(), 0);
  // The records are refused before their shader modules are made.
  EXPECT_EQ(background_modules.load(), 0);
  EXPECT_TRUE(log_.Has("vulkan: warm-up made 0 pipelines in ")) << log_.Text();
  // A refused record must not be reported as a missing shader.
  EXPECT_FALSE(log_.Has("some cached shaders were missing"));
}

TEST_F(VkPipelineWarmUp, SeedShadersAreCompiledBeforeTheirPipelines) {
  const VkPipelineKey key = FirstRun();
  backend_.reset();
  // A fresh shader cache: only the seed can give the pair's SPIR-V.
  fs::remove_all(app::ShaderCacheFolder());
  WriteList(Seed(), {key});
  {
    // The inner scope closes the file, so its bytes are on disk before the next run reads them.
    std::ofstream out(exe_ / "shaders.seed", std::ios::binary);
    out.write("KSS1", 4);
    // Three shaders are written but 2 are expected: the warm-up takes vertex and pixel sources and
    // leaves the compute one.
    for (const auto& [profile, text] : {std::pair{"vs_5_0", testing::kPairVertexHlsl},
                                        std::pair{"ps_5_0", testing::kPairPixelHlsl},
                                        std::pair{"cs_5_0", testing::kPairPixelHlsl}}) {
      WriteString(out, "main");
      WriteString(out, profile);
      WriteString(out, text);
    }
  }
  NextRun();
  EXPECT_TRUE(
      log_.Has("vulkan: warming up 0 pipelines from earlier runs and 1 from the seed, 2 "
               "seed shaders\n"))
      << log_.Text();
  EXPECT_TRUE(log_.Has("vulkan: compiled 2 seed shaders in ")) << log_.Text();
  EXPECT_TRUE(log_.Has(" s (0 were cached already)\n"));
  EXPECT_TRUE(log_.Has("vulkan: warm-up made 1 pipelines in ")) << log_.Text();
  EXPECT_EQ(backend_->pipelines.WarmedForTest().size(), 1u);
}

TEST_F(VkPipelineWarmUp, MissingShadersAreNoted) {
  VkPipelineKey key = FirstRun();
  // Flipping a bit names a vertex shader that the cache does not hold. The record itself stays
  // usable, so it gets as far as the shader lookup and fails there.
  key.vertex_shader ^= 1;
  backend_.reset();
  WriteList(List(), {key});
  NextRun();
  EXPECT_TRUE(log_.Has("vulkan: warm-up made 0 pipelines in ")) << log_.Text();
  EXPECT_TRUE(log_.Has(" s (some cached shaders were missing)\n"));
  EXPECT_EQ(background_creates.load(), 0);
}

}  // namespace
}  // namespace qv::gpu::pipeline_warmup_test
