/*
 * Replaces the routines around the front end with fakes and gathers their calls into one ordered
 * text log. SetUp plants a shared virtual table and installs the fakes; the constructor fakes run
 * Built, which stores that table in the screen and notes its kind. KindOf then lets slot calls,
 * deletes and launches be logged by kind instead of by address. The delete fake and TearDown share
 * the record of freed screens, so a screen deleted during a test is not freed again at its end.
 * Entries named to KeepReal must be known before SetUp, because Logged consults them while
 * installing.
 */
#include "game/frontend/testing/front_end_fixture.h"

#include <cstdio>
#include <sstream>

#include "engine/core/image_data.h"
#include "game/behaviour/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/shell/shell.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pipelines.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

// Ties a screen's id to the place the controller keeps it and to the constructor that builds it.
// The slot is a byte offset from the controller's address, not an index, as SlotScreen adds it
// unscaled.
struct Kind {
  u32 id;
  u32 slot;
  u32 entry;
};
// The ids have gaps (2, 8 and 19, for example), so an id is not a position in this table and
// lookups have to scan it.
const Kind kKinds[] = {
    {1, FrontEndController::kMainMenu, sym::game::ConstructMainMenu.address},
    {3, FrontEndController::kNameEntry, sym::game::ConstructNameEntryScreen.address},
    {4, FrontEndController::kOptions, sym::game::ConstructOptionsScreen.address},
    {5, FrontEndController::kOptionsPage5, sym::game::ConstructOptionsPage5.address},
    {6, FrontEndController::kOptionsPage6, sym::game::ConstructOptionsPage6.address},
    {7, FrontEndController::kOptionsPage7, sym::game::ConstructOptionsPage7.address},
    {9, FrontEndController::kSplash, sym::game::ConstructSplashScreen.address},
    {13, FrontEndController::kPause, sym::game::ConstructPauseScreen.address},
    {14, FrontEndController::kDevice, sym::game::ConstructDeviceScreen.address},
    {15, FrontEndController::kWorldSelect, sym::game::ConstructWorldSelect.address},
    {16, FrontEndController::kShop, sym::game::ConstructShopScreen.address},
    {17, FrontEndController::kStorageCheck, sym::game::ConstructStorageCheckScreen.address},
    {18, FrontEndController::kFourItemMenu, sym::game::ConstructFourItemMenu.address},
    {20, FrontEndController::kLevelResults, sym::game::ConstructLevelResults.address},
    {21, FrontEndController::kTimedPrompt, sym::game::ConstructTimedPrompt.address},
    {22, FrontEndController::kLevelLaunch, sym::game::ConstructLevelLaunchScreen.address},
};
// Index s names virtual table slot s, so the order here has to match the order in which SetUp
// plants the slots.
const char* const kSlotNames[] = {"Open0",    "Open1",   "PreStep", "Input",   "Step",
                                  "SlotFive", "Release", "Reset",   "Activate"};

}  // namespace

// Installs a fake that logs its name and arguments and then runs the body. The line is pushed
// before the body runs, so a body may rewrite log.back() as long as nothing it calls first adds a
// line of its own. The convention, result and argument types are given by the caller; the body's
// type is deduced.
template <Convention C, class R, class... A, class F>
void FrontEndFixture::Logged(u32 entry, const char* name, F body) {
  // For a kept entry no fake is made, so neither the log line nor the body takes effect.
  if (kept_real_.count(entry) != 0) return;
  fakes_.push_back(std::make_shared<Fake<R(A...), C>>(
      entry, [this, name = std::string(name), body](Env& g, A... args) -> R {
        // For a thiscall entry the first word is self, so a line that is not rewritten holds a
        // guest address.
        Log(name, {qv::detail::ToWord(args)...});
        return body(g, args...);
      }));
}

