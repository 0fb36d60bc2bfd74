/*
 * Writes a level's zone and trigger boxes into guest tables and, on each update, tests a position
 * against them to decide which audio calls to make. Both loaders pick a constant row set through
 * SetOfLevel and store each row with a setter that ends in SetBox, so records hold boxes already
 * widened. The loaders write the table they are given, but the updates read the fixed kAudioZones
 * and kSoundTriggers, so a load into those has to come first. Between updates the state lives in
 * guest memory: the current zone index, and the line of each trigger.
 */
#include "game/audio/audio_zones.h"

#include <algorithm>
#include <array>
#include <span>

#include "game/audio/case_labels.h"
#include "game/audio/image_data.h"
#include "game/common/guest_calls.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kSegmentSongCommand = 22;
constexpr u32 kVoiceLineCommand = 25;
constexpr u32 kFlat = 1;
constexpr u32 kLoopMusic = 1;
// One sentinel with four uses: no music in a zone, no current zone, no box hit, and a trigger line
// that is empty or spent.
constexpr s32 kNone = -1;

// The switch table is indexed by level minus this value, so level 1 reads entry 0 and level 30
// reads entry 29.
constexpr s32 kFirstZoneLevel = 1;
constexpr s32 kLastZoneLevel = 30;
constexpr s32 kLastTriggerLevel = 28;

// The field order fixes how the rows below are read: fade stands before ambience here, while
// SetAudioZone takes ambience first. Corners are x, y, z of one corner, then of the opposite one.
struct ZoneRow {
  s32 music;
  u32 fade;
  s32 ambience;
  s32 reverb;
  f32 corners[6];
};
struct TriggerRow {
  s32 line;
  f32 corners[6];
};

// The zone sets in the code's order; only sets 1, 2 and 4 are known, the others leave
// the table empty.
constexpr ZoneRow kZoneSet1[] = {
    {4, 0, 0, 5, {-50, 0, -65, 25, 20, 45}},
    {4, 0, 1, 5, {5, 0, -205, 25, 40, -75}},
    {4, 0, 2, 5, {45, 10, -235, 115, 170, -115}},
    {4, 0, 3, 5, {125, 10, -235, 185, 170, -155}},
};
constexpr ZoneRow kZoneSet2[] = {
    {5, 0, 0, 9, {-65, 0, 195, -115, 30, 165}},    {5, 0, 1, 9, {5, -14, 44, 104, -15, -25}},
    {5, 0, 2, 9, {125, -19, 25, 294, 6, -5}},      {7, 3000, 3, 9, {344, -15, 25, 425, -29, -5}},
    {7, 0, 4, 9, {425, -19, -24, 404, -14, -185}}, {7, 0, 5, 9, {400, -20, -220, 430, -10, -190}},
    {7, 0, 5, 9, {425, 12, -355, 415, 12, -335}},
};
constexpr ZoneRow kZoneSet4[] = {
    {36, 0, 0, 9, {-54, 13, -14, -34, 13, -44}}, {36, 0, 1, 4, {-54, 5, -54, -24, 10, -124}},
    {36, 0, 2, 4, {-75, 9, -474, 185, 9, -424}}, {7, 1500, 3, 3, {205, 9, -424, 884, 5, -445}},
    {7, 0, 4, 3, {894, 5, -444, 1184, 5, -394}}, {6, 2000, 5, 9, {1354, 5, -25, 1314, 3, 220}},
};
// One less than the number of cases, because the remaining case is the one that selects no set.
constexpr u32 kZoneSetCount = kAudioZoneCaseCount - 1;
// The position in this array is the case index, so the empty third element is needed to keep
// kZoneSet4 at index 3. Elements without an initialiser are empty spans.
constexpr std::array<std::span<const ZoneRow>, kZoneSetCount> kZoneSets = {
    kZoneSet1, kZoneSet2, {}, kZoneSet4};

constexpr TriggerRow kTriggerSet1[] = {
    {34, {42, 19, -215, 83, 19, -165}},   {35, {136, 21, -225, 186, 21, -165}},
    {36, {-45, 10, 4, 24, 10, -65}},      {37, {13, 20, -216, 23, 20, -196}},
    {38, {186, 21, -195, 190, 30, -190}},
};
constexpr TriggerRow kTriggerSet2[] = {
    {39, {-69, 2, -75, -25, 0, -35}},
    {40, {-105, 10, -266, -75, 10, -236}},
};
constexpr TriggerRow kTriggerSet3[] = {
    {41, {-65, 70, -304, -130, 70, -217}},
    {42, {194, 7, -375, 174, 7, -345}},
    {33, {-35, 10, 4, 14, 10, -65}},
};
constexpr u32 kTriggerSetCount = kSoundTriggerCaseCount - 1;
constexpr std::array<std::span<const TriggerRow>, kTriggerSetCount> kTriggerSets = {
    kTriggerSet1, kTriggerSet2, kTriggerSet3};

