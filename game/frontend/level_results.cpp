/*
 * Closes a finished level and runs its results screen, with the state kept in guest memory between
 * calls. StartLevelResults stores the end clock and counts, updates the stage flags, unloads the
 * level, then either requests the launch screen or sets up the widgets and the step kRecord. From
 * there RecordBestTime moves the step on call by call: it files the time, slides the labels and
 * digits in, then fades the title in. DrawLevelResults shows the same clocks at the current slide,
 * and UpdateLevelResults turns a button into the next request. StartLevelResults has to run first,
 * as the others read what it stores.
 */
#include "game/frontend/level_results.h"

#include <bit>

#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/pad_slot.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

// The order of the screen's life after a start with the display. RecordBestTime does nothing at
// kIdle, and a start with kNoResults leaves the step as it was.
enum Step : u8 {
  kIdle = 0,
  kRecord = 1,
  kSlideIn = 2,
  kTitleFade = 3,
};

// With any other value no stage flag is written, and a button starts the fade without a request.
enum HubMode : s8 {
  kStoryMode = 1,
  kWorldSelect = 2,
};

constexpr s32 kNoResults = 1;
constexpr u8 kLastLevel = 30;
constexpr u8 kNoLevel = 127;
constexpr u32 kRowEntries = 3;

// The requests: from this screen (20) on to the level launch screen (22) with 33, or after
// the last level to the main menu.
constexpr u32 kResultsScreen = 20;
constexpr u32 kOnToLaunch = 105;
constexpr u32 kLevelLaunch = 22;
constexpr u32 kLaunchParameter = 33;
constexpr u32 kStoryEnd = 107;
constexpr u32 kMainMenu = 1;

constexpr u32 kInputDelay = 2000;
constexpr s32 kFade = 500;
constexpr u32 kSlideTick = 15;
constexpr u32 kFadeStart = 1000;
constexpr u32 kFadeEnd = 2000;
constexpr u8 kPulsing = 5;
constexpr u8 kOpaque = 255;
constexpr f32 kSlideStart = -0.5f;
constexpr f32 kSlideRest = 0.4f;
constexpr u32 kDisplayGroup = 32;
constexpr s32 kWidgetValue = 9;

constexpr u32 kMsPerSecond = 1000;
constexpr u32 kMsPerHour = 3600000;
constexpr u32 kSecondsPerHour = 3600;
constexpr u32 kStoredHours = 2;  // from this many hours the record says 59:59
constexpr u8 kCeiling = 59;
constexpr u32 kNameField = 11;

constexpr f32 kTimeY = 0.4f;
constexpr f32 kTimeRow = 5.3f;
constexpr f32 kCounterY = 0.3f;
constexpr f32 kCounterRow = 7.7f;
constexpr f32 kDigitSize = 2.0f;
constexpr f32 kSeparatorCell = 20.0f;
// The wider gap between 0.1 and 0.18 parts minutes from seconds and leaves room for the separator.
constexpr f64 kTimeDigitX[] = {0.06, 0.1, 0.18, 0.22};

constexpr u32 kLocalBytes = 40;

// Gives a Real, so that a position can be summed from several terms and narrowed once, with
// Single().
Real Image(Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
s8 HubMode(Env& g) {
  return static_cast<s8>(g[kHubEntryMode]);
}
void Request(Env& g, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kResultsScreen, action, to,
         parameter);
}
// Milliseconds; the unsigned difference stays right even if the clock wraps between start and end.
// Both the record and the drawing use it, so the end clock must be stored before either runs.
u32 LevelTime(Env& g) {
  return g[kLevelEndClock] - g[kLevelStartClock];
}
void Frame(Env& g, const Drawable& d, f32 x, f32 y, f32 u, f32 v, f32 w, f32 h) {
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), x, y, u, v, w, h);
}
void Draw(Env& g, const Drawable& d) {
  g.Call(sym::game::WidgetDraw, d.Address());
}

