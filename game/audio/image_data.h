#pragma once
// The values of the game image that the code of game/audio/ is the first to read, and the
// audio layer's module words, by role. Most have no known address: they take the
// placeholder block's slots 2300 to 2899 (slots 2842 to 2899 stay free for these modules),
// 2900 to 2999 (the loads and the held loops), 3627 to 3679 (the held loops and the audio
// scripts' and action cue's tables), 4800 to 4860 (the voice lines), 5200 to 5626 (the
// disc reads, banks, listener and queued requests to 5366; the music players, the segment
// stream, the loads and the posting from 5367), 5700 to 5775 (the dispatcher; 5776 to
// 5999 stay free for these modules), 9600 to 9999 (the level's audio tables, the delayed
// cues and the sound sets' keys; 9923 to 9999 stay free), 16000 to 16410 (the top of the
// layer) and 10000 to 10503 (the level
// load's names, prefix and suffixes; 10504 to 10599 stay free for these modules), clear of
// the engine's vertex shader cache (3115 to 3626). The image's values are read in place at
// each use; the module words are written by the audio layer, some starting with the image's
// values.

#include "audio/dsound_records.h"
#include "game/audio/audio_zones.h"
#include "game/common/ambient_sounds.h"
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

// The music players' module words: player 1 (212 bytes); the waiting music request {handle
// variable, start, end, format, loop, level} (s32 each); and the dispatcher's audio state the
// frame work reads: the pause, the music level, the fade step, the fade-out, the waiting
// flag, the music volume setting (starting with the image's value) and the auto-start (s32
// each). Then the image's table of the update's cases by player state - 3 (four words) and
// its case labels in the routine's order: the priming step, the streaming step, the exit.
inline constexpr u32 kMusicPlayer1 = PlaceholderSlot(5367);
inline constexpr Guest<u32> kMusicRequestFile{PlaceholderSlot(5420)};
inline constexpr Guest<s32> kMusicRequestStart{PlaceholderSlot(5421)};
inline constexpr Guest<s32> kMusicRequestEnd{PlaceholderSlot(5422)};
inline constexpr Guest<u32> kMusicRequestFormat{PlaceholderSlot(5423)};
inline constexpr Guest<u32> kMusicRequestLoop{PlaceholderSlot(5424)};
inline constexpr Guest<s32> kMusicRequestLevel{PlaceholderSlot(5425)};
inline constexpr Guest<s32> kAudioPaused{PlaceholderSlot(5426)};
inline constexpr Guest<s32> kMusicLevel{PlaceholderSlot(5427)};
inline constexpr Guest<s32> kMusicFadeStep{PlaceholderSlot(5428)};
inline constexpr Guest<s32> kMusicFadeOut{PlaceholderSlot(5429)};
inline constexpr Guest<s32> kMusicStartPending{PlaceholderSlot(5430)};
inline constexpr Guest<s32> kMusicVolume{PlaceholderSlot(5431)};
inline constexpr Guest<s32> kMusicAutoStart{PlaceholderSlot(5432)};
inline constexpr u32 kPlayerCaseTable = PlaceholderSlot(5433);
inline constexpr u32 kPlayerCaseCount = 4;
inline constexpr u32 kPlayerCases = PlaceholderSlot(5437);
inline constexpr u32 kPlayerCaseLabels = 3;

