// The world holder: its chunk over the engine's memory streams, the default and the level
// world with their render states, clearing, the fatal texts and the render step.

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/geometry.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::world_holder_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;

// Calls the holder's routines in guest memory and judges them by their return values, the holder's
// words and an ordered log of what they asked of the engine. The stream routines are not faked, so
// a written chunk is closed, checked byte by byte and fed back to the reader. World creation,
// reading, drawing and destruction go to fakes that answer with values the test sets. The holder
// is nine words, among them the world at +4, the name at +8, a block at +20 that is owned when +12
// is set, and two saved words at +28 and +32.
constexpr u32 kLevelStreamWord = 0x32FE2C;
constexpr u32 kSceneWord = 0x32FE3C;
// Zero makes the render step draw the world and nothing else; 1 puts the install, locate and
// restore calls around the drawing.
constexpr u32 kSwitch = 0x3319C8;

// Copies the bytes because fields that follow a name are not aligned: after "level1" the next word
// starts at 23. There is no bounds check, so tests assert the size of the chunk first.
u32 Word(const std::vector<u8>& bytes, size_t at) {
  u32 w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// The members hold both the fakes' answers and their log, so a test sets an answer, calls a
// routine and compares the lines. The log grows across calls; a test that makes several has to
// clear it in between or expect the earlier lines too.
class WorldHolder : public GameFixture {
 protected:
  // The order matters: the base fixture must be up before anything is planted or called, and the
  // stream module must be open before a test opens a stream. The fakes come last, once the holder
  // exists. If the assertion fails, the test body is skipped but TearDown still runs, and
  // resetting the empty fakes pointer does nothing.
  void SetUp() override {
    GameFixture::SetUp();
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    // These are the addresses of the fatal messages. Planting a distinct text at each one lets a
    // test tell from the debug break alone which check stopped the routine.
    for (const auto& [at, text] :
         {std::pair{0x2B9E70u, "no default world"}, std::pair{0x2B9F70u, "no world chunk"},
          std::pair{0x2B9F24u, "world unreadable"}, std::pair{0x2B9ED8u, "world error"},
          std::pair{0x2B9E9Cu, "render failed"}}) {
      PlantTextAt(at, text);
    }
    // Nine words of 4 bytes, all zeroed, because the routines read a zero world, name or block as
    // absent.
    holder = Allocate(36);
    for (u32 i = 0; i < 9; ++i) E().Store<u32>(holder + 4 * i, 0);
    fakes = std::make_unique<Fakes>(this);
  }
  // Undoes SetUp in reverse, so the stream module is closed while the base fixture is still up.
  void TearDown() override {
    fakes.reset();
    CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
              qv::testing::kStreamModuleBlockOffset, 4u);
    GameFixture::TearDown();
  }
  Env E() { return Env{ctx, mem}; }
  // A memory stream for reading is described by two words, the address of the bytes and their
  // count, so the bytes are planted in guest memory first and the pair points at them.
  u32 OpenRead(const std::vector<u8>& bytes) {
    const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
    const u32 data = Allocate(8);
    E().Store<u32>(data, buffer);
    E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
    return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
  }
  u32 OpenWrite() {
    return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
  }
  // Closing a written stream fills the pair at out with the buffer's address and size. The bytes
  // are copied to the host before the buffer goes back through the engine's free, so the result
  // outlives both; the stream itself is finished after this call.
  std::vector<u8> CloseWritten(u32 stream) {
    const u32 out = Allocate(8);
    CallCdecl(sym::game::StreamClose.address, stream, out);
    std::vector<u8> bytes(E().Load<u32>(out + 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = E().Load<u8>(E().Load<u32>(out) + i);
    E().Call(EngineMemory(E()).free(), E().Load<u32>(out));
    return bytes;
  }
  void Close(u32 stream) { CallCdecl(sym::game::StreamClose.address, stream, 0u); }
  // A level stream holding an empty world chunk, as the world reader finds it.
  u32 LevelStreamWithWorldChunk() {
    const u32 w = OpenWrite();
    CallCdecl(sym::game::StreamWriteChunkHeader.address, w, 11u, 0u, 0x33002u, 0xFFFFu);
    return OpenRead(CloseWritten(w));
  }
  // The name comes from the engine's allocator because the holder owns it and clearing gives it
  // back; a planted text would not do. The size counts the terminator, so "level1" takes 7 bytes.
  u32 NameOf(const char* text) {
    const u32 size = static_cast<u32>(std::strlen(text)) + 1;
    const u32 block = E().Call(EngineMemory(E()).allocate(), size);
    PlantTextAt(block, text);
    return block;
  }

  u32 holder = 0;
  std::vector<std::string> log;
  // The fakes read these three answers when they are called, not when they are built, so a test
  // can change them at any point. A zero world stands for a failed create or read, and a zero
  // render result for a failed draw.
  u32 world_to_make = 0x4000;
  u32 take_world = 1;
  u32 render_result = 1;
  // Held through a pointer so that the fakes can be built late in SetUp and dropped early in
  // TearDown. The owner pointer has to stay the first member: members are initialised in
  // declaration order, and each lambda copies it while its fake is being built.
  struct Fakes {
    explicit Fakes(WorldHolder* owner) : t(owner) {}
    WorldHolder* t;
    Fake<u32(u32, u32)> state{
        sym::game::EngineSetRenderState.address, [t = t](u32 s, u32 v) {
          t->log.push_back("state " + std::to_string(s) + " " + std::to_string(v));
          return 1u;
        }};
    // Logs the six floats of the box as whole numbers, so 10.0 becomes "10". A fraction would be
    // cut off and go unnoticed.
    Fake<u32(u32)> create{sym::game::WorldCreate.address, [t = t](Env& e, u32 box) {
                            std::string b = "create";
                            for (u32 i = 0; i < 6; ++i) {
                              b += " " + std::to_string(static_cast<int>(e.Load<f32>(box + 4 * i)));
                            }
                            t->log.push_back(b);
                            return t->world_to_make;
                          }};
    Fake<u32(u32)> read{sym::game::WorldStreamRead.address, [t = t](u32) {
                          t->log.push_back("read world");
                          return t->world_to_make;
                        }};
    Fake<u32(u32)> destroy{sym::game::WorldDestroy.address, [t = t](u32 w) {
                             t->log.push_back("destroy " + std::to_string(w));
                             return 1u;
                           }};
    // This call leaves no line in the log, so the expected lists do not show that it was made.
    Fake<u32(u32)> take{sym::game::PvsWorldHasVisibility.address,
                        [t = t](u32) { return t->take_world; }};
    Fake<u32(u32)> render{sym::game::WorldRender.address, [t = t](u32 w) {
                            t->log.push_back("render " + std::to_string(w));
                            return t->render_result;
                          }};
  };
  std::unique_ptr<Fakes> fakes;
};

// State and value pairs in the order they are set once a world is in the holder. The same list
// follows "read world" for a named holder and "create" for the default world, so a change to
// either path shows up here.
const std::vector<std::string> kStates = {"state 12 1", "state 10 5", "state 11 6",
                                          "state 19 1", "state 7 2",  "state 9 6"};

// Round trip of a holder that has a name but no world. The holder is written, its bytes are
// checked, and a second, zeroed holder reads them back while the world itself comes from a
// separate level stream.
TEST_F(WorldHolder, WorldHolderWriteAndReadANamedHolder) {
  E().Store<u32>(holder + 8, NameOf("level1"));
  E().Store<u32>(holder + 32, 0x11111111);
  E().Store<u32>(holder + 28, 0x22222222);
  const u32 w = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderWrite.address, holder, w), 1u);
  const std::vector<u8> bytes = CloseWritten(w);
  // A 12-byte header, 4 for the length, 7 for "level1" with its terminator and 8 for the two words
  // make 31. The header's size is only 11, 4 + 7, so the two words lie behind the chunk: +32 at
  // 23, then +28 at 27.
  ASSERT_EQ(bytes.size(), 12u + 4 + 7 + 8);
  EXPECT_EQ(Word(bytes, 0), 0x026AA617u);
  EXPECT_EQ(Word(bytes, 4), 11u);
  EXPECT_EQ(Word(bytes, 12), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 16)), "level1");
  EXPECT_EQ(Word(bytes, 23), 0x11111111u);
  EXPECT_EQ(Word(bytes, 27), 0x22222222u);

  const u32 level = LevelStreamWithWorldChunk();
  E().Store<u32>(kLevelStreamWord, level);
  const u32 fresh = Allocate(36);
  for (u32 i = 0; i < 9; ++i) E().Store<u32>(fresh + 4 * i, 0);
  const u32 r = OpenRead(bytes);
  // With the visibility answer at 0, the read must take the switch from 7 to 0. The 7 is there so
  // that a word left untouched would be noticed.
  take_world = 0;
  E().Store<u32>(kSwitch, 7);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRead.address, fresh, r), 1u);
  std::vector<std::string> expected = {"read world"};
  expected.insert(expected.end(), kStates.begin(), kStates.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(E().Load<u32>(fresh + 4), 0x4000u);
  // The reader also keeps an address 80 bytes into the world. The fake world 0x4000 is never
  // dereferenced here, only offset.
  EXPECT_EQ(E().Load<u32>(fresh + 24), 0x4000u + 80);
  EXPECT_EQ(E().Load<u32>(fresh + 32), 0x11111111u);
  EXPECT_EQ(E().Load<u32>(fresh + 28), 0x22222222u);
  EXPECT_EQ(E().Load<u32>(kSwitch), 0u);
  EXPECT_EQ(ReadGuestCString(mem, E().Load<u32>(fresh + 8), 64), "level1");
  Close(r);
  Close(level);
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::DestroyWorld.address, fresh), 1u);
  // 16384 is 0x4000, the world that the fake reader handed out.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy 16384"}));
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderClear.address, holder), 1u);
}