// A name from the save may fill its field without a terminator: it is then cut to 10 bytes.
bool NameTerminated(Env& g, u32 name) {
  // Looks at the 11 bytes of the field and no further, so it can be asked before a copy that runs
  // to the terminator.
  for (u32 i = 0; i < kNameField; ++i) {
    if (g.Load<u8>(name + i) == 0) return true;
  }
  return false;
}
void CopyCutName(Env& g, u32 destination, u32 source) {
  GuestMemmove(g, destination, source, kNameField - 1);
  g.Store<u8>(destination + kNameField - 1, 0);
}

// The name alone decides: the times of an entry without a name are never compared.
bool EntryEmpty(Env& g, const ShellStateEntry& e) {
  return GuestStrcmp(g, e.text().Address(), kEmptyPathText) == 0;
}
u32 EntrySeconds(const ShellStateEntry& e) {
  return u32{e.hours()} * kSecondsPerHour + u32{e.minutes()} * 60 + u32{e.seconds()};
}

// From the last place towards the best, entries that are empty or not faster are passed
// over; the record goes after the first faster one, and each entry it displaces is carried
// on to the next place, the last one's dropped.
void InsertBestTime(Env& g, u8 level, Guest<ShellStateEntry> carried, Guest<ShellStateEntry> held,
                    u32 seconds) {
  // A value outside the levels has no row of the table: nothing is written past it.
  if (level == 0 || level > kLastLevel) return;
  // Rows lie one after another, three entries to a level, from level 1: level 5 starts at entry
  // 12. Level 0 would wrap the subtraction, hence the check above.
  const auto entry = [&](u32 k) {
    return g[CurrentShell(g)].state().entries()[kRowEntries * (level - 1u) + k];
  };
  u32 place = 0;
  for (u32 k = kRowEntries; k-- > 0;) {
    const ShellStateEntry e = entry(k);
    // An equal time is passed over as well, so the new record goes ahead of it. With 10, 200 and
    // 300 stored and 100 new, 300 and 200 are passed, 10 stops the search and place becomes 1.
    if (EntryEmpty(g, e) || EntrySeconds(e) >= seconds) continue;
    place = k + 1;
    break;
  }
  // If the slowest entry is already faster, place is 3 and the loop writes nothing.
  for (u32 j = place; j < kRowEntries; ++j) {
    const ShellStateEntry e = entry(j);
    const Guest<ShellStateEntry> slot{e.Address()};
    // An empty place takes the carried record and ends the chain, as nothing is displaced.
    if (EntryEmpty(g, e)) {
      CopyBestTimeRecord(g, slot, carried);
      return;
    }
    // The order matters: the old entry is saved in held before carried overwrites it, and becomes
    // the carried one for the next place.
    CopyBestTimeRecord(g, held, slot);
    CopyBestTimeRecord(g, slot, carried);
    CopyBestTimeRecord(g, carried, held);
  }
}

// Builds the record in scratch space whatever the hub mode, then either files it or refreshes the
// progress counts from the actor.
void RecordTime(Env& g, const LevelResultsScreen& r) {
  const u32 t = LevelTime(g);
  const u32 s = t / kMsPerSecond;
  const u32 hours = t / kMsPerHour;
  u8 minutes = kCeiling;
  u8 seconds = kCeiling;
  if (hours < kStoredHours) {
    // For 4230 seconds, hours is 1, leaving 630 seconds: 10 minutes, and 4230 % 60 gives 30
    // seconds.
    minutes = static_cast<u8>((s - kSecondsPerHour * hours) / 60);
    seconds = static_cast<u8>(s % 60);
  }
  // The scratch records live in guest memory because the copying helpers take guest addresses.
  GuestFrame frame(g, r.Address(), kLocalBytes);
  const Guest<ShellStateEntry> carried{frame.Local(20, ShellStateEntry::kSize)};
  const Guest<ShellStateEntry> held{frame.Local(36, ShellStateEntry::kSize)};
  const ShellStateEntry c = g[carried];
  GuestMemset(g, c.Address(), 0, 5);
  GuestStrncpy(g, c.text().Address(), kEmptyPathText, kNameField);
  const ShellState p = g[CurrentShell(g)].state();
  // The record keeps the low byte of both counts: 300 would be stored as 44.
  c.word326() = static_cast<u8>(p.restarts());
  c.collected() = static_cast<u8>(p.points());
  c.hours() = static_cast<u8>(hours);
  c.minutes() = minutes;
  c.seconds() = seconds;
  // The engine's copy runs to the terminator, so it is given the name only when one lies within
  // the field.
  if (NameTerminated(g, p.text().Address())) {
    g.Call(EngineStrings(g).copy(), c.text().Address(), p.text().Address());
  } else {
    CopyCutName(g, c.text().Address(), p.text().Address());
  }
  if (HubMode(g) == kWorldSelect) {
    // Passes the whole seconds without the 59:59 ceiling, which applies to the stored fields
    // alone.
    InsertBestTime(g, r.level_value(), carried, held, s);
  } else {
    const ActorRecord player = g[CurrentActor(g)];
    p.points() = player.collected();
    p.restarts() = player.word326();
  }
}

