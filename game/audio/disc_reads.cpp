/*
 * Moves file data into guest memory and steps queued requests through their states. One
 * asynchronous read can be in flight, guarded by the busy word; its completion is noticed in the
 * alertable sleep of PollAsyncRead, which then calls the stored callback. For a request that
 * callback is ReadArrived, so ProcessReadRequest advances past the reading state only if the poll
 * is called as well. A request must go through InitReadRequest before QueueRead accepts it.
 */
#include "game/audio/disc_reads.h"

#include <array>

#include "game/audio/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "game/common/shared_settings.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// Overlapped opening is what ReadFileEx needs; unbuffered access works in whole sectors, which
// QueueRead's rounding provides.
constexpr u32 kOverlappedUnbuffered = 0x40000000 | 0x20000000;
constexpr u32 kAlertable = 1;
constexpr u32 kReadStarted = 1;

u32 RoundUpToSector(u32 length) {
  // The mask works because the sector size is a power of two: 1 becomes 2048, while 0 and 2048
  // stay as they are.
  return (length + kSectorBytes - 1) & ~(kSectorBytes - 1);
}

Overlapped AtOffset(Env& g, u32 record, u32 offset) {
  const Overlapped o = g[Guest<Overlapped>{record}];
  o.offset() = offset;
  o.offset_high() = 0;
  o.event() = 0;
  return o;
}

// The game's debug print, which prints nothing.
void Note(Env& g, u32 text) {
  AudioDebugPrint(g, kernel::Args(g.mem, g.ctx.esp), text);
}

void SleepAlertably(Env& g) {
  // Completion routines of ReadFileEx run only while the thread waits alertably. Without the flag
  // no read would ever be seen to finish.
  g.Call(sym::game::SdkSleepEx, 0, kAlertable);
}

// The request's read started at its disc offset into `buffer`; 1 when it started.
u32 StartRequestRead(Env& g, const ReadRequest& r, u32 buffer) {
  const u32 start = static_cast<u32>(s32{r.disc_offset()});
  return StartAsyncRead(g, r.file(), start, start + static_cast<u32>(s32{r.read_length()}), buffer,
                        sym::game::ReadArrived.address, PointerTo(r).address);
}

// Positions in the image's list of case labels, not request states; the jump table maps a state to
// one of them.
enum RequestCase : u32 { kCaseStart, kCaseExit, kCaseCopy, kCaseAdvance, kCaseCallback };

void StartQueued(Env& g, const ReadRequest& r) {
  // StartAsyncRead does not test the busy word itself, and a second start would overwrite the
  // overlapped record and callback of the read in flight. Every early return here leaves the
  // request queued, so the next call tries again.
  if (g[kAsyncReadBusy] != 0) return;
  u32 buffer = r.destination();
  if (r.bounce() != 0) {
    // A bounced read longer than the scratch buffer would write past it: it waits.
    if (r.scratch_size() < r.read_length()) {
      Note(g, kScratchTooSmallText);
      return;
    }
    buffer = r.scratch();
  }
  if (StartRequestRead(g, r, buffer) == kReadStarted) {
    r.state() = kRequestReading;
  } else {
    Note(g, kRequestNotStartedText);
  }
}

}  // namespace

u32 OpenAudioFile(Env& g, u32 path) {
  return g.Call(sym::game::SdkCreateFile, path, kGenericRead, 0, 0, kOpenExisting,
                kOverlappedUnbuffered, 0);
}

void CloseAudioFile(Env& g, u32 handle) {
  g.Call(sym::game::SdkCloseHandle, handle);
}

