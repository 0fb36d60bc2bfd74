/*
 * Runs one frame of the hub by comparing the player's id and spot with tables of location pairs
 * and acting on the entries that match. What has to last from frame to frame is kept in guest
 * words, many of which serve as latches: a zone, a gate or the intro prompt acts once and then
 * waits for its word to be reset. The first-frame set-up comes before the steps that read those
 * words, and a stand found in a frame starts its panel's slide in that same frame. The camera is
 * framed before its heading is turned, and the front-end screen is asked and stepped last.
 */
#include "game/levels/hub_level.h"

#include <algorithm>
#include <bit>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/camera/frame_nudge.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/components/drawable.h"
#include "game/levels/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/front_end_screen.h"
#include "game/shell/shell.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kZones = 8;
constexpr u32 kGates = 31;
constexpr u32 kStands = 31;
// Gates and stands from 28 on lead to the last stage.
constexpr u32 kLastMappedIndex = 28;
constexpr u8 kLastStage = 30;
// Marks three empty words: no gate used yet, no stand yet and no world applied yet. It is outside
// the range of real worlds, stands and the last stage, 30.
constexpr u8 kNone = 255;
constexpr u32 kAnchorSeven = 7;
constexpr s32 kStagesPerWorld = 4;

constexpr u8 kStoryMode = 1;
constexpr u8 kFromWorldSelect = 2;
constexpr u32 kEdgesClearedUntil = 1000;
constexpr u32 kPromptFrom = 1000;
constexpr u32 kPromptUntil = 3000;
constexpr u32 kTimerRunsUntil = 5000;
// Lies past both kPromptUntil and kTimerRunsUntil, so a parked timer neither counts on nor opens
// the prompt until FirstFrame sets it back to 0.
constexpr u32 kTimerParked = 6000;

// The panel goes round in this order. RecordStands takes it from hidden to sliding in, and
// RecordsPanel makes the other three changes.
enum PanelState : u8 {
  kHidden = 0,
  kSlidingIn = 1,
  kShown = 2,
  kSlidingOut = 3,
};
constexpr s32 kSlideStepMs = 14;
constexpr u8 kSlideSteps = 5;

// The requests: from play (100) to the four-item menu (18), the world select screen (15)
// or the level launch screen (22); and from the four-item menu to the device screen.
constexpr u32 kFromPlay = 100;
constexpr u32 kGoTo = 1;
constexpr u32 kFourItemMenu = 18;
constexpr u32 kWorldSelect = 15;
constexpr u32 kLevelLaunch = 22;
constexpr u32 kDeviceScreen = 14;
constexpr s32 kStageFade = 500;

constexpr u32 kScreenPanels = 656;
constexpr u32 kScreenPerFrameSlot = 2;
constexpr u32 kPromptMode = 2;
constexpr u32 kPromptClosed = 0xFF;

// Three ranks of 128 bytes, with the time text in the first 64 bytes of a rank and the count text
// in the second.
constexpr u32 kRecordTextsBytes = 384;
constexpr u32 kRecordTextStride = 128;
constexpr u32 kRecordSecondText = 64;
constexpr u32 kRanks = 3;
constexpr u32 kNoNameMarks = 6;
constexpr u32 kNoNameMark = '-';
constexpr u8 kFirstPageLast = 16;
constexpr s32 kPictureFirstPage = 3;
constexpr s32 kPictureSecondPage = 4;
constexpr s32 kCellColumns = 3;
constexpr f32 kCellHeight = 0.1998f;

constexpr f32 kHeadingAbove = 190.0f;
constexpr f32 kHeadingBelow = 170.0f;

// The locals of the camera steps: the nine-float frame and the camera's row.
constexpr u32 kLocalBytes = 48;
constexpr u32 kFrameOffset = 40;
constexpr u32 kFrameBytes = CameraFrame::kSize;
constexpr u32 kRowOffset = 48;
constexpr u32 kRowBytes = 12;

