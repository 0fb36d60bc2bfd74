/*
 * Lets a test call a replaced entry by its guest address and check what comes back in eax and in
 * guest memory. A table-driven test takes a row of kEntries, builds its stack words with
 * ArgumentsFor and passes them to Call, which finds the registered row through RowAt and runs it.
 * Tests of single entries use the address constants, with MakeBuffer and MakeStream for voices and
 * the Plant helpers for records in the layout the entries read. The helpers allocate guest memory,
 * so SetUp has to run before them.
 */
#pragma once
// A guest thread for DirectSound tests: the guest fixture with the guest pools ready, calls
// of the replacement rows as the game makes them, voices made from planted descriptors,
// and the table of every replaced entry.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_state.h"
#include "runtime/allocators.h"
#include "runtime/dispatch_rows.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::dsound::testing {

// What an entry is called on: the DirectSound object, a buffer, a stream, or nothing (a
// library function).
enum class On : uint8_t { kObject, kBuffer, kStream, kNone };

// Describes one address, not one function: DirectSoundNoOp stands behind several addresses and has
// a row for each, because the number of stack words differs between some of them.
struct EntryCase {
  uint32_t address;
  const char* name;
  uint32_t words;  // stack words after the return address, this first
  On on;
  bool listed;             // one of the exports the start-up report leaves out
  // The mask 0x78 of the buffer's Lock is binary 1111000, so words 3 to 6 get memory. An address
  // may also be left out on purpose: Process and SetFormat have mask 0, receive a null record and
  // take their path for nothing given.
  uint32_t pointer_words;  // bit i: word i is an address the entry writes or reads
  // A count rather than a status for AddRef: a fresh voice holds one reference, so the answer is
  // 2.
  uint32_t known_eax;      // on a fresh voice, pointer words at zeroed memory, other words 0
  uint32_t unknown_eax;    // with an unknown handle as this
};

// Short for the table: what a voice method answers for an unknown handle.
inline constexpr uint32_t kFail = status::kFail;