// The segment stream's module words: the header buffer and the second word holding it, the
// ring, the block size N, the ring offset of the block being prepared, the scheduled block's
// file offset and the bytes read of it, the read-pending flag, the handle variable and read
// request of every read, the selected and the playing song, the next list, the two lists'
// cyclic counters, the mode, the state, the hold, the frames in state 0 and the interval, the
// stopped flag (u32 and s32 words); the sample block in use (its list entry and ring
// address), the four one-shot voices and the next one (u16 each), the frames to the next
// one-shot; the bed filter's cut-off, bounds and direction and the stream level (s32 each,
// the filter's starting with the image's values); the two channels (24 bytes each); the
// block size the ring was made for and a ring given up on a reopen, freed once the read
// request is idle. Then the image's tables of the update's cases by state (eight words) and
// of the one-shot's level sets (four words), each with its case labels in the routine's
// order (states 0 to 5, 7, 6; the sets {a2, a3}, {a0, a1}, all four, {a0, a2}).
inline constexpr Guest<u32> kSegmentHeader{PlaceholderSlot(5440)};
inline constexpr Guest<u32> kSegmentHeaderCopy{PlaceholderSlot(5441)};
inline constexpr Guest<u32> kSegmentRing{PlaceholderSlot(5442)};
inline constexpr Guest<s32> kSegmentBlockSize{PlaceholderSlot(5443)};
inline constexpr Guest<s32> kSegmentRingPos{PlaceholderSlot(5444)};
inline constexpr Guest<s32> kSegmentBlockOffset{PlaceholderSlot(5445)};
inline constexpr Guest<s32> kSegmentFill{PlaceholderSlot(5446)};
inline constexpr Guest<s32> kSegmentReadPending{PlaceholderSlot(5447)};
inline constexpr Guest<u32> kSegmentFileVar{PlaceholderSlot(5448)};
inline constexpr Guest<u32> kSegmentRequest{PlaceholderSlot(5449)};
inline constexpr Guest<s32> kSegmentSong{PlaceholderSlot(5450)};
inline constexpr Guest<s32> kSegmentPlayingSong{PlaceholderSlot(5451)};
inline constexpr Guest<s32> kSegmentNextList{PlaceholderSlot(5452)};
inline constexpr u32 kSegmentListCounters = PlaceholderSlot(5453);
inline constexpr Guest<s32> kSegmentMode{PlaceholderSlot(5455)};
inline constexpr Guest<s32> kSegmentState{PlaceholderSlot(5456)};
inline constexpr Guest<s32> kSegmentHold{PlaceholderSlot(5457)};
inline constexpr Guest<s32> kSegmentFrames{PlaceholderSlot(5458)};
inline constexpr Guest<s32> kSegmentInterval{PlaceholderSlot(5459)};
inline constexpr Guest<s32> kSegmentStopped{PlaceholderSlot(5460)};
inline constexpr Guest<u32> kSegmentAmbientEntry{PlaceholderSlot(5461)};
inline constexpr Guest<u32> kSegmentAmbientData{PlaceholderSlot(5462)};
inline constexpr u32 kSegmentAmbientVoices = PlaceholderSlot(5463);
inline constexpr Guest<u16> kSegmentAmbientNext{PlaceholderSlot(5465)};
inline constexpr Guest<s32> kSegmentAmbientWait{PlaceholderSlot(5466)};
inline constexpr Guest<s32> kSegmentFilterValue{PlaceholderSlot(5467)};
inline constexpr Guest<s32> kSegmentFilterLow{PlaceholderSlot(5468)};
inline constexpr Guest<s32> kSegmentFilterHigh{PlaceholderSlot(5469)};
inline constexpr Guest<s32> kSegmentFilterDir{PlaceholderSlot(5470)};
inline constexpr Guest<s32> kStreamLevel{PlaceholderSlot(5471)};
inline constexpr u32 kSegmentChannels = PlaceholderSlot(5472);
inline constexpr Guest<s32> kSegmentRingBlock{PlaceholderSlot(5484)};
inline constexpr Guest<u32> kSegmentRetiredRing{PlaceholderSlot(5485)};
inline constexpr u32 kSegmentCaseTable = PlaceholderSlot(5486);
inline constexpr u32 kSegmentCases = PlaceholderSlot(5494);
inline constexpr u32 kSegmentCaseCount = 8;
inline constexpr u32 kOneShotSetTable = PlaceholderSlot(5502);
inline constexpr u32 kOneShotSets = PlaceholderSlot(5506);
inline constexpr u32 kOneShotSetCount = 4;

// The loads' module words: the music file's directory of 53 {offset, length} pairs read
// from its first sector, the music file's and the segment file's handles, and the started
// flag. Then the image's paths (64 bytes each) of the voice-line file, the music file, the
// three global sound banks and the global segment stream.
inline constexpr u32 kMusicDirectory = PlaceholderSlot(5510);
inline constexpr u32 kMusicDirectoryBytes = 53 * 8;
inline constexpr Guest<u32> kMusicFile{PlaceholderSlot(5616)};
inline constexpr Guest<u32> kSegmentFile{PlaceholderSlot(5617)};
inline constexpr Guest<s32> kAudioStarted{PlaceholderSlot(5618)};
inline constexpr u32 kVoiceLinePath = PlaceholderSlot(2900);
inline constexpr u32 kMusicPath = PlaceholderSlot(2916);
inline constexpr u32 kGlobalBankPaths[3] = {PlaceholderSlot(2932), PlaceholderSlot(2948),
                                            PlaceholderSlot(2964)};