u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}
// Rounds to single before taking the bits, so a value calculated at a higher precision is narrowed
// here, at the call, and not earlier.
u32 Bits(Real value) {
  return Bits(value.Single());
}
Real Image(Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
Real Float(Env& g, f32 value) {
  return Load(g, value);
}
HubLocationPair PairAt(Env& g, u32 table, u32 i) {
  // The index is not checked. Entries are 8 bytes apart, so entry 5 starts at table + 40, and
  // callers have to keep i within the table's length.
  return g[Guest<HubLocationPair>{table + HubLocationPair::kSize * i}];
}

struct Pair {
  u32 first, second;
};
Pair PlayerPair(Env& g) {
  const ActorRecord player = g[CurrentActor(g)];
  // Read from the current actor on each use, so the steps after PlaceAt see the player's new place
  // in the same frame.
  return {player.id(), player.spot()};
}
bool Matches(Env& g, u32 table, u32 i) {
  const Pair p = PlayerPair(g);
  const HubLocationPair entry = PairAt(g, table, i);
  return p.first == entry.first() && p.second == entry.second();
}

void Post(Env& g, u32 from, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, from, action, to, parameter);
}
bool StageOpen(Env& g, u32 code) {
  // The code is not held to the 32 flags: one past them reads on, as the game's routine does.
  const u32 flags = g[CurrentShell(g)].state().stage_flags().Address();
  // A flag opens its stage only when it is exactly 1; another nonzero value leaves it closed.
  return g[Guest<u32>{flags}.At(code)] == 1;
}
u8 MapCode(Env& g, u32 code) {
  return static_cast<u8>(g.Call(sym::game::MapCodeToValue, static_cast<u8>(code)));
}

void PlaceAt(Env& g, u32 world) {
  // Reads the anchor without a check on the world, which is why StoryWorld keeps its result below
  // eight.
  const HubLocationPair anchor = PairAt(g, kWorldAnchors, world);
  g.Call(sym::game::PlaceActorAtChildPoint, CurrentActor(g).address, u32{anchor.first()},
         u32{anchor.second()});
}

void IntroTimer(Env& g) {
  const bool story = g[kHubEntryMode] == kStoryMode;
  u32 t = g[kHubIntroTimer];
  // The timer is tested before the frame's time is added, so the frame that crosses 1000 still
  // loses its buttons: at 400 ms a frame, 800 passes the test and becomes 1200.
  if (story && t < kEdgesClearedUntil) {
    g[CurrentShell(g)].buttons() = 0;
    t += ScreenFrameTime(g);
  } else if (t <= kTimerRunsUntil) {
    t += ScreenFrameTime(g);
  }
  g[kHubIntroTimer] = t;
  if (!story || t < kPromptFrom || t > kPromptUntil) return;
  // This word is the prompt's pending flag. When it is not 1 the window still parks the timer, so
  // the prompt cannot open later in the same visit.
  if (g[kLevelEnded] == 1) {
    const u32 screen = g[kFrontEndObjectPointer];
    // Without a screen (its allocation was refused) the prompt stays pending and the timer
    // runs on, so that a screen made on a later frame of the window still opens it.
    if (screen == 0) return;
    g.Call(sym::game::BuildQuitMenuLabels, screen, kPromptMode, kHubPromptTitle, 0u, 0u);
    g.Call(sym::game::FrontEndPlaceItems, screen + kScreenPanels, 0u, 0u);
    g[kLevelEnded] = 0;
  }
  g[kHubIntroTimer] = kTimerParked;
}

// A world outside the eight (a stage code above 30 from a save gives 31) is taken as world
// 0, so that the placement reads no pair past the anchors and the world select, which starts
// on this world, writes no frame past its object.
u8 StoryWorld(Env& g) {
  const s32 value =
      g.Call(sym::game::MapCodeToValueAlt, u8{g[CurrentShell(g)].state().last_stage_code()});
  // Stage codes 1 to 4 belong to world 0, 5 to 8 to world 1. Code 9 gives 8 / 4 = 2, code 30 gives
  // 29 / 4 = 7, and code 0 gives -1 / 4, which truncates to 0.
  const s8 w = static_cast<s8>(cpu::Divide<s32>(g.ctx, g.mem, s64{value} - 1, kStagesPerWorld,
                                                sym::game::UpdateHubLevel.address)
                                   .quotient);
  return w >= 0 && w < static_cast<s8>(kHubWorlds) ? static_cast<u8>(w) : 0;
}

