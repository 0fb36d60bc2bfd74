#pragma once
// A game fixture holding an object table built by its own constructor, with the engine's
// stream module open, the list node's virtual table planted, the engine's string routines
// as fakes that work on guest text, and planted objects and clips whose virtual tables copy
// them (slot 1) and log their deletion (slot 3).

#include <string>
#include <vector>

#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class TableFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  Env E() { return Env{ctx, mem}; }
  ObjectTable T() { return E()[Guest<ObjectTable>{table}]; }
  Object O(u32 at) { return E()[Guest<Object>{at}]; }
  Resource R(u32 at) { return E()[Guest<Resource>{at}]; }
  std::string Text(u32 at, u32 limit = 300);
  void SetText(u32 at, const std::string& text);

  // A new table at a fresh block, built by its constructor.
  u32 NewTable();
  // An object (clip) planted and inserted at the back of the list of `into` (the table).
  u32 AddObject(const std::string& name, u32 handle, u32 model = 0, u32 into = 0);
  u32 AddClip(const std::string& file_name, const std::string& name, u32 handle, u32 into = 0);
  // A planted object or clip with the class's virtual table, in no list.
  u32 NewObject(const std::string& name, u32 handle, u32 model = 0);
  u32 NewClip(const std::string& file_name, const std::string& name, u32 handle);
  std::vector<u32> Payloads(const ObjectList& list);
  std::vector<u32> Handles(const ObjectList& list);

  // The scene record the game root points to, with its world holder.
  void PlantScene(u32 world);

  u32 OpenRead(const std::vector<u8>& bytes);
  u32 OpenWrite();
  std::vector<u8> CloseWrite(u32 stream);

  u32 table = 0;
  u32 object_vtable = 0;
  u32 clip_vtable = 0;
  u32 scene = 0;
  u32 holder = 0;
  std::vector<u32> deleted;  // payloads whose slot 3 ran
  std::vector<u32> copies;   // copies made by slot 1
  u32 compare_calls = 0;
  u32 length_calls = 0;

 private:
  struct Fakes;
  Fakes* fakes_ = nullptr;
};

}  // namespace qv::game::testing
