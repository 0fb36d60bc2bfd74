// Fuzz target: the settings reader over arbitrary text given as settings.toml. A file that
// does not parse must say why; one that does is written anew from it, and what the writer
// makes must read back, or the next start would end on its own settings file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/game/quillby_values.h"
#include "base/settings/reader.h"
#include "base/settings/schema.h"
#include "base/settings/settings.h"
#include "base/settings/writer.h"
#include "fuzz/scratch_file.h"

namespace {

namespace settings = qv::settings;

struct State {
  std::vector<settings::Entry> schema;
  std::filesystem::path file = qv::fuzz::ScratchFile("settings.toml");
  bool skip_intro = qv::quillby::skip_intro;
  int32_t fps_cap = qv::quillby::fps_cap;
};

State& GetState() {
  static State* state = [] {
    auto* made = new State;
    settings::BuildSchema(made->schema);
    return made;
  }();
  return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State& state = GetState();
  // Every input starts from the defaults, so that a finding replays alone.
  settings::ResetForTest();
  qv::quillby::skip_intro = state.skip_intro;
  qv::quillby::fps_cap = state.fps_cap;

  qv::fuzz::WriteScratch(state.file, 0, data, size);
  std::string error;
  bool rewrite = false;
  if (!settings::ParseToml(state.file, state.schema, error, &rewrite)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }

  std::string text = settings::ApplyToml(
      state.schema, std::string_view(reinterpret_cast<const char*>(data), size));
  qv::fuzz::WriteScratch(state.file, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!settings::ParseToml(state.file, state.schema, error)) __builtin_trap();
  return 0;
}
