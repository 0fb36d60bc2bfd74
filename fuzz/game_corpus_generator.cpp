// Writes the seeds of the game's fuzz corpora with the game's own writers on its test
// fixtures: `fuzz_game_corpus_generator <folder>` makes <folder>/<target>/seed_* (the
// committed seeds live in fuzz/corpus/). A target of several kinds takes each kind's seeds
// behind the kind's selector byte.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "fuzz/game_readers.h"

namespace {

using qv::fuzz::GameReader;
using qv::fuzz::Seed;

void Emit(const std::filesystem::path& folder, const std::string& name,
          const qv::fuzz::Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / ("seed_" + name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void EmitSelected(const std::filesystem::path& folder, std::span<const GameReader> readers) {
  for (size_t kind = 0; kind < readers.size(); ++kind) {
    for (const Seed& seed : readers[kind].seeds()) {
      qv::fuzz::Bytes input{static_cast<uint8_t>(kind)};
      input.insert(input.end(), seed.input.begin(), seed.input.end());
      Emit(folder, std::string(readers[kind].name) + "_" + seed.name, input);
    }
  }
}

void EmitAll(const std::filesystem::path& folder, const GameReader& reader) {
  for (const Seed& seed : reader.seeds()) Emit(folder, seed.name, seed.input);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  EmitSelected(out / "game_level_chunks", qv::fuzz::LevelChunkReaders());
  EmitSelected(out / "game_level_objects", qv::fuzz::LevelObjectReaders());
  EmitAll(out / "game_child_list", qv::fuzz::ChildListReader());
  EmitAll(out / "game_pack", qv::fuzz::PackReader());
  EmitAll(out / "game_resources", qv::fuzz::ResourceReader());
  return 0;
}
