/*
 * Gives tests a fixture that holds the shell's state block at a fixed guest address, the answers
 * its fakes draw on, and helpers that prepare streams and a loaded level. The fakes live in one
 * object that points back to the fixture, so a callback can reach the log and the plain fields a
 * test sets beforehand. A test that needs real stream work calls StreamsOn first, while one that
 * only needs a level in memory calls PlantLevel.
 */
#pragma once
// The shell object over a cleared state block, with the level file's names and the texture
// dictionaries planted, the engine's streams open, and every function it calls faked and
// logged in order.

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
#include "game/common/guest_text.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::shell_testing {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;

// The word 20 bytes into this block, 0x32FE2C, is the level stream word that the dictionary
// table's tests set.
constexpr u32 kShell = 0x32FE18;
using Method = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using Routine = Fake<u32()>;
using VoidMethod = Fake<void(u32), Convention::kThiscall>;
using VoidRoutine = Fake<void()>;

class Shell : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  Env E() { return Env{ctx, mem}; }
  // The offset is in bytes, not words: after PlantLevel, W(36) gives the scene and W(4) the
  // record.
  u32 W(u32 offset) { return E().Load<u32>(kShell + offset); }
  void Log(std::string s) { log.push_back(std::move(s)); }
  std::string Text(u32 at) { return ReadGuestCString(mem, at, 300); }
  // The engine's streams and file functions, for the tests that open the level file.
  void StreamsOn() {
    PlantImageData(qv::testing::StreamImageData());
    // A failed ASSERT leaves only this helper, not the test that called it, so streams_on is set
    // after both opens have succeeded.
    ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    streams_on = true;
  }
  void StreamsOff() {
    // Makes a second call, or a call in a test that never opened the streams, do nothing. The
    // closes then run in the reverse order of the opens.
    if (!streams_on) return;
    CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
              qv::testing::kStreamModuleBlockOffset, 4u);
    CallCdecl<void>(sym::game::FileFunctionsClose.address);
    streams_on = false;
  }
  // The bytes of an empty chunk 22, as the engine writes it.
  std::vector<u8> DictionaryChunk() {
    // The stream writes to memory, and closing it fills the two words at `out`: the address of the
    // written block, then its length in bytes.
    const u32 w = CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
    CallCdecl(sym::game::StreamWriteChunkHeader.address, w, 22u, 0u, 0x33002u, 0xFFFFu);
    const u32 out = Allocate(8);
    CallCdecl(sym::game::StreamClose.address, w, out);
    std::vector<u8> bytes(E().Load<u32>(out + 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = E().Load<u8>(E().Load<u32>(out) + i);
    // The written block belongs to the caller after the close, so it is freed here, once the loop
    // has copied its bytes.
    E().Call(EngineMemory(E()).free(), E().Load<u32>(out));
    return bytes;
  }
  // A loaded level as LoadLevel leaves it, without the file.
  void PlantLevel() {
    // The vtable words come from scene_vtable and record_vtable, so those must be filled before
    // this runs, or both objects get a zero vtable.
    scene = Allocate(68);
    E().Store<u32>(scene, scene_vtable);
    record = Allocate(1664);
    E().Store<u32>(record, record_vtable);
    E().Store<u32>(kShell + 36, scene);
    E().Store<u32>(kShell + 4, record);
    E().Store<u32>(kShell + 24, 1);
  }

  std::vector<std::string> log;
  u32 scene_vtable = 0;
  u32 record_vtable = 0;
  u32 scene = 0;
  u32 record = 0;
  u32 run = 1;
  u32 held = 0;
  u32 allocate_scene = 1;
  u32 allocate_record = 1;
  bool refuse_next_object = false;
  bool streams_on = false;
  struct Fakes {
    explicit Fakes(Shell* owner);
    // Declared ahead of the fakes because members are initialised in declaration order, and a
    // callback that captures it needs it set.
    Shell* t;
    Fake<u32(u32, u32)> copy;
    Fake<u32(u32, u32)> append;
    Fake<s32(u32, u32)> compare;
    Method1 scene_delete;
    Method1 record_delete;
    Routine front_setup;
    VoidRoutine audio_setup;
    Routine after_init;
    VoidMethod poll;
    Method buttons;
    Method held_buttons;
    Method pad_release;
    Routine step;
    VoidRoutine audio;
    Method scene_step;
    Method record_step;
    Method scene_render;
    Routine front_render;
    VoidMethod shared;
    Method release_all;
    Routine front_shutdown;
    Routine arena;
    Routine pools;
    Fake<void(u32)> panel;
    Fake<u32()> get_current;
    Fake<u32(u32)> set_current;
    Fake<u32(u32)> dict_destroy;
    Fake<u32(u32)> dict_read;
    Fake<u32(u32)> new_object;
    // The objects come from the test's scratch memory: their deletes free nothing.
    Fake<void(u32)> delete_object;
    Method scene_construct;
    Method1 scene_load;
    Method record_construct;
    Method1 record_setup;
    Fake<u32(u32, u32)> objects;
  };
  // As the last member it is destroyed first, while the log and the answer fields still exist.
  std::unique_ptr<Fakes> fakes;
};

}  // namespace qv::game::shell_testing