u32 StartAsyncRead(Env& g, u32 file, u32 start, u32 end, u32 buffer, u32 callback, u32 argument) {
  // `file` is the address of the word that holds the handle, not the handle.
  if (file == 0) return 0;
  g[kAsyncReadBusy] = 1;
  const Overlapped o = AtOffset(g, kAsyncOverlapped, start);
  // The buffer needs room for the rounded length: a range of 100 to 101 still reads 2048 bytes.
  const u32 length = RoundUpToSector(end - start);
  if (g.Call(sym::game::SdkReadFileEx, g.Load<u32>(file), buffer, length, o.Address(),
             sym::game::AsyncReadCompletion.address) == kReadStarted) {
    // Stored after the start, yet in time, since the completion cannot run before the next
    // alertable sleep. A refused read leaves the earlier callback in place.
    g[kAsyncReadCallback] = callback;
    g[kAsyncReadCallbackArgument] = argument;
    return 1;
  }
  Note(g, kAsyncReadFailedText);
  g[kAsyncReadBusy] = 0;
  return 0;
}

void ReadSync(Env& g, u32 file, u32 start, u32 end, u32 buffer) {
  if (file == 0) return;
  // Cleared before the read starts, so that an old completion cannot end the wait. The length is
  // passed unrounded, unlike in StartAsyncRead.
  g[kSyncReadDone] = 0;
  const Overlapped o = AtOffset(g, kSyncOverlapped, start);
  if (g.Call(sym::game::SdkReadFileEx, g.Load<u32>(file), buffer, end - start, o.Address(),
             sym::game::SyncReadCompletion.address) != kReadStarted) {
    // A read that did not start has no completion to wait for.
    Note(g, kSyncReadFailedText);
    return;
  }
  while (g[kSyncReadDone] == 0) SleepAlertably(g);
  g[kSyncReadDone] = 0;
}

void PollAsyncRead(Env& g) {
  if (g[kAsyncReadBusy] != 0) SleepAlertably(g);
  // Tested after the sleep, so a completion that ran in it is collected in this same call.
  if (g[kAsyncReadDone] == 0) return;
  g[kAsyncReadDone] = 0;
  g[kAsyncReadBusy] = 0;
  if (const u32 callback = g[kAsyncReadCallback]; callback != 0) {
    g.Call(GuestFn<void(u32)>{callback}, g[kAsyncReadCallbackArgument]);
    g[kAsyncReadCallback] = 0;
  }
}

u32 IsAsyncReadBusy(Env& g) {
  return static_cast<u32>(s32{g[kAsyncReadBusy]});
}

u32 InitReadRequest(Env& g, u32 request, u32 size) {
  const ReadRequest r = g[Guest<ReadRequest>{request}];
  // Two extra sectors cover the worst case: up to 2047 bytes ahead of the range and up to 2047
  // after it, so a request of at most `size` bytes fits at any offset.
  r.scratch_size() = static_cast<s32>(size + 2 * kSectorBytes);
  r.scratch() = g.Call(sym::game::CrtMalloc, static_cast<u32>(s32{r.scratch_size()}));
  r.state() = kRequestIdle;
  r.head() = 0;
  r.bounce() = 0;
  return 1;
}

u32 QueueRead(Env& g, u32 request, u32 file, u32 offset, u32 length, u32 destination, u32 argument,
              u32 callback) {
  const ReadRequest r = g[Guest<ReadRequest>{request}];
  // A request still under way keeps its fields; the caller gets 0 and has to queue again later.
  if (r.state() != kRequestIdle) return 0;
  r.file() = file;
  r.disc_offset() = static_cast<s32>(offset);
  r.length() = static_cast<s32>(length);
  r.bounce() = 0;
  const auto sector = static_cast<s32>(kSectorBytes);
  r.head() = cpu::Divide<s32>(g.ctx, g.mem, s64{static_cast<s32>(offset)}, sector,
                              sym::game::QueueRead.address)
                 .remainder;
  r.read_length() = static_cast<s32>(length);
  if (r.head() != 0) {
    r.bounce() = 1;
    // Offset 5000 with length 1000 has a head of 904: the read moves back to 4096 and grows to
    // 1904 bytes, which the next step rounds up to 2048.
    r.disc_offset() -= r.head();
    r.read_length() += r.head();
  }
  const auto split =
      cpu::Divide<s32>(g.ctx, g.mem, s64{r.read_length()}, sector, sym::game::QueueRead.address);
  if (split.remainder != 0) {
    r.read_length() =
        static_cast<s32>(static_cast<u32>(split.quotient) * kSectorBytes + kSectorBytes);
    // An aligned start with a short tail bounces too, because the whole last sector would run past
    // the end of the destination.
    r.bounce() = 1;
  }
  r.destination() = destination;
  r.callback_argument() = argument;
  r.callback() = callback;
  r.state() = kRequestQueued;
  return 1;
}