// Addresses must match the registration rows, and the word counts the rows' shapes. Entries on the
// DirectSound object or on nothing answer the same in both result columns, since no voice is
// looked up for them. Voice methods answer kFail for an unknown handle, except SetEGWrapper, which
// returns 0 without a lookup. Where the first word is the object, pointer bits start at bit 1:
// DirectSoundCreateBuffer has mask 0x3, while IDirectSound_CreateSoundBuffer has 0x6.
inline constexpr EntryCase kEntries[] = {
    {0x226EB8, "dsound::hle_DirectSoundCreate", 3, On::kNone, true, 0x2, 0, 0},
    {0x2225B5, "dsound::hle_IDirectSound_AddRef", 1, On::kObject, false, 0x0, 2, 2},
    {0x2225CB, "dsound::hle_IDirectSound_Release", 1, On::kObject, true, 0x0, 0, 0},
    {0x223E8C, "dsound::hle_IDirectSound_GetTime", 2, On::kObject, false, 0x2, 0, 0},
    {0x223DC0, "dsound::hle_IDirectSound_GetSpeakerConfig", 2, On::kObject, true, 0x2, 0, 0},
    {0x225B6E, "dsound::hle_IDirectSound_CommitDeferredSettings", 1, On::kObject, true, 0x0, 0, 0},
    {0x222653, "dsound::hle_DirectSoundNoOp", 0, On::kNone, true, 0x0, 0, 0},
    {0x22267B, "dsound::hle_DirectSoundNoOp", 0, On::kNone, true, 0x0, 0, 0},
    {0x223E54, "dsound::hle_DirectSoundNoOp", 1, On::kNone, true, 0x0, 0, 0},
    {0x225B52, "dsound::hle_DirectSoundNoOp", 2, On::kNone, true, 0x0, 0, 0},
    {0x223E6C, "dsound::hle_DirectSoundNoOp", 3, On::kNone, true, 0x0, 0, 0},
    {0x226EFF, "dsound::hle_DirectSoundCreateBuffer", 2, On::kNone, true, 0x3, 0, 0},
    {0x226CFE, "dsound::hle_IDirectSound_CreateSoundBuffer", 4, On::kObject, true, 0x6, 0, 0},
    {0x226F56, "dsound::hle_DirectSoundCreateStream", 2, On::kNone, true, 0x3, 0, 0},
    {0x226C23, "dsound::hle_IDirectSound_CreateSoundStream", 4, On::kObject, false, 0x6, 0, 0},
    {0x223EC8, "dsound::hle_IDirectSound_SynchPlayback", 1, On::kObject, true, 0x0, 0, 0},
    {0x2241D7, "dsound::hle_DirectSoundDoWork", 0, On::kNone, true, 0x0, 0, 0},
    {0x22699F, "dsound::hle_IDirectSound_SetI3DL2Listener", 3, On::kObject, true, 0x0, 0, 0},
    {0x22685F, "dsound::hle_IDirectSound_SetAllParameters", 3, On::kObject, false, 0x0, 0, 0},
    {0x226911, "dsound::hle_IDirectSound_SetPosition", 5, On::kObject, true, 0x0, 0, 0},
    {0x2268C7, "dsound::hle_IDirectSound_SetOrientation", 8, On::kObject, true, 0x0, 0, 0},
    {0x22696A, "dsound::hle_IDirectSound_SetVelocity", 5, On::kObject, true, 0x0, 0, 0},
    {0x22687F, "dsound::hle_IDirectSound_SetDistanceFactor", 3, On::kObject, true, 0x0, 0, 0},
    {0x2268A3, "dsound::hle_IDirectSound_SetDopplerFactor", 3, On::kObject, true, 0x0, 0, 0},
    {0x226946, "dsound::hle_IDirectSound_SetRolloffFactor", 3, On::kObject, true, 0x0, 0, 0},
    {0x224200, "dsound::hle_XAudioDownloadEffectsImage", 4, On::kNone, true, 0x0, 0, 0},
    {0x223DDC, "dsound::hle_IDirectSound_DownloadEffectsImage", 5, On::kObject, true, 0x0, 0, 0},
    {0x223E2A, "dsound::hle_IDirectSound_SetEffectData", 6, On::kObject, true, 0x0, 0, 0},
    {0x223E03, "dsound::hle_IDirectSound_GetEffectData", 5, On::kObject, true, 0x0, 0, 0},
    {0x223EA8, "dsound::hle_IDirectSound_GetOutputLevels", 3, On::kObject, true, 0x0, 0, 0},
    {0x2225EB, "dsound::hle_IDirectSoundBuffer_AddRef", 1, On::kBuffer, false, 0x0, 2, kFail},
    {0x222601, "dsound::hle_IDirectSoundBuffer_Release", 1, On::kBuffer, true, 0x0, 0, kFail},
    {0x2269BF, "dsound::hle_IDirectSoundBuffer_SetBufferData", 3, On::kBuffer, true, 0x0, 0, kFail},
    {0x22412A, "dsound::hle_IDirectSoundBuffer_Lock", 8, On::kBuffer, true, 0x78, 0, kFail},
    {0x2225E1, "dsound::hle_IDirectSoundBuffer_Unlock", 5, On::kBuffer, true, 0x0, 0, kFail},
    {0x223FEE, "dsound::hle_IDirectSoundBuffer_Play", 4, On::kBuffer, true, 0x0, 0, kFail},
    {0x224012, "dsound::hle_IDirectSoundBuffer_PlayEx", 4, On::kBuffer, false, 0x0, 0, kFail},
    {0x224036, "dsound::hle_IDirectSoundBuffer_Stop", 1, On::kBuffer, true, 0x0, 0, kFail},
    {0x22404E, "dsound::hle_IDirectSoundBuffer_StopEx", 4, On::kBuffer, true, 0x0, 0, kFail},
    {0x224072, "dsound::hle_IDirectSoundBuffer_Pause", 2, On::kBuffer, false, 0x0, 0, kFail},
    {0x22408E, "dsound::hle_IDirectSoundBuffer_PauseEx", 4, On::kBuffer, false, 0x0, 0, kFail},
    {0x2240D2, "dsound::hle_IDirectSoundBuffer_GetStatus", 2, On::kBuffer, true, 0x2, 0, kFail},
    {0x225DF5, "dsound::hle_IDirectSoundBuffer_SetPlayRegion", 3, On::kBuffer, true, 0x0, 0, kFail},
    {0x2240B2, "dsound::hle_IDirectSoundBuffer_SetLoopRegion", 3, On::kBuffer, true, 0x0, 0, kFail},
    {0x2240EE, "dsound::hle_IDirectSoundBuffer_GetCurrentPosition", 3, On::kBuffer, true, 0x6, 0,
     kFail},
    {0x22410E, "dsound::hle_IDirectSoundBuffer_SetCurrentPosition", 2, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x225B86, "dsound::hle_IDirectSoundBuffer_SetFormat", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x223F0E, "dsound::hle_IDirectSoundBuffer_SetVolume", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x223F9A, "dsound::hle_IDirectSoundBuffer_SetHeadroom", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x225BA2, "dsound::hle_IDirectSoundBuffer_SetFrequency", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x223F2A, "dsound::hle_IDirectSoundBuffer_SetPitch", 2, On::kBuffer, false, 0x0, 0, kFail},
    {0x223FB6, "dsound::hle_IDirectSoundBuffer_SetMixBins", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x223FD2, "dsound::hle_IDirectSoundBuffer_SetMixBinVolumes", 2, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x225BBE, "dsound::hle_IDirectSoundBuffer_SetOutputBuffer", 2, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x223F7E, "dsound::hle_IDirectSoundBuffer_SetFilter", 2, On::kBuffer, true, 0x0, 0, kFail},
    {0x223F46, "dsound::hle_IDirectSoundBuffer_SetLFO", 2, On::kBuffer, false, 0x0, 0, kFail},
    {0x223F62, "dsound::hle_IDirectSoundBuffer_SetEG", 2, On::kBuffer, false, 0x0, 0, kFail},
    {0x225BDA, "dsound::hle_IDirectSoundBuffer_SetAllParameters", 3, On::kBuffer, true, 0x2, 0,
     kFail},
    {0x225CDB, "dsound::hle_IDirectSoundBuffer_SetPosition", 5, On::kBuffer, true, 0x0, 0, kFail},
    {0x225C97, "dsound::hle_IDirectSoundBuffer_SetMinDistance", 3, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x225C73, "dsound::hle_IDirectSoundBuffer_SetMaxDistance", 3, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x225CBB, "dsound::hle_IDirectSoundBuffer_SetMode", 3, On::kBuffer, false, 0x0, 0, kFail},
    {0x225DB1, "dsound::hle_IDirectSoundBuffer_SetRolloffCurve", 4, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x225D10, "dsound::hle_IDirectSoundBuffer_SetVelocity", 5, On::kBuffer, true, 0x0, 0, kFail},
    {0x225BFA, "dsound::hle_IDirectSoundBuffer_SetConeAngles", 4, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225C1E, "dsound::hle_IDirectSoundBuffer_SetConeOrientation", 5, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225C53, "dsound::hle_IDirectSoundBuffer_SetConeOutsideVolume", 3, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225D45, "dsound::hle_IDirectSoundBuffer_SetDistanceFactor", 3, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225D69, "dsound::hle_IDirectSoundBuffer_SetDopplerFactor", 3, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225D8D, "dsound::hle_IDirectSoundBuffer_SetRolloffFactor", 3, On::kBuffer, false, 0x0, 0,
     kFail},
    {0x225DD5, "dsound::hle_IDirectSoundBuffer_SetI3DL2Source", 3, On::kBuffer, true, 0x0, 0,
     kFail},
    {0x223443, "dsound::hle_IDirectSoundStream_AddRef", 1, On::kStream, true, 0x0, 2, kFail},
    {0x22348A, "dsound::hle_IDirectSoundStream_Release", 1, On::kStream, true, 0x0, 0, kFail},
    {0x2234D8, "dsound::hle_IDirectSoundStream_GetInfo", 2, On::kStream, true, 0x2, 0, kFail},
    {0x2235D9, "dsound::hle_IDirectSoundStream_GetStatus", 2, On::kStream, true, 0x2, 0, kFail},
    {0x22362A, "dsound::hle_IDirectSoundStream_Process", 3, On::kStream, true, 0x0, 0, kFail},
    {0x22353F, "dsound::hle_IDirectSoundStream_Discontinuity", 1, On::kStream, true, 0x0, 0, kFail},
    {0x22358C, "dsound::hle_IDirectSoundStream_Flush", 1, On::kStream, true, 0x0, 0, kFail},
    {0x22374B, "dsound::hle_IDirectSoundStream_FlushEx", 4, On::kStream, true, 0x0, 0, kFail},
    {0x2236A1, "dsound::hle_IDirectSoundStream_Pause", 2, On::kStream, true, 0x0, 0, kFail},
    {0x22554D, "dsound::hle_IDirectSoundStream_SetFormat", 2, On::kStream, true, 0x0, 0, kFail},
    {0x223B38, "dsound::hle_IDirectSoundStream_SetVolume", 2, On::kStream, true, 0x0, 0, kFail},
    {0x223C80, "dsound::hle_IDirectSoundStream_SetHeadroom", 2, On::kStream, true, 0x0, 0, kFail},
    {0x22559F, "dsound::hle_IDirectSoundStream_SetFrequency", 2, On::kStream, true, 0x0, 0, kFail},
    {0x223AE6, "dsound::hle_IDirectSoundStream_SetPitch", 2, On::kStream, false, 0x0, 0, kFail},
    {0x223CD2, "dsound::hle_IDirectSoundStream_SetMixBins", 2, On::kStream, true, 0x0, 0, kFail},
    {0x223D24, "dsound::hle_IDirectSoundStream_SetMixBinVolumes", 2, On::kStream, true, 0x0, 0,
     kFail},
    {0x2255F1, "dsound::hle_IDirectSoundStream_SetOutputBuffer", 2, On::kStream, false, 0x0, 0,
     kFail},
    {0x223C2E, "dsound::hle_IDirectSoundStream_SetFilter", 2, On::kStream, true, 0x0, 0, kFail},
    {0x223B8A, "dsound::hle_IDirectSoundStream_SetLFO", 2, On::kStream, false, 0x0, 0, kFail},
    {0x223BDC, "dsound::hle_IDirectSoundStream_SetEG", 2, On::kStream, false, 0x0, 0, kFail},
    {0x224189, "dsound::hle_IDirectSoundStream_SetEGWrapper", 2, On::kStream, true, 0x0, 0, 0},
    {0x2258BE, "dsound::hle_IDirectSoundStream_SetPosition", 5, On::kStream, true, 0x0, 0, kFail},
    {0x22580E, "dsound::hle_IDirectSoundStream_SetMinDistance", 3, On::kStream, true, 0x0, 0,
     kFail},
    {0x2257B4, "dsound::hle_IDirectSoundStream_SetMaxDistance", 3, On::kStream, true, 0x0, 0,
     kFail},
    {0x225929, "dsound::hle_IDirectSoundStream_SetVelocity", 5, On::kStream, true, 0x0, 0, kFail},
    {0x225AFC, "dsound::hle_IDirectSoundStream_SetI3DL2Source", 3, On::kStream, true, 0x0, 0,
     kFail},
};

