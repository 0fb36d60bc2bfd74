#pragma once
// The fixture of the child list's tests: a level root with an object table, a world holder,
// a level-object manager, a path list and a model-tree record; a child-list owner; the
// engine's matrix and stream modules open (real pool matrices and memory streams); the
// item and payload tables planted with their case labels; and fakes of the audio layer,
// the handle commands, the level objects, the path list and the object table that log what
// they are given.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/camera/testing/memory_streams.h"
#include "game/commands/child_list.h"
#include "game/commands/child_list_owner.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest.h"

namespace qv::game::testing {

class ChildListFixture : public WithMemoryStreams<GameFixture> {
 protected:
  void SetUp() override;
  void TearDown() override;

  static constexpr u32 kWorld = 0x7100;
  static constexpr u32 kPathLength = 10;
  static constexpr u32 kDefaultName = 0x2BAE58;

  template <class R = u32, class... A>
  R Call(const char* name, const A&... args) {
    return CallThiscall<R>(testing::SymbolNamed(name), owner, args...);
  }
  ChildListOwner Owner() { return env()[Guest<ChildListOwner>{owner}]; }
  ChildListNode N(u32 child) { return env()[Guest<ChildListNode>{child}]; }
  u32 Find(u32 id) { return Call("game::ChildListFindById", id); }
  // The ids in list order.
  std::vector<u32> Ids();
  void Version(u32 v) {
    Env g = env();
    g[CurrentWorldRoot(g)].level_version() = v;
  }
  // The table entry of a name.
  // A guest heap block (the engine's memory hooks), released by the code under test.
  u32 Block(u32 size);
  // A game object with a model, its handle known to the handle fakes.
  u32 PlantObject(u32 handle);
  // A level object of the id with a data record whose model word is `model`.
  u32 PlantLevelObject(u32 id, u32 model);
  // A pool matrix with the position given and an identity rotation.
  u32 PoolMatrix(f32 x, f32 y, f32 z);
  std::vector<f32> Floats(u32 at, u32 count);
  // Gives the child a keyed motion of `count` keys (a block of one key for none): even keys
  // hold a pool matrix at (i + 1, 2, 3), odd ones none.
  struct KeyedBlocks {
    u32 record, data, keys;
  };
  KeyedBlocks GiveKeyedMotion(u32 child, s32 count);

  u32 owner = 0;
  u32 table = 0;
  u32 level_objects = 0;
  u32 paths = 0;
  u32 model_trees = 0;
  std::vector<std::string> log;
  // Object handle -> object; level-object id -> node.
  std::map<u32, u32> objects, level_nodes;
  std::vector<u32> stopped_sounds;
  u32 next_duplicate = 0x2000100;
  bool refuse_level_clone = false;

 private:
  std::vector<std::unique_ptr<void, void (*)(void*)>> fakes_;
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }
  u32 matrix_block_ = 0;
};

// "%08X" of a word.
std::string Hex(u32 v);

}  // namespace qv::game::testing
