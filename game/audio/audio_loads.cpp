/*
 * Brings up the audio layer in stages that share one read request and one segment-file variable.
 * The start-up prepares the request that the later bank and stream loads pass on, so it comes
 * first. The global load then opens the segment stream, and each level load closes the file held
 * in that variable and reopens the stream on its own file.
 */
#include "game/audio/audio_loads.h"

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/segment_stream.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Sound-bank entries made per bank, 0 to 2.
constexpr u32 kBankEntries[3] = {13, 37, 70};
constexpr u32 kLargestRead = 0x12000;
constexpr s32 kVoiceLineIndexBytes = 4096;
constexpr s32 kGroupsMade = 92;
constexpr u32 kDirectorySector = 2048;
constexpr s32 kVoiceLinePlayerBytes = 0x20000;
constexpr s32 kMusicPlayerBytes = 0x90000;
constexpr s32 kFullLevel = 0x3FFF;
constexpr u32 kPathBytes = 80;
constexpr u32 kFallbackLevel = 1;

// The copy comes first and overwrites the buffer, so the same buffer can be used for one path
// after another. The prefix, name and suffix must fit in it together with the terminator.
void LevelPath(Env& g, u32 path, u32 name, u32 suffix) {
  GuestStrcpy(g, path, kLevelAudioPrefix);
  GuestStrcat(g, path, name);
  GuestStrcat(g, path, suffix);
}

}  // namespace

u32 AudioStartUp(Env& g) {
  const u32 result = g.Call(sym::game::CreateVoiceTables);
  for (u32 bank = 0; bank < 3; ++bank)
    g.Call(sym::game::AllocSoundBankEntries, bank, kBankEntries[bank]);
  g.Call(sym::game::ResetSoundRequests);
  for (const u32 player : {kMusicPlayer0, kMusicPlayer1}) g[Guest<MusicPlayer>{player}].state() = 0;
  g.Call(sym::game::InitReadRequest, kReadRequest, kLargestRead);
  g.Call(sym::game::InitVoiceLineIndex, kVoiceLineIndexBytes, kGroupsMade, kMusicPlayer0);
  g[kVoiceLineFile] = g.Call(sym::game::OpenAudioFile, kVoiceLinePath);
  g[kMusicFile] = g.Call(sym::game::OpenAudioFile, kMusicPath);
  // The directory is read as a whole sector into a temporary block; only the directory's own bytes
  // are kept, and the block is freed at once.
  const u32 sector = g.Call(sym::game::CrtMalloc, kDirectorySector);
  g.Call(sym::game::ReadSync, kMusicFile.address, 0u, kDirectorySector, sector);
  GuestMemmove(g, kMusicDirectory, sector, kMusicDirectoryBytes);
  g.Call(sym::game::CrtFree, sector);
  g[kAudioStarted] = 1;
  return result;
}

u32 LoadGlobalAudio(Env& g) {
  u32 loaded[3];
  for (u32 bank = 0; bank < 3; ++bank)
    loaded[bank] = g.Call(sym::game::LoadSoundBank, kReadRequest, bank, kGlobalBankPaths[bank]);
  // Both players share the read request; the last argument becomes the player's number.
  InitMusicPlayer(g, Guest<MusicPlayer>{kMusicPlayer0}, kReadRequest, 0, kVoiceLinePlayerBytes, 0);
  InitMusicPlayer(g, Guest<MusicPlayer>{kMusicPlayer1}, kReadRequest, 0, kMusicPlayerBytes, 1);
  g.Call(sym::game::LoadVoiceLineIndex, kVoiceLineFile.address);
  g[kSegmentFile] = g.Call(sym::game::OpenAudioFile, kSegmentPath);
  OpenSegmentStream(g, kSegmentFile.address, kReadRequest);
  // The song is selected before it is started, and the level is set on the running song.
  SelectSegmentSong(g, 0);
  StartSegmentSong(g);
  SetSegmentLevel(g, kFullLevel);
  return loaded[2];
}

void LoadLevelAudio(Env& g, u32 level) {
  // Compared unsigned, so a negative level falls back as well.
  if (level >= kLevelAudioLevels) level = kFallbackLevel;
  // A level's names lie in equal slots: the stream's in slot 0, those of banks 1 and 2 in slots 1
  // and 2.
  const u32 names = kLevelAudioNames + kLevelAudioLevelBytes * level;
  GuestFrame frame(g, 0, kPathBytes);
  const u32 path = frame.Local(kPathBytes + 4, kPathBytes);
  LevelPath(g, path, names, kLevelStreamSuffix);
  // The old file is closed before its handle is overwritten, so one segment file stays open
  // however many levels are loaded.
  g.Call(sym::game::CloseAudioFile, u32{g[kSegmentFile]});
  g[kSegmentFile] = g.Call(sym::game::OpenAudioFile, path);
  ReopenSegmentStream(g, kSegmentFile.address);
  SelectSegmentSong(g, 0);
  StartSegmentSong(g);
  // Bank 0 is left out and keeps what the global load put there.
  for (const u32 bank : {1u, 2u}) {
    LevelPath(g, path, names + kLevelAudioNameBytes * bank, kLevelBankSuffix);
    g.Call(sym::game::LoadSoundBank, kReadRequest, bank, path);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AudioStartUp),
    QV_SYMBOL_ROW(Cdecl, game::LoadGlobalAudio),
    QV_SYMBOL_ROW(Cdecl, game::LoadLevelAudio),
};

}  // namespace
}  // namespace qv::game
