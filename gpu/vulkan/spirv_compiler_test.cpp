/*
 * Tests the HLSL compiler on small shaders and on hand-built SPIR-V words. Compiled modules are
 * checked with SPIRV-Tools' validator, and bindings are read straight from the decorations.
 * Forcing the legalisation to fail shows which shaders reach it, since those alone come back with
 * a message. The remaining tests pin the length rule of the log, the instruction walk and
 * compiling from several threads.
 */
#include "gpu/vulkan/spirv_compiler.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

namespace qv::gpu::spirv::spirv_compiler_test {
namespace {

constexpr char kBindings[] = R"(
cbuffer C : register(b0) { float4 k; };
Texture2D t : register(t3);
SamplerState s : register(s3);
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy) * k; }
)";

// The texture and the sampler travel as function parameters, the case that needs legalisation.
constexpr char kPassesATexture[] = R"(
Texture2D t : register(t0);
SamplerState s : register(s0);
float4 Fetch(Texture2D tex, SamplerState smp, float2 uv) { return tex.Sample(smp, uv); }
float4 main(float4 p : SV_Position) : SV_Target { return Fetch(t, s, p.xy * 0.5); }
)";

constexpr char kVertex[] = R"(
cbuffer VC : register(b0) { float4x4 m; };
struct VOut { float4 pos : SV_Position; float4 colour : COLOR0; };
VOut vs_main(float4 p : POSITION, float4 c : COLOR0) { VOut o; o.pos = mul(p, m); o.colour = c; return o; }
)";

// Every module that came without a message is one Vulkan takes.
void ExpectValid(const std::vector<uint32_t>& words) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  std::string errors;
  tools.SetMessageConsumer([&errors](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { errors += std::string(text) + "\n"; });
  EXPECT_TRUE(tools.Validate(words)) << errors;
}

// Walks the instructions after the five-word header and gathers the binding numbers. In a
// decoration, word 2 says which kind it is and word 3 holds the value.
std::set<uint32_t> Bindings(const std::vector<uint32_t>& words) {
  constexpr uint32_t kDecorate = 71, kBinding = 33;
  std::set<uint32_t> bindings;
  for (size_t at = 5; at < words.size();) {
    const uint32_t count = words[at] >> 16;
    // A length of zero would keep the walk on the same word for ever.
    if (count == 0) break;
    if ((words[at] & 0xFFFF) == kDecorate && count >= 4 && words[at + 2] == kBinding)
      bindings.insert(words[at + 3]);
    at += count;
  }
  return bindings;
}

struct Compiled {
  bool ok = false;
  std::vector<uint32_t> words;
  std::string message;
};

Compiled CompileText(const std::string& source, Stage stage = Stage::kPixel,
                     const char* entry = "main") {
  Compiled c;
  c.ok = Compile(source, entry, stage, c.words, c.message);
  return c;
}

TEST(SpirvCompile, RegistersLandAtTheShiftedBindings) {
  const Compiled c = CompileText(kBindings);
  ASSERT_TRUE(c.ok) << c.message;
  EXPECT_EQ(c.message, "");
  // b0 lands at 0, t3 at 11 (3 + 8) and s3 at 19 (3 + 16), so registers of equal number in
  // different classes do not collide.
  EXPECT_EQ(Bindings(c.words), (std::set<uint32_t>{0, 11, 19}));
  ExpectValid(c.words);
  const Compiled v = CompileText(kVertex, Stage::kVertex, "vs_main");
  ASSERT_TRUE(v.ok) << v.message;
  ExpectValid(v.words);
}

TEST(SpirvCompile, LegalisesOnlyWhatNeedsIt) {
  const Compiled passed = CompileText(kPassesATexture);
  ASSERT_TRUE(passed.ok) << passed.message;
  EXPECT_EQ(passed.message, "");
  // Legalisation has removed the opaque parameters of Fetch, so asking again about the result
  // gives no.
  EXPECT_FALSE(NeedsLegalisation(passed.words));
  ExpectValid(passed.words);

  // With the optimizer made to fail, a shader that needs no legalisation never reaches it,
  // and one that does comes back as glslang made it, with the reason.
  const std::vector<std::pair<int, std::string>> failure{{SPV_MSG_WARNING, "a warning"},
                                                         {SPV_MSG_ERROR, "the pass failed"}};
  SetLegalisationFailureForTest(&failure);
  const Compiled plain = CompileText(kBindings);
  const Compiled raw = CompileText(kPassesATexture);
  // Taken back before the assertions, because a failed ASSERT leaves the test at once and the hook
  // would stay set for later tests.
  SetLegalisationFailureForTest(nullptr);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.message, "");
  ASSERT_TRUE(raw.ok);
  // The words still hold the parameters of Fetch, which shows they are glslang's own output.
  EXPECT_TRUE(NeedsLegalisation(raw.words));
  // The warning is filtered out by its level; the error stays, with its separator.
  EXPECT_EQ(raw.message, "legalising failed (the shader is used as it is): the pass failed; ");
}