inline constexpr u32 kSegmentPath = PlaceholderSlot(2980);
// The level load's image data: per level 0 to 31 three 20-byte names (the segment stream's,
// bank 1's, bank 2's), 60 bytes a level; the prefix of every level path and the suffixes of
// the stream's and the banks' file names (32 bytes each).
inline constexpr u32 kLevelAudioNames = PlaceholderSlot(10000);
inline constexpr u32 kLevelAudioNameBytes = 20;
inline constexpr u32 kLevelAudioLevelBytes = 3 * kLevelAudioNameBytes;
inline constexpr u32 kLevelAudioLevels = 32;
inline constexpr u32 kLevelAudioPrefix = PlaceholderSlot(10480);
inline constexpr u32 kLevelStreamSuffix = PlaceholderSlot(10488);
inline constexpr u32 kLevelBankSuffix = PlaceholderSlot(10496);

// The posting routines' words at their addresses: the track of the last music request
// (s32, -1 none, 666 a marker no request uses) and whether level audio runs (byte). Then
// the image's table of the music request's cases by mode - 1 (four words) and its case
// labels in the routine's order: modes 1, 2, 3 and 4.
inline constexpr Guest<s32> kMusicTrack{0x2DEFA0};
inline constexpr Guest<u8> kAudioEnabled{0x33B838};
inline constexpr u32 kMusicModeTable = PlaceholderSlot(5619);
inline constexpr u32 kMusicModeCases = PlaceholderSlot(5623);
inline constexpr u32 kMusicModeCount = 4;

// The held loops' words: the ambient loop's voice (u16) and state at their addresses, its
// level; the state loop's last state, voice (u16) and frequency; the two script-held loops'
// voices (u16); and the level the scripts pick variants by (s32, at its address). Then the
// image's case tables: the state loop's (five words, at its address) with its five case
// labels in the routine's order, the scripts' (fourteen words) with their fourteen labels,
// and the action cue's byte table by action - 19 and word table (at their addresses) with
// its eighteen labels.
inline constexpr Guest<u16> kAmbientLoopVoice{0x2DEF94};
inline constexpr Guest<s32> kAmbientLoopState{0x33B840};
inline constexpr Guest<s32> kAmbientLoopLevel{PlaceholderSlot(2996)};
inline constexpr Guest<s32> kLoopSoundState{PlaceholderSlot(2997)};
inline constexpr Guest<u16> kLoopSoundVoice{PlaceholderSlot(2998)};
inline constexpr Guest<s32> kLoopSoundFrequency{PlaceholderSlot(2999)};
inline constexpr Guest<u16> kScriptVoiceA{PlaceholderSlot(3627)};
inline constexpr Guest<u16> kScriptVoiceB{PlaceholderSlot(3628)};
inline constexpr Guest<s32> kAudioLevel{0x33B734};
inline constexpr u32 kLoopStateTable = 0x11AA93;
inline constexpr u32 kLoopStateCases = PlaceholderSlot(3629);
inline constexpr u32 kLoopStateCount = 5;
inline constexpr u32 kAudioScriptTable = PlaceholderSlot(3634);
inline constexpr u32 kAudioScriptCases = PlaceholderSlot(3648);
inline constexpr u32 kAudioScriptCount = 14;
inline constexpr u32 kActionCueBytes = 0x11AEF6;
inline constexpr u32 kActionCueTable = 0x11AEAE;
inline constexpr u32 kActionCueCases = PlaceholderSlot(3662);
inline constexpr u32 kActionCueCaseCount = 18;

