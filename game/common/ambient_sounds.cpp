/*
 * Fills a guest table with the fixed sound sources of one area. The area number goes through a
 * jump table in guest memory to a case label, the label's position selects a run in
 * kAmbientSources, and each source of the run is written to the table by SetAmbientSoundSource.
 * The three constant tables depend on each other's order: kAmbientLabels follows kAmbientCases,
 * and each case names its run by position. An area with no case leaves the table with a count of
 * 0.
 */
#include "game/common/ambient_sounds.h"

#include <array>

#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// Areas are numbered from 1, so 1 to 31 are accepted.
constexpr u32 kAreaCount = 31;

// One run of sources: {0x121B2F, 7, 3} stands for kAmbientSources[7] to [9].
struct AmbientCase {
  // The code address that identifies the case in the jump table; it is compared, not called.
  u32 label;
  u32 first;  // in kAmbientSources
  // May be 0: the last case starts at 107, one past the last source, and its run is never read.
  u32 count;
};
// The members stand in the order of SetAmbientSoundSource's arguments, with the radius ahead of
// the position; the rows below rely on that order.
struct AmbientSource {
  u32 sound_id;
  s32 radius;
  s32 x;
  s32 y;
  s32 z;
};

// The areas' cases in the routine's order, and their sources in the order each stores
// them.
constexpr AmbientCase kAmbientCases[] = {
    {0x121A39, 0, 7},   {0x121B2F, 7, 3},  {0x121B9B, 10, 5},  {0x121C4B, 15, 4},
    {0x121CD6, 19, 1},  {0x121D04, 20, 2}, {0x121D51, 22, 4},  {0x121DD9, 26, 5},
    {0x121E86, 31, 8},  {0x121F9A, 39, 5}, {0x122044, 44, 1},  {0x122072, 45, 7},
    {0x122189, 52, 3},  {0x1221F8, 55, 1}, {0x122229, 56, 10}, {0x12239D, 66, 4},
    {0x12242B, 70, 9},  {0x12259C, 79, 6}, {0x122674, 85, 4},  {0x12270B, 89, 8},
    {0x122822, 97, 1},  {0x122853, 98, 4}, {0x1228E4, 102, 1}, {0x122912, 103, 4},
    {0x12299B, 107, 0},
};
// The runs lie end to end and nothing checks them against the cases. A row added to the run of
// 0x121B2F means raising that count to 4 and the first of every later case by one.
constexpr AmbientSource kAmbientSources[] = {
    // 0x121A39
    {0x200000E, 40, -1, 29, 89},
    {0x200000E, 40, -291, 29, -295},
    {0x200000E, 40, -187, 29, -792},
    {0x200000E, 40, 238, 29, -1027},
    {0x200000E, 40, 682, 29, -792},
    {0x200000E, 40, 813, 29, -287},
    {0x200000E, 40, 493, 29, 97},
    // 0x121B2F
    {0x2000005, 70, 100, 15, -245},
    {0x2000005, 70, 100, 15, -201},
    {0x2000005, 70, 100, 15, -155},
    // 0x121B9B
    {0x200002B, 90, -155, 10, -214},
    {0x200002B, 80, -176, 7, -420},
    {0x200002D, 50, -55, -5, -40},
    {0x200002C, 100, 555, 4, -299},
    {0xC, 70, 545, 4, -289},
    // 0x121C4B
    {0x200002F, 50, 43, 50, -134},
    {0x200002E, 50, -145, 49, -115},
    {0x200002D, 80, 97, 14, -505},
    {0xC, 70, 184, 6, -176},
    // 0x121CD6
    {0xC, 70, 895, -3, 205},
    // 0x121D04
    {0x2000020, 140, -35, 7, -45},
    {0xC, 70, 544, 10, -584},
    // 0x121D51
    {0x200001E, 80, 78, 6, -327},
    {0x200001E, 80, 114, 5, -335},
    {0x200001F, 100, 53, 5, -400},
    {0xC, 70, -75, 32, -728},
    // 0x121DD9
    {0x2000022, 100, -34, 5, -384},
    {0x2000022, 100, 1164, 5, -380},
    {0x2000023, 100, 64, 5, -255},
    {0x2000023, 100, 24, 5, -184},
    {0xC, 70, 1324, 5, 388},
    // 0x121E86
    {0x200002C, 70, -44, 0, -10},
    {0x200002D, 90, -44, 0, 254},
    {0x200002D, 70, -234, 0, 175},
    {0x200002E, 230, 305, 0, -40},
    {0x200002E, 190, 294, 30, 84},
    {0x200002F, 50, -174, 10, -84},
    {0x200002F, 50, -340, 15, 155},
    {0xC, 70, 650, 70, -324},
    // 0x121F9A
    {0x2000030, 170, 105, 19, -135},
    {0x2000031, 100, 65, -75, 87},
    {0x2000032, 50, -55, 132, -3},
    {0x2000032, 50, 81, 53, 227},
    {0xC, 70, 199, 45, 187},
    // 0x122044
    {0xC, 70, -159, 156, 24},
    // 0x122072
    {0x200001B, 150, 1220, 53, -888},
    {0x200001B, 150, 1627, -143, -1234},
    {0x200001B, 150, 1754, -162, 1229},
    {0x200001B, 150, 1861, -96, -409},
    {0x200001B, 150, 1911, -100, -315},
    {0x200001B, 150, 1795, -119, 297},
    {0xC, 70, 1208, -159, 328},
    // 0x122189
    {0x200001C, 150, 65, -43, -524},
    {0x200001C, 150, 28, -42, -237},
    {0xC, 70, 340, 8, -46},
    // 0x1221F8
    {0xC, 70, -615, -611, -787},
    // 0x122229
    {0x2000035, 70, 98, -1460, 133},
    {0x2000035, 70, 56, -1459, -145},
    {0x2000035, 70, 123, -1459, -135},
    {0xC, 70, 364, -395, -905},
    {0x2000041, 100, 715, -393, -504},
    {0x2000041, 100, 2, -393, -485},
    {0x2000041, 100, 3, -393, -605},
    {0x2000041, 100, 716, -393, -605},
    {0x2000041, 100, 714, -395, -805},
    {0x2000041, 100, -1, -393, -805},
    // 0x12239D
    {0x2000036, 70, -94, 116, -245},
    {0x2000037, 70, -45, 113, -467},
    {0x2000038, 70, 125, 116, -607},
    {0x2000039, 70, 175, 126, -291},
    // 0x12242B
    {0x200003B, 170, 528, -212, 514},
    {0x200003A, 170, 331, -284, 566},
    {0x200003A, 170, 218, -314, 560},
    {0x2000039, 170, -313, -530, 706},
    {0x200003C, 170, -323, -554, 319},
    {0x200003A, 170, 56, -624, 111},
    {0x200003A, 170, 118, -654, -23},
    {0x2000039, 170, 760, -799, 474},
    {0x200003D, 170, 303, -1381, 1252},
    // 0x12259C
    {0x200002E, 90, -308, 0, 181},
    {0x200002D, 80, -185, 0, 371},
    {0x200002D, 80, -240, 0, 371},
    {0x200002D, 70, -228, 0, 281},
    {0x200002D, 70, -158, 0, 295},
    {0xC, 70, 215, -99, -424},
    // 0x122674
    {0x200002F, 160, -90, 15, 140},
    {0x200002F, 161, 150, -212, 45},
    {0x200002F, 161, 30, -107, -155},
    {0xC, 70, 45, -493, 151},
    // 0x12270B
    {0x2000030, 130, -165, 230, -41},
    {0x2000031, 165, -175, 110, -61},
    {0x2000030, 95, -165, 170, -25},
    {0x2000030, 90, -130, 62, -25},
    {0x2000032, 110, -85, 1, 68},
    {0x2000032, 45, -235, 1, 308},
    {0x2000032, 45, -115, 1, 328},
    {0xC, 70, 474, 4, 281},
    // 0x122822
    {0xC, 70, 599, 160, 685},
    // 0x122853
    {0x2000028, 50, 48, 58, -45},
    {0x2000028, 50, 248, 158, -35},
    {0x2000028, 50, 80, 173, -130},
    {0xC, 70, 184, 230, 668},
    // 0x1228E4
    {0xC, 70, 567, 105, -130},
    // 0x122912
    {0x2000005, 70, -113, 277, -375},
    {0x2000005, 70, -113, 277, -329},
    {0x2000005, 70, -113, 278, -280},
    {0xC, 70, 0, 0, 0},
    // 0x12299B
};

