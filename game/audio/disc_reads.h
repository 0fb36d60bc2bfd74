#pragma once
// The audio layer's disc reads: its files opened for unbuffered overlapped reads, the one
// asynchronous read in flight collected by a per-frame poll, the synchronous read that
// sleeps alertably until its completion routine ran, and the read request that turns any
// range into sector reads through a bounce buffer and calls its requester back.
// A bounced read longer than the scratch buffer waits queued.

#include "runtime/guest.h"

namespace qv::game {

// The console's overlapped record {internal, internal high, offset, offset high, event}.
struct Overlapped : GuestRecord<20> {
  auto internal() const { return Field<u32, 0>(); }
  auto internal_high() const { return Field<u32, 4>(); }
  auto offset() const { return Field<u32, 8>(); }
  auto offset_high() const { return Field<u32, 12>(); }
  auto event() const { return Field<u32, 16>(); }
};

struct ReadRequest : GuestRecord<52> {
  auto scratch() const { return Field<u32, 0>(); }
  auto scratch_size() const { return Field<s32, 4>(); }
  auto state() const { return Field<s32, 8>(); }
  auto file() const { return Field<u32, 16>(); }  // the variable that holds the handle
  auto disc_offset() const { return Field<s32, 20>(); }
  auto length() const { return Field<s32, 24>(); }
  auto read_length() const { return Field<s32, 28>(); }
  auto destination() const { return Field<u32, 32>(); }
  auto callback_argument() const { return Field<u32, 36>(); }
  auto callback() const { return Field<u32, 40>(); }
  auto head() const { return Field<s32, 44>(); }
  auto bounce() const { return Field<s32, 48>(); }
};

// Request states.
inline constexpr s32 kRequestUnset = 0;
inline constexpr s32 kRequestIdle = 1;
inline constexpr s32 kRequestQueued = 3;
inline constexpr s32 kRequestReading = 4;
inline constexpr s32 kRequestArrived = 5;
inline constexpr s32 kRequestDelivering = 6;
inline constexpr s32 kRequestCallingBack = 7;

inline constexpr u32 kSectorBytes = 2048;
// The console library's open words the audio layer's files are opened with.
inline constexpr u32 kGenericRead = 0x80000000;
inline constexpr u32 kOpenExisting = 3;

u32 OpenAudioFile(Env& g, u32 path);
void CloseAudioFile(Env& g, u32 handle);
u32 StartAsyncRead(Env& g, u32 file, u32 start, u32 end, u32 buffer, u32 callback, u32 argument);
void ReadSync(Env& g, u32 file, u32 start, u32 end, u32 buffer);
void PollAsyncRead(Env& g);
u32 IsAsyncReadBusy(Env& g);
u32 InitReadRequest(Env& g, u32 request, u32 size);
u32 QueueRead(Env& g, u32 request, u32 file, u32 offset, u32 length, u32 destination, u32 argument,
              u32 callback);
void ProcessReadRequest(Env& g, u32 request);
void ReleaseReadRequest(Env& g, u32 request);
// The game's debug print, an empty routine.
void AudioDebugPrint(Env& g, const kernel::Args& args, u32 format);
void ClearFlagWord(Env& g, u32 word);
u32 SetFlagWord(Env& g, u32 word);
void ReadArrived(Env& g, u32 request);

}  // namespace qv::game
