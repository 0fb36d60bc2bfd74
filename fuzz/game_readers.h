#pragma once
// The game's level readers as the fuzz targets drive them and the seeds their writers
// make. An input is a variant byte (the level's data version or level number the reader
// goes by, taken modulo its choices) and the bytes of a read-mode memory stream; each
// reader runs on a fresh game fixture with the values of the image it reads planted as
// the tests plant them, and is followed by its owner's release, so that a block the
// failed read left behind fails the fixture's leak check.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::fuzz {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::string name;
  Bytes input;  // the variant byte and the stream's bytes
};

// One kind of level data: its reader over an input and its writer's seeds.
struct GameReader {
  const char* name;
  void (*read)(std::span<const uint8_t> input);
  std::vector<Seed> (*seeds)();
};

// The light list, the camera controller's zones, the path list and the texture-effect
// table (the target game_level_chunks, one kind a leading selector byte).
std::span<const GameReader> LevelChunkReaders();
// The billboards, the simulated bodies and the object table's object records (the target
// game_level_objects, by selector).
std::span<const GameReader> LevelObjectReaders();
// The child list with its movers, key tables, trigger elements and their action items.
const GameReader& ChildListReader();
// The PACK archive: mounted from the input as a file, its directory sorted and every entry
// opened, read, sought and read by lines through the engine's file-function table.
const GameReader& PackReader();
// The object table's clip resources: the chunk's records read into a table, their
// animations embedded or shared by file name, released again with the table's resources.
const GameReader& ResourceReader();

// Runs the reader of a selector byte's kind (modulo the kinds) on the rest of the input.
void ReadBySelector(std::span<const GameReader> readers, std::span<const uint8_t> input);

}  // namespace qv::fuzz