void FirstFrame(Env& g) {
  if (g[kHubEntryMode] == kStoryMode) {
    const u8 w = StoryWorld(g);
    PlaceAt(g, w);
    g[kSelectedWorld] = w;
  } else if (g[kHubEntryMode] == kFromWorldSelect) {
    PlaceAt(g, u32{g[kSelectedWorld]});
  }
  // No selected world equals 255, so WorldChange, later in this frame, marks the starting world
  // even if it was the one applied on the last visit.
  g[kHubAppliedWorld] = kNone;
  g.Call(sym::game::SetMemberQuad, kPanelWidget, Bits(0.0f), Bits(0.0f), Bits(1.0f), Bits(0.32f));
  g.Call(sym::game::PanelBoxSetup, kPanelWidgetScale, u8{7}, -0.1f, -1.0f, u8{12}, u8{3}, u8{0},
         u8{0}, u8{8}, u8{4}, 0u, u8{0}, u8{0}, u8{0}, u8{0});
  g[kHubPanelTextsStale] = 1;
  // The gate code and the panel code are one 16-bit store.
  static_assert(kSelectedEntry.address == kHubGateCode.address + 1);
  g.Store<u16>(kHubGateCode.address, 0xFFFF);
  g[kPanelSwitch] = kHidden;
  g[kHubPanelStand] = kNone;
  // Keeps this set-up from running again; the next visit starts when the word is back at 0.
  g[kFrontEndPendingWord] = 1;
  g.Call(sym::game::WidgetSetValuePlaceSprite, kPanelRowLeft, 6, 0.0f, 0.0f, 21.0f, 19.0f, 2.0f,
         2.0f);
  g.Call(sym::game::WidgetSetValuePlaceSprite, kPanelRowRight, 6, 0.0f, 0.0f, 21.0f, 17.0f, 2.0f,
         2.0f);
  // IntroTimer has already run in this frame, so the count starts at 0 with the next one and the
  // first frame's time is dropped.
  g[kHubIntroTimer] = 0;
}

void MarkerZones(Env& g, Guest<WorldRoot> run) {
  bool seek = true;
  if (g[kHubInZone] != 0 && !Matches(g, kHubZonePairs, g[kHubZone])) {
    g[kHubInZone] = 0;
    // Leaving a zone ends the search for this frame. A player who steps straight onto another zone
    // enters it one frame later, after the old zone's marker has been put back.
    seek = false;
  }
  if (seek && g[kHubInZone] == 0) {
    // The loop does not stop at a match, so when two zones share a pair the higher index wins.
    for (u32 i = 0; i < kZones; ++i) {
      if (!Matches(g, kHubZonePairs, i)) continue;
      g[kHubInZone] = 1;
      g[kHubZone] = static_cast<u8>(i);
    }
  }
  if (g[kHubInZone] == 0) {
    if (g[kHubZoneMarked] == 1) {
      g[kHubZoneMarked] = 0;
      // kHubZone still names the zone just left, because a new one is written only by a search
      // while no zone is held.
      g.Call(sym::game::SetItemMarkerInWorld, run.address, u32{g[kHubZone]}, 1u);
    }
    return;
  }
  // Holds the request to one per entry; the flag is cleared once the player has left the zone.
  if (g[kHubZoneMarked] != 0) return;
  if (g[kHubEntryMode] == kStoryMode) {
    Post(g, kFromPlay, kGoTo, kFourItemMenu, 0);
  } else {
    Post(g, kFromPlay, kGoTo, kWorldSelect, u32{g[kSelectedWorld]});
  }
  g.Call(sym::game::SetItemMarkerInWorld, run.address, u32{g[kHubZone]}, 0u);
  g[kHubZoneMarked] = 1;
}

