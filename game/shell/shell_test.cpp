// The shell object: construction, initialisation, the frame's update and render, shutdown,
// loading a level from an in-memory level file and unloading it; and the game's event
// handlers over it: the frame step with the exit pair, the plug-in attach table and the
// camera size.

#include "symbols/game/shell.h"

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
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestDebugBreak;

constexpr u32 kShell = 0x32FE18;
using Method = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using Routine = Fake<u32()>;

class Shell : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantTextAt(0x2D0E00, "");
    PlantTextAt(0x2B9352, "");
    PlantTextAt(0x2B973C, "d:\\");
    PlantTextAt(0x2B970C, "levels\\");
    PlantTextAt(0x2B9700, "scene text");
    PlantTextAt(0x2B82A8 + 40, "one");
    PlantTextAt(0x2B82A8 + 80, "none");
    PlantTextAt(0x2B88E8 + 40, ".lvl");
    PlantTextAt(0x2B88E8 + 80, ".lvl");
    E().Store<u32>(0x2CF0F8 + 4, 5);
    E().Store<u32>(0x2CF0F8 + 8, 5);
    E().Store<u32>(0x2CF0F4, 1);
    for (u32 i = 0; i < 39; ++i) {
      E().Store<u32>(0x2D12B0 + 12 * i, i == 0 ? 5 : 0xEE00 + i);
      E().Store<u32>(0x2D12B0 + 12 * i + 4, PlantText(i == 0 ? "lvl.txd" : ""));
      E().Store<u32>(0x2D12B0 + 12 * i + 8, 0);
    }
    for (u32 i = 0; i < 2192; i += 4) E().Store<u32>(kShell + i, 0);
    fakes = std::make_unique<Fakes>(this);
    E().Store<u32>(0x352B38, fakes->copy.address());
    E().Store<u32>(0x352B40, fakes->append.address());
    E().Store<u32>(0x352B54, fakes->compare.address());
    E().Store<u32>(0x352B6C, 0);
    scene_vtable = PlantVtable({fakes->scene_delete.address()});
    record_vtable = PlantVtable({fakes->record_delete.address()});
    PlantVtableAt(0x2B9FCC, {sym::game::TexDictTableDelete.address});
  }
  void TearDown() override {
    fakes.reset();
    GameFixture::TearDown();
  }
  Env E() { return Env{ctx, mem}; }
  u32 W(u32 offset) { return E().Load<u32>(kShell + offset); }
  void Log(std::string s) { log.push_back(std::move(s)); }
  std::string Text(u32 at) { return ReadGuestCString(mem, at, 300); }
  // The engine's streams and file functions, for the tests that open the level file.
  void StreamsOn() {
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    streams_on = true;
  }
  void StreamsOff() {
    if (!streams_on) return;
    CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
              qv::testing::kStreamModuleBlockOffset, 4u);
    CallCdecl<void>(sym::game::FileFunctionsClose.address);
    streams_on = false;
  }
  // The bytes of an empty chunk 22, as the engine writes it.
  std::vector<u8> DictionaryChunk() {
    const u32 w = CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
    CallCdecl(sym::game::StreamWriteChunkHeader.address, w, 22u, 0u, 0x33002u, 0xFFFFu);
    const u32 out = Allocate(8);
    CallCdecl(sym::game::StreamClose.address, w, out);
    std::vector<u8> bytes(E().Load<u32>(out + 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = E().Load<u8>(E().Load<u32>(out) + i);
    E().Call(EngineMemory(E()).free(), E().Load<u32>(out));
    return bytes;
  }
  // A loaded level as LoadLevel leaves it, without the file.
  void PlantLevel() {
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
    explicit Fakes(Shell* owner) : t(owner) {}
    Shell* t;
    Fake<u32(u32, u32)> copy{[](Env& e, u32 d, u32 s) { return GuestStrcpy(e, d, s); }};
    Fake<u32(u32, u32)> append{[](Env& e, u32 d, u32 s) { return GuestStrcat(e, d, s); }};
    Fake<s32(u32, u32)> compare{[](Env& e, u32 a, u32 b) { return GuestStrcmp(e, a, b); }};
    Method1 scene_delete{[t = t](u32 self, u32 flag) {
      t->Log("delete scene " + std::to_string(flag));
      return self;
    }};
    Method1 record_delete{[t = t](u32 self, u32 flag) {
      t->Log("delete record " + std::to_string(flag));
      return self;
    }};
    Routine front_setup{sym::game::FrontEndSetUp.address, [t = t] {
                          t->Log("front set-up");
                          return 1u;
                        }};
    Routine audio_setup{sym::game::AudioSetUp.address, [t = t] {
                          t->Log("audio set-up");
                          return 1u;
                        }};
    Routine after_init{sym::game::FrontEndAfterInit.address, [t = t] {
                         t->Log("front after");
                         return 1u;
                       }};
    Method poll{sym::game::PadManagerPoll.address, [t = t](u32) {
                  t->Log("poll");
                  return 1u;
                }};
    Method buttons{sym::game::PadManagerButtons.address, [](u32) { return 0x12u; }};
    Method held_buttons{sym::game::PadManagerHeldButtons.address, [t = t](u32) { return t->held; }};
    Method pad_release{sym::game::PadManagerRelease.address, [t = t](u32) {
                         t->Log("pad release");
                         return 1u;
                       }};
    Routine step{sym::game::FrontEndStep.address, [t = t] {
                   t->Log("front step");
                   return t->run;
                 }};
    Routine audio{sym::game::UpdateAudioFrame.address, [t = t] {
                    t->Log("audio frame");
                    return 1u;
                  }};
    Method scene_step{sym::game::SceneStep.address, [t = t](u32) {
                        t->Log("scene step");
                        return 1u;
                      }};
    Method record_step{sym::game::GameRecordStep.address, [t = t](u32) {
                         t->Log("record step");
                         return 1u;
                       }};
    Method scene_render{sym::game::SceneRender.address, [t = t](u32) {
                          t->Log("scene render");
                          return 1u;
                        }};
    Routine front_render{sym::game::FrontEndRender.address, [t = t] {
                           t->Log("front render");
                           return 1u;
                         }};
    Method shared{sym::game::ReleaseSharedResources.address, [t = t](u32) {
                    t->Log("release shared");
                    return 1u;
                  }};
    Method release_all{sym::game::LevelReleaseAll.address, [t = t](u32) {
                         t->Log("release level");
                         return 1u;
                       }};
    Routine front_shutdown{sym::game::FrontEndShutdown.address, [t = t] {
                             t->Log("front shutdown");
                             return 1u;
                           }};
    Routine arena{sym::game::ResourceArenaFreeAll.address, [t = t] {
                    t->Log("arena");
                    return 1u;
                  }};
    Routine pools{sym::game::FixedPoolPurgeAll.address, [t = t] {
                    t->Log("pools");
                    return 1u;
                  }};
    Fake<u32(u32)> panel{sym::game::UpdatePlayerPanel.address, [t = t](u32 p) {
                           t->Log("panel " + std::to_string(p));
                           return 1u;
                         }};
    Fake<u32()> get_current{sym::game::TexDictGetCurrent.address, [] { return 0xC0u; }};
    Fake<u32(u32)> set_current{sym::game::TexDictSetCurrent.address, [t = t](u32 d) {
                                 t->Log("current " + std::to_string(d));
                                 return d;
                               }};
    Fake<u32(u32)> dict_destroy{sym::game::TexDictDestroy.address, [t = t](u32 d) {
                                  t->Log("destroy dictionary " + std::to_string(d));
                                  return 1u;
                                }};
    Fake<u32(u32)> dict_read{sym::game::TexDictStreamRead.address, [t = t](u32) {
                               t->Log("read dictionary");
                               return 0xD1u;
                             }};
    Fake<u32(u32)> new_object{sym::game::CrtOperatorNew.address, [t = t](u32 size) {
                                if (t->refuse_next_object) {
                                  t->refuse_next_object = false;
                                  return 0u;
                                }
                                if (size == 68) return t->allocate_scene ? t->Allocate(68) : 0u;
                                if (size == 1664)
                                  return t->allocate_record ? t->Allocate(1664) : 0u;
                                return t->Allocate(size);
                              }};
    // The objects come from the test's scratch memory: their deletes free nothing.
    Fake<void(u32)> delete_object{sym::game::CrtOperatorDelete.address, [](u32) {}};
    Method scene_construct{sym::game::SceneConstruct.address, [t = t](Env& e, u32 self) {
                             t->Log("scene construct");
                             t->scene = self;
                             e.Store<u32>(self, t->scene_vtable);
                             const u32 holder = t->Allocate(36);
                             e.Store<u32>(holder + 4, 0x4000);
                             e.Store<u32>(self + 20, holder);
                             return self;
                           }};
    Method1 scene_load{sym::game::SceneLoad.address, [t = t](u32, u32 text) {
                         t->Log("scene load " + t->Text(text));
                         return 1u;
                       }};
    Method record_construct{sym::game::GameRecordConstruct.address, [t = t](Env& e, u32 self) {
                              t->Log("record construct");
                              e.Store<u32>(self, t->record_vtable);
                              return self;
                            }};
    Method1 record_setup{sym::game::GameRecordSetUp.address, [t = t](u32, u32 flag) {
                           t->Log("record set-up " + std::to_string(flag));
                           return 1u;
                         }};
    Fake<u32(u32, u32)> objects{sym::game::SimBodyLibraryLoadStream.address,
                                [t = t](u32 stream, u32 world) {
                                  t->Log(std::string("objects ") + (stream != 0 ? "stream" : "0") +
                                         " " + std::to_string(world));
                                  return 1u;
                                }};
  };
  std::unique_ptr<Fakes> fakes;
};

TEST_F(Shell, ShellConstructLaysOutTheStateBlockAndTheClock) {
  E().Store<u32>(kShell + 556, 9);
  PlantTextAt(0x2B9352, "0123456789ABCDEF");
  EXPECT_EQ(CallThiscall(sym::game::ShellConstruct.address, kShell), kShell);
  EXPECT_EQ(W(0), 0x2B96E0u);
  EXPECT_EQ(Text(kShell + 40), "d:\\");
  EXPECT_EQ(W(552), 0u);
  EXPECT_EQ(W(556), 0u);
  EXPECT_EQ(W(560), 1u);
  const u32 block = kShell + 564;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + block + 1), 11), "0123456789A");
  EXPECT_EQ(E().Load<u8>(block + 12), 0u);
  EXPECT_EQ(E().Load<u8>(block + 24), 3u);
  EXPECT_EQ(E().Load<u8>(block + 26), 3u);
  const u8 settings[8] = {1, 0, 0, 1, 8, 8, 0, 0};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(E().Load<u8>(block + 168 + i), settings[i]) << i;
  const u32 last = block + 188 + 89 * 16;
  EXPECT_EQ(E().Load<u32>(last), 0u);
  EXPECT_EQ(E().Load<u8>(last + 4), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + last + 5), 11), "0123456789A");
}