// Entries the tests call by name.
constexpr uint32_t kDirectSoundCreate = 0x226EB8;
// These constants repeat addresses from kEntries, so a changed address has to be changed here, in
// the table and in the registration row.
constexpr uint32_t kCreateBuffer = 0x226EFF;
constexpr uint32_t kCreateStream = 0x226F56;
constexpr uint32_t kSynchPlayback = 0x223EC8;
// Takes no stack words, so tests call it with an empty list.
constexpr uint32_t kDoWork = 0x2241D7;
constexpr uint32_t kGetTime = 0x223E8C;
constexpr uint32_t kGetSpeakerConfig = 0x223DC0;
constexpr uint32_t kBufferAddRef = 0x2225EB;
constexpr uint32_t kBufferRelease = 0x222601;
constexpr uint32_t kSetBufferData = 0x2269BF;
constexpr uint32_t kLock = 0x22412A;
constexpr uint32_t kPlay = 0x223FEE;
constexpr uint32_t kPlayEx = 0x224012;
constexpr uint32_t kStop = 0x224036;
// The buffer's Pause; the stream's is kStreamPause, with a mode of its own to test.
constexpr uint32_t kPause = 0x224072;
constexpr uint32_t kBufferGetStatus = 0x2240D2;
constexpr uint32_t kSetPlayRegion = 0x225DF5;
constexpr uint32_t kSetLoopRegion = 0x2240B2;
constexpr uint32_t kGetCurrentPosition = 0x2240EE;
constexpr uint32_t kSetCurrentPosition = 0x22410E;
constexpr uint32_t kBufferSetFormat = 0x225B86;
constexpr uint32_t kBufferSetVolume = 0x223F0E;
constexpr uint32_t kBufferSetHeadroom = 0x223F9A;
constexpr uint32_t kBufferSetPitch = 0x223F2A;
constexpr uint32_t kBufferSetMixBins = 0x223FB6;
constexpr uint32_t kBufferSetMixBinVolumes = 0x223FD2;
constexpr uint32_t kSetOutputBuffer = 0x225BBE;
constexpr uint32_t kStreamAddRef = 0x223443;
constexpr uint32_t kStreamRelease = 0x22348A;
constexpr uint32_t kStreamGetInfo = 0x2234D8;
constexpr uint32_t kStreamGetStatus = 0x2235D9;
// Process, Discontinuity, Flush and FlushEx have no buffer counterpart in kEntries, so their names
// carry no prefix.
constexpr uint32_t kProcess = 0x22362A;
constexpr uint32_t kDiscontinuity = 0x22353F;
constexpr uint32_t kFlush = 0x22358C;
constexpr uint32_t kFlushEx = 0x22374B;
constexpr uint32_t kStreamPause = 0x2236A1;
constexpr uint32_t kStreamSetFormat = 0x22554D;
constexpr uint32_t kStreamSetVolume = 0x223B38;
// The library function, with 4 stack words. kDownloadEffectsImage below is the method on the
// DirectSound object, with 5 words, the object first.
constexpr uint32_t kXAudioDownloadEffectsImage = 0x224200;
constexpr uint32_t kDownloadEffectsImage = 0x223DDC;
constexpr uint32_t kSetEffectData = 0x223E2A;
constexpr uint32_t kGetEffectData = 0x223E03;
constexpr uint32_t kGetOutputLevels = 0x223EA8;

