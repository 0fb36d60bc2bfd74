/*
 * Builds a shell whose surroundings are fakes, so a test can check which subsystems are called and
 * in what order. SetUp plants texts and tables, clears the shell block, then creates the fakes and
 * stores their addresses in the guest's pointers and vtables. Most fakes write a line to a shared
 * log and return a fixed answer, while others take theirs from fixture members that a test can
 * set. The constructor fakes give new objects the planted vtables, so deleting them through those
 * is logged too.
 */
#include "game/shell/testing/shell_fixture.h"

namespace qv::game::shell_testing {

void Shell::SetUp() {
  GameFixture::SetUp();
  // An empty prefix, so NormalizePath adds no folder to the paths under test.
  PlantTextAt(0x2D0E00, "");
  PlantTextAt(0x2B9352, "");
  PlantTextAt(0x2B973C, "d:\\");
  PlantTextAt(0x2B970C, "levels\\");
  PlantTextAt(0x2B9700, "scene text");
  // Rows are 40 bytes apart, so this fills row 1 and the next line row 2; the suffix table below
  // has the same stride.
  PlantTextAt(0x2B82A8 + 40, "one");
  PlantTextAt(0x2B82A8 + 80, "none");
  PlantTextAt(0x2B88E8 + 40, ".lvl");
  PlantTextAt(0x2B88E8 + 80, ".lvl");
  // Words 1 and 2 of this table hold 5, the same number that row 0 of the dictionary table below
  // carries.
  E().Store<u32>(0x2CF0F8 + 4, 5);
  E().Store<u32>(0x2CF0F8 + 8, 5);
  E().Store<u32>(0x2CF0F4, 1);
  // Each row is 12 bytes: a number, a text address and a zero word. Row 0 has the number 5 and a
  // file name; the others have an empty text and distinct numbers, such as 0xEE07 for row 7.
  for (u32 i = 0; i < 39; ++i) {
    E().Store<u32>(0x2D12B0 + 12 * i, i == 0 ? 5 : 0xEE00 + i);
    E().Store<u32>(0x2D12B0 + 12 * i + 4, PlantText(i == 0 ? "lvl.txd" : ""));
    E().Store<u32>(0x2D12B0 + 12 * i + 8, 0);
  }
  // Clears the shell's 548 words, so that each test starts from the same state.
  for (u32 i = 0; i < 2192; i += 4) E().Store<u32>(kShell + i, 0);
  // The fakes have to exist before the lines below, which store their addresses in guest memory.
  fakes = std::make_unique<Fakes>(this);
  E().Store<u32>(0x352B38, fakes->copy.address());
  E().Store<u32>(0x352B40, fakes->append.address());
  E().Store<u32>(0x352B54, fakes->compare.address());
  E().Store<u32>(0x352B6C, 0);
  // The delete fake fills the first slot. SceneConstruct's fake stores this table in each scene it
  // makes, so the table must be ready before a test creates one.
  scene_vtable = PlantVtable({fakes->scene_delete.address()});
  record_vtable = PlantVtable({fakes->record_delete.address()});
  // This slot holds the game's own TexDictTableDelete instead of a fake, so deleting such a table
  // runs the real routine.
  PlantVtableAt(0x2B9FCC, {sym::game::TexDictTableDelete.address});
}

void Shell::TearDown() {
  // The fakes go first, while the guest they are installed in still exists.
  fakes.reset();
  GameFixture::TearDown();
}

// The lambdas copy t when they are created, so t has to be initialised before the fakes that
// capture it.
Shell::Fakes::Fakes(Shell* owner)
    : t(owner),
      copy{[](Env& e, u32 d, u32 s) { return GuestStrcpy(e, d, s); }},
      append{[](Env& e, u32 d, u32 s) { return GuestStrcat(e, d, s); }},
      compare{[](Env& e, u32 a, u32 b) { return GuestStrcmp(e, a, b); }},
      scene_delete{[t = t](u32 self, u32 flag) {
        // The flag is part of the log line, so a test also sees how the delete was asked for.
        t->Log("delete scene " + std::to_string(flag));
        return self;
      }},
      record_delete{[t = t](u32 self, u32 flag) {
        t->Log("delete record " + std::to_string(flag));
        return self;
      }},
      front_setup{sym::game::FrontEndSetUp.address,
                  [t = t] {
                    t->Log("front set-up");
                    return 1u;
                  }},
      audio_setup{sym::game::AudioSetUp.address, [t = t] { t->Log("audio set-up"); }},
      after_init{sym::game::FrontEndAfterInit.address,
                 [t = t] {
                   t->Log("front after");
                   return 1u;
                 }},
      poll{sym::game::PadManagerPoll.address, [t = t](u32) { t->Log("poll"); }},
      buttons{sym::game::PadManagerButtons.address, [](u32) { return 0x12u; }},
      held_buttons{sym::game::PadManagerHeldButtons.address, [t = t](u32) { return t->held; }},
      pad_release{sym::game::PadManagerRelease.address,
                  [t = t](u32) {
                    t->Log("pad release");
                    return 1u;
                  }},
      step{sym::game::FrontEndStep.address,
           [t = t] {
             t->Log("front step");
             // The front end's answer comes from the test, which decides through it what the shell
             // is told after a step.
             return t->run;
           }},
      audio{sym::game::UpdateAudioFrame.address, [t = t] { t->Log("audio frame"); }},
      scene_step{sym::game::SceneStep.address,
                 [t = t](u32) {
                   t->Log("scene step");
                   return 1u;
                 }},
      record_step{sym::game::GameRecordStep.address,
                  [t = t](u32) {
                    t->Log("record step");
                    return 1u;
                  }},
      scene_render{sym::game::SceneRender.address,
                   [t = t](u32) {
                     t->Log("scene render");
                     return 1u;
                   }},
      front_render{sym::game::FrontEndRender.address,
                   [t = t] {
                     t->Log("front render");
                     return 1u;
                   }},
      shared{sym::game::ReleaseSharedResources.address, [t = t](u32) { t->Log("release shared"); }},
      release_all{sym::game::LevelReleaseAll.address,
                  [t = t](u32) {
                    t->Log("release level");
                    return 1u;
                  }},
      front_shutdown{sym::game::FrontEndShutdown.address,
                     [t = t] {
                       t->Log("front shutdown");
                       return 1u;
                     }},
      arena{sym::game::ResourceArenaFreeAll.address,
            [t = t] {
              t->Log("arena");
              return 1u;
            }},
      pools{sym::game::FixedPoolPurgeAll.address,
            [t = t] {
              t->Log("pools");
              return 1u;
            }},
      panel{sym::game::UpdatePlayerPanel.address,
            [t = t](u32 p) { t->Log("panel " + std::to_string(p)); }},
      get_current{sym::game::TexDictGetCurrent.address, [] { return 0xC0u; }},
      set_current{sym::game::TexDictSetCurrent.address,
                  [t = t](u32 d) {
                    // Dictionaries are logged in decimal. The 0xC0 that the getter fake returns
                    // shows as "current 192" when it is set again.
                    t->Log("current " + std::to_string(d));
                    return d;
                  }},
      dict_destroy{sym::game::TexDictDestroy.address,
                   [t = t](u32 d) {
                     t->Log("destroy dictionary " + std::to_string(d));
                     return 1u;
                   }},
      dict_read{sym::game::TexDictStreamRead.address,
                [t = t](u32) {
                  t->Log("read dictionary");
                  // A recognisable handle: destroying this dictionary logs "destroy dictionary
                  // 209".
                  return 0xD1u;
                }},
      new_object{sym::game::CrtOperatorNew.address,
                 [t = t](u32 size) {
                   // Refuses one allocation and resets itself, so the next request is served again
                   // and a test can fail a chosen step.
                   if (t->refuse_next_object) {
                     t->refuse_next_object = false;
                     return 0u;
                   }
                   // The size tells the objects apart: 68 bytes is the scene and 1664 the record,
                   // and each can be refused on its own. Other sizes are simply allocated.
                   if (size == 68) return t->allocate_scene ? t->Allocate(68) : 0u;
                   if (size == 1664) return t->allocate_record ? t->Allocate(1664) : 0u;
                   return t->Allocate(size);
                 }},
      delete_object{sym::game::CrtOperatorDelete.address, [](u32) {}},
      scene_construct{sym::game::SceneConstruct.address,
                      [t = t](Env& e, u32 self) {
                        t->Log("scene construct");
                        // Remembered so that a test can reach the scene after the shell has
                        // created it.
                        t->scene = self;
                        e.Store<u32>(self, t->scene_vtable);
                        // The scene's word at offset 20 points to this holder, whose word at
                        // offset 4 is 0x4000. Passed on as the world of an object load, it is
                        // logged as 16384.
                        const u32 holder = t->Allocate(36);
                        e.Store<u32>(holder + 4, 0x4000);
                        e.Store<u32>(self + 20, holder);
                        return self;
                      }},
      scene_load{sym::game::SceneLoad.address,
                 [t = t](u32, u32 text) {
                   // The text is read during the call, so the log keeps it even if the guest
                   // buffer is reused.
                   t->Log("scene load " + t->Text(text));
                   return 1u;
                 }},
      record_construct{sym::game::GameRecordConstruct.address,
                       [t = t](Env& e, u32 self) {
                         t->Log("record construct");
                         // Gives the record the planted vtable, so that deleting it through the
                         // first slot reaches the logging fake.
                         e.Store<u32>(self, t->record_vtable);
                         return self;
                       }},
      record_setup{sym::game::GameRecordSetUp.address,
                   [t = t](u32, u32 flag) {
                     t->Log("record set-up " + std::to_string(flag));
                     return 1u;
                   }},
      objects{sym::game::SimBodyLibraryLoadStream.address, [t = t](u32 stream, u32 world) {
                // A stream's address can differ between runs, so only its presence is logged; the
                // world is logged as a number.
                t->Log(std::string("objects ") + (stream != 0 ? "stream" : "0") + " " +
                       std::to_string(world));
                return 1u;
              }} {}

}  // namespace qv::game::shell_testing
