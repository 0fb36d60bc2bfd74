/*
 * Drives shader compilation from the key to the cache file, the record file and the capture texts,
 * and judges it by compiler runs, log lines and bytes on disk. A second StartBackend within a test
 * stands for a new program start: the shader map and the run count begin empty while the cache
 * folder stays. The record tests have their own fixture, because the record state belongs to the
 * process and not to the backend.
 */
#include "gpu/d3d12/shader_cache.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/core/shader_records.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/shadergen/hash.h"
#include "gpu/up/texture_pack.h"

namespace qv::gpu::shader_cache_test {
namespace {

namespace fs = std::filesystem;

// Compiles for every profile: no inputs, no outputs.
constexpr char kEmptyMain[] = "void main() {}\n";
// The parameter has neither type nor name, so the compiler rejects the text.
constexpr char kRefused[] = "float4 main( : SV_Target {\n";

// A missing file reads as an empty string, the same as an empty one.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With the error code, a folder that cannot be opened gives an empty list and no exception.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
  return files;
}

class D3D12Shaders : public testing::D3D12Fixture {};

TEST_F(D3D12Shaders, KeysChainProfileEntryAndSourceAndNameTheCacheFile) {
  const std::string source = kEmptyMain;
  // The chain is worked out by hand; the lengths 6 and 4 leave out the terminators, as a
  // string_view does.
  const uint64_t h1 = Hash64("vs_5_0", 6, kHashSeed);
  const uint64_t h2 = Hash64("main", 4, h1);
  const ShaderKey key = MakeShaderKey(source, "main", "vs_5_0");
  EXPECT_EQ(key, Hash64(source.data(), source.size(), h2));
  // Each of these two changes one part only, so profile and entry are each shown to reach the key.
  EXPECT_NE(key, MakeShaderKey(source, "main", "ps_5_0"));
  EXPECT_NE(key, MakeShaderKey(source, "vs", "vs_5_0"));
  // The tag's terminating zero is hashed with it.
  EXPECT_EQ(DxbcCachePath(key),
            app::ShaderCacheFolder() / (HexName(Hash64("d3dcompile O1 v1", 17, key)) + ".dxbc"));
}

TEST_F(D3D12Shaders, OneSourceForTwoProfilesGivesTwoKeysAndTwoCacheFiles) {
  ASSERT_TRUE(StartBackend());
  uint64_t vs_key = 0, ps_key = 0;
  ASSERT_NE(Backend().CompileShader(kEmptyMain, "main", "vs_5_0", &vs_key), nullptr);
  ASSERT_NE(Backend().CompileShader(kEmptyMain, "main", "ps_5_0", &ps_key), nullptr);
  EXPECT_NE(vs_key, ps_key);
  EXPECT_EQ(Backend().CompilerRuns(), 2u);
  for (uint64_t key : {vs_key, ps_key}) {
    // Reads from disk and not from the backend's map, so it proves that both files were written.
    Com<ID3DBlob> cached = LoadDxbc(key);
    ASSERT_TRUE(cached) << key;
    // Raw bytecode: it starts with the container's own magic.
    EXPECT_EQ(std::string(static_cast<const char*>(cached->GetBufferPointer()), 4), "DXBC");
  }
  // Asked again: the map answers, no compiler run.
  EXPECT_NE(Backend().CompileShader(kEmptyMain, "main", "vs_5_0"), nullptr);
  EXPECT_EQ(Backend().CompilerRuns(), 2u);
}

TEST_F(D3D12Shaders, ANewStartReadsTheCacheAndAnEmptyFileIsCompiledAndRewritten) {
  ASSERT_TRUE(StartBackend());
  const ShaderKey key = MakeShaderKey(kEmptyMain, "main", "ps_5_0");
  ASSERT_NE(Backend().CompileShader(kEmptyMain, "main", "ps_5_0"), nullptr);
  const std::string compiled = FileBytes(DxbcCachePath(key));
  ASSERT_FALSE(compiled.empty());

  ASSERT_TRUE(StartBackend());
  ID3DBlob* blob = Backend().CompileShader(kEmptyMain, "main", "ps_5_0");
  ASSERT_NE(blob, nullptr);
  // The new backend's map is empty, so with no compiler run the blob can only have come from the
  // cache file.
  EXPECT_EQ(Backend().CompilerRuns(), 0u);
  EXPECT_EQ(blob->GetBufferSize(), compiled.size());

  // Cuts the file to zero bytes, which LoadDxbc treats as missing. The next start therefore
  // compiles once and stores the same bytes again.
  std::ofstream(DxbcCachePath(key), std::ios::binary | std::ios::trunc).close();
  EXPECT_FALSE(LoadDxbc(key));
  ASSERT_TRUE(StartBackend());
  ASSERT_NE(Backend().CompileShader(kEmptyMain, "main", "ps_5_0"), nullptr);
  EXPECT_EQ(Backend().CompilerRuns(), 1u);
  EXPECT_EQ(FileBytes(DxbcCachePath(key)), compiled);
}

TEST_F(D3D12Shaders, ARefusedTextLogsOnceWithItsSourceThenIsNullWithoutTheCompiler) {
  ASSERT_TRUE(StartBackend());
  uint64_t key = 0;
  EXPECT_EQ(Backend().CompileShader(kRefused, "main", "ps_5_0", &key), nullptr);
  EXPECT_EQ(key, MakeShaderKey(kRefused, "main", "ps_5_0"));
  // The first refusal left an empty entry in the map, so this call neither runs the compiler nor
  // logs.
  EXPECT_EQ(Backend().CompileShader(kRefused, "main", "ps_5_0"), nullptr);
  EXPECT_EQ(Backend().CompilerRuns(), 1u);
  EXPECT_EQ(log_->Count("d3d12: ps_5_0 compile failed: "), 1u);
  EXPECT_EQ(log_->Count("float4 main( : SV_Target {"), 1u);
  // Refusals are not kept on disk; a new start would run the compiler on this text again.
  EXPECT_FALSE(fs::exists(DxbcCachePath(key)));
}

TEST_F(D3D12Shaders, TwoThreadsStoringOneKeyLeaveOneWholeFileAndNoTemporary) {
  const ShaderKey key = 0x1234;
  // Both contents have the same length, so a mixed file would not show in its size; the last check
  // compares all the bytes.
  const std::string a(100000, 'a'), b(100000, 'b');
  auto store = [key](const std::string& bytes) {
    for (int i = 0; i < 20; ++i) StoreDxbc(key, bytes.data(), bytes.size());
  };
  // std::thread copies its arguments unless given a reference wrapper; a and b outlive both joins.
  std::thread first(store, std::cref(a));
  std::thread second(store, std::cref(b));
  first.join();
  second.join();
  const std::vector<fs::path> files = FilesIn(DxbcCachePath(key).parent_path());
  // One file in the folder means that none of the 40 temporaries was left behind.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], DxbcCachePath(key));
  const std::string left = FileBytes(files[0]);
  // Either thread may be the last to rename, so both contents are accepted.
  EXPECT_TRUE(left == a || left == b);
}

TEST_F(D3D12Shaders, CaptureShaderTextsAreWrittenOncePerKey) {
  ASSERT_TRUE(StartBackend());
  const fs::path folder = files_ / "capture";
  fs::create_directories(folder);
  // No capture is running, so this must neither write a file nor leave 0xAB marked as done;
  // otherwise "first" would be missing below.
  Backend().DumpShaderText("vs", 0xAB, "text before");
  ASSERT_TRUE(Backend().BeginCapture(folder));
  Backend().DumpShaderText("vs", 0xAB, "first");
  Backend().DumpShaderText("vs", 0xAB, "second");
  Backend().DumpShaderText("ps", 0xCD, "pixel");
  Backend().EndCapture();
  EXPECT_EQ(FileBytes(folder / "vs_00000000000000AB.hlsl"), "first");
  EXPECT_EQ(FileBytes(folder / "ps_00000000000000CD.hlsl"), "pixel");
  std::ifstream log(folder / "frame.txt");
  // The log lists each file once, in the order of the first dumps; "second" adds no line.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()),
            "     vs_00000000000000AB.hlsl\n     ps_00000000000000CD.hlsl\n");
}