// A named holder's chunk carries its world where the reader, on the level stream it writes
// to, looks for it: after the name, before the two words.
TEST_F(WorldHolder, WorldHolderWritesItsWorldWhereTheReaderBringsItIn) {
  constexpr u32 kWorld = 0x5000;
  u32 written_world = 0;
  // Stands in for the world writer with a bare header of type 11, the chunk the holder's reader
  // looks for, and notes which world it was asked to write.
  Fake<u32(u32, u32)> write_world{
      sym::game::WorldStreamWrite.address, [&](Env& e, u32 world, u32 stream) {
        written_world = world;
        e.Call(sym::game::StreamWriteChunkHeader, stream, 11u, 0u, 0x33002u, 0xFFFFu);
        return world;
      }};
  E().Store<u32>(holder + 4, kWorld);
  E().Store<u32>(holder + 8, NameOf("room"));
  E().Store<u32>(holder + 32, 0x55);
  E().Store<u32>(holder + 28, 0x66);
  const u32 w = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderWrite.address, holder, w), 1u);
  const std::vector<u8> bytes = CloseWritten(w);
  EXPECT_EQ(written_world, kWorld);
  // "room" takes 5 bytes, so the world's header starts at 12 + 4 + 5 = 21 and the two words follow
  // its 12 bytes, 41 in all. The size in the holder's header stays 4 + 5 = 9 and does not count
  // the world.
  ASSERT_EQ(bytes.size(), 12u + 4 + 5 + 12 + 8);
  EXPECT_EQ(Word(bytes, 4), 4u + 5);
  EXPECT_EQ(Word(bytes, 21), 11u);

  const u32 fresh = Allocate(36);
  for (u32 i = 0; i < 9; ++i) E().Store<u32>(fresh + 4 * i, 0);
  const u32 r = OpenRead(bytes);
  // The level stream and the holder's stream are the same one here, so the world is found only if
  // the reader stands right behind the name when it starts looking.
  E().Store<u32>(kLevelStreamWord, r);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRead.address, fresh, r), 1u);
  EXPECT_EQ(log.front(), "read world");
  EXPECT_EQ(E().Load<u32>(fresh + 4), 0x4000u);
  EXPECT_EQ(ReadGuestCString(mem, E().Load<u32>(fresh + 8), 64), "room");
  EXPECT_EQ(E().Load<u32>(fresh + 32), 0x55u);
  EXPECT_EQ(E().Load<u32>(fresh + 28), 0x66u);
  Close(r);
  log.clear();
  // The world 0x5000 was only a number for the writer, so it is taken out before clearing and just
  // the name is released.
  E().Store<u32>(holder + 4, 0);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderClear.address, holder), 1u);
  EXPECT_EQ(CallThiscall(sym::game::DestroyWorld.address, fresh), 1u);
}