// A save slot's record is set up by the one body the shell's state is: over the same fill,
// the two come out byte for byte alike, the bytes neither writes kept.
TEST_F(Shell, InitSaveRecordOnAFilledBlockEqualsTheShellsStateAfterShellConstruct) {
  PlantTextAt(0x2B9352, "name");
  constexpr u32 kRecord = 1628;
  for (u32 i = 0; i < kRecord; ++i) E().Store<u8>(kShell + 564 + i, 0xCD);
  const u32 block = Allocate(kRecord);
  for (u32 i = 0; i < kRecord; ++i) E().Store<u8>(block + i, 0xCD);
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  EXPECT_EQ(CallThiscall(sym::game::InitSaveRecord.address, block), block);
  EXPECT_EQ(std::memcmp(mem + block, mem + kShell + 564, kRecord), 0);
  EXPECT_EQ(E().Load<u8>(block + 27), 0xCDu);
  EXPECT_EQ(E().Load<u8>(block + 176), 0xCDu);
}

TEST_F(Shell, ShellInitMakesTheTableThenTheFrontEndAudioAndPadManager) {
  EXPECT_EQ(CallThiscall(sym::game::ShellInit.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"front set-up", "audio set-up", "front after"}));
  const u32 table = W(32);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(E().Load<u32>(table), 0x2B9FCCu);
  EXPECT_EQ(E().Load<u32>(table + 4), 0u);
  EXPECT_EQ(E().Load<u32>(table + 160), 0xC0u);
  const u32 pad = W(28);
  ASSERT_NE(pad, 0u);
  EXPECT_EQ(E().Load<u32>(pad), 0x2BE714u);
  EXPECT_EQ(E().Load<u8>(pad + 4), 255u);
  for (u32 at = 8; at < 64; at += 4) EXPECT_EQ(E().Load<u32>(pad + at), 0u) << at;
}

