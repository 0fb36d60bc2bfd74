/*
 * Sets up the scene in which a level record is built, loaded, drawn and released while logging
 * fakes stand in for the routines it reaches. The member constructors' fakes store a shared
 * virtual table whose slot 0 is the fake deleter, so deleting such a member is logged as "Delete"
 * and gives its block back to the heap. Answers that a test may want to change, such as
 * `create_world_answer` and `loaded_box`, sit in fixture fields read when the fake runs. The frame
 * fixture adds fakes that move `time_ms` by set amounts, so a difference between two clock
 * readings tells which calls ran between them.
 */
#include "game/levels/testing/level_run_fixture.h"

#include "game/common/guest_text.h"
#include "game/levels/image_data.h"
#include "game/testing/guest_throw.h"
#include "symbols/engine/core.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::level_run_testing {

void LevelRunTest::SetUp() {
  LevelsFixture::SetUp();
  // The deleter is made by hand instead of through Logged because its address has to go into the
  // virtual tables below. It frees the block whatever the flag is, and logs the flag so that a
  // test can check it.
  deleter_ =
      std::make_shared<testing::Fake<u32(u32, u32), kThis>>([this](Env& g, u32 self, u32 flag) {
        log.push_back({"Delete", {self, flag}});
        g.Call(sym::game::CrtOperatorDelete, self);
        return self;
      });
  fakes.push_back(deleter_);
  vtable_ = PlantVtable({deleter_->address()});
  // The world holder's constructor is not among the faked ones, so its table is planted at its own
  // address, with the same deleter in slot 0.
  PlantVtableAt(kWorldHolderVtable, {deleter_->address()});
  PlantF32At(kGridPitchMargin.address, 2.0f);
  FakeBatch batch(*this);
  for (const u32 ctor :
       {sym::game::CameraRecordCtor.address, sym::game::LightListConstruct.address,
        sym::game::ObjectTableInit.address, sym::game::LevelObjectManagerConstruct.address,
        sym::game::PathEntryManagerCtor.address, sym::game::ModelPartVisitorCtor.address,
        sym::game::ContactTriggerRecordCtor.address, sym::game::ChildListOwnerCtor.address,
        sym::game::RibbonCtor.address, sym::game::ShadowCasterConstruct.address}) {
    Logged<kThis, u32, u32>(ctor, [this, ctor](Env& g, u32 self) {
      // The call is logged before this check, so a constructor that raises is still the last name
      // in the log, while its block gets no virtual table from the fake. With `raise_in` at 0 the
      // constructors all finish.
      if (ctor == raise_in) testing::RaiseGameThrow(g);
      g.Store<u32>(self, vtable_);
      return self;
    });
  }
  for (const u32 routine :
       {sym::game::CameraSceneSetup.address, sym::game::LightListInit.address,
        sym::game::ObjectTableLoad.address, sym::game::LevelObjectManagerSetup.address,
        sym::game::EntryListInit.address, sym::game::ClearMember1Entry.address,
        sym::game::ClearChildList.address, sym::game::ShadowCasterInit.address,
        sym::game::ShadowCasterRelease.address, sym::game::LightListClear.address,
        sym::game::EntryListClear.address, sym::game::ObjectTableUnload.address,
        sym::game::ObjectTableRemoveAllFromWorld.address,
        sym::game::LightListRemoveAllFromWorld.address, sym::game::DestroyWorld.address,
        sym::game::ChildListOwnerRelease.address}) {
    Logged<kThis, u32, u32>(routine, [](Env&, u32) { return 1u; });
  }
  for (const u32 routine :
       {sym::game::CameraSceneTeardown.address, sym::game::TextureEffectTableReset.address,
        sym::game::ClearActionQueue.address, sym::game::LevelObjectsDestroyAll.address,
        sym::game::TrackShutdown.address, sym::game::LevelObjectsRemoveFromWorld.address,
        sym::game::CameraRemoveFromWorld.address, sym::game::ResetTrackState.address}) {
    Heard<kThis, u32>(routine);
  }
  for (const u32 load :
       {sym::game::WorldHolderRead.address, sym::game::CameraControllerStreamRead.address,
        sym::game::LightListRead.address, sym::game::ObjectTableRead.address,
        sym::game::LevelObjectsStreamRead.address, sym::game::EntryListRead.address,
        sym::game::TextureEffectStreamRead.address, sym::game::ChildListRead.address}) {
    Logged<kThis, u32, u32, u32>(load, [](Env&, u32, u32) { return 1u; });
  }
  Logged<kPlain, u32, u32, u32, u32>(sym::game::StreamReadPlain.address,
                                     [](Env& g, u32, u32 buffer, u32) {
                                       // The value read is 0x2000, unlike the 0x1000 that
                                       // NewRecord puts in `level_version`, so a test can tell a
                                       // word taken from the stream from one that was there
                                       // before.
                                       g.Store<u32>(buffer, kLevelValue);
                                       return kStream;
                                     });
  Heard<kPlain, u32>(sym::game::UpdatePlayerPanel.address);
  Heard<kPlain, u32>(sym::game::DispatchLevelStart.address);
  // Level 5's end handler is the group controller's destruction.
  env().Store<u32>(kCurrentLevelNumber, 5);
  // The byte table is indexed by the level less one, so level 5 reads byte 4. The 2 stored there
  // picks the label at 4 * 2 = 8 bytes into the end table, which is the word planted next.
  env().Store<u8>(kLevelEndBytes + 4, 2);
  env().Store<u32>(kLevelEndTable + 8, 0xAD7E7);
  Heard<kPlain>(sym::game::GroupControllerDestroy.address);
  Logged<kThis, u32, u32>(sym::game::PathJoinChoice.address, [](Env& g, u32) {
    GuestStrcpy(g, kFolder, kFolderText);
    return kFolder;
  });
  Logged<kThis, u32, u32>(sym::game::CreateWorld.address,
                          [this](Env&, u32) { return create_world_answer; });
  Logged<kThis, u32, u32, u32>(sym::game::LoadWorld.address, [this](Env& g, u32 self, u32) {
    // Loading leaves `loaded_box` in the holder. It is 0 unless a test sets it, so by default the
    // holder has a null box after a load that answers 1.
    g[Guest<WorldHolder>{self}].world_box() = Guest<Box>{loaded_box};
    return 1u;
  });
  Logged<kThis, u8, u32>(sym::game::WorldRecordAddToEngineWorld.address,
                         [](Env&, u32) -> u8 { return 1; });
  Logged<kThis, u32, u32, f32, f32, f32>(sym::game::CameraStep.address,
                                         [](Env&, u32, f32, f32, f32) { return 1u; });
}

