// The texture effect table: ids and their gaps, removal, clearing, loading a texture from a
// dictionary file or an image folder, the per-kind dispatch of update, build and release,
// and the destructors.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::texture_effects_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using Method2 = Fake<u32(u32, u32, u32), Convention::kThiscall>;
using Method3 = Fake<u32(u32, u32, u32, u32), Convention::kThiscall>;
using VoidMethod2 = Fake<void(u32, u32, u32), Convention::kThiscall>;

// Guest address of the pointer through which SceneClockMs reaches the world root.
constexpr u32 kScene = 0x32FE3C;

// Gives each test an empty table in guest memory and replaces the picture and stream functions
// with fakes. Most fakes write a line to the log, so a test can check both which calls were made
// and their order.
class TextureEffects : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    fakes = std::make_unique<Fakes>(this);
    table = Allocate(16);
    // The same vtable value the destructor is later expected to write back.
    E().Store<u32>(table, 0x2BA020);
    E().Store<u32>(table + 4, 0);
  }
  Env E() { return Env{ctx, mem}; }
  // Passes the table as this. For methods that return nothing, the result has no meaning and the
  // tests ignore it.
  u32 Call(const char* name, auto... args) {
    return CallThiscall(testing::SymbolNamed(name), table, args...);
  }
  u32 First() { return E().Load<u32>(table + 4); }
  // Collects the ids by the next links at +20 and checks on the way that every previous link at
  // +24 names the entry just left, 0 for the head. One call therefore tests both directions of the
  // list.
  std::vector<u32> Ids() {
    std::vector<u32> ids;
    u32 previous = 0;
    for (u32 at = First(); at != 0; at = E().Load<u32>(at + 20)) {
      EXPECT_EQ(E().Load<u32>(at + 24), previous);
      previous = at;
      ids.push_back(E().Load<u32>(at));
    }
    return ids;
  }
  // An entry of the kind with a name, a texture and a state block from the engine's memory.
  u32 AddKind(u32 kind, u32 held) {
    const u32 id = Call("game::TextureEffectAddTexture", held);
    const u32 at = Call("game::TextureEffectFind", id);
    // The kind is written directly because adding always produces kind 0.
    E().Store<u32>(at + 4, kind);
    E().Store<u32>(at + 8, Block(4));
    // Kinds from 2 upwards get a block so that their release has something to free; kinds 0 and 1
    // start without state.
    E().Store<u32>(at + 16, kind >= 2 ? Block(8) : 0);
    return id;
  }
  // Uses the engine's allocator because the code under test gives these blocks back through the
  // engine's free.
  u32 Block(u32 size) { return E().Call(EngineMemory(E()).allocate(), size); }

  u32 table = 0;
  std::vector<std::string> log;
  // What the chunk search answers; a test sets it to 0 to stand for a file without a dictionary.
  u32 dictionary_chunk = 1;
  // The handle the open fake returns; 0 makes the open fail.
  u32 stream = 0x5100;
  // The fakes reach the log and the settable answers through the pointer to the fixture, so
  // changing a fixture field during a test changes what they return.
  struct Fakes {
    explicit Fakes(TextureEffects* owner) : t(owner) {}
    TextureEffects* t;
    void Log(std::string s) { t->log.push_back(std::move(s)); }
    std::string Text(u32 at) { return ReadGuestCString(t->mem, at, 256); }
    Fake<u32(u32)> release{sym::game::TextureRelease.address, [this](u32 x) {
                             Log("release " + std::to_string(x));
                             return 1u;
                           }};
    // Answers 0xC0 whatever was set before, so a successful dictionary load logs "destroy 192"
    // twice.
    Fake<u32()> get_current{sym::game::TexDictGetCurrent.address, [] { return 0xC0u; }};
    Fake<u32(u32)> set_current{sym::game::TexDictSetCurrent.address, [this](u32 d) {
                                 Log("current " + std::to_string(d));
                                 return d;
                               }};
    Fake<u32(u32)> destroy{sym::game::TexDictDestroy.address, [this](u32 d) {
                             Log("destroy " + std::to_string(d));
                             return 1u;
                           }};
    // 0xD1 is 209 in the log, the empty dictionary made before the file is opened.
    Fake<u32()> create{sym::game::TexDictCreate.address, [] { return 0xD1u; }};
    Fake<u32(u32, u32, u32)> open{
        sym::game::StreamOpen.address, [this](u32 k, u32 a, u32 p) {
          Log("open " + std::to_string(k) + " " + std::to_string(a) + " " + Text(p));
          return t->stream;
        }};
    Fake<u32(u32, u32, u32, u32)> find{sym::game::StreamFindChunk.address,
                                       [this](u32, u32 type, u32, u32) {
                                         Log("find " + std::to_string(type));
                                         return t->dictionary_chunk;
                                       }};
    // Not logged itself; its result 0xD2 shows up as 210 when it is made current and searched.
    Fake<u32(u32)> read{sym::game::TexDictStreamRead.address, [](u32) { return 0xD2u; }};
    Fake<u32(u32, u32)> close{sym::game::StreamClose.address, [this](u32, u32) {
                                Log("close");
                                return 1u;
                              }};
    Fake<u32(u32, u32)> find_texture{sym::game::TexDictFindTexture.address,
                                     [this](u32 d, u32 name) {
                                       Log("lookup " + std::to_string(d) + " " + Text(name));
                                       return t->texture;
                                     }};
    Fake<u32(u32)> set_path{sym::game::ImageSetSearchPath.address, [this](u32 p) {
                              Log("path " + Text(p));
                              return 1u;
                            }};
    Fake<u32(u32, u32)> texture_read{sym::game::TextureRead.address, [this](u32 name, u32 mask) {
                                       Log("read " + Text(name) + " " + std::to_string(mask));
                                       return t->texture;
                                     }};
    // The per-kind fakes log the entry's number counted from the first id, with the sub-kind in
    // front where one is passed.
    Method1 tick{sym::game::AnimTextureTickEntry.address, [this](u32, u32 e) {
                   Log("tick " + std::to_string(E(e)));
                   return 1u;
                 }};
    VoidMethod2 update{sym::game::ProcTextureUpdateEntry.address, [this](u32, u32 s, u32 e) {
                         Log("update " + std::to_string(s) + " " + std::to_string(E(e)));
                       }};
    Method1 anim_create{sym::game::AnimTextureCreateFromEntry.address, [this](u32, u32 e) {
                          Log("anim " + std::to_string(E(e)));
                          return 1u;
                        }};
    Method2 proc_from{sym::game::ProcTextureCreateFromEntry.address, [this](u32, u32 s, u32 e) {
                        Log("proc " + std::to_string(s) + " " + std::to_string(E(e)));
                        return 1u;
                      }};
    Method3 proc_create{sym::game::ProcTextureCreate.address,
                        [this](u32, u32 s, u32 slot, u32 tex) {
                          // The third argument is the address of the state field, so taking 16 off
                          // gives the entry whose id is logged.
                          Log("mirror " + std::to_string(s) + " " + std::to_string(E(slot - 16)) +
                              " " + std::to_string(tex));
                          return 1u;
                        }};
    // The real destroys free the state and clear +16; these do the same.
    Method1 anim_destroy{sym::game::AnimTextureDestroyEntry.address, [this](u32, u32 e) {
                           Log("anim destroy " + std::to_string(E(e)));
                           Drop(e);
                           return 1u;
                         }};
    VoidMethod2 proc_destroy{
        sym::game::ProcTextureDestroyEntry.address, [this](u32, u32 s, u32 e) {
          Log("proc destroy " + std::to_string(s) + " " + std::to_string(E(e)));
          Drop(e);
        }};
    // Subtracts the first id to keep the log short: 0x01000003 becomes 3. It takes an entry
    // address, unlike the fixture's function of the same name.
    u32 E(u32 entry) { return t->E().Load<u32>(entry) - 0x01000000; }
    // Frees the state block before clearing the field, since the field holds the only address of
    // the block.
    void Drop(u32 entry) {
      Env g = t->E();
      g.Call(EngineMemory(g).free(), g.Load<u32>(entry + 16));
      g.Store<u32>(entry + 16, 0);
    }
  };
  // A plain number is enough where the texture is only passed along. The loading test puts real
  // memory here because the filter byte is written into it.
  u32 texture = 0x7000;
  std::unique_ptr<Fakes> fakes;
};