TEST(SpirvCompile, FailuresGiveTheLogs) {
  const Compiled include = CompileText("#include \"common.h\"\n" + std::string(kBindings));
  EXPECT_FALSE(include.ok);
  EXPECT_TRUE(include.words.empty());
  EXPECT_NE(include.message.find("include"), std::string::npos) << include.message;
  const Compiled broken = CompileText("float4 main( : SV_Target { return 1; }");
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.message.find("ERROR"), std::string::npos) << broken.message;
  // The source has main but no ps_main, so the text is good and the entry name alone causes the
  // failure.
  const Compiled no_entry = CompileText(kBindings, Stage::kPixel, "ps_main");
  EXPECT_FALSE(no_entry.ok);
  EXPECT_FALSE(no_entry.message.empty());
}

TEST(SpirvCompile, TheLegaliseLogKeepsErrorsUpTo400Characters) {
  LegaliseLog log;
  log.Add(SPV_MSG_WARNING, "dropped");
  log.Add(SPV_MSG_INFO, "dropped");
  // With the "; " that Add appends, each message takes 100 characters.
  const std::string hundred(98, 'x');
  for (int level : {SPV_MSG_FATAL, SPV_MSG_INTERNAL_ERROR, SPV_MSG_ERROR, SPV_MSG_ERROR,
                    SPV_MSG_ERROR, SPV_MSG_ERROR}) {
    log.Add(level, hundred.c_str());
  }
  // Four appends of 100 reach 400; the fifth is not taken.
  EXPECT_EQ(log.text().size(), 400u);
  EXPECT_EQ(log.text().find("dropped"), std::string::npos);
  LegaliseLog over;
  // 397 and the separator make 399, still below 400, so "last; " goes in whole and brings the text
  // to 405; the third message then finds the log full.
  over.Add(SPV_MSG_ERROR, std::string(397, 'y').c_str());
  over.Add(SPV_MSG_ERROR, "last");
  over.Add(SPV_MSG_ERROR, "no more");
  EXPECT_EQ(over.text(), std::string(397, 'y') + "; last; ");
}

TEST(SpirvCompile, TheLegalisationTestFindsOpaquePointersOfFunctions) {
  // Header, then: %1 image, %2 array of %1, %3 function pointer to %2, %4 variable of %3.
  const auto op = [](uint32_t count, uint32_t code) { return count << 16 | code; };
  // A bare header: magic, version 1.3, generator 0, id bound 10, schema 0.
  std::vector<uint32_t> words{0x07230203, 0x10300, 0, 10, 0};
  words.insert(words.end(), {op(9, 25), 1, 0, 1, 0, 0, 0, 1, 0});
  words.insert(words.end(), {op(4, 28), 2, 1, 0});
  // Storage class 7 is Function and the type pointed to is %2, so the image is reached through the
  // array.
  words.insert(words.end(), {op(4, 32), 3, 7, 2});
  // A pointer type alone is harmless; it takes a variable or parameter of that type to need
  // legalisation.
  EXPECT_FALSE(NeedsLegalisation(words));
  std::vector<uint32_t> local = words;
  local.insert(local.end(), {op(4, 59), 3, 4, 7});
  EXPECT_TRUE(NeedsLegalisation(local));
  // A uniform pointer (storage class 0) needs nothing.
  std::vector<uint32_t> uniform = words;
  // Five header words, nine of the image and four of the array put the pointer at index 18; two
  // further on, at 20, is its storage class.
  uniform[5 + 9 + 4 + 2] = 0;
  uniform.insert(uniform.end(), {op(4, 59), 3, 4, 0});
  EXPECT_FALSE(NeedsLegalisation(uniform));
  // An instruction running past the end ends the walk.
  std::vector<uint32_t> cut = words;
  // The variable claims nine words but has two. Its type is the function pointer %3, so without
  // the length check the answer would be true.
  cut.insert(cut.end(), {op(9, 59), 3});
  EXPECT_FALSE(NeedsLegalisation(cut));
  // Five words are a header without instructions, below the six that the walk asks for.
  EXPECT_FALSE(NeedsLegalisation({0x07230203, 0, 0, 0, 0}));
}

TEST(SpirvCompile, FourThreadsCompileAtOnce) {
  const Compiled one = CompileText(kPassesATexture);
  const Compiled two = CompileText(kVertex, Stage::kVertex, "vs_main");
  ASSERT_TRUE(one.ok && two.ok);
  std::vector<std::thread> threads;
  // One slot per thread, so the threads count without a lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads
    // run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        const Compiled c = t % 2 == 0 ? CompileText(kPassesATexture)
                                      : CompileText(kVertex, Stage::kVertex, "vs_main");
        // The words are compared with those compiled alone beforehand, so state leaking between
        // threads shows up even when each compile succeeds.
        if (!c.ok || c.words != (t % 2 == 0 ? one.words : two.words)) ++mismatches[t];
      }
    });
  }
  // The counts may be read once all threads have been joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace qv::gpu::spirv::spirv_compiler_test