void SlideIn(Env& g, const LevelResultsScreen& r) {
  const Ref<u32> timer = r.base().elapsed();
  timer = timer + ScreenFrameTime(g);
  // Cleared on every call during the slide, even when no tick is due, so a press made now is not
  // left for a later reader.
  g[CurrentShell(g)].buttons() = 0;
  if (timer < kSlideTick) return;
  // Reset to zero, not reduced by 15, so a long frame still moves the slide by one step.
  timer = 0;
  r.slide() = (Load(g, r.slide()) + Image(g, kPanelRowDrawableY)).Single();
  // The step may overshoot the limit, so the slide is set to its rest value. The negated test also
  // ends the slide if the value is not a number.
  if (!(r.slide() < g[kPathMarkerHalfSize])) {
    r.base().step() = kTitleFade;
    r.slide() = kSlideRest;
  }
}

void FadeInTitle(Env& g, const LevelResultsScreen& r) {
  const Ref<u32> timer = r.base().elapsed();
  timer = timer + ScreenFrameTime(g);
  // The timer starts from the zero SlideIn left. Alpha stays untouched for the first second, then
  // gains 1 every 4 ms: 1400 ms gives 100. A late frame may wrap the byte, but from 2000 ms on the
  // lines below replace it with 255.
  if (timer >= kFadeStart) r.title().colour()[3] = static_cast<u8>((timer - kFadeStart) / 4);
  if (timer >= kFadeEnd) {
    timer = 0;
    r.title().mode() = kPulsing;
    r.title().colour()[3] = kOpaque;
    r.base().step() = kIdle;
  }
}

}  // namespace

u8 MapCodeToValueAlt(Env&, u8 code) {
  if (code > kLastLevel) return kNoLevel;
  // The seven cases of 2 to 29 go by their position (w = (code - 2) / 4 gives the base
  // 2 + 4w), so each code gives itself.
  return code;
}

u32 CopyBestTimeRecord(Env& g, Guest<ShellStateEntry> self, Guest<ShellStateEntry> source) {
  // Copying a record onto itself would hand GuestStrcpy overlapping strings, so it ends here.
  if (self.address == source.address) return self.address;
  // The first 5 bytes are the counts and the time; the name behind them is copied apart, so that
  // its length can be checked.
  GuestMemmove(g, self.address, source.address, 5);
  const u32 from = g[source].text().Address();
  const u32 to = g[self].text().Address();
  if (NameTerminated(g, from)) {
    GuestStrcpy(g, to, from);
  } else {
    CopyCutName(g, to, from);
  }
  return self.address;
}