// A holder without a name writes its length alone, as its reader takes it: the member
// written after it is found where the holder's chunk ends.
TEST_F(WorldHolder, WorldHolderReadOfAnUnnamedHolderMakesTheDefaultWorld) {
  E().Store<u32>(holder + 32, 0x33);
  E().Store<u32>(holder + 28, 0x44);
  const u32 w = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderWrite.address, holder, w), 1u);
  // A chunk of another type placed directly behind the holder's. It would be missed if the reader
  // took more bytes than the writer gave.
  CallCdecl(sym::game::StreamWriteChunkHeader.address, w, 0x026AA600u, 0u, 0x33002u, 0xFFFFu);
  const std::vector<u8> bytes = CloseWritten(w);
  // 12 for the header, 4 for a zero length and 12 for the following chunk's header. The words at
  // +28 and +32 are not written, although both were set.
  ASSERT_EQ(bytes.size(), 12u + 4 + 12);
  EXPECT_EQ(Word(bytes, 4), 4u);
  EXPECT_EQ(Word(bytes, 12), 0u);
  EXPECT_EQ(Word(bytes, 16), 0x026AA600u);

  E().Store<u32>(holder + 32, 0);
  E().Store<u32>(holder + 28, 0);
  const u32 r = OpenRead(bytes);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRead.address, holder, r), 1u);
  // The default world's box has its corner at +10 on all three axes first, then the one at -10.
  std::vector<std::string> expected = {"create 10 10 10 -10 -10 -10"};
  expected.insert(expected.end(), kStates.begin(), kStates.end());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(E().Load<u32>(holder + 4), 0x4000u);
  EXPECT_EQ(E().Load<u32>(holder + 8), 0u);
  EXPECT_EQ(E().Load<u32>(holder + 32), 0u);
  // Finding the next chunk after the read shows that the stream was left exactly at the end of the
  // holder's chunk.
  EXPECT_EQ(CallCdecl(sym::game::StreamFindChunk.address, r, 0x026AA600u, 0u, 0u), 1u);
  Close(r);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRead.address, holder, 0u), 0u);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderWrite.address, holder, 0u), 0u);
}