TEST_F(Shell, ShellUpdateRunsTheStepsByTheFrontEndsAnswerAndTheSwitch) {
  E().Store<u32>(kShell + 28, Allocate(64));
  E().Store<u32>(kShell + 560, 1);
  PlantLevel();
  E().Store<u32>(scene + 56, 500);
  TickCount() = 1000;
  EXPECT_EQ(CallThiscall(sym::game::ShellUpdate.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame", "scene step",
                                           "record step"}));
  EXPECT_EQ(W(8), 0x12u);
  EXPECT_EQ(W(552), 1000u);
  EXPECT_EQ(W(556), 1000u);  // the first frame lasts 0
  EXPECT_EQ(W(560), 0u);
  EXPECT_EQ(E().Load<u32>(scene + 56), 500u);
  TickCount() = 1040;
  EXPECT_EQ(CallThiscall(sym::game::ShellUpdate.address, kShell), 1u);
  EXPECT_EQ(W(552) - W(556), 40u);
  EXPECT_EQ(E().Load<u32>(scene + 56), 540u);
  EXPECT_EQ(E().Load<u32>(scene + 60), 500u);
  // The switch at 0: neither the scene's clock nor its step, the record's step still.
  E().Store<u32>(0x2CF0F4, 0);
  log.clear();
  TickCount() = 1100;
  CallThiscall(sym::game::ShellUpdate.address, kShell);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame", "record step"}));
  EXPECT_EQ(E().Load<u32>(scene + 56), 540u);
  // Run 0: no steps, the scene's previous time catches up.
  run = 0;
  log.clear();
  CallThiscall(sym::game::ShellUpdate.address, kShell);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame"}));
  EXPECT_EQ(E().Load<u32>(scene + 60), 540u);
}

