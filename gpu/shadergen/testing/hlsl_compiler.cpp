/*
 * Takes HLSL text through glslang's parse, link and reflection, translates the linked program to
 * SPIR-V, then runs SPIRV-Tools' legalisation passes and validator over the words. Each step needs
 * the one before it, and a failure returns at once with that step's log and the numbered source,
 * so ok and spirv are set only after validation has passed. Layouts and bindings are gathered
 * before translation, so a result that fails later can still hold them.
 */
#include "gpu/shadergen/testing/hlsl_compiler.h"

#include <cstdlib>
#include <mutex>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>

#include "gpu/shadergen/format_text.h"
#include "gpu/shadergen/hlsl_front_end.h"

namespace qv::gpu::testing {

namespace {

// glslang must be set up once per process before the first parse; call_once makes concurrent
// callers wait until that is done.
void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!glslang::InitializeProcess()) std::abort();
    // The process-wide pools are handed back at exit, so the leak checker sees none.
    std::atexit([] { glslang::FinalizeProcess(); });
  });
}

}  // namespace

std::string NumberedText(const std::string& source) {
  std::string out;
  int line = 1;
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    out += FormatText("%4d  ", line++);
    out.append(source, at, end - at);
    out += '\n';
    at = end + 1;
  }
  return out;
}

HlslCompileResult CompileHlsl(const std::string& source, HlslStage stage, const char* entry) {
  InitialiseOnce();
  HlslCompileResult result;
  auto fail = [&](const std::string& what, const std::string& log) {
    result.ok = false;
    result.log = what + ":\n" + log + "\n" + NumberedText(source);
    return result;
  };
  EShLanguage language = stage == HlslStage::kVertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(language);
  // glslang keeps these pointers instead of copying the text, so text, length and source must stay
  // alive until parse returns.
  const char* text = source.c_str();
  int length = static_cast<int>(source.size());
  shader.setStringsWithLengths(&text, &length, 1);
  SetUpHlslShader(shader, language, entry);
  const EShMessages messages = kHlslMessages;
  glslang::TShader::ForbidIncluder includer;
  if (!shader.parse(GetDefaultResources(), 100, ENoProfile, false, false, messages, includer)) {
    return fail("parse failed", shader.getInfoLog());
  }
  // Declared after the shader so that it is destroyed first: a linked program must go before the
  // shaders added to it.
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages) || !program.mapIO()) {
    return fail("link failed", program.getInfoLog());
  }
  // By default glslang reflects only the block members the shader uses; the flag keeps the unread
  // ones, whose offsets tests may ask for.
  if (!program.buildReflection(EShReflectionAllBlockVariables)) {
    return fail("reflection failed", program.getInfoLog());
  }
  for (int i = 0; i < program.getNumUniformBlocks(); ++i) {
    const glslang::TObjectReflection& block = program.getUniformBlock(i);
    result.block_sizes[block.name] = block.size;
    result.bindings[block.name] = block.getBinding();
  }
  for (int i = 0; i < program.getNumUniformVariables(); ++i) {
    const glslang::TObjectReflection& member = program.getUniform(i);
    // A block member carries the index of its block. A texture or sampler belongs to none and has
    // -1, so it gives a binding rather than an offset.
    if (member.index >= 0) {
      result.member_offsets[member.name] = member.offset;
    } else {
      result.bindings[member.name] = member.getBinding();
    }
  }

  glslang::SpvOptions options;
  options.generateDebugInfo = false;
  options.stripDebugInfo = false;
  options.disableOptimizer = true;
  options.optimizeSize = false;
  options.disassemble = false;
  options.validate = false;
  spv::SpvBuildLogger logger;
  std::vector<uint32_t> words;
  glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &options);
  if (words.empty()) return fail("no SPIR-V produced", logger.getAllMessages());

  std::string tool_log;
  auto consumer = [&](spv_message_level_t, const char*, const spv_position_t& position,
                      const char* message) {
    tool_log += FormatText("word %zu: ", position.index) + message + "\n";
  };
  spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
  optimizer.SetMessageConsumer(consumer);
  optimizer.RegisterLegalizationPasses();
  spvtools::OptimizerOptions optimizer_options;
  // SPIR-V translated from HLSL need not be valid for Vulkan until it is legalised, so the check
  // waits for Validate below.
  optimizer_options.set_run_validator(false);
  std::vector<uint32_t> legal;
  if (!optimizer.Run(words.data(), words.size(), &legal, optimizer_options) || legal.empty()) {
    return fail("legalising failed", tool_log);
  }
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  tools.SetMessageConsumer(consumer);
  if (!tools.Validate(legal)) return fail("validation failed", tool_log);
  result.spirv = std::move(legal);
  result.ok = true;
  return result;
}

}  // namespace qv::gpu::testing