void StartLevelResults(Env& g, Guest<LevelResultsScreen> self, s32 mode) {
  const LevelResultsScreen r = g[self];
  g.Call(sym::game::ResetAudio);
  r.mode() = mode;
  const ActorRecord player = g[CurrentActor(g)];
  const ShellState p = g[CurrentShell(g)].state();
  // The time and counts are taken from the world and the actor here, ahead of UnloadLevel below.
  g[kLevelEndClock] = g[CurrentWorldRoot(g)].time();
  g[kResultsCounter] = player.collected();
  p.points() = player.collected();
  p.restarts() = player.word326();
  const u8 level = static_cast<u8>(g.Load<u32>(kCurrentLevelNumber));
  r.level_value() = MapCodeToValueAlt(g, level);
  if (HubMode(g) == kStoryMode) {
    // Keeps the raw level number, while level_value holds the mapped one: level 40 is stored here
    // as 40 and there as 127.
    p.last_stage_code() = level;
    const u8 value = MapCodeToValueAlt(g, level);
    const bool special =
        g.Call(EngineStrings(g).compare(), p.text().Address(), kAllStagesName) == 0;
    const auto flag = [&](u8 v) {
      // A value past the flags (127 for a number above 30) has no flag to write.
      const u32 index = g.Call(sym::game::MapCodeToValue, v);
      return index < ShellState::kStages ? p.stage_flags()[index].Address() : 0u;
    };
    // The finished level's own flag is rewritten each time, to 1 for the special name and
    // otherwise to 0.
    if (const u32 at = flag(value); at != 0) g.Store<u32>(at, special ? 1 : 0);
    // Finishing level 5 sets flag 6. Level 30 has no successor, and 127 fails the test too.
    if (value <= kLastLevel - 1) {
      if (const u32 at = flag(static_cast<u8>(value + 1)); at != 0) g.Store<u32>(at, 1);
    }
  }
  g[kLevelEnded] = 1;
  g.Call(sym::game::TexGroupRelease, level);
  g.Call(sym::game::UnloadLevel, CurrentShell(g).address);
  g.Call(sym::game::SelectViewCamera, 0u);
  // Leaves before any widget or the step is touched; RecordBestTime and DrawLevelResults do
  // nothing in this mode.
  if (r.mode() == kNoResults) {
    Request(g, kOnToLaunch, kLevelLaunch, kLaunchParameter);
    return;
  }
  g.Call(sym::game::LoadLevel, CurrentShell(g).address, kDisplayGroup);
  g.Call(sym::game::SelectViewCamera, 0u);
  g.Call(sym::game::TexGroupLoad, static_cast<u8>(kDisplayGroup), 0u);
  g.Call(sym::game::FrontEndSyncMode);
  g.Call(sym::game::ScreenStartFadeMode2, self.address, kFade);
  struct Placed {
    Drawable widget;
    f32 x, y, u, v, w, h;
  };
  const Placed placed[] = {
      {r.backdrop(), 0.1f, 0.65f, 0, 0, 32, 5},
      {r.title(), 0.18f, 0.15f, 0, 10, 26, 4},
      {r.against_label(), -0.2f, 0.3f, 22, 7.7f, 8, 2},
      {r.with_label(), 0.1f, 0.4f, 22, 5.3f, 8, 2},
  };
  for (const Placed& d : placed) {
    g.Call(sym::game::WidgetSetValue, d.widget.Address(), kWidgetValue);
    Frame(g, d.widget, d.x, d.y, d.u, d.v, d.w, d.h);
    // The title starts fully transparent, and FadeInTitle raises its alpha later.
    if (d.widget.Address() == r.title().Address()) {
      r.title().rate() = 1.0f;
      r.title().colour()[3] = 0;
    }
  }
  // The digit widgets get no position here, because DrawLevelResults places them anew for every
  // digit.
  g.Call(sym::game::WidgetSetValue, r.time_digit().Address(), kWidgetValue);
  g.Call(sym::game::WidgetSetValue, r.counter_digit().Address(), kWidgetValue);
  r.slide() = kSlideStart;
  r.byte2177() = 0;
  g.Call(sym::game::ResetAudioForLevel);
  // Set last, once the display is ready: this is what lets RecordBestTime begin.
  r.base().step() = kRecord;
}

void RecordBestTime(Env& g, Guest<LevelResultsScreen> self) {
  const LevelResultsScreen r = g[self];
  // A call handles one step, and kRecord moves on at once, so the time is filed once per start.
  if (r.base().step() == kIdle || r.mode() == kNoResults) return;
  switch (r.base().step()) {
    case kRecord:
      RecordTime(g, r);
      r.base().step() = kSlideIn;
      break;
    case kSlideIn:
      SlideIn(g, r);
      break;
    case kTitleFade:
      FadeInTitle(g, r);
      break;
    default:
      break;
  }
}