// In each case the reader still returns 1 but makes no world, sets no state and stores no name, so
// a caller cannot tell these cases from the return value.
TEST_F(WorldHolder, WorldHolderReadLeavesTheHolderAloneForAMissingOrOverlongName) {
  struct Case {
    u32 type;
    u32 size;
    u32 length;
  };
  // In turn: a type that is not the holder's; a length of 100 in a chunk of 7 bytes; a length of 4
  // where only 3 bytes remain after the length word, one too many; and a chunk of 2 bytes, too
  // short for the length word itself.
  for (const Case c : {Case{0x026AA618, 8, 0}, Case{0x026AA617, 4 + 3, 100},
                       Case{0x026AA617, 4 + 3, 4}, Case{0x026AA617, 2, 1}}) {
    SCOPED_TRACE(c.length);
    const u32 w = OpenWrite();
    CallCdecl(sym::game::StreamWriteChunkHeader.address, w, c.type, c.size, 0x33002u, 0xFFFFu);
    const u32 payload = Allocate(8);
    E().Store<u32>(payload, c.length);
    // The bytes "abc" and a zero. All 8 payload bytes are written whatever size the header claims,
    // so in the third case the terminator lies just outside the chunk.
    E().Store<u32>(payload + 4, 0x636261);
    CallCdecl(sym::game::StreamWrite.address, w, payload, 8u);
    const u32 r = OpenRead(CloseWritten(w));
    EXPECT_EQ(CallThiscall(sym::game::WorldHolderRead.address, holder, r), 1u);
    Close(r);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(E().Load<u32>(holder + 4), 0u);
    EXPECT_EQ(E().Load<u32>(holder + 8), 0u);
  }
}