// Each axis from the smaller corner value less the margin to the larger plus it.
void SetBox(Env& g, u32 box, const f32 (&corners)[6]) {
  // Read from guest memory at each store, so a later change of the margin leaves stored boxes as
  // they are. With 0.5, corners 25 and -50 become -50.5 to 25.5.
  const f32 margin = g[kZoneMargin];
  for (u32 axis = 0; axis < 3; ++axis) {
    const f32 a = corners[axis];
    const f32 b = corners[3 + axis];
    // Minimums go to offsets 0, 4 and 8, maximums to 12, 16 and 20. Zones and triggers both start
    // with this layout, so a record's address serves as its box address.
    g.Store<f32>(box + 4 * axis, std::min(a, b) - margin);
    g.Store<f32>(box + 12 + 4 * axis, std::max(a, b) + margin);
  }
}

// The set the level's switch word picks, or none (also for a word the dispatcher ran).
template <class Row, std::size_t N>
std::span<const Row> SetOfLevel(Env& g, s32 level, s32 last, u32 table, u32 cases,
                                const std::array<std::span<const Row>, N>& sets) {
  // Has to come before the subtraction is used as an index: level 0 would wrap to 0xFFFFFFFF as
  // unsigned.
  if (level < kFirstZoneLevel || level > last) return {};
  const auto labels = CaseLabels<static_cast<u32>(N) + 1>(g, cases);
  const u32 c = JumpTableCase(g, table, static_cast<u32>(level - kFirstZoneLevel), labels);
  // Index N is the case without a set. It and anything above it give an empty span, so the array
  // is not read past its end.
  return c < N ? sets[c] : std::span<const Row>{};
}

// Strictly inside on every axis, in single precision; a NaN fails.
bool Inside(Env& g, u32 box, u32 position) {
  for (u32 axis = 0; axis < 3; ++axis) {
    const f32 p = g.Load<f32>(position + 4 * axis);
    // The negated form matters: comparisons with NaN are false, so NaN returns false here. Testing
    // p <= min or p >= max instead would let it through.
    if (!(g.Load<f32>(box + 4 * axis) < p && p < g.Load<f32>(box + 12 + 4 * axis))) return false;
  }
  return true;
}

// Skips the count and current words; record 5 starts at 8 + 36 * 5 = 188. The index is not
// checked, so callers must keep it below kCapacity.
Guest<AudioZone> ZoneAt(Guest<AudioZoneTable> table, u32 i) {
  return {table.address + 8 + AudioZone::kSize * i};
}

Guest<SoundTrigger> TriggerAt(Guest<SoundTriggerTable> table, u32 i) {
  return {table.address + 4 + SoundTrigger::kSize * i};
}

// Counts come from guest memory and may hold any value. Clamping while still signed turns -1 into
// 0 rather than a huge unsigned bound, and 11 with a capacity of 10 into 10.
u32 Clamped(s32 count, u32 capacity) {
  return static_cast<u32>(std::clamp(count, 0, static_cast<s32>(capacity)));
}

}  // namespace

// Writes one record only; the table's count and current index are left to the caller.
void SetAudioZone(Env& g, Guest<AudioZone> zone, s32 music, s32 ambience, u32 music_fade,
                  s32 reverb, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2) {
  const AudioZone z = g[zone];
  z.music() = music;
  z.ambience() = static_cast<s16>(ambience);
  z.music_fade() = music_fade;
  z.reverb() = static_cast<s16>(reverb);
  SetBox(g, zone.address, {x1, y1, z1, x2, y2, z2});
}