void WorldChange(Env& g, Guest<WorldRoot> run) {
  const u8 applied = g[kHubAppliedWorld];
  const u8 selected = g[kSelectedWorld];
  if (applied == selected) return;
  g.Call(sym::game::MarkItemDeselected, run.address, u32{applied});
  g.Call(sym::game::MarkItemSelected, run.address, u32{g[kSelectedWorld]});
  // The selected world is read again rather than taken from the copy above, so the word recorded
  // is the one in force after both calls.
  g[kHubAppliedWorld] = u8{g[kSelectedWorld]};
}

void StageGates(Env& g, Guest<WorldRoot> run) {
  // The gate code is the latch: once a gate has matched, later frames do nothing here until
  // FirstFrame writes 255 again.
  if (g[kHubGateCode] != kNone) return;
  for (u32 i = 0; i < kGates; ++i) {
    if (!Matches(g, kHubGatePairs, i)) continue;
    const u8 code = i >= kLastMappedIndex ? kLastStage : MapCode(g, i + 2);
    // Stored before the stage is tested, so a closed stage also uses up the latch. The loop runs
    // on, and two gates on one pair both act, with the second code left behind.
    g[kHubGateCode] = code;
    if (!StageOpen(g, code)) continue;
    const u32 world = EngineWorldOf(g, run).address;
    g.Call(sym::game::ForEachSlotOfTen, world);
    g.Call(sym::game::ScreenFadeStartMode1, kStageFade, 0);
    Post(g, kFromPlay, kGoTo, kLevelLaunch, code);
  }
}

void RecordStands(Env& g) {
  if (g[kPanelSwitch] != kHidden) return;
  for (u32 i = 0; i < kStands; ++i) {
    if (!Matches(g, kHubStandPairs, i)) continue;
    g[kHubPanelStand] = static_cast<u8>(i);
    // Holds the stand's index for a moment and gets the stage code once the stage proves open.
    // Stand 30 is cut to 28, so the stage asked for is 30, as for stands 28 and 29.
    g[kSelectedEntry] = static_cast<s8>(std::min(i, kLastMappedIndex));
    const u32 shown = static_cast<u8>(g[kSelectedEntry]) + 2u;
    if (!StageOpen(g, MapCode(g, shown))) continue;
    g[kPanelSwitch] = kSlidingIn;
    g[kSelectedEntry] = static_cast<s8>(MapCode(g, shown));
  }
}

u8 PanelCode(Env& g) {
  return static_cast<u8>(g[kSelectedEntry]);
}

// The stage value's three best times, from the table that follows the progress record.
Guest<ShellStateEntry> BestTime(Env& g, u32 value, u32 rank) {
  const u32 first = g[CurrentShell(g)].state().entries()[0].Address();
  // Values count from 1 and take three entries apiece: value 5 at rank 0 is entry 3 x 5 + 0 - 3 =
  // 12.
  return {first + ShellStateEntry::kSize * (kRanks * value + rank - kRanks)};
}

void BuildRecordTexts(Env& g) {
  const u32 value = g.Call(sym::game::MapCodeToValueAlt, PanelCode(g));
  // The clearing also ends the strings: the dashes below are written as six bare bytes, and the
  // zero after them comes from here.
  GuestMemset(g, kPanelRows, 0, kRecordTextsBytes);
  const StringFunctions strings = EngineStrings(g);
  // One guest routine is called under two signatures, since the count text passes one value and
  // the time text two.
  const GuestFn<s32(u32, u32, u32, u32)> format_two{strings.format().Get().address};
  const GuestFn<s32(u32, u32, u32)> format_one{strings.format().Get().address};
  for (u32 r = 0; r < kRanks; ++r) {
    const ShellStateEntry rec = g[BestTime(g, value, r)];
    const u32 time_text = kPanelRows + kRecordTextStride * r;
    const u32 count_text = time_text + kRecordSecondText;
    if (GuestStrcmp(g, rec.text().Address(), kEmptyPathText) != 0) {
      g.Call(format_two, time_text, kHubTimeFormat, u32{rec.minutes()}, u32{rec.seconds()});
      g.Call(format_one, count_text, kHubCountFormat, u32{rec.collected()});
    } else {
      GuestMemset(g, time_text, kNoNameMark, kNoNameMarks);
      GuestMemset(g, count_text, kNoNameMark, kNoNameMarks);
    }
  }
}