TEST_F(Shell, ShellRenderShutdownAndUnloadLevelInOrder) {
  EXPECT_EQ(CallThiscall(sym::game::ShellRender.address, kShell), 1u);
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 0u);
  PlantLevel();
  EXPECT_EQ(CallThiscall(sym::game::ShellRender.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"front render", "scene render"}));
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1"}));
  EXPECT_EQ(W(4), 0u);
  EXPECT_EQ(W(24), 0u);
  EXPECT_EQ(W(36), 0u);

  CallThiscall(sym::game::ShellInit.address, kShell);
  PlantLevel();
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::ShellShutdown.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1", "current 192", "front shutdown",
                                           "arena", "pools"}));
  EXPECT_EQ(W(32), 0u);
  EXPECT_NE(W(28), 0u);
  EXPECT_EQ(W(24), 1u);
}

TEST_F(Shell, LoadLevelReadsTheLevelFileInOrderAndSetsTheClocks) {
  StreamsOn();
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  CallThiscall(sym::game::ShellInit.address, kShell);
  // A level file whose first chunk is a texture dictionary.
  files.Put("d:\\levels\\one.lvl", DictionaryChunk());
  E().Store<u32>(kShell + 552, 700);
  E().Store<u32>(kShell + 556, 650);
  TickCount() = 5000;
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "arena", "pools", "panel 3", "read dictionary", "current 209", "panel 20",
                     "current 209", "scene construct", "scene load scene text", "record construct",
                     "record set-up 1", "panel 95", "objects stream 16384", "panel 100", "poll"}));
  EXPECT_EQ(W(24), 1u);
  EXPECT_EQ(W(20), 0u);
  EXPECT_EQ(W(36), scene);
  EXPECT_NE(W(4), 0u);
  EXPECT_EQ(E().Load<u32>(W(32) + 4), 0xD1u);
  EXPECT_EQ(E().Load<u32>(scene + 56), 700u);
  EXPECT_EQ(E().Load<u32>(scene + 60), 700u);  // the advance by 0 after the clock was set
  EXPECT_EQ(W(552), 5000u);
  EXPECT_EQ(W(556), 5000u);
  EXPECT_EQ(W(8), 0x12u);

  // Unloading releases them and the level's dictionaries.
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1", "destroy dictionary 209"}));
  EXPECT_EQ(E().Load<u32>(W(32) + 4), 0u);
  // A missing file: 0, the path of the level in the buffer, its index set.
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 2u), 0u);
  EXPECT_EQ(Text(kShell + 296), "d:\\levels\\none.lvl");
  EXPECT_EQ(W(24), 2u);
  EXPECT_EQ(W(20), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"arena", "pools", "panel 3"}));
  StreamsOff();
}