// Resets every record before choosing a set, so a shorter set leaves nothing of the previous level
// behind. The reset boxes are not zero: they reach one margin either way from the origin.
void LoadAudioZones(Env& g, Guest<AudioZoneTable> table, s32 level) {
  for (u32 i = 0; i < AudioZoneTable::kCapacity; ++i)
    SetAudioZone(g, ZoneAt(table, i), kNone, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const AudioZoneTable t = g[table];
  t.count() = 0;
  // Without this, a new level whose first entered zone has the same index as the last one of the
  // old level would start no music.
  t.current() = kNone;
  const auto set =
      SetOfLevel(g, level, kLastZoneLevel, kAudioZoneSwitch, kAudioZoneCases, kZoneSets);
  // Nothing here holds the size to kCapacity, so a new set must not have more than ten rows; the
  // longest now has seven.
  t.count() = static_cast<s32>(set.size());
  for (u32 i = 0; i < set.size(); ++i) {
    const ZoneRow& r = set[i];
    const f32(&c)[6] = r.corners;
    SetAudioZone(g, ZoneAt(table, i), r.music, r.ambience, r.fade, r.reverb, c[0], c[1], c[2], c[3],
                 c[4], c[5]);
  }
}

void SetSoundTrigger(Env& g, Guest<SoundTrigger> trigger, s32 line, f32 x1, f32 y1, f32 z1, f32 x2,
                     f32 y2, f32 z2) {
  g[trigger].line() = line;
  SetBox(g, trigger.address, {x1, y1, z1, x2, y2, z2});
}

void LoadSoundTriggers(Env& g, Guest<SoundTriggerTable> table, s32 level) {
  // Clearing the line is enough to disable a record, since UpdateSoundTriggers skips it whatever
  // its box holds.
  for (u32 i = 0; i < SoundTriggerTable::kCapacity; ++i) g[TriggerAt(table, i)].line() = kNone;
  const SoundTriggerTable t = g[table];
  t.count() = 0;
  const auto set = SetOfLevel(g, level, kLastTriggerLevel, kSoundTriggerSwitch, kSoundTriggerCases,
                              kTriggerSets);
  t.count() = static_cast<s32>(set.size());
  for (u32 i = 0; i < set.size(); ++i) {
    const f32(&c)[6] = set[i].corners;
    SetSoundTrigger(g, TriggerAt(table, i), set[i].line, c[0], c[1], c[2], c[3], c[4], c[5]);
  }
}

// Scans all zones without stopping, so the highest index wins where boxes overlap. Outside every
// box the current zone stays, so the music plays on and coming back to the same zone makes no
// calls.
void UpdateAudioZone(Env& g, u32 position) {
  const AudioZoneTable t = g[kAudioZones];
  s32 best = kNone;
  const u32 count = Clamped(t.count(), AudioZoneTable::kCapacity);
  for (u32 i = 0; i < count; ++i) {
    if (Inside(g, ZoneAt(kAudioZones, i).address, position)) best = static_cast<s32>(i);
  }
  if (best == kNone || best == t.current()) return;
  t.current() = best;
  const AudioZone z = g[ZoneAt(kAudioZones, static_cast<u32>(best))];
  // The fields are read before the first call, so the values passed on do not depend on what the
  // calls do to guest memory.
  const s32 ambience = z.ambience();
  const s32 reverb = z.reverb();
  const s32 music = z.music();
  const u32 fade = z.music_fade();
  // The 16-bit field is sign-extended before the cast, so an ambience of -2 is passed as
  // 0xFFFFFFFE.
  g.Call(sym::game::PostAudioCommand, kSegmentSongCommand, static_cast<u32>(ambience), 0u, 0u);
  g.Call(sym::game::SetReverbPreset, static_cast<u32>(reverb));
  if (music == kNone) {
    g.Call(sym::game::StopMusic, fade);
  } else {
    g.Call(sym::game::PlayMusic, static_cast<u32>(music), kLoopMusic, fade);
  }
}

// Starts at most one line per call, the last live trigger holding the position. Once that one is
// spent, an earlier overlapping trigger can be chosen on the next call.
void UpdateSoundTriggers(Env& g, u32 position) {
  const SoundTriggerTable t = g[kSoundTriggers];
  s32 hit = kNone;
  const u32 count = Clamped(t.count(), SoundTriggerTable::kCapacity);
  for (u32 i = 0; i < count; ++i) {
    const Guest<SoundTrigger> trigger = TriggerAt(kSoundTriggers, i);
    if (g[trigger].line() != kNone && Inside(g, trigger.address, position))
      hit = static_cast<s32>(i);
  }
  if (hit == kNone) return;
  const SoundTrigger trigger = g[TriggerAt(kSoundTriggers, static_cast<u32>(hit))];
  const u32 started =
      g.Call(sym::game::PostAudioCommand6, kVoiceLineCommand,
             static_cast<u32>(static_cast<s32>(trigger.line())), 0u, 0u, 0u, 0u, kFlat);
  // A zero result leaves the line in place, so the same trigger is tried again on the next update
  // while the position stays inside.
  if (started != 0) trigger.line() = kNone;
}

namespace {

// Ties the functions to their symbols with the cdecl convention; the tests call them through those
// symbol addresses.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetAudioZone),    QV_SYMBOL_ROW(Cdecl, game::LoadAudioZones),
    QV_SYMBOL_ROW(Cdecl, game::SetSoundTrigger), QV_SYMBOL_ROW(Cdecl, game::LoadSoundTriggers),
    QV_SYMBOL_ROW(Cdecl, game::UpdateAudioZone), QV_SYMBOL_ROW(Cdecl, game::UpdateSoundTriggers),
};

}  // namespace
}  // namespace qv::game