void BuildPicture(Env& g) {
  const s32 p = static_cast<s8>(g.Call(sym::game::MapCodeToValueAlt, PanelCode(g)));
  const Drawable picture = g[Guest<Drawable>{kPanelBackdrop}];
  g.Call(sym::game::WidgetSetValue, kPanelBackdrop,
         p <= kFirstPageLast ? kPictureFirstPage : kPictureSecondPage);
  g.Call(sym::game::ForwardSetQuad, kPanelBackdrop, Bits(0.09f), Bits(0.04f), Bits(0.265625f),
         Bits(0.2125f));
  // Cells count from stage 2, three to a row: stage 16 is 14 / 3, row 4 and column 2. The row
  // keeps counting on the second page, so stage 17 has row 5 there and not row 0.
  const auto cell =
      cpu::Divide<s32>(g.ctx, g.mem, s64{p} - 2, kCellColumns, sym::game::UpdateHubLevel.address);
  const s32 column = cell.remainder;
  const s32 row = cell.quotient;
  const Real cw = Image(g, kPictureColumnWidth);
  const Real ch = Float(g, kCellHeight);
  const auto times = [&](Real a, s32 k) { return a * static_cast<f64>(k); };
  g.Call(sym::game::WidgetSetParams, picture.tex_coords().Address(), Bits(times(cw, column)),
         Bits(times(ch, row + 1)), Bits(times(cw, column + 1)), Bits(times(ch, row + 1)),
         Bits(times(cw, column + 1)), Bits(times(ch, row)), Bits(times(cw, column)),
         Bits(times(ch, row)));
  g.Call(sym::game::WidgetSetColourA, kPanelBackdrop, u8{255}, u8{255}, u8{255}, u8{255});
}

void PlacePanel(Env& g, u32 k) {
  // k is the distance from the resting place in steps, so 0 is fully in. The product is taken
  // before the division, and that order decides the rounding.
  const Real u = Image(g, kBodyCueTimerLimit) * static_cast<f64>(k) / Image(g, kPatchWeight5);
  const Real base = Image(g, kHubPanelBase) - u;
  g.Call(sym::game::SetMemberPair, kPanelWidget, Bits(0.0f), Bits(base - f64{g[kCameraNearJump]}));
  g[Guest<Drawable>{kPanelBackdrop}].y() = (Image(g, kOverlayWidthFraction) - u).Single();
  g[kPanelOriginY] = base.Single();
  // Reads the origin back after it was stored as a single, so the box follows the rounded value,
  // while the widget above was placed from the unrounded one.
  g.Call(sym::game::SetMember1B, kPanelWidgetScale,
         Bits(Image(g, kPanelOriginY) - f64{g[kHubBoxOffset]}));
}

// One slide step once more than 14 ms have gathered.
void SlideStep(Env& g) {
  if (g[kHubPanelTimer] <= kSlideStepMs) return;
  g[kHubPanelStep] = static_cast<u8>(g[kHubPanelStep] + 1);
  // The surplus is dropped, not carried over. Frames of 7 ms gather 7, 14 and 21, so the third one
  // steps and the count starts again from 0.
  g[kHubPanelTimer] = 0;
}