// Run with XBE_SHADER_RECORD naming a file.
class D3D12ShaderRecord : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    const char* path = std::getenv("XBE_SHADER_RECORD");
    // A fatal failure in SetUp keeps the test body from running without a record path.
    ASSERT_NE(path, nullptr);
    record_ = path;
    std::error_code error;
    fs::remove(record_, error);
    // Keys left from an earlier test would keep the same texts out of the new file.
    ResetShaderRecordingForTest();
  }
  void TearDown() override {
    // Closes the record file; Windows would not let the next SetUp remove it while it is open.
    ResetShaderRecordingForTest();
    D3D12Fixture::TearDown();
  }
  fs::path record_;
};

TEST_F(D3D12ShaderRecord, HoldsEachKeyOnceInFirstRequestOrderAcrossRuns) {
  ASSERT_TRUE(StartBackend());
  // One already in the cache is recorded too.
  const ShaderKey cached = MakeShaderKey(kEmptyMain, "main", "ps_5_0");
  // Four bytes are enough for a cache hit, because LoadDxbc looks at the size and not at the
  // content.
  StoreDxbc(cached, "DXBC", 4);
  D3D12Backend& backend = Backend();
  backend.CompileShader(testing::kTestVertexShader, "main", "vs_5_0");
  backend.CompileShader(kEmptyMain, "main", "ps_5_0");
  backend.CompileShader(testing::kTestVertexShader, "main", "vs_5_0");
  backend.CompileShader(kRefused, "main", "ps_5_0");
  // Four requests make two runs, for the vertex text and the refused one. The empty main comes
  // from the cache file and the repeat from the map.
  EXPECT_EQ(backend.CompilerRuns(), 2u);
  std::vector<ShaderRecord> records = ReadShaderRecords(record_);
  // The refused text is among the three, since recording comes before compiling.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].source, testing::kTestVertexShader);
  EXPECT_EQ(records[0].profile, "vs_5_0");
  EXPECT_EQ(records[0].entry, "main");
  EXPECT_EQ(records[1].source, kEmptyMain);
  EXPECT_EQ(records[2].source, kRefused);

  // The next run adds only what is new to the file.
  ResetShaderRecordingForTest();
  // With the keys forgotten and a new map, the ps_5_0 request reaches the recorder again and is
  // held back only by the keys read from the file. The vs_5_0 one is new and goes in fourth.
  ASSERT_TRUE(StartBackend());
  Backend().CompileShader(kEmptyMain, "main", "ps_5_0");
  Backend().CompileShader(kEmptyMain, "main", "vs_5_0");
  records = ReadShaderRecords(record_);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].source, kEmptyMain);
  EXPECT_EQ(records[3].profile, "vs_5_0");
  EXPECT_EQ(FileBytes(record_).substr(0, 4), "KSS1");
}

TEST_F(D3D12ShaderRecord, AFileWithAnotherMagicStartsAgainFromTheMagic) {
  // The file yields no records, so RecordShader opens it for writing from the start and not for
  // appending.
  std::ofstream(record_, std::ios::binary) << "KSS0 whatever was here";
  ASSERT_TRUE(StartBackend());
  Backend().CompileShader(kEmptyMain, "main", "vs_5_0");
  const std::string bytes = FileBytes(record_);
  EXPECT_EQ(bytes.substr(0, 4), "KSS1");
  // The magic, then a four-byte length before each of the entry (4), the profile (6) and the
  // source (15 without its terminator): 41 bytes in all.
  EXPECT_EQ(bytes.size(), 4 + 4 + 4 + 4 + 6 + 4 + sizeof kEmptyMain - 1);
  EXPECT_EQ(ReadShaderRecords(record_).size(), 1u);
}

}  // namespace
}  // namespace qv::gpu::shader_cache_test