// Clearing an empty holder succeeds and calls nothing. A full one loses its world, name and block
// and has +4 to +20 zeroed, which is what makes clearing it again harmless.
TEST_F(WorldHolder, WorldHolderClearFreesWhatItOwns) {
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderClear.address, holder), 1u);
  EXPECT_TRUE(log.empty());
  E().Store<u32>(holder + 4, 0x77);
  E().Store<u32>(holder + 8, NameOf("n"));
  E().Store<u32>(holder + 12, 1);
  E().Store<u32>(holder + 16, 5);
  E().Store<u32>(holder + 20, NameOf("block"));
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderClear.address, holder), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy 119"}));
  for (const u32 at : {4u, 8u, 12u, 16u, 20u}) EXPECT_EQ(E().Load<u32>(holder + at), 0u) << at;
  // Without +12 the block is not the holder's.
  E().Store<u32>(holder + 20, 0x99);
  const u32 heap_holder = CallCdecl(sym::game::CrtOperatorNew.address, 36u);
  for (u32 i = 0; i < 9; ++i) E().Store<u32>(heap_holder + 4 * i, 0);
  // With 0 the block stays allocated: its first word can still be read, and the second routine is
  // given the same holder. Both return the address they were given.
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderDelete.address, heap_holder, 0u), heap_holder);
  EXPECT_EQ(E().Load<u32>(heap_holder), 0x2B9E68u);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderDeleteCopy.address, heap_holder, 1u), heap_holder);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderClear.address, holder), 1u);
  EXPECT_EQ(E().Load<u32>(holder + 20), 0x99u);
}

TEST_F(WorldHolder, EachFatalTextReachesTheDebugBreak) {
  // Runs one call and returns the text of the debug break it ended in, or an empty string when it
  // came back normally, so a missing break fails the comparison instead of ending the test.
  const auto fatal = [&](auto call) -> std::string {
    try {
      call();
    } catch (const GuestDebugBreak& b) {
      return b.text;
    }
    return "";
  };
  world_to_make = 0;
  EXPECT_EQ(fatal([&] { CallThiscall(sym::game::CreateWorld.address, holder); }),
            "no default world");
  const u32 name = PlantText("w");
  // Twelve zero bytes read as one header of type 0 and size 0, so the search for the world chunk
  // runs to the end without a match.
  const u32 empty = OpenRead(std::vector<u8>(12, 0));
  E().Store<u32>(kLevelStreamWord, empty);
  EXPECT_EQ(fatal([&] { CallThiscall(sym::game::LoadWorld.address, holder, name); }),
            "no world chunk");
  Close(empty);
  // The chunk is found this time, but world_to_make is still 0 and the read gives no world.
  u32 level = LevelStreamWithWorldChunk();
  E().Store<u32>(kLevelStreamWord, level);
  EXPECT_EQ(fatal([&] { CallThiscall(sym::game::LoadWorld.address, holder, name); }),
            "world unreadable");
  Close(level);
  world_to_make = 0x4000;
  level = LevelStreamWithWorldChunk();
  E().Store<u32>(kLevelStreamWord, level);
  // The world is read successfully now, so the error reported here, with 1 and 22 in its two
  // words, is the only thing left to stop the load.
  Fake<u32(u32)> error(sym::game::ErrorGet.address, [](Env& e, u32 out) {
    e.Store<u32>(out, 1);
    e.Store<u32>(out + 4, 22);
    return out;
  });
  EXPECT_EQ(fatal([&] { CallThiscall(sym::game::LoadWorld.address, holder, name); }),
            "world error");
  Close(level);
  CallThiscall(sym::game::WorldHolderClear.address, holder);
}