void ProcessReadRequest(Env& g, u32 request) {
  const ReadRequest r = g[Guest<ReadRequest>{request}];
  // As unsigned, the unset and idle states wrap to huge numbers and leave at the range check
  // below.
  const u32 index = static_cast<u32>(s32{r.state()}) - static_cast<u32>(kRequestQueued);
  if (index >= kReadRequestCaseCount) return;
  std::array<u32, kReadRequestCaseCount> labels;
  for (u32 i = 0; i < kReadRequestCaseCount; ++i)
    labels[i] = g.Load<u32>(kReadRequestCases + 4 * i);
  switch (JumpTableCase(g, kReadRequestCaseTable, index, labels)) {
    case kCaseStart:
      StartQueued(g, r);
      break;
    case kCaseCopy:
      // Copies the length asked for, not the length read, from past the head. A read that was not
      // bounced is already in the destination.
      if (r.bounce() != 0)
        GuestMemmove(g, r.destination(), r.scratch() + static_cast<u32>(s32{r.head()}),
                     static_cast<u32>(s32{r.length()}));
      r.state() = kRequestDelivering;
      break;
    case kCaseAdvance:
      r.state() = kRequestCallingBack;
      break;
    case kCaseCallback:
      if (const u32 callback = r.callback(); callback != 0)
        g.Call(GuestFn<void(u32)>{callback}, r.callback_argument());
      // Idle only after the callback returns, so a QueueRead on this request from inside the
      // callback is refused.
      r.state() = kRequestIdle;
      break;
    default:  // the exit, and a word the dispatcher ran
      break;
  }
}

void ReleaseReadRequest(Env& g, u32 request) {
  const ReadRequest r = g[Guest<ReadRequest>{request}];
  g.Call(sym::game::CrtFree, r.scratch());
  r.scratch_size() = 0;
  // In this state QueueRead refuses the request and ProcessReadRequest passes over it until it is
  // initialised again.
  r.state() = kRequestUnset;
}

void AudioDebugPrint(Env&, const kernel::Args&, u32) {}

void ClearFlagWord(Env& g, u32 word) {
  g.Store<u32>(word, 0);
}

// Takes one word and so can serve directly as a read's callback, with the flag's address as its
// argument.
u32 SetFlagWord(Env& g, u32 word) {
  g.Store<u32>(word, 1);
  return 0;
}

void ReadArrived(Env& g, u32 request) {
  // ProcessReadRequest does nothing in the reading state; this write is what lets it go on to the
  // copy.
  g[Guest<ReadRequest>{request}].state() = kRequestArrived;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OpenAudioFile),      QV_SYMBOL_ROW(Cdecl, game::CloseAudioFile),
    QV_SYMBOL_ROW(Cdecl, game::StartAsyncRead),     QV_SYMBOL_ROW(Cdecl, game::ReadSync),
    QV_SYMBOL_ROW(Cdecl, game::PollAsyncRead),      QV_SYMBOL_ROW(Cdecl, game::IsAsyncReadBusy),
    QV_SYMBOL_ROW(Cdecl, game::InitReadRequest),    QV_SYMBOL_ROW(Cdecl, game::QueueRead),
    QV_SYMBOL_ROW(Cdecl, game::ProcessReadRequest), QV_SYMBOL_ROW(Cdecl, game::ReleaseReadRequest),
    QV_SYMBOL_ROW(Cdecl, game::AudioDebugPrint),    QV_SYMBOL_ROW(Cdecl, game::ClearFlagWord),
    QV_SYMBOL_ROW(Cdecl, game::SetFlagWord),        QV_SYMBOL_ROW(Cdecl, game::ReadArrived),
};

}  // namespace
}  // namespace qv::game