TEST_F(Shell, LoadLevelGoesOnWhenTheSceneOrRecordCannotBeMade) {
  StreamsOn();
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  files.Put("d:\\levels\\one.lvl", std::vector<u8>(12, 0));
  allocate_scene = 0;
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  EXPECT_EQ(W(36), 0u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"arena", "pools", "panel 3", "panel 20", "record construct",
                                      "record set-up 1", "panel 95", "panel 100"}));
  allocate_scene = 1;
  allocate_record = 0;
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  EXPECT_EQ(W(4), 0u);
  // No scene was loaded, so the unload keeps the record it cannot release.
  EXPECT_EQ(log, (std::vector<std::string>{"arena", "pools", "panel 3", "panel 20",
                                           "scene construct", "scene load scene text", "panel 95",
                                           "objects stream 16384", "panel 100"}));
  StreamsOff();
}

TEST_F(Shell, PassSceneNameHandsACopyAndFreesIt) {
  EXPECT_EQ(CallThiscall(sym::game::PassSceneName.address, kShell), 0u);
  PlantLevel();
  E().Store<u32>(scene + 8, PlantText("castle"));
  std::string seen;
  u32 copy = 0;
  Method1 write(sym::game::SceneWriteNamed.address, [&](u32 self, u32 text) {
    EXPECT_EQ(self, scene);
    seen = Text(text);
    copy = text;
    EXPECT_EQ(BlockSize(text), 7u);
    return 1u;
  });
  EXPECT_EQ(CallThiscall(sym::game::PassSceneName.address, kShell), 1u);
  EXPECT_EQ(seen, "castle");
  EXPECT_EQ(BlockSize(copy), 0u);
}

TEST_F(Shell, ShellDestructReleasesThePadManager) {
  const u32 pad = Allocate(64);
  Method1 pad_delete([&](u32 self, u32 flag) {
    Log("pad delete " + std::to_string(flag));
    return self;
  });
  E().Store<u32>(pad, PlantVtable({pad_delete.address()}));
  E().Store<u32>(kShell + 28, pad);
  CallThiscall<void>(sym::game::ShellDestruct.address, kShell);
  EXPECT_EQ(log, (std::vector<std::string>{"pad release", "pad delete 1"}));
  EXPECT_EQ(W(28), 0u);
  EXPECT_EQ(W(0), 0x2B96E0u);
}

// The event handlers.
using Handlers = Shell;

TEST_F(Handlers, OnFrameLaunchesAfterTheExitPairIsHeldAbove3000Ms) {
  E().Store<u32>(kShell + 28, Allocate(64));
  E().Store<u32>(0x32FE14, 0);
  E().Store<u32>(kShell + 560, 1);
  PlantTextAt(0x2B9B14, "d:\\dash.xbe");
  std::vector<std::string> launched;
  Fake<u32(u32, u32), Convention::kStdcall> launch(sym::game::SdkXLaunchNewImage.address,
                                                   [&](u32 path, u32 data) {
                                                     EXPECT_EQ(data, 0u);
                                                     launched.push_back(Text(path));
                                                     return 0u;
                                                   });
  held = 0x3000;
  u32 now = 10000;
  const auto frame = [&](u32 step) {
    now += step;
    TickCount() = now;
    CallCdecl<void>(sym::game::OnFrame.address);
  };
  frame(0);  // the first frame: duration 0
  for (int i = 0; i < 30; ++i) frame(100);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 3000u);
  EXPECT_TRUE(launched.empty());
  frame(1);
  EXPECT_EQ(launched, (std::vector<std::string>{"d:\\dash.xbe"}));
  EXPECT_EQ(E().Load<u32>(0x32FE14), 0u);
  frame(500);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 500u);
  held = 0x1000;
  frame(500);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 0u);
  // No pad manager: the held time stays.
  E().Store<u32>(0x32FE14, 77);
  E().Store<u32>(kShell + 28, 0);
  held = 0x3000;
  frame(5000);
  EXPECT_EQ(E().Load<u32>(0x32FE14), 77u);
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Handlers, OnFrameTimesTheUpdateRenderAndFrame) {
  u32 now = 100;
  Routine timed_step(sym::game::FrontEndStep.address, [&] {
    now += 7;
    TickCount() = now;
    return 0u;
  });
  Routine timed_render(sym::game::FrontEndRender.address, [&] {
    now += 5;
    TickCount() = now;
    return 1u;
  });
  TickCount() = now;
  CallCdecl<void>(sym::game::OnFrame.address);
  EXPECT_EQ(E().Load<u32>(0x33A410), 7u);
  EXPECT_EQ(E().Load<u32>(0x33A40C), 5u);
  EXPECT_EQ(E().Load<u32>(0x33A408), 12u);
}

