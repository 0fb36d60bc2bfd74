/*
 * Turns HLSL text into SPIR-V words: glslang parses, links, maps the bindings and emits, then a
 * walk over the words decides whether SPIRV-Tools has to legalise them. A failure before words
 * exist ends the call with the log as its message, while a failed legalisation keeps glslang's
 * words and adds a warning. Apart from glslang's one-time start, calls share just the compile
 * counter and the test hook, both atomic.
 */
#include "gpu/vulkan/spirv_compiler.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>

#include "gpu/shadergen/hlsl_front_end.h"

namespace qv::gpu::spirv {
namespace {

constexpr size_t kLogLimit = 400;
constexpr char kLegaliseFailed[] = "legalising failed (the shader is used as it is): ";

std::atomic<uint64_t> compiles{0};
// Holds the caller's pointer and no copy, so the list has to live until the hook is set back to
// null.
std::atomic<const std::vector<std::pair<int, std::string>>*> forced_failure{nullptr};

void InitialiseOnce() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until glslang is ready.
  std::call_once(once, [] {
    if (!glslang::InitializeProcess()) std::abort();
  });
}

// Result ids as bits, grown as ids come.
class IdSet {
 public:
  void Add(uint32_t id) {
    // The addition is done in size_t, so the highest 32-bit id does not wrap to a size of zero.
    if (id >= bits_.size()) bits_.resize(size_t{id} + 1, false);
    bits_[id] = true;
  }
  bool Has(uint32_t id) const { return id < bits_.size() && bits_[id]; }

 private:
  std::vector<bool> bits_;
};

}  // namespace

void LegaliseLog::Add(int level, const char* text) {
  // The length is tested before the append and messages are not cut, so a text of 399 characters
  // still takes one more message whole.
  if (level < 0 || level > 2 || text_.size() >= kLogLimit) return;
  text_ += text;
  text_ += "; ";
}

// One forward pass is enough because SPIR-V declares a type before its use: opaque types are
// gathered first, then function pointers to them, then the variables and parameters of those
// pointer types.
bool NeedsLegalisation(const std::vector<uint32_t>& words) {
  constexpr uint32_t kTypeImage = 25, kTypeSampler = 26, kTypeSampledImage = 27;
  constexpr uint32_t kTypeArray = 28, kTypeRuntimeArray = 29, kTypeStruct = 30;
  constexpr uint32_t kTypePointer = 32, kFunctionParameter = 55, kVariable = 59;
  constexpr uint32_t kFunctionStorage = 7;
  if (words.size() < 6) return false;
  IdSet opaque, opaque_pointers;
  size_t at = 5;
  while (at < words.size()) {
    // The upper half of an instruction's first word is its length in words, the lower half its
    // opcode: 0x0004001C is an array type (28) of four words.
    const uint32_t count = words[at] >> 16;
    const uint32_t opcode = words[at] & 0xFFFF;
    // A length of zero would keep the loop in place, and one beyond the end would let the cases
    // below read outside the vector.
    if (count == 0 || count > words.size() - at) return false;
    const uint32_t* op = &words[at];
    switch (opcode) {
      case kTypeImage:
      case kTypeSampler:
      case kTypeSampledImage:
        if (count >= 2) opaque.Add(op[1]);
        break;
      case kTypeArray:
      case kTypeRuntimeArray:
        if (count >= 3 && opaque.Has(op[2])) opaque.Add(op[1]);
        break;
      case kTypeStruct:
        if (count >= 3) {
          // Members start at word 2, after the struct's own id; one opaque member marks the whole
          // struct, which also carries nesting upwards.
          for (uint32_t i = 2; i < count; ++i) {
            if (opaque.Has(op[i])) {
              opaque.Add(op[1]);
              break;
            }
          }
        }
        break;
      case kTypePointer:
        // Word 2 is the storage class and word 3 the type pointed to. Textures and samplers
        // declared globally have another class and do not count.
        if (count >= 4 && op[2] == kFunctionStorage && opaque.Has(op[3]))
          opaque_pointers.Add(op[1]);
        break;
      case kFunctionParameter:
      case kVariable:
        if (count >= 3 && opaque_pointers.Has(op[1])) return true;
        break;
      default:
        break;
    }
    at += count;
  }
  return false;
}

bool Compile(std::string_view source, std::string_view entry, Stage stage,
             std::vector<uint32_t>& words, std::string& message) {
  InitialiseOnce();
  words.clear();
  message.clear();
  // Counted before parsing, so calls that fail are included.
  compiles.fetch_add(1);

  const EShLanguage language = stage == Stage::kVertex ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(language);
  const char* text = source.data();
  // A string_view need not end in a zero, so the length goes along with the pointer.
  const int length = static_cast<int>(source.size());
  shader.setStringsWithLengths(&text, &length, 1);
  const std::string entry_name(entry);
  SetUpHlslShader(shader, language, entry_name.c_str());
  const EShMessages messages = kHlslMessages;
  // Refuses each #include, which makes the parse fail with a message.
  glslang::TShader::ForbidIncluder includer;
  if (!shader.parse(GetDefaultResources(), 100, ENoProfile, false, false, messages, includer)) {
    message = shader.getInfoLog();
    return false;
  }
  // Declared after the shader so that it is destroyed first: the program keeps a pointer to the
  // shader.
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages) || !program.mapIO()) {
    message = program.getInfoLog();
    return false;
  }

  glslang::SpvOptions options;
  options.generateDebugInfo = false;
  options.stripDebugInfo = false;
  options.disableOptimizer = true;
  options.optimizeSize = false;
  options.disassemble = false;
  options.validate = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &options);
  if (words.empty()) {
    message = logger.getAllMessages();
    if (message.empty()) message = "no SPIR-V produced";
    return false;
  }
  if (!NeedsLegalisation(words)) return true;

  LegaliseLog log;
  std::vector<uint32_t> legal;
  bool legalised = false;
  if (const auto* forced = forced_failure.load(); forced != nullptr) {
    // Goes through the same filter as real optimizer messages, so warnings are dropped here too.
    for (const auto& [level, line] : *forced) log.Add(level, line.c_str());
  } else {
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
    // The callback holds the log by reference; the log is declared outside this block and outlives
    // the optimizer.
    optimizer.SetMessageConsumer(
        [&log](spv_message_level_t level, const char*, const spv_position_t&, const char* line) {
          log.Add(static_cast<int>(level), line);
        });
    optimizer.RegisterLegalizationPasses();
    spvtools::OptimizerOptions run;
    run.set_run_validator(false);
    legalised = optimizer.Run(words.data(), words.size(), &legal, run) && !legal.empty();
  }
  if (legalised)
    words = std::move(legal);
  else
    message = kLegaliseFailed + log.text();
  return true;
}

uint64_t CompilesForTest() {
  return compiles.load();
}

void SetLegalisationFailureForTest(const std::vector<std::pair<int, std::string>>* messages) {
  forced_failure.store(messages);
}

}  // namespace qv::gpu::spirv
