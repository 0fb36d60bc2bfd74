#include "fuzz/failure_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace qv::fuzz {
namespace {

// The folder prefix libFuzzer writes its findings under, from its -artifact_prefix= option;
// empty outside a fuzz run.
std::string& ArtifactPrefix() {
  static std::string prefix;
  return prefix;
}

}  // namespace

void WriteFailureText(const char* file, int line, std::string_view message) {
  const std::string text = std::string(file != nullptr ? file : "?") + ":" + std::to_string(line) +
                           ": " + std::string(message) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (ArtifactPrefix().empty()) return;
  const std::string path =
      ArtifactPrefix() + "failure-" + std::to_string(platform::CurrentProcessId()) + ".txt";
  if (std::FILE* out = std::fopen(path.c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

}  // namespace qv::fuzz

// libFuzzer calls it with its arguments before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  constexpr std::string_view kOption = "-artifact_prefix=";
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    if (arg.substr(0, kOption.size()) == kOption) {
      qv::fuzz::ArtifactPrefix() = std::string(arg.substr(kOption.size()));
    }
  }
  return 0;
}