// The base set-up comes first, since the fakes here are added to its scene and log into the same
// list.
void LevelRunFrameTest::SetUp() {
  LevelRunTest::SetUp();
  FakeBatch batch(*this);
  // The time is added inside the fake, so it counts only towards a pair of clock readings that
  // encloses the call.
  const auto timed = [this](const char* name, u32 ms) {
    Logged<kThis, u32, u32>(testing::SymbolNamed(std::string("game::") + name),
                            [this, ms](Env&, u32) {
                              time_ms += ms;
                              return 1u;
                            });
  };
  const auto timed_void = [this](const char* name, u32 ms) {
    Logged<kThis, void, u32>(testing::SymbolNamed(std::string("game::") + name),
                             [this, ms](Env&, u32) { time_ms += ms; });
  };
  for (const char* check :
       {"CameraClearMode1", "CameraClearMode2", "CameraControllerBeginUpdate"}) {
    Logged<kThis, u32, u32>(testing::SymbolNamed(std::string("game::") + check),
                            [this, check](Env&, u32) {
                              time_ms += 1;
                              // The check named in `failing` still logs and takes its 1 ms before
                              // it gives 0. The name is compared at each call, so a test can set
                              // it after SetUp.
                              return std::string(check) == failing ? 0u : 1u;
                            });
  }
  // The amounts differ so that a timing word shows what it covers: a span around ViewLinkFrame
  // alone gives 10, and one that took in PlayerFrame too would give 1010. The 1000 ms steps stand
  // out in any sum they enter.
  timed_void("ViewLinkFrame", 10);
  timed("WorldHolderRender", 20);
  timed("ChildListRender", 30);
  timed_void("LevelObjectsRender", 50);
  timed_void("PlayerFrame", 1000);
  timed("ShadowCasterRender", 60);
  timed("CameraRestoreSnapshot", 70);
  timed("CameraControllerEndUpdate", 1000);
  timed("GetMember48", 5);
  timed("ShadowCasterUpdate", 90);
  Logged<kPlain, void, u32>(sym::game::DispatchLevelDraw.address,
                            [this](Env&, u32) { time_ms += 40; });
  // A span over both the level draw and the panels gives 40 + 7 = 47, so either one left out is
  // visible.
  Logged<kPlain, void>(sym::game::UpdateLevelPanels.address, [this](Env&) { time_ms += 7; });
  Logged<kPlain, void>(sym::game::LevelDrawNotifyNine.address, [this](Env&) { time_ms += 1000; });
  Logged<kPlain, u32, u32>(sym::game::PresentCamera.address, [this](Env&, u32) {
    time_ms += 80;
    return 1u;
  });
}

}  // namespace qv::game::level_run_testing
