/*
 * Picks a listener record by running the preset number through the image's own jump table, hands
 * it to DirectSound, and pauses or resumes the buffers behind the voice slots. The preset is
 * remembered in kReverbPreset, which the pause leaves alone while it installs the library's first
 * record, so the resume can set the room again. kVoicesPaused lets a second pause or a second
 * resume pass without effect.
 */
#include "game/audio/room_reverb.h"

#include <array>

#include "game/audio/image_data.h"
#include "game/audio/voice_slot.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kApplyNow = 0;
constexpr u32 kStatusPlaying = 1;
constexpr u32 kStatusPaused = 2;
constexpr u32 kPause = 1;
constexpr u32 kResume = 0;

struct ListenerRecord {
  bool library;  // one of the sound library's records, else one of the game's
  u32 number;
};

// The record each case passes, in the routine's order of the cases.
constexpr ListenerRecord kCaseRecords[kReverbPresetCaseCount] = {
    {true, 0},   {true, 16}, {false, 4},  {false, 13}, {false, 14}, {false, 15},
    {false, 16}, {false, 8}, {false, 7},  {true, 8},   {false, 3},  {false, 0},
    {true, 6},   {false, 6}, {false, 1},  {false, 5},  {false, 11}, {true, 7},
    {false, 9},  {false, 2}, {false, 10}, {false, 12},
};

u32 RecordAddress(const ListenerRecord& r) {
  return (r.library ? kLibraryListeners : kGameListeners) + kListenerRecordBytes * r.number;
}

void SetListener(Env& g, u32 record) {
  g.Call(sym::game::SdkSoundSetI3DL2Listener, g[kDirectSound], record, kApplyNow);
}

// Every slot's buffer, tables 0 to 2 in slot order, paused (or resumed) when its status
// has the bit.
void PauseWhere(Env& g, u32 status_bit, u32 mode) {
  // The status call writes through a guest address, so its word lives in a guest stack frame.
  GuestFrame frame(g, 0, 4);
  const u32 status = frame.Local(8, 4);
  for (u32 t = 0; t < kVoiceTableCount; ++t) {
    for (u32 i = 0; i < VoiceCount(g, t); ++i) {
      const u32 buffer = SlotAt(g, t, i).buffer();
      g.Call(sym::game::SdkBufferGetStatus, buffer, status);
      // Tested at the moment of the call: a resume also reaches a buffer that other code had
      // paused before.
      if ((g.Load<u32>(status) & status_bit) != 0) g.Call(sym::game::SdkBufferPause, buffer, mode);
    }
  }
}

}  // namespace

void SetReverbPreset(Env& g, u32 preset) {
  if (preset < kReverbPresetCaseCount) {
    std::array<u32, kReverbPresetCaseCount> labels;
    for (u32 i = 0; i < kReverbPresetCaseCount; ++i)
      labels[i] = g.Load<u32>(kReverbPresetCases + 4 * i);
    const u32 c = JumpTableCase(g, kReverbPresetTable, preset, labels);
    // The table word matched none of the 22 labels; neither listener nor stored preset changes
    // here.
    if (c == kJumpedAway) return;
    SetListener(g, RecordAddress(kCaseRecords[c]));
  }
  // Presets of 22 and above are stored too, without a listener call: 0xFFFFFFFF becomes -1.
  g[kReverbPreset] = static_cast<s32>(preset);
}

void SetDefaultListener(Env& g) {
  SetListener(g, kLibraryListeners);
}

void PauseAllVoices(Env& g, u32 pause) {
  if (pause != 0 && g[kVoicesPaused] == 0) {
    PauseWhere(g, kStatusPlaying, kPause);
    g[kVoicesPaused] = 1;
    SetDefaultListener(g);
  } else if (pause == 0 && g[kVoicesPaused] != 0) {
    PauseWhere(g, kStatusPaused, kResume);
    g[kVoicesPaused] = 0;
    // A preset set during the pause wins: 4 before it and 9 during it resume with 9.
    SetReverbPreset(g, static_cast<u32>(s32{g[kReverbPreset]}));
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetReverbPreset),
    QV_SYMBOL_ROW(Cdecl, game::SetDefaultListener),
    QV_SYMBOL_ROW(Cdecl, game::PauseAllVoices),
};

}  // namespace
}  // namespace qv::game