void RecordsPanel(Env& g) {
  const s32 timer = g[kHubPanelTimer];
  g[kHubPanelTimer] = static_cast<s32>(static_cast<u32>(timer) + ScreenFrameTime(g));
  // The three states are tested one after another, without else, so one frame can finish the slide
  // in, find the player gone and begin the slide out.
  if (g[kPanelSwitch] == kSlidingIn) {
    if (g[kHubPanelTextsStale] != 0) {
      g[kHubPanelTextsStale] = 0;
      BuildRecordTexts(g);
      BuildPicture(g);
    }
    SlideStep(g);
    // Sliding in counts the distance down from 5 to 0; sliding out passes the step itself and
    // counts it up.
    PlacePanel(g, kSlideSteps - u32{g[kHubPanelStep]});
    if (g[kHubPanelStep] == kSlideSteps) {
      g[kPanelSwitch] = kShown;
      g[kHubPanelStep] = 0;
    }
  }
  if (g[kPanelSwitch] == kShown) {
    u8 s = kNone;
    for (u32 i = 0; i < kStands; ++i) {
      if (Matches(g, kHubStandPairs, i)) s = static_cast<u8>(std::min(i, kLastMappedIndex));
    }
    // Off the stands s is 255, which turns to -1 as a signed byte and asks for code 1. The panel's
    // codes are mapped from 2 upward, so the player's leaving shows as a different code.
    const u8 code = MapCode(g, static_cast<u32>(static_cast<s32>(static_cast<s8>(s)) + 2));
    if (code != PanelCode(g)) g[kPanelSwitch] = kSlidingOut;
  }
  if (g[kPanelSwitch] == kSlidingOut) {
    SlideStep(g);
    PlacePanel(g, u32{g[kHubPanelStep]});
    if (g[kHubPanelStep] == kSlideSteps) {
      g[kPanelSwitch] = kHidden;
      g[kHubPanelStep] = 0;
      g[kHubPanelTextsStale] = 1;
    }
    g.Call(sym::game::FrontEndSyncMode);
  }
}

void CameraFraming(Env& g, const GuestFrame& locals) {
  const u32 cam = CurrentCameraControllerUnchecked(g).address;
  const Pair p = PlayerPair(g);
  const u32 last_second = g.Load<u32>(kFrontEndPendingPair.address);
  const u32 last_first = g.Load<u32>(kFrontEndPendingPair.address + 4);
  for (u32 i = 0; i < kHubWorlds; ++i) {
    if (!Matches(g, kWorldAnchors, i)) continue;
    // The last pair framed is kept with its second word first. Walking off an anchor does not
    // clear it, so coming back to the same anchor frames nothing until another has been framed.
    if (p.second == last_second && p.first == last_first) continue;
    // Returns before the pair is recorded, so the framing is tried again on a later frame that has
    // a camera.
    if (cam == 0) return;
    const u32 frame = locals.Local(kFrameOffset, kFrameBytes);
    g.Call(sym::game::CameraGetFrame, cam, frame);
    const ArrayRef<f32, 3> position = g[CurrentActor(g)].position();
    Real x = Float(g, position[0]);
    Real y = Float(g, position[1]);
    Real z = Float(g, position[2]);
    if (Matches(g, kWorldAnchors, kAnchorSeven)) {
      z = z + Image(g, kPatchWeight10);
      y = y + Image(g, kCameraOffsetDivisor);
    } else {
      z = z + Image(g, kCameraOffsetDivisor);
    }
    NudgeCamera(g, cam, Guest<CameraFrame>{frame}, g[kPatchWeight90], g[kTrackFreePullCap],
                g[kApproachCutZoom]);
    g.Call(sym::game::CameraStep, cam, x.Single(), y.Single(), z.Single());
    g.Store<u32>(kFrontEndPendingPair.address, p.second);
    g.Store<u32>(kFrontEndPendingPair.address + 4, p.first);
    return;
  }
}

// An angle brought into [zero, zero + full turn).
f32 Normalised(Env& g, f32 angle) {
  const Real k = Image(g, kYawFullTurn);
  const Real zero = Image(g, kFloatZero);
  // The angle goes back to single after each turn added or taken off, so every comparison works on
  // a rounded value. With a full turn of 360 and a zero of 0, -170 becomes 190 and 900 becomes
  // 180.
  Real a = Float(g, angle);
  while ((a - k).value() >= zero.value()) a = Float(g, (a - k).Single());
  while (a.value() < zero.value()) a = Float(g, (a + k).Single());
  return a.Single();
}

f32 DirectionTo(Env& g, Real x, Real z) {
  const f64 angle = g.Call(sym::game::AngleDifferenceDegrees, 0.0f, 1.0f, x.Single(), z.Single());
  return static_cast<f32>(angle);
}