// The slot fakes come first because the table is planted from their addresses, and the table must
// exist before a constructor fake can run, since Built stores its address in the screen.
void FrontEndFixture::SetUp() {
  GameFixture::SetUp();
  FakeBatch batch(*this);
  std::vector<u32> slots;
  // Slot 0 opens with a word; the others take none.
  auto open = std::make_shared<Fake<void(u32, u32), kThis>>([this](Env&, u32 self, u32 a) {
    Log(kSlotNames[0], {KindOf(self), a});
  });
  slots.push_back(open->address());
  fakes_.push_back(open);
  for (u32 s = 1; s < 9; ++s) {
    // The slot number is captured by value, since the fake is called long after the loop variable
    // is gone.
    auto plain = std::make_shared<Fake<void(u32), kThis>>(
        [this, s](Env&, u32 self) { Log(kSlotNames[s], {KindOf(self)}); });
    slots.push_back(plain->address());
    fakes_.push_back(plain);
  }
  vtable = PlantWords(
      {slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7], slots[8]});
  for (const Kind& k : kKinds) {
    const u32 id = k.id;
    // The constructors of kinds 4 to 7 take one more word after self. The fake ignores its value
    // but must declare it, because under thiscall the called function removes stack arguments.
    if (id >= 4 && id <= 7) {
      Logged<kThis, u32, u32, u32>(k.entry, "Construct", [this, id](Env& g, u32 self, u32) {
        Built(g, self, id);
        // Built adds no log line, so the last one is still this call's and its address can be
        // replaced by the id, as in "Construct:4".
        log.back() = "Construct:" + std::to_string(id);
        return self;
      });
    } else {
      Logged<kThis, u32, u32>(k.entry, "Construct", [this, id](Env& g, u32 self) {
        Built(g, self, id);
        log.back() = "Construct:" + std::to_string(id);
        return self;
      });
    }
  }
  // The line shows the kind, or 0 for an address not recorded as a screen. Noting the address in
  // freed_ before the real free keeps TearDown from releasing the same block twice.
  Logged<kPlain, void, u32>(sym::game::CrtOperatorDelete.address, "Delete", [this](Env& g, u32 p) {
    log.back() = "Delete:" + std::to_string(KindOf(p));
    freed_.insert(p);
    g.Call(sym::game::CrtFree, p);
  });
  Logged<kThis, void, u32>(sym::game::PlaySoundCue0.address, "Cue0", [](Env&, u32) {});
  Logged<kThis, void, u32>(sym::game::PlaySoundCue1.address, "Cue1", [](Env&, u32) {});
  // Counted in audio_frames instead of logged, so per-frame calls do not fill the log. It is
  // installed directly, so KeepReal does not affect it. A nonzero fade_running makes
  // UpdateTimedPrompt return early.
  fakes_.push_back(std::make_shared<Fake<u32()>>(sym::game::AudioFrameAndClock.address, [this] {
    ++audio_frames;
    return fade_running;
  }));
  Logged<kPlain, void, u32>(sym::game::SetAudioPaused.address, "Paused", [](Env&, u32) {});
  Logged<kPlain, void, u32>(sym::game::UpdatePlayerPanel.address, "Bar", [](Env&, u32) {});
  Logged<kPlain, void>(sym::game::PlaySoundCueFlaggedB.address, "Sequence", [](Env&) {});
  Logged<kPlain, u32, u32>(sym::game::TexGroupRelease.address, "GroupRelease",
                           [](Env&, u32) { return 1u; });
  Logged<kPlain, u32, u32, u32>(sym::game::TexGroupLoad.address, "GroupLoad",
                                [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32>(sym::game::UnloadLevel.address, "EndLevel", [](Env&, u32) { return 1u; });
  Logged<kThis, void, u32>(sym::game::SelectViewCamera.address, "Camera", [](Env&, u32) {});
  // The parameter is signed and the screen is shown by kind: a launch on a kind 22 screen with -1
  // reads "Launch:22,-1".
  Logged<kThis, void, u32, s32>(
      sym::game::StartLevelLaunch.address, "Launch", [this](Env&, u32 self, s32 p) {
        log.back() = "Launch:" + std::to_string(KindOf(self)) + "," + std::to_string(p);
      });
  Logged<kThis, void, u32, s32>(
      sym::game::StartLevelResults.address, "Results", [this](Env&, u32 self, s32 p) {
        log.back() = "Results:" + std::to_string(KindOf(self)) + "," + std::to_string(p);
      });
  // Answers from the screen's own entered field, so a test steers it by writing that field; the
  // call leaves no log line.
  fakes_.push_back(std::make_shared<Fake<u32(u32), kThis>>(
      sym::game::GetMember2.address,
      [this](Env&, u32 self) { return u32{Screen(self).entered()}; }));
  Logged<kPlain, void, s32, s32>(sym::game::ScreenFadeStartMode2.address, "FadeIn",
                                 [](Env&, s32, s32) {});
  // Bit 0 of the flags decides whether the player's memory is freed too. The fake honours it so
  // that a player from the guest heap is still released.
  Logged<kThis, u32, u32, u32>(sym::game::DeleteMoviePlayer.address, "DeletePlayer",
                               [](Env& g, u32 self, u32 flags) {
                                 if ((flags & 1) != 0) g.Call(sym::game::CrtFree, self);
                                 return self;
                               });
  // The line keeps only the device. When that came from the DeviceGet fake, which gives 0xD0, it
  // reads "SetupPlayer:208".
  Logged<kThis, u32, u32, u32>(sym::game::MoviePlayerInit.address, "SetupPlayer",
                               [this](Env&, u32 self, u32 device) {
                                 log.back() = "SetupPlayer:" + std::to_string(device);
                                 return self;
                               });
  // Logs the path, read up to 256 bytes, and the word at offset 56 of the player as it stands at
  // the moment of the call, so a later change to the player does not show.
  Logged<kThis, u32, u32, u32>(sym::game::PlayMovie.address, "Movie",
                               [this](Env& g, u32 self, u32 path) {
                                 log.back() = "Movie:" + ReadGuestCString(g.mem, path, 256) + "," +
                                              std::to_string(g.Load<u32>(self + 56));
                                 return 0u;
                               });
  fakes_.push_back(
      std::make_shared<Fake<u32()>>(sym::game::DeviceGet.address, [] { return 0xD0u; }));
  // The clock stands still until the test changes time_ms, so elapsed times are exactly what the
  // test sets.
  fakes_.push_back(
      std::make_shared<Fake<u32()>>(sym::game::GetTimeMs.address, [this] { return time_ms; }));

  // The game-state record the pause request reads, and a player for the points.
  game_state = Allocate(GameStateRecord::kSize);
  env()[Guest<GameStateRecord>{game_state}].state_code() = 501;
  env()[kGameStateRecordPointer] = Guest<GameStateRecord>{game_state};
  player = Allocate(1664);
  env()[CurrentShell(env())].game_record() = Guest<ActorRecord>{player};
}

// Frees what is left through CrtFree directly, which adds no "Delete" line. This comes before the
// base teardown because it still has to make guest calls.
void FrontEndFixture::TearDown() {
  for (const auto& [screen, kind] : kinds_) {
    if (freed_.count(screen) == 0) CallCdecl<void>(sym::game::CrtFree.address, screen);
  }
  GameFixture::TearDown();
}

// Shared by the constructor fakes and MakeScreen, so both give the same starting state. Only the
// table word and these four fields are written; the rest of the block keeps what the allocator
// left. Recording the kind also hands the screen to TearDown for freeing, so the address must come
// from the guest heap.
void FrontEndFixture::Built(Env& g, u32 screen, u32 kind) {
  g.Store<u32>(screen, vtable);
  const FrontEndScreen s = g[Guest<FrontEndScreen>{screen}];
  s.entered() = 0;
  s.input_blocked() = 0;
  s.successor() = 0;
  s.state() = 0;
  kinds_[screen] = kind;
}

u32 FrontEndFixture::MakeScreen(u32 kind) {
  // Kind 14 gets a much larger block than the others. The guest's operator new is used because the
  // block is later released through CrtFree.
  const u32 screen = CallCdecl<u32>(sym::game::CrtOperatorNew.address, kind == 14 ? 24124 : 3884);
  Env g = env();
  Built(g, screen, kind);
  return screen;
}

// Uses find and not the map's index operator, which would add unknown addresses and make TearDown
// free them.
u32 FrontEndFixture::KindOf(u32 screen) const {
  const auto it = kinds_.find(screen);
  return it == kinds_.end() ? 0 : it->second;
}

u32 FrontEndFixture::KindOfSlot(u32 slot) {
  for (const Kind& k : kKinds) {
    if (k.slot == slot) return k.id;
  }
  return 0;
}

// The four values are narrowed to signed bytes, so they must lie in -128 to 127 to come back
// unchanged: 200 would be read by TakeRequest as -56. A second Post before the first is taken
// overwrites it.
void FrontEndFixture::Post(s32 from, s32 action, s32 to, s32 parameter) {
  const FrontEndController c = Controller();
  c.request_from() = static_cast<s8>(from);
  c.request_action() = static_cast<s8>(action);
  c.request_to() = static_cast<s8>(to);
  c.request_parameter() = static_cast<s8>(parameter);
  c.request_pending() = 1;
}

std::string DrawnNumber(f64 value) {
  char text[32];
  // Trailing zeros are dropped and large values turn to exponents: 0.0625 gives "0.0625" and
  // 1234567 gives "1.23457e+06". Six digits with sign and exponent fit well within 32 characters.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string FrontEndFixture::TakeLog() {
  std::ostringstream out;
  // A line may itself contain a space, such as "Black 255", so the joined text cannot be split
  // back into lines reliably.
  for (size_t i = 0; i < log.size(); ++i) out << (i == 0 ? "" : " ") << log[i];
  log.clear();
  return out.str();
}

// Words are printed as signed, so 0xFFFFFFFF reads as -1. A colon comes before the first word and
// commas before the rest; with no words the line is the bare name.
void FrontEndFixture::Log(std::string name, std::vector<u32> words) {
  std::string line = std::move(name);
  for (size_t i = 0; i < words.size(); ++i) {
    line += (i == 0 ? ":" : ",") + std::to_string(static_cast<s32>(words[i]));
  }
  log.push_back(line);
}

void FrontEndFixture::SetLevel(u32 level) {
  env()[CurrentShell(env())].level_index() = level;
}
void FrontEndFixture::SetEdges(u32 edges) {
  env()[CurrentShell(env())].buttons() = edges;
}
// Writes image values that the level results' helper partly shares: both set kPathMarkerHalfSize,
// so if a test calls both, the later call decides it.
void FrontEndFixture::PlantPauseSlideValues() {
  PlantF32At(kPathMarkerHalfSize.address, 0.0625f);
  PlantF32At(kPauseTitleStart.address, -0.5f);
  PlantF32At(k2DFarCorner, -0.5f);
  PlantF32At(kPauseTitleOpenDivisor.address, 800.0f);
  PlantF32At(kPauseItemOpenDivisor.address, 800.0f);
  PlantF32At(kPauseCloseDivisor.address, 800.0f);
  PlantF32At(kGroupPlaceC.address, 2.0f);
  PlantF32At(kFloatZero.address, 0.0f);
  for (u32 i = 0; i < 3; ++i) {
    // Gives three different values, 0.125, 0.25 and 0.375, at four-byte steps, so a mix-up of the
    // words changes the result. They are exact in binary floating point.
    PlantF32At(kPauseSlideWords + 4 * i, 0.125f * static_cast<f32>(i + 1));
  }
}
void FrontEndFixture::PlantLevelResultsValues() {
  PlantTextAt(kEmptyPathText, "");
  PlantF32At(kPathMarkerHalfSize.address, 0.25f);
  PlantF32At(kPanelRowDrawableY.address, 0.5f);
  PlantF32At(kStageActorRiseSway.address, 0.125f);
  PlantF32At(kWaveRiseEnd.address, 0.5f);
  PlantF32At(kResultsSeparatorX.address, 0.625f);
  PlantF32At(kResultsCounterX.address, 0.75f);
  PlantF32At(kPanelTitleX.address, 0.0625f);
  PlantF32At(kMenuSlideOutDistance.address, 1.0f);
}
void FrontEndFixture::SetFrameTime(u32 ms) {
  const Shell shell = env()[CurrentShell(env())];
  // With the previous time at 0 the difference between the two is exactly ms, whatever an earlier
  // call left behind.
  shell.previous_frame_time() = 0;
  shell.frame_time() = ms;
}
// The screen's address is captured by value, so the screen has to exist before its prompt is
// stepped or closed. The prompt's step and label fakes are installed directly and replace their
// entries even if kept; the ones that go through Logged respect KeepReal.
void FrontEndFixture::FakeScreenSurroundings(u32 screen) {
  FakeBatch batch(*this);
  fakes_.push_back(std::make_shared<Fake<u8(u32), kThis>>(
      sym::game::StepPrompt.address, [this, screen](Env&, u32) {
        log.push_back("Step");
        // Returns whatever the field holds now, so a test picks an item by writing prompt_result
        // before the step.
        return u8{Screen(screen).prompt_result()};
      }));
  fakes_.push_back(std::make_shared<Fake<void(u32, u32, u32, u32, u32), kThis>>(
      sym::game::BuildQuitMenuLabels.address,
      [this, screen](Env&, u32, u32 mode, u32 text, u32, u32) {
        // Closing clears the choice so that a later step does not report it again; other modes
        // leave it alone. The mode is logged as a signed byte, so a close reads "Prompt:-1".
        if (mode == 0xFF) Screen(screen).prompt_result() = 0xFF;
        log.push_back("Prompt:" + std::to_string(s8(mode)) +
                      (text == kQuitPromptTitle ? ",quit" : ""));
      }));
  // The bodies of this fake and several below reduce the line to a bare word, because the logged
  // arguments include addresses that an expected text could not name.
  Logged<kThis, void, u32, u32, u32>(sym::game::FrontEndPlaceItems.address, "Row",
                                     [this](Env&, u32, u32, u32) { log.back() = "Row"; });
  Logged<kThis, void, u32, u32>(sym::game::ClearFlagBit.address, "Hide",
                                [this](Env&, u32, u32) { log.back() = "Hide"; });
  Logged<kPlain, void>(sym::game::PlaySoundCue2.address, "Cue2", [](Env&) {});
  // The colours are read through the guest pointer during the call, and only the byte at offset 3
  // is kept. The line has a space, as in "Black 255", and no colon.
  Logged<kPlain, void, u32, u32, f32>(
      sym::game::DrawWidgetGraphics.address, "Black", [this](Env& g, u32, u32 colours, f32) {
        log.back() = "Black " + std::to_string(g.Load<u8>(colours + 3));
      });
  Logged<kThis, void, u32>(sym::game::DrawPrompt.address, "Prompt",
                           [this](Env&, u32) { log.back() = "Prompt"; });
  Logged<kThis, void, u32>(sym::game::FrontEndDrawPanels.address, "Panels",
                           [this](Env&, u32) { log.back() = "Panels"; });
  // The answer 0x777 is easy to recognise when it is passed on: handed to the slots' fake below,
  // it logs "Slots:1911".
  Logged<kThis, u32, u32>(sym::game::GetMember1.address, "Member1",
                          [](Env&, u32) { return 0x777u; });
  Logged<kPlain, void, u32>(sym::game::ForEachSlotOfTen.address, "Slots", [](Env&, u32) {});
  // The first number is 1 only if the fade was started on the screen given here, so a fade on
  // another object shows as "Fade:0,500".
  Logged<kThis, void, u32, s32>(
      sym::game::ScreenStartFadeMode1.address, "Fade", [this, screen](Env&, u32 self, s32 ms) {
        log.back() = "Fade:" + std::to_string(self == screen) + "," + std::to_string(ms);
      });
}

std::vector<s32> FrontEndFixture::TakeRequest() {
  const FrontEndController c = Controller();
  std::vector<s32> r{s8(c.request_from()), s8(c.request_action()), s8(c.request_to()),
                     s8(c.request_parameter())};
  // The flag has to be exactly 1 for the request to count. The request bytes themselves stay in
  // the controller; only the flag is cleared, so a second call gives an empty list.
  if (c.request_pending() != 1) r.clear();
  c.request_pending() = 0;
  return r;
}
u32 FrontEndFixture::Edges() {
  return env()[CurrentShell(env())].buttons();
}

}  // namespace qv::game::testing