TEST_F(Handlers, OnAttachPluginsStopsOrReportsEachFailingStep) {
  const char* names[] = {
      "game::WorldModuleAttach",         "game::OverlayImageAttach",      "game::PvsPluginAttach",
      "game::CollisionTreeModuleAttach", "game::KeyframeModuleAttach",    "game::SkinModuleAttach",
      "game::MorphSequenceModuleAttach", "game::DeltaTargetModuleAttach", "game::RandomRegister",
      "game::PrimitiveRegister",         "game::MaterialEffectsAttach",   "game::PatchModuleAttach",
      "game::LodModuleAttach",           "game::BillboardModuleAttach"};
  const u32 texts[] = {0,        0,        0x2B9AD0, 0,        0x2B9A84, 0x2B9A40, 0x2B99FC,
                       0x2B99FC, 0x2B99B4, 0x2B996C, 0x2B9928, 0x2B98E4, 0x2B98A0, 0x2B985C};
  for (u32 i = 0; i < 14; ++i) {
    if (texts[i] != 0) PlantTextAt(texts[i], "attach failed " + std::to_string(texts[i]));
  }
  int failing = -1;
  std::vector<int> ran;
  std::vector<std::unique_ptr<Routine>> steps;
  for (int i = 0; i < 14; ++i) {
    steps.push_back(std::make_unique<Routine>(testing::SymbolNamed(names[i]), [&, i] {
      ran.push_back(i);
      return i == failing ? 0u : 1u;
    }));
  }
  EXPECT_EQ(CallCdecl(sym::game::OnAttachPlugins.address), 1u);
  EXPECT_EQ(ran.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(i);
    failing = i;
    ran.clear();
    if (texts[i] == 0) {
      EXPECT_EQ(CallCdecl(sym::game::OnAttachPlugins.address), 0u);
      EXPECT_EQ(ran.size(), static_cast<size_t>(i + 1));
    } else {
      try {
        CallCdecl(sym::game::OnAttachPlugins.address);
        ADD_FAILURE() << "no debug break";
      } catch (const GuestDebugBreak& b) {
        EXPECT_EQ(b.text, "attach failed " + std::to_string(texts[i]));
      }
    }
  }
}

TEST_F(Handlers, OnCameraSizeTracksTheLevelCameraAndTellsTheFrontEnd) {
  std::vector<std::string> calls;
  Fake<u32(u32, u32, u32), Convention::kThiscall> track(
      sym::game::CameraSetRasterSize.address, [&](u32 holder, u32 w, u32 h) {
        calls.push_back("track " + std::to_string(holder) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        return 1u;
      });
  Fake<u32(u32, u32, u32), Convention::kThiscall> front(
      sym::game::FrontEndCameraSize.address, [&](u32 word, u32 w, u32 h) {
        calls.push_back("front " + std::to_string(word) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
        return 1u;
      });
  E().Store<u32>(0x338B10, 9);
  const u32 rect = Allocate(16);
  E().Store<u32>(rect, 0);
  E().Store<u32>(rect + 4, 0);
  E().Store<u32>(rect + 8, 640);
  E().Store<u32>(rect + 12, 480);
  EXPECT_EQ(CallCdecl(sym::game::OnCameraSize.address, rect), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"front 9 640x480"}));
  PlantLevel();
  E().Store<u32>(scene + 24, 0);
  calls.clear();
  CallCdecl(sym::game::OnCameraSize.address, rect);
  EXPECT_EQ(calls, (std::vector<std::string>{"front 9 640x480"}));
  E().Store<u32>(scene + 24, 0x5000);
  calls.clear();
  CallCdecl(sym::game::OnCameraSize.address, rect);
  EXPECT_EQ(calls, (std::vector<std::string>{"track 20480 640x480", "front 9 640x480"}));
}