void CameraHeading(Env& g, const GuestFrame& locals) {
  const u32 cam = CurrentCameraControllerUnchecked(g).address;
  g.Call(sym::game::CameraSetTarget, cam, 0);
  const u32 frame = locals.Local(kFrameOffset, kFrameBytes);
  const u32 row = locals.Local(kRowOffset, kRowBytes);
  const ArrayRef<f32, 3> position = g[CurrentActor(g)].position();
  Real d[3] = {Float(g, 0.0f), Float(g, 0.0f), Float(g, 0.0f)};
  for (u32 i = 0; i < 3; ++i) {
    g.Call(sym::game::CameraGetFrame, cam, frame);
    d[i] = Float(g, position[i]) - Float(g, g[Guest<CameraFrame>{frame}].eye()[i]);
  }
  g.Call(sym::game::CameraGetAtVector, cam, row);
  f32 a1 = Normalised(g, DirectionTo(g, d[0], d[2]));
  // An angle outside the bounds is set to a fixed heading, not to the bound it crossed. With an
  // upper bound of 200, an angle of 250 becomes 190.
  if (a1 > f32{g[kHubHeadingUpper]}) a1 = kHeadingAbove;
  if (a1 < f32{g[kForbiddenBound8]}) a1 = kHeadingBelow;
  const Vec3 at = g[Guest<Vec3>{row}];
  const f32 a2 = Normalised(g, DirectionTo(g, Float(g, at.x()), Float(g, at.z())));
  Real delta = Float(g, a2) - Float(g, a1);
  const Real zero = Image(g, kFloatZero);
  const f64 magnitude = delta.value() >= zero.value() ? delta.value() : -delta.value();
  // The threshold itself is not divided. With 30 as the threshold and 4 as the divisor, a
  // difference of -70 is applied as -17.5 and one of 30 stays 30.
  if (magnitude > f64{g[kCameraNearJump]}) delta = delta / Image(g, kCameraOffsetDivisor);
  g.Call(sym::game::CameraApplyValueB, cam, delta.Single());
  g.Call(sym::game::CameraSetTarget, cam, 1);
}

void HubPrompt(Env& g) {
  const u32 screen = g[kFrontEndObjectPointer];
  if (screen == 0) return;  // a refused allocation left no screen to ask or step
  const FrontEndScreen s = g[Guest<FrontEndScreen>{screen}];
  if (s.prompt_result() == 0) {
    g.Call(sym::game::BuildQuitMenuLabels, screen, kPromptClosed, 0u, 0u, 0u);
    g.Call(sym::game::ClearFlagBit, screen + kScreenPanels, 0u);
    Post(g, kFourItemMenu, kGoTo, kDeviceScreen, 0);
  }
  // The result is read again here, after the first item's calls, so a prompt they have closed does
  // not count as the second item.
  if (s.prompt_result() == 1) {
    g.Call(sym::game::BuildQuitMenuLabels, screen, kPromptClosed, 0u, 0u, 0u);
    g.Call(sym::game::ClearFlagBit, screen + kScreenPanels, 0u);
  }
  // Slot 2 of the screen's table, 8 bytes in, is called on every frame that has a screen, after
  // the answer has been acted on.
  const u32 slot = g.Load<u32>(s.vtable() + 4 * kScreenPerFrameSlot);
  g.Call(GuestFn<void(u32), Convention::kThiscall>{slot}, screen);
}

}  // namespace

void UpdateHubLevel(Env& g, Guest<WorldRoot> run) {
  IntroTimer(g);
  if (g[kFrontEndPendingWord] == 0) FirstFrame(g);
  MarkerZones(g, run);
  WorldChange(g, run);
  StageGates(g, run);
  RecordStands(g);
  RecordsPanel(g);
  {
    // The camera steps share these locals, and the block gives them back before the prompt's calls
    // are made.
    GuestFrame locals(g, 0, kLocalBytes);
    CameraFraming(g, locals);
    CameraHeading(g, locals);
  }
  HubPrompt(g);
}

namespace {

// Registers the function under its guest address as cdecl, which is how the tests call it.
const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Cdecl, game::UpdateHubLevel)};

}  // namespace
}  // namespace qv::game