// The dispatcher's words: the effects volume setting (starting with the image's value) and
// whether a level's audio is loaded (s32 each); the image's fade step of a command without a fade
// time (s32). Then the image's table of the commands' cases (thirty words, by number) with its 29
// case labels in the routine's order (the cases of commands 0 to 3, 5 to 20 and 22 to 27, the stop
// of player 0, the music state, the exit), and the music request's table by selector (seven words)
// with its seven labels (selectors 0 to 6).
inline constexpr Guest<s32> kEffectsVolume{PlaceholderSlot(5700)};
inline constexpr Guest<s32> kLevelAudioActive{PlaceholderSlot(5701)};
inline constexpr Guest<s32> kMusicFadeStepDefault{PlaceholderSlot(5702)};
inline constexpr u32 kAudioCommandTable = PlaceholderSlot(5703);
inline constexpr u32 kAudioCommandCount = 30;
inline constexpr u32 kAudioCommandCases = PlaceholderSlot(5733);
inline constexpr u32 kAudioCommandCaseCount = 29;
inline constexpr u32 kMusicSelectorTable = PlaceholderSlot(5762);
inline constexpr u32 kMusicSelectorCases = PlaceholderSlot(5769);
inline constexpr u32 kMusicSelectorCount = 7;

// The level's audio tables at their addresses: the zones, the triggers, the ambient sound
// points and the word pointing at the listener position (three floats). Then the image's
// margin (f32) every zone and trigger box is widened by, its switch tables by level - 1
// (the zones' 30 words, the triggers' 28) and their case labels in the routines' order:
// the sets in turn, then the case of no set.
inline constexpr Guest<AudioZoneTable> kAudioZones{0x33B568};
inline constexpr Guest<SoundTriggerTable> kSoundTriggers{0x33B388};
inline constexpr Guest<AmbientSoundTable> kSoundPoints{0x33B470};
inline constexpr Guest<u32> kListenerPosition{0x33B564};
inline constexpr Guest<f32> kZoneMargin{PlaceholderSlot(9600)};
inline constexpr u32 kAudioZoneSwitch = PlaceholderSlot(9601);
inline constexpr u32 kAudioZoneCases = PlaceholderSlot(9631);
inline constexpr u32 kAudioZoneCaseCount = 24;
inline constexpr u32 kSoundTriggerSwitch = PlaceholderSlot(9655);
inline constexpr u32 kSoundTriggerCases = PlaceholderSlot(9683);
inline constexpr u32 kSoundTriggerCaseCount = 22;
// The delayed cues' module words: four slots of {due (u32, 0 free), cue (s32, -1 none)}
// and the count of slots in use (s32).
inline constexpr u32 kDelayedCues = PlaceholderSlot(9705);
inline constexpr u32 kDelayedCueSlots = 4;
inline constexpr Guest<s32> kDelayedCueCount{PlaceholderSlot(9713)};
// The sound sets' name keys K1 to K209: word k - 1 the address of key k's text.
inline constexpr u32 kSoundSetKeyTexts = PlaceholderSlot(9714);

