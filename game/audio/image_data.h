#pragma once
// The values of the game image that the code of game/audio/ is the first to read, and the
// audio layer's module words, by role. None has a known address: they take the
// placeholder block's slots 2300 to 2899 (slots 2842 to 2899 stay free for these modules),
// 4800 to 4860 (the voice lines) and 5200 to 5499 (the disc reads, banks, listener and
// queued requests; 5240 and 5367 the next).
// The image's values are read in place at each use; the module words are written by the
// audio layer, some starting with the image's values.

#include "audio/dsound_records.h"
#include "game/common/image_data.h"

namespace qv::game {

// The image's values. The slot counts of the three voice tables (u16 each), the shift of
// a slot index inside a voice handle, the size of the sample memory.
inline constexpr u32 kVoiceCounts = PlaceholderSlot(2300);
inline constexpr Guest<u32> kVoiceHandleShift{PlaceholderSlot(2302)};
inline constexpr Guest<u32> kSampleMemorySize{PlaceholderSlot(2303)};
// The volume curve: nine s32 breakpoints in millibels.
inline constexpr u32 kVolumeCurve = PlaceholderSlot(2304);
// Per speaker mode 0 to 2: the mix-bin record {count, pairs} (8 bytes a mode) and the
// array of eight {bin, volume} pairs (64 bytes a mode).
inline constexpr u32 kModeMixBins = PlaceholderSlot(2313);
inline constexpr u32 kModeMixBinPairs = PlaceholderSlot(2319);
// The reverb presets' case table (22 words) and its case labels in the routine's order
// (22 words).
inline constexpr u32 kReverbPresetTable = PlaceholderSlot(2367);
inline constexpr u32 kReverbPresetCases = PlaceholderSlot(2389);
inline constexpr u32 kReverbPresetCaseCount = 22;
// The I3DL2 listener records, 48 bytes each: the sound library's, L0 to L16 in steps from
// the first one used, and the game's own, G0 to G16.
inline constexpr u32 kListenerRecordBytes = dsound::I3dl2ListenerRecord::kSize;
inline constexpr u32 kLibraryListeners = PlaceholderSlot(2411);
inline constexpr u32 kGameListeners = PlaceholderSlot(2615);

// The module words. The three slot arrays' addresses; the sample memory and the start of
// each bank's data in it (banks 0 to 2, then the end of bank 2's data); the three banks'
// entry arrays and the entry counts they were made for; the DirectSound object; the code
// address every sweep calls first when it is not 0.
inline constexpr u32 kVoiceTables = PlaceholderSlot(2819);
inline constexpr Guest<u32> kSampleMemory{PlaceholderSlot(2822)};
inline constexpr u32 kBankSampleBase = PlaceholderSlot(2823);
inline constexpr u32 kSoundBankEntries = PlaceholderSlot(2827);
inline constexpr u32 kSoundBankCounts = PlaceholderSlot(2830);
inline constexpr Guest<u32> kDirectSound{PlaceholderSlot(2833)};
inline constexpr Guest<u32> kVoiceSweepHook{PlaceholderSlot(2834)};
// The mix-bin pairs and record of the current speaker mode, and the mode (s32, starting
// with the image's value).
inline constexpr Guest<u32> kMixBinPairs{PlaceholderSlot(2835)};
inline constexpr Guest<u32> kMixBins{PlaceholderSlot(2836)};
inline constexpr Guest<s32> kSpeakerMode{PlaceholderSlot(2837)};
// The allocator's three rotating cursors (u16 each).
inline constexpr u32 kVoiceCursors = PlaceholderSlot(2838);
// The preset last given and whether the voices are held paused (s32 each, starting with
// the image's values).
inline constexpr Guest<s32> kReverbPreset{PlaceholderSlot(2840)};
inline constexpr Guest<s32> kVoicesPaused{PlaceholderSlot(2841)};

// The disc reads' module words: the asynchronous read's busy flag (s32), the callback and
// its argument it runs when collected, the two kinds of read's overlapped records (20
// bytes each) and the one read request (52 bytes).
inline constexpr Guest<s32> kAsyncReadBusy{PlaceholderSlot(5200)};
inline constexpr Guest<u32> kAsyncReadCallback{PlaceholderSlot(5201)};
inline constexpr Guest<u32> kAsyncReadCallbackArgument{PlaceholderSlot(5202)};
inline constexpr u32 kAsyncOverlapped = PlaceholderSlot(5203);
inline constexpr u32 kSyncOverlapped = PlaceholderSlot(5208);
inline constexpr u32 kReadRequest = PlaceholderSlot(5213);
// The request routine's case table (five words, by state - 3) and its five case labels in
// the routine's order: the start, the exit, the copy, the step to the callback, the
// callback.
inline constexpr u32 kReadRequestCaseTable = PlaceholderSlot(5226);
inline constexpr u32 kReadRequestCases = PlaceholderSlot(5231);
inline constexpr u32 kReadRequestCaseCount = 5;
// The texts the disc reads hand the empty debug print, which reads none of them: a
// refused asynchronous read, a bounced read longer than the scratch buffer, a request
// whose read did not start, a refused synchronous read.
inline constexpr u32 kAsyncReadFailedText = PlaceholderSlot(5236);
inline constexpr u32 kScratchTooSmallText = PlaceholderSlot(5237);
inline constexpr u32 kRequestNotStartedText = PlaceholderSlot(5238);
inline constexpr u32 kSyncReadFailedText = PlaceholderSlot(5239);
// The path of the effects image file (64 bytes).
inline constexpr u32 kEffectsImagePath = PlaceholderSlot(5351);

// The listener {x, y, z, heading} (s32 each) and the effect level (u16) of positioned
// sounds; then the image's doubles of the pan law: the heading's scale and divisor to
// radians, the pan value that attenuates no side, and the unit gain.
inline constexpr u32 kListener = PlaceholderSlot(5241);
inline constexpr Guest<u16> kEffectLevel{PlaceholderSlot(5245)};
inline constexpr Guest<f64> kHeadingScale{PlaceholderSlot(5246)};
inline constexpr Guest<f64> kHeadingDivisor{PlaceholderSlot(5248)};
inline constexpr Guest<f64> kPanCentre{PlaceholderSlot(5250)};
inline constexpr Guest<f64> kPanOne{PlaceholderSlot(5252)};

// The twelve queued positional sound requests (32 bytes each) and the count of those
// queued and not finished (s32).
inline constexpr u32 kSoundRequests = PlaceholderSlot(5254);
inline constexpr u32 kSoundRequestSlots = 12;
inline constexpr Guest<s32> kSoundRequestCount{PlaceholderSlot(5350)};

// The voice lines' module words (slots 4800 to 4860): music player 0 (212
// bytes), the player voice lines are spoken on, the 4096-byte index buffer read from the
// start of the voice-line file with its size (s32) and the group count it was made for
// (s32, not a bound), the voice-line file's handle, the variable holding the handle the
// index was read through, and the group and clip tables the index places inside itself.
inline constexpr u32 kMusicPlayer0 = PlaceholderSlot(4800);
inline constexpr Guest<u32> kVoiceLinePlayer{PlaceholderSlot(4853)};
inline constexpr Guest<u32> kVoiceLineIndex{PlaceholderSlot(4854)};
inline constexpr Guest<s32> kVoiceLineIndexSize{PlaceholderSlot(4855)};
inline constexpr Guest<s32> kVoiceLineGroupCount{PlaceholderSlot(4856)};
inline constexpr Guest<u32> kVoiceLineFile{PlaceholderSlot(4857)};
inline constexpr Guest<u32> kVoiceLineFileVar{PlaceholderSlot(4858)};
inline constexpr Guest<u32> kVoiceLineGroups{PlaceholderSlot(4859)};
inline constexpr Guest<u32> kVoiceLineClips{PlaceholderSlot(4860)};

}  // namespace qv::game