// Removes id 2 out of 0 to 3 and adds again, expecting the new entry to take the freed id and its
// old place in the list.
TEST_F(TextureEffects, TextureEffectAddFillsTheFirstGapAndReusesRemovedIds) {
  EXPECT_EQ(Call("game::TextureEffectInsertPoint"), 0u);
  EXPECT_EQ(Call("game::TextureEffectAdd"), 0x01000000u);
  EXPECT_EQ(Call("game::TextureEffectAdd"), 0x01000001u);
  EXPECT_EQ(Call("game::TextureEffectAdd"), 0x01000002u);
  EXPECT_EQ(Call("game::TextureEffectAdd"), 0x01000003u);
  EXPECT_EQ(Call("game::TextureEffectRemove", 0x01000002u), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{0x01000000, 0x01000001, 0x01000003}));
  // Entry 3 follows entry 1, a step of 2, so entry 1 is the insert point.
  EXPECT_EQ(Call("game::TextureEffectInsertPoint"), Call("game::TextureEffectFind", 0x01000001u));
  EXPECT_EQ(Call("game::TextureEffectAddTexture", 0x7777u), 0x01000002u);
  EXPECT_EQ(Ids(), (std::vector<u32>{0x01000000, 0x01000001, 0x01000002, 0x01000003}));
  const u32 added = Call("game::TextureEffectLookup", 0x01000002u);
  EXPECT_EQ(E().Load<u32>(added + 12), 0x7777u);
  EXPECT_EQ(E().Load<u32>(added + 4), 0u);
  EXPECT_EQ(Call("game::TextureEffectNext", added), Call("game::TextureEffectFind", 0x01000003u));
  EXPECT_EQ(Call("game::TextureEffectFind", 0x01000009u), 0u);
  Call("game::TextureEffectCount");
  // The count is read from the table at +8, as the method stores it and returns nothing.
  EXPECT_EQ(E().Load<u32>(table + 8), 4u);
  // The table takes over the reference it was given.
  Call("game::TextureEffectClear");
  // 0x7777 is 30583. The other three entries hold texture 0, so a single release is logged.
  EXPECT_EQ(log, (std::vector<std::string>{"release 30583"}));
  EXPECT_EQ(First(), 0u);
  ExpectNoLeaks();
}

