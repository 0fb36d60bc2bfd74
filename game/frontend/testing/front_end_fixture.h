#pragma once
// The front end's tests: the controller's neighbours faked (the screens' constructors, the
// cues, the audio frame with a fade switch, the loading frames, the texture groups, the
// level's end, the movie player, the clock), one virtual table shared by every screen whose
// slots log the screen's kind, and one ordered log of it all as text, "Name:word,word". A
// test that drives real screens through the controller keeps their landed rows instead.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/frontend/front_end_controller.h"
#include "game/frontend/front_end_screen.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class FrontEndFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The landed row at the entry stays in place of the fixture's fake; called before SetUp.
  void KeepReal(u32 entry) { kept_real_.insert(entry); }

  FrontEndController Controller() { return env()[kFrontEndController]; }
  // The controller's current screen, 0 for none.
  u32 CurrentScreen() { return Controller().current().Get().address; }
  void SetCurrentScreen(u32 screen) { Controller().current() = Guest<FrontEndScreen>{screen}; }
  FrontEndScreen Screen(u32 address) { return env()[Guest<FrontEndScreen>{address}]; }
  // A screen of the kind (its id), built as the faked constructors build it, unlogged.
  u32 MakeScreen(u32 kind);
  // The kind of a screen made here, 0 for any other address.
  u32 KindOf(u32 screen) const;
  u32 SlotScreen(u32 slot) { return env().Load<u32>(kFrontEndController.address + slot); }
  void Post(s32 from, s32 action, s32 to, s32 parameter);
  // The log joined with spaces, and cleared.
  std::string TakeLog();
  void Log(std::string name, std::vector<u32> words);
  void SetLevel(u32 level);
  void SetEdges(u32 edges);
  u32 Edges();
  // The image values of the pause screen's slides, and of the level results' texts and
  // placements (the second gives the slide's end its own value).
  void PlantPauseSlideValues();
  void PlantLevelResultsValues();
  // The shell's clock moved on by `ms` since the last frame.
  void SetFrameTime(u32 ms);
  // The pending request as (from, action, to, parameter), empty when none; no longer pending.
  std::vector<s32> TakeRequest();
  // Logged fakes of what a menu screen at `screen` reaches around its own widgets: the
  // prompt's step ("Step", giving the screen's chosen item), open and close ("Prompt:mode",
  // ",quit" for the quit title; 0xFF also clears the chosen item), the panel pair shown and
  // hidden ("Row", "Hide"), cue 2, the black backdrop ("Black:alpha"), the prompt's and the
  // panels' drawing ("Prompt", "Panels"), and the leaving steps ("Member1:self" giving 0x777,
  // "Slots:value", "Fade:1 when on the screen,ms").
  void FakeScreenSurroundings(u32 screen);

  // What the fakes answer.
  u32 fade_running = 0;
  u32 audio_frames = 0;
  u32 time_ms = 0;
  // The screen kind each slot of the controller holds.
  static u32 KindOfSlot(u32 slot);

  std::vector<std::string> log;
  u32 vtable = 0;
  u32 game_state = 0;
  u32 player = 0;

 private:
  template <Convention C, class R, class... A, class F>
  void Logged(u32 entry, const char* name, F body);
  void Built(Env& g, u32 screen, u32 kind);
  std::set<u32> kept_real_;
  std::map<u32, u32> kinds_;
  std::set<u32> freed_;
  std::vector<std::shared_ptr<void>> fakes_;
};

// A float as the drawing tests write it in their lines: six significant digits.
std::string DrawnNumber(f64 value);

}  // namespace qv::game::testing