// The top of the audio layer (slots 16000 to 16410; 16411 to 16999 stay free for these
// modules). The module words: the listener's height and heading (s32 each), the four
// points of the point pairs (three f32 each), the current pair and the side of it tested
// (s32 each), the world time before which the nearby sounds stay silent (u32), whether an
// object event has stopped the music (s32); the pause of the game's sound (0 or 1, at its
// address), which the front end's pause command is posted only to change.
inline constexpr Guest<s32> kListenerHeight{PlaceholderSlot(16000)};
inline constexpr Guest<s32> kListenerHeading{PlaceholderSlot(16001)};
inline constexpr u32 kPointPairs = PlaceholderSlot(16002);
inline constexpr u32 kPointPairPoints = 4;
inline constexpr Guest<s32> kPointPairIndex{PlaceholderSlot(16014)};
inline constexpr Guest<s32> kPointPairSide{PlaceholderSlot(16015)};
inline constexpr Guest<u32> kNearbySoundTime{PlaceholderSlot(16016)};
inline constexpr Guest<s32> kEventMusicStopped{PlaceholderSlot(16017)};
inline constexpr Guest<u32> kAudioPausedFlag{0x33B848};
// The image's f32 values: the heights of the one level's song band (upper, lower), the
// squared distance within which a point pair speaks, and the squared distance within which
// a moving source's pitch is neutral.
inline constexpr Guest<f32> kSongBandUpper{PlaceholderSlot(16020)};
inline constexpr Guest<f32> kSongBandLower{PlaceholderSlot(16021)};
inline constexpr Guest<f32> kPointPairReach{PlaceholderSlot(16022)};
inline constexpr Guest<f32> kNeutralPitchReach{PlaceholderSlot(16023)};
// The image's switch tables, each with its case labels in the routine's order: the level
// music's byte table by level - 9 (21 bytes) and case table (seven cases); the level reset's
// byte table by level - 5 (26 bytes) and case table (two cases: the held track, the plain).
inline constexpr u32 kLevelMusicBytes = PlaceholderSlot(16030);
inline constexpr u32 kLevelMusicTable = PlaceholderSlot(16036);
inline constexpr u32 kLevelMusicCases = PlaceholderSlot(16043);
inline constexpr u32 kLevelMusicCaseCount = 7;
inline constexpr u32 kLevelResetBytes = PlaceholderSlot(16050);
inline constexpr u32 kLevelResetTable = PlaceholderSlot(16057);
inline constexpr u32 kLevelResetCases = PlaceholderSlot(16059);
inline constexpr u32 kLevelResetCaseCount = 2;
// The level sound's byte tables by level - 2 (29 bytes) and case tables (nine cases), one
// each for a non-zero variant and for variant 0.
inline constexpr u32 kLevelSoundBytes[2] = {PlaceholderSlot(16070), PlaceholderSlot(16096)};
inline constexpr u32 kLevelSoundTables[2] = {PlaceholderSlot(16078), PlaceholderSlot(16104)};
inline constexpr u32 kLevelSoundCases[2] = {PlaceholderSlot(16087), PlaceholderSlot(16113)};
inline constexpr u32 kLevelSoundCaseCount = 9;
// The kind sound's byte table by level - 2 (18 bytes) and case table (five cases A to E);
// case B's byte table by kind - 0x4000002 (222 bytes) and case table (two cases: play,
// nothing); case D's fixed position (three f32).
inline constexpr u32 kKindSoundBytes = PlaceholderSlot(16130);
inline constexpr u32 kKindSoundTable = PlaceholderSlot(16135);
inline constexpr u32 kKindSoundCases = PlaceholderSlot(16140);
inline constexpr u32 kKindSoundCaseCount = 5;
inline constexpr u32 kKindPlayBytes = PlaceholderSlot(16145);
inline constexpr u32 kKindPlayTable = PlaceholderSlot(16201);
inline constexpr u32 kKindPlayCases = PlaceholderSlot(16203);
inline constexpr u32 kKindPlayCaseCount = 2;
inline constexpr u32 kKindSoundFixedPosition = PlaceholderSlot(16205);
// The nearby sound's byte table by kind - 0x7100000 (27 bytes) and case table (three
// cases); the level cue's byte table by level - 2 (24 bytes) and case table at their
// addresses (five cases: four cues, then none).
inline constexpr u32 kNearbySoundBytes = PlaceholderSlot(16210);
inline constexpr u32 kNearbySoundTable = PlaceholderSlot(16217);
inline constexpr u32 kNearbySoundCases = PlaceholderSlot(16220);
inline constexpr u32 kNearbySoundCaseCount = 3;
inline constexpr u32 kLevelCueBytes = 0x119A4E;
inline constexpr u32 kLevelCueTable = 0x119A3A;
inline constexpr u32 kLevelCueCases = PlaceholderSlot(16230);
inline constexpr u32 kLevelCueCaseCount = 5;
// The audio state switch's table (37 words) and its 33 case labels.
inline constexpr u32 kAudioStateTable = PlaceholderSlot(16240);
inline constexpr u32 kAudioStateCount = 37;
inline constexpr u32 kAudioStateCases = PlaceholderSlot(16277);
inline constexpr u32 kAudioStateCaseCount = 33;
// The object event cues' table by level - 1 (30 words) with its 20 case labels; case 10's
// table by kind - 0x400024C (24 words) with its seven sub-case labels, which the level table
// may name too; case 11's by kind - 0x4000120 (15 words) with its five.
inline constexpr u32 kEventCueTable = PlaceholderSlot(16310);
inline constexpr u32 kEventCueCases = PlaceholderSlot(16340);
inline constexpr u32 kEventCueCaseCount = 20;
inline constexpr u32 kEventCueTenTable = PlaceholderSlot(16360);
inline constexpr u32 kEventCueTenCases = PlaceholderSlot(16384);
inline constexpr u32 kEventCueTenCaseCount = 7;
inline constexpr u32 kEventCueElevenTable = PlaceholderSlot(16391);
inline constexpr u32 kEventCueElevenCases = PlaceholderSlot(16406);
inline constexpr u32 kEventCueElevenCaseCount = 5;

}  // namespace qv::game