TEST_F(TextureEffects, TextureEffectAddWhoseAllocationFailsAnswersZeroAndChangesNothing) {
  Call("game::TextureEffectAdd");
  // Makes the next allocation fail, which is the one for the entry itself; the list must keep its
  // single id.
  FailAllocation(1);
  EXPECT_EQ(Call("game::TextureEffectAdd"), 0u);
  EXPECT_EQ(Ids(), (std::vector<u32>{0x01000000}));
  Call("game::TextureEffectTableReset");
  ExpectNoLeaks();
}

TEST_F(TextureEffects, TextureEffectRemoveOfTheFirstAndTheOnlyEntry) {
  Call("game::TextureEffectAdd");
  Call("game::TextureEffectAdd");
  // An id that was never given out answers 0 and leaves both entries in place.
  EXPECT_EQ(Call("game::TextureEffectRemove", 0x01000005u), 0u);
  EXPECT_EQ(Call("game::TextureEffectRemove", 0x01000000u), 1u);
  // The second entry is now the head, and Ids also checks that its previous link was reset to 0.
  EXPECT_EQ(Ids(), (std::vector<u32>{0x01000001}));
  EXPECT_EQ(Call("game::TextureEffectRemove", 0x01000001u), 1u);
  EXPECT_EQ(First(), 0u);
  // Clearing an empty table does nothing.
  Call("game::TextureEffectClear");
  // The entries had neither texture nor state, so neither the removals nor the clearing reach a
  // logged fake.
  EXPECT_TRUE(log.empty());
  ExpectNoLeaks();
}