TEST_F(Handlers, OnInitialiseDefaultsOnlyAZeroSize) {
  Routine init(sym::game::AppStateInit.address, [&](Env& e) {
    e.Store<u32>(0x34EFC4, 0);
    e.Store<u32>(0x34EFC8, 720);
    return 1u;
  });
  EXPECT_EQ(CallCdecl(sym::game::OnInitialise.address), 1u);
  EXPECT_EQ(E().Load<u32>(0x34EFC4), 640u);
  EXPECT_EQ(E().Load<u32>(0x34EFC8), 720u);
}

}  // namespace
}  // namespace qv::game

namespace qv::game {
namespace {

TEST_F(Handlers, OnStartAndOnShutdownRunTheirStepsAndStopOnEachFailure) {
  PlantTextAt(0x2B9834, "engine failed");
  PlantTextAt(0x2B9810, "font failed");
  PlantTextAt(0x2B97F0, "menu failed");
  u32 engine = 1, font = 0x6600, menu = 1;
  Fake<u32(u32)> start(sym::game::StartEngine.address, [&](u32 data) {
    Log("start " + std::to_string(data));
    return engine;
  });
  Fake<u32(u32, u32)> raster(sym::game::DebugFontCreateRaster.address, [&](u32 fg, u32 bg) {
    Log("font " + std::to_string(fg) + " " + std::to_string(bg));
    return font;
  });
  Fake<u32(u32, u32, u32)> menu_setup(sym::game::DebugMenuSetUp.address, [&](u32 a, u32, u32) {
    Log("menu " + std::to_string(a));
    return menu;
  });
  Fake<u32(u32, u32, u32)> add(sym::game::DebugMenuAddSwitch.address, [&](u32 l, u32 v, u32 c) {
    Log("switch " + std::to_string(l) + " " + std::to_string(v) + " " + std::to_string(c));
    return 1u;
  });
  EXPECT_EQ(CallCdecl(sym::game::OnStart.address, 0x77u), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"start 119", "font 2946044 3341836", "front set-up",
                                           "audio set-up", "front after", "menu 1",
                                           "switch 2946048 3341824 0"}));
  EXPECT_EQ(E().Load<u32>(0x32FE10), 0x6600u);
  const auto fatal = [&]() -> std::string {
    try {
      CallCdecl(sym::game::OnStart.address, 0x77u);
    } catch (const GuestDebugBreak& b) {
      return b.text;
    }
    return "";
  };
  menu = 0;
  EXPECT_EQ(fatal(), "menu failed");
  font = 0;
  EXPECT_EQ(fatal(), "font failed");
  engine = 0;
  EXPECT_EQ(fatal(), "engine failed");

  // Shutdown: the font raster destroyed, its word kept.
  E().Store<u32>(0x32FE10, 0x6600);
  Routine close(sym::game::DebugMenuClose.address, [&] {
    Log("menu close");
    return 1u;
  });
  Fake<u32(u32)> destroy(sym::game::RasterDestroy.address, [&](u32 r) {
    Log("raster destroy " + std::to_string(r));
    return 1u;
  });
  Routine stop(sym::game::StopEngine.address, [&] {
    Log("stop");
    return 1u;
  });
  log.clear();
  CallCdecl<void>(sym::game::OnShutdown.address);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "menu close");
  EXPECT_EQ(log[1], "raster destroy 26112");
  EXPECT_EQ(log.back(), "stop");
  EXPECT_EQ(E().Load<u32>(0x32FE10), 0x6600u);
}

}  // namespace
}  // namespace qv::game

namespace qv::game {
namespace {

TEST_F(Shell, ShellInitWithoutATableLeavesItZeroAndTheStepsSkipIt) {
  refuse_next_object = true;
  EXPECT_EQ(CallThiscall(sym::game::ShellInit.address, kShell), 1u);
  EXPECT_EQ(W(32), 0u);
  EXPECT_NE(W(28), 0u);
  PlantLevel();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ShellShutdown.address, kShell), 1u);
  EXPECT_EQ(log.back(), "pools");
}

}  // namespace
}  // namespace qv::game