// A handle as the log lines print it.
inline std::string Hex(uint32_t value) {
  // Eight digits and the terminator need 9 bytes. Short values are padded, so 0x1A becomes
  // 0000001A, the same form that %08X gives in SetVolume's log line.
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class DsoundFixture : public qv::testing::GuestFixture {
 public:
  // Public and static, unlike the other helpers, so that a free function such as a test's guest
  // callback can find an entry and run it. The address must be that of a registered replacement.
  static const dispatch::Row& RowAt(uint32_t address) {
    const auto rows = dispatch::RegisteredRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const dispatch::Row& r) {
      // The kind is compared as well, so a row of another kind at the same address is not taken
      // for the replacement.
      return r.address == address && r.kind == dispatch::RowKind::kReplacement;
    });
    EXPECT_NE(row, rows.end()) << std::hex << address;
    return *row;
  }

 protected:
  void SetUp() override {
    // The base fixture comes first, then the pools. A derived fixture with its own SetUp has to
    // call this one before it allocates or creates anything.
    GuestFixture::SetUp();
    memory::InitRegions();
    // The test mixes and delivers completions itself.
    SetMixingThreadsForTest(false);
  }

  // The entry called as the game calls it; esp is checked against the row's shape.
  uint32_t Call(uint32_t address, const std::vector<uint32_t>& words) {
    // The words are in stack order, starting just after the return address, so a method's handle
    // or object comes first. Function and shape come from the same row, which lets a wrong number
    // of words show up. The value returned is eax: a status for most entries, a count for AddRef.
    const dispatch::Row& row = RowAt(address);
    return CallChecked(row.function, row.shape, words).eax;
  }

  uint32_t MakeBuffer(uint32_t bytes, uint32_t flags = 0, uint32_t format = 0, uint32_t bins = 0) {
    // Six words make 24 bytes, the value of the first word; the stream descriptor has no such
    // word. The format and bins arguments are addresses of planted records, or 0 for none.
    const uint32_t descriptor = PlantWords({24, flags, bytes, format, bins, 0});
    // Starts at 0, so a creation that stores no handle gives 0 to the caller.
    const uint32_t out = PlantWords({0});
    EXPECT_EQ(Call(kCreateBuffer, {descriptor, out}), 0u);
    return Load<uint32_t>(mem, out);
  }

  uint32_t MakeStream(uint32_t max_packets, uint32_t callback = 0, uint32_t context = 0,
                      uint32_t flags = 0, uint32_t format = 0, uint32_t bins = 0) {
    // The order differs from this function's parameters: flags come first and the packet maximum
    // second. MakeStream(2) therefore plants {0, 2, 0, 0, 0, 0}.
    const uint32_t descriptor = PlantWords({flags, max_packets, format, callback, context, bins});
    const uint32_t out = PlantWords({0});
    EXPECT_EQ(Call(kCreateStream, {descriptor, out}), 0u);
    return Load<uint32_t>(mem, out);
  }

  // An entry's stack words as the game passes them: room behind each pointer word, and a
  // fresh voice (or the DirectSound object) as the first word.
  std::vector<uint32_t> ArgumentsFor(const EntryCase& c, uint32_t object) {
    std::vector<uint32_t> words(c.words, 0);
    for (uint32_t i = 0; i < c.words; ++i) {
      // The shift binds tighter than the mask, so this tests bit i. With 0x6 words 1 and 2 get
      // memory and the others stay 0. Each pointer word gets its own 256 bytes, so two results of
      // one entry cannot overwrite each other.
      if ((c.pointer_words >> i & 1) != 0) words[i] = Allocate(256);
    }
    // Done after the loop, so the handle is what ends up in word 0. The entries without any stack
    // words are all On::kNone, so word 0 exists wherever it is written here. Each call makes a new
    // voice, which keeps the expected reference counts valid.
    if (c.on == On::kBuffer) words[0] = MakeBuffer(1024);
    if (c.on == On::kStream) words[0] = MakeStream(2);
    if (c.on == On::kObject) words[0] = object;
    return words;
  }

  // A wave format record: tag, channels, rate, block alignment, bits.
  uint32_t PlantFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                       uint16_t bits) {
    // The offsets are those of WAVEFORMATEX. The average byte rate at offset 8 and the bytes from
    // 16 on are not written, so a test that depends on them has to store them itself.
    const uint32_t at = Allocate(20);
    Store<uint16_t>(mem, at, tag);
    Store<uint16_t>(mem, at + 2, channels);
    Store<uint32_t>(mem, at + 4, rate);
    Store<uint16_t>(mem, at + 12, block_align);
    Store<uint16_t>(mem, at + 14, bits);
    return at;
  }

  // A mix-bin record of {bin, volume} pairs.
  uint32_t PlantBins(const std::vector<std::pair<uint32_t, int32_t>>& pairs) {
    // Each pair takes 8 bytes, and 8 more are added so that an empty list still asks for memory:
    // two pairs need 2 * 8 + 8 = 24.
    const uint32_t list = Allocate(static_cast<uint32_t>(pairs.size() * 8) + 8);
    for (size_t i = 0; i < pairs.size(); ++i) {
      Store<uint32_t>(mem, list + static_cast<uint32_t>(i * 8), pairs[i].first);
      Store<int32_t>(mem, list + static_cast<uint32_t>(i * 8 + 4), pairs[i].second);
    }
    // The record is the pair count followed by the list's address. Pair i lies at list + i * 8,
    // with the bin first and the signed volume 4 bytes after it.
    return PlantWords({static_cast<uint32_t>(pairs.size()), list});
  }

  // Takes no lock itself: FinishOldest calls it with StateMutex already held, and other tests rely
  // on the mixing threads being off. The handle must name a live voice, and the reference must not
  // be used after the release that destroys it.
  static Voice& V(uint32_t handle) {
    Voice* voice = FindVoice(handle);
    EXPECT_NE(voice, nullptr) << std::hex << handle;
    return *voice;
  }
};

}  // namespace qv::dsound::testing