TEST_F(TextureEffects, TextureEffectUpdateAllBuildAndReleaseDispatchByKind) {
  const u32 kinds[] = {0, 1, 2, 4, 8, 16};
  // The six entries get the numbers 0 to 5, so kind 4 is entry 3 and kind 16 is entry 5. Their
  // textures are 0x7100 plus the kind, which tells the releases apart in the log.
  for (const u32 kind : kinds) AddKind(kind, 0x7100 + kind);
  Call("game::TextureEffectUpdateAll");
  // Entries 0 and 1 are missing because their kinds have nothing to step.
  EXPECT_EQ(log, (std::vector<std::string>{"tick 2", "update 0 3", "update 1 4", "update 2 5"}));
  log.clear();
  for (u32 at = First(); at != 0; at = E().Load<u32>(at + 20)) {
    // The create fakes only log, so the state blocks from AddKind stay in place for the release
    // below.
    Call("game::TextureEffectBuildState", at);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"anim 2", "proc 0 3", "proc 1 4", "mirror 2 5 0"}));
  // Kinds 0 and 1 have no state; a block found there is freed on release.
  const u32 first = First();
  // Not an allocated block, which is enough here because building overwrites the field and does
  // not free it.
  E().Store<u32>(first + 16, 0x1234);
  Call("game::TextureEffectBuildState", first);
  EXPECT_EQ(E().Load<u32>(first + 16), 0u);
  log.clear();
  // This one is a real block: clearing frees it without a log line, and the leak check at the end
  // accounts for it.
  E().Store<u32>(first + 16, Block(8));
  Call("game::TextureEffectClear");
  // Within each entry the state is destroyed before the texture is released. The numbers are the
  // textures: 28928 is 0x7100 and 28944 is 0x7110.
  EXPECT_EQ(log, (std::vector<std::string>{"release 28928", "release 28929", "anim destroy 2",
                                           "release 28930", "proc destroy 0 3", "release 28932",
                                           "proc destroy 1 4", "release 28936", "proc destroy 2 5",
                                           "release 28944"}));
  EXPECT_EQ(First(), 0u);
  ExpectNoLeaks();
}