void UpdateLevelResults(Env& g, Guest<LevelResultsScreen> self) {
  const LevelResultsScreen r = g[self];
  const u32 e = g[CurrentShell(g)].buttons();
  // Counts before the checks below, so time spent in a running fade also goes towards the 2000 ms.
  r.input_time() = r.input_time() + ScreenFrameTime(g);
  if (g.Call(sym::game::AudioFrameAndClock) != 0) return;
  if ((e & kPadAnyButton) == 0 || r.input_time() < kInputDelay) return;
  g.Call(sym::game::PlaySoundCueFlaggedB);
  g.Call(sym::game::ScreenStartFadeMode1, self.address, kFade);
  // Another press is taken only after a further 2000 ms.
  r.input_time() = 0;
  const s8 hub = HubMode(g);
  // World select goes on to the launch screen even after level 30; story mode does so for every
  // value but 30, which leads to the main menu.
  if (hub == kWorldSelect || (hub == kStoryMode && r.level_value() != kLastLevel)) {
    Request(g, kOnToLaunch, kLevelLaunch, kLaunchParameter);
  } else if (hub == kStoryMode) {
    Request(g, kStoryEnd, kMainMenu, 0);
  }
}

void DrawLevelResults(Env& g, Guest<LevelResultsScreen> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const LevelResultsScreen r = g[self];
  if (r.mode() != 0) return;
  Draw(g, r.backdrop());
  Draw(g, r.title());
  const Real slide = Load(g, r.slide());
  r.with_label().x() = (slide - Image(g, kStageActorRiseSway)).Single();
  Draw(g, r.with_label());
  const u32 t = LevelTime(g);
  u32 minutes = kCeiling;
  u32 seconds = kCeiling;
  // The display stops at 59:59 from one hour on, while the stored record does so from two.
  if (t < kMsPerHour) {
    minutes = t / kMsPerSecond / 60;
    seconds = t / kMsPerSecond % 60;
  }
  const u32 digits[] = {minutes / 10, minutes % 10, seconds / 10, seconds % 10};
  const Real base = slide + Image(g, kWaveRiseEnd);
  // One widget serves all four digits, so it must be drawn after each placing and before the next.
  // Cells are 2 wide: digit 7 is at 14, and the separator at 20 follows digit 9.
  for (u32 i = 0; i < 4; ++i) {
    const f32 x = (base + kTimeDigitX[i]).Single();
    Frame(g, r.time_digit(), x, kTimeY, 2.0f * static_cast<f32>(digits[i]), kTimeRow, kDigitSize,
          kDigitSize);
    Draw(g, r.time_digit());
  }
  Frame(g, r.time_digit(), (slide + Image(g, kResultsSeparatorX)).Single(), kTimeY, kSeparatorCell,
        kTimeRow, kDigitSize, kDigitSize);
  Draw(g, r.time_digit());
  const u32 c = g[kResultsCounter];
  // 407 splits into 4, 0 and 7, with leading zeros kept.
  const u32 counter[] = {c / 100, c % 100 / 10, c % 10};
  for (u32 i = 0; i < 3; ++i) {
    // The slide is subtracted here and added for the time, so the two rows come in from opposite
    // sides.
    const Real x =
        Image(g, kResultsCounterX) + Image(g, kPanelTitleX) * static_cast<f64>(i) - slide;
    Frame(g, r.counter_digit(), x.Single(), kCounterY, 2.0f * static_cast<f32>(counter[i]),
          kCounterRow, kDigitSize, kDigitSize);
    Draw(g, r.counter_digit());
  }
  r.against_label().x() = (Image(g, kMenuSlideOutDistance) - slide).Single();
  Draw(g, r.against_label());
}

namespace {

// Binds the functions to their symbols with the calling convention; those with a self argument are
// Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MapCodeToValueAlt),
    QV_SYMBOL_ROW(Thiscall, game::StartLevelResults),
    QV_SYMBOL_ROW(Thiscall, game::UpdateLevelResults),
    QV_SYMBOL_ROW(Thiscall, game::RecordBestTime),
    QV_SYMBOL_ROW(Thiscall, game::DrawLevelResults),
    QV_SYMBOL_ROW(Thiscall, game::CopyBestTimeRecord),
};

}  // namespace
}  // namespace qv::game