// Built from kAmbientCases at compile time, so a label's index here is also the index of its case.
constexpr std::array<u32, std::size(kAmbientCases)> kAmbientLabels = [] {
  std::array<u32, std::size(kAmbientCases)> labels{};
  for (u32 i = 0; i < labels.size(); ++i) labels[i] = kAmbientCases[i].label;
  return labels;
}();

}  // namespace

// Overwrites one entry whatever it held before and returns its address, which the fill below
// ignores.
u32 SetAmbientSoundSource(Env& g, Guest<AmbientSoundSource> entry, u32 sound_id, s32 radius, s32 x,
                          s32 y, s32 z) {
  const AmbientSoundSource source = g[entry];
  source.x() = x;
  source.y() = y;
  source.z() = z;
  source.radius() = radius;
  source.sound_id() = sound_id;
  // Every fill starts the entry at -1, so a voice number from an earlier fill does not carry over
  // to the new source.
  source.voice() = -1;
  return entry.address;
}

void FillAmbientSoundSources(Env& g, u32 area, Guest<AmbientSoundTable> table) {
  const AmbientSoundTable t = g[table];
  // Written before the early returns, so an area without sources reads as an empty table. Entries
  // from an earlier fill stay in memory but are no longer counted.
  t.count() = 0;
  // The subtraction is unsigned, so one comparison covers both ends: area 0 wraps to 0xFFFFFFFF
  // and is rejected, 31 becomes 30 and passes, 32 becomes 31 and is rejected.
  if (area - 1 >= kAreaCount) return;
  // There are 25 cases for 31 areas, so the area number cannot index kAmbientCases itself; the
  // jump table decides which case an area takes.
  const u32 c = JumpTableCase(g, kAmbientAreaJumpTable, area - 1, kAmbientLabels);
  // Must come before c is used as an index, since this result names no case.
  if (c == kJumpedAway) return;
  const AmbientCase& chosen = kAmbientCases[c];
  t.count() = static_cast<s32>(chosen.count);
  for (u32 i = 0; i < chosen.count; ++i) {
    const AmbientSource& s = kAmbientSources[chosen.first + i];
    // Entries are 24 bytes apart from the start of the table, so source 3 goes to table + 72. The
    // longest run has 10 sources, which needs room for 240 bytes of entries.
    SetAmbientSoundSource(g, {table.address + 24 * i}, s.sound_id, s.radius, s.x, s.y, s.z);
  }
}

namespace {

// The single-entry setter has its own row, so it can be called by its symbol as well as by the
// fill.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FillAmbientSoundSources),
    QV_SYMBOL_ROW(Cdecl, game::SetAmbientSoundSource),
};

}  // namespace
}  // namespace qv::game