// Goes through a full dictionary load, a file without the chunk, a file that does not open, an
// image folder and an unknown source.
TEST_F(TextureEffects, TextureEffectLoadTextureFromADictionaryFileOrAnImageFolder) {
  PlantTextAt(0x2D0E00, "");  // the data-folder prefix: names stay as given
  // 84 bytes, so that the filter word at +80 lies inside the block.
  texture = Allocate(84);
  const u32 name = PlantText("water");
  const u32 path = PlantText("lvl/tex.txd");
  E().Store<u32>(texture + 80, 0x11223301);
  EXPECT_EQ(Call("game::TextureEffectLoadTexture", name, 1u, path), texture);
  // The stream is closed before the old dictionary is replaced, and the lookup goes to 210, the
  // dictionary just read. The slash in the path has become a backslash.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy 192", "current 209", "open 2 1 lvl\\tex.txd",
                                           "find 22", "close", "destroy 192", "current 210",
                                           "lookup 210 water"}));
  EXPECT_EQ(E().Load<u32>(texture + 80), 0x11223302u);
  log.clear();
  dictionary_chunk = 0;
  EXPECT_EQ(Call("game::TextureEffectLoadTexture", name, 1u, path), 0u);
  // Even without the chunk the stream is closed, and nothing is looked up after that.
  EXPECT_EQ(log.back(), "close");
  log.clear();
  stream = 0;
  // Puts a different filter in the low byte, so the check after the image load proves that this
  // path writes it as well.
  E().Store<u32>(texture + 80, 0x11223304);
  EXPECT_EQ(Call("game::TextureEffectLoadTexture", name, 1u, path), 0u);
  // The three calls are the destroy, the new current dictionary and the open; without a stream
  // there is nothing to close.
  EXPECT_EQ(log.size(), 3u);  // a new empty dictionary stays current
  log.clear();
  EXPECT_EQ(Call("game::TextureEffectLoadTexture", name, 0u, path), texture);
  // The search path has to be set before the read. The dictionary is not touched at all on this
  // path.
  EXPECT_EQ(log, (std::vector<std::string>{"path lvl\\tex.txd", "read water 0"}));
  EXPECT_EQ(E().Load<u32>(texture + 80), 0x11223302u);
  log.clear();
  // A source of 3 matches neither branch, so the answer is 0 without a single call.
  EXPECT_EQ(Call("game::TextureEffectLoadTexture", name, 3u, path), 0u);
  EXPECT_TRUE(log.empty());
  ExpectNoLeaks();
}

TEST_F(TextureEffects, TextureEffectTableHelpers) {
  const u32 scene = Allocate(68);
  E().Store<u32>(kScene, scene);
  // The time is read at +56 of the world root, inside the 68 bytes allocated above.
  E().Store<u32>(scene + 56, 12345);
  EXPECT_EQ(CallCdecl(sym::game::SceneClockMs.address), 12345u);
  const Fake<u32(u32, u32)> strcpy_hook{[](Env& e, u32 d, u32 s) { return GuestStrcpy(e, d, s); }};
  const Fake<u32(u32)> strlen_hook{[](Env& e, u32 s) { return GuestStrlen(e, s); }};
  // StringDuplicate calls through these two guest slots, the first for the copy and the second for
  // the length, so both must be filled before it runs.
  E().Store<u32>(0x352B38, strcpy_hook.address());
  E().Store<u32>(0x352B5C, strlen_hook.address());
  const u32 copy = Call("game::StringDuplicate", PlantText("frame01"));
  EXPECT_EQ(ReadGuestCString(mem, copy, 64), "frame01");
  // Seven characters and the terminator.
  EXPECT_EQ(BlockSize(copy), 8u);
  CallThiscall<void>(sym::game::EngineFreeIfSet.address, table, copy);
  CallThiscall<void>(sym::game::EngineFreeIfSetCopy.address, table, 0u);
  FailAllocation(1);
  // With the allocation failing, the method must return 0 before it copies anything.
  EXPECT_EQ(Call("game::StringDuplicate", PlantText("x")), 0u);
  CallThiscall<void>(sym::game::TextureReleaseIfSet.address, table, 0u);
  CallThiscall<void>(sym::game::TextureReleaseIfSet.address, table, 0x99u);
  // Only the call with 0x99, which is 153, reaches the release; the one with 0 stops at the check.
  EXPECT_EQ(log, (std::vector<std::string>{"release 153"}));
  // Wipes the vtable first, so that finding the value again proves the destructor wrote it.
  E().Store<u32>(table, 0);
  EXPECT_EQ(Call("game::TextureEffectTableDestructor"), table);
  EXPECT_EQ(E().Load<u32>(table), 0x2BA020u);
  // With bit 0 of the flags clear, the table is destroyed but its memory is not freed, and its
  // address comes back.
  EXPECT_EQ(Call("game::TextureEffectTableDeleteCopy", 0u), table);
  ExpectNoLeaks();
}

}  // namespace
}  // namespace qv::game::texture_effects_test