// Covers the four outcomes of the render step: no world returns 0 without drawing, a plain draw, a
// draw framed by the visibility calls, and a failed draw that ends in the debug break.
TEST_F(WorldHolder, WorldHolderRenderPlainAndFramedByTheGeometryListPass) {
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRender.address, holder), 0u);
  EXPECT_TRUE(log.empty());
  const u32 world = Allocate(128);
  const std::string wname = std::to_string(world);
  E().Store<u32>(holder + 4, world);
  E().Store<u32>(kSwitch, 0);
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRender.address, holder), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"render " + wname}));

  // Framed: the world's callback is swapped for the pass and back.
  const u32 world_callback = world + 100;
  E().Store<u32>(world_callback, 0xCA11);
  const u32 scene = Allocate(68);
  const u32 camera_holder = Allocate(200);
  const u32 camera = Allocate(16);
  const u32 frame = Allocate(16);
  const u32 matrix = Allocate(64);
  // The chain that leads to the viewer: the scene word, +24 in the scene, +0xC0 in what that
  // names, +4 in the camera, and then the frame whose world matrix is asked for.
  E().Store<u32>(kSceneWord, scene);
  E().Store<u32>(scene + 24, camera_holder);
  E().Store<u32>(camera_holder + 0xC0, camera);
  E().Store<u32>(camera + 4, frame);
  u32 saved = 0;
  // Saves the callback at +100 and puts a marker in its place; the restore fake writes the saved
  // one back. The last check on 0xCA11 therefore holds only if both were called, in this order.
  Fake<u32(u32)> install(sym::game::PvsHookRenderCallback.address, [&](Env& e, u32 w) {
    log.push_back("install");
    saved = e.Load<u32>(w + 100);
    e.Store<u32>(w + 100, 0xFA55);
    return 1u;
  });
  Fake<u32(u32)> world_matrix(sym::game::FrameGetWorldMatrix.address, [&](u32 f) {
    EXPECT_EQ(f, frame);
    return matrix;
  });
  // Logs the distance from the start of the matrix. The expected 48 is its fourth row of 16 bytes.
  Fake<u32(u32, u32)> visit(sym::game::PvsLocateViewer.address, [&](u32 w, u32 at) {
    log.push_back("visit " + std::to_string(w) + " " + std::to_string(at - matrix));
    return 1u;
  });
  Fake<u32(u32)> restore(sym::game::PvsUnhookRenderCallback.address, [&](Env& e, u32 w) {
    log.push_back("restore");
    e.Store<u32>(w + 100, saved);
    return 1u;
  });
  E().Store<u32>(kSwitch, 1);
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::WorldHolderRender.address, holder), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"install", "visit " + wname + " 48", "render " + wname,
                                           "restore"}));
  EXPECT_EQ(E().Load<u32>(world_callback), 0xCA11u);

  // The switch goes back to 0 so that the failure comes from the plain draw, with no hook
  // installed when the break unwinds the call.
  render_result = 0;
  E().Store<u32>(kSwitch, 0);
  try {
    CallThiscall(sym::game::WorldHolderRender.address, holder);
    ADD_FAILURE() << "no debug break";
  } catch (const GuestDebugBreak& b) {
    EXPECT_EQ(b.text, "render failed");
  }
}

}  // namespace
}  // namespace qv::game::world_holder_test
