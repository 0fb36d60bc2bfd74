/*
 * Answers the guest's calls that create the DirectSound object, buffers and streams, along with
 * the object's methods that need no voice. The rows at the end tie each guest address to its
 * function; buffer and stream creation is passed on to the voice code. The first creation of the
 * object also logs which library exports still run translated code, found by walking the XBE's
 * library records and leaving out the replaced addresses. The object is shared state, reached
 * under StateMutex.
 */
#include "audio/direct_sound.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "audio/dsound_state.h"
#include "audio/output_channels.h"
#include "audio/voices.h"
#include "base/log.h"
#include "boot/xbe.h"
#include "runtime/allocators.h"
#include "runtime/guest.h"

namespace qv::dsound {
namespace {

constexpr u32 kObjectBytes = 64;
constexpr u32 kSpeakers51 = 0x10002;
constexpr u32 kLibraryIdPrefix = 0x000B;
constexpr u8 kJumpOpcode = 0xE9;
constexpr u32 kRecordBytes = 8;

// Searched linearly, so the order is free. The size must follow the list: with fewer entries than
// 75 the rest would be filled with 0.
constexpr std::array<u32, 75> kReplacedExports = {
    0x226EB8, 0x2225CB, 0x223DC0, 0x225B6E, 0x222653, 0x22267B, 0x223E54, 0x225B52, 0x223E6C,
    0x226EFF, 0x226CFE, 0x226F56, 0x223EC8, 0x2241D7, 0x22699F, 0x226911, 0x2268C7, 0x22696A,
    0x22687F, 0x2268A3, 0x226946, 0x224200, 0x223DDC, 0x223E2A, 0x223E03, 0x223EA8, 0x222601,
    0x2269BF, 0x22412A, 0x2225E1, 0x223FEE, 0x224036, 0x22404E, 0x2240D2, 0x225DF5, 0x2240B2,
    0x2240EE, 0x22410E, 0x225B86, 0x223F0E, 0x223F9A, 0x225BA2, 0x223FB6, 0x223FD2, 0x225BBE,
    0x223F7E, 0x225BDA, 0x225CDB, 0x225C97, 0x225C73, 0x225DB1, 0x225D10, 0x225DD5, 0x223443,
    0x22348A, 0x2234D8, 0x2235D9, 0x22362A, 0x22353F, 0x22358C, 0x22374B, 0x2236A1, 0x22554D,
    0x223B38, 0x223C80, 0x22559F, 0x223CD2, 0x223D24, 0x223C2E, 0x224189, 0x2258BE, 0x22580E,
    0x2257B4, 0x225929, 0x225AFC,
};

bool Listed(u32 address) {
  return std::find(kReplacedExports.begin(), kReplacedExports.end(), address) !=
         kReplacedExports.end();
}

// The end is exclusive and is computed in 64 bits, so a section reaching the top of the address
// space does not wrap to a small end.
bool Contains(const boot::XbeSection& s, u32 address) {
  return address >= s.virtual_address &&
         uint64_t{address} < uint64_t{s.virtual_address} + s.virtual_size;
}

// Does no bounds check: the caller makes sure that four bytes from offset lie inside the file. The
// copy allows any alignment.
u32 FileWord(const boot::Xbe& xbe, uint64_t offset) {
  u32 word = 0;
  std::memcpy(&word, xbe.file.data() + offset, sizeof word);
  return word;
}

// Still translated code: the library's, in its code range, with a translated function,
// not replaced itself and not a jump to a replaced entry.
bool RunsOriginalCode(const u8* mem, const boot::XbeSection& code, u32 id, u32 address) {
  // The range check comes first, so that the guest memory read below happens only for addresses
  // inside the code section.
  if (id >> 16 != kLibraryIdPrefix || !Contains(code, address)) return false;
  if (dispatch::Lookup(address) == nullptr || Listed(address)) return false;
  if (Load<u8>(mem, address) == kJumpOpcode) {
    // The displacement counts from the end of the 5-byte jump, and unsigned wrapping handles
    // backward jumps: at 0x226000 a displacement of 0xFFFFFB69 leads to 0x225B6E.
    const u32 target = address + 5 + Load<u32>(mem, address + 1);
    if (Listed(target)) return false;
  }
  return true;
}

// Later calls get the same object back. The report runs while no object exists yet, so it is not
// repeated for each creation.
u32 hle_DirectSoundCreate(Env& g, u32 /*device*/, u32 out_object, u32 /*outer*/) {
  const std::lock_guard lock(StateMutex());
  Start();
  u32& object = DirectSoundObject();
  if (object == 0) {
    ReportOriginalExports(g.mem);
    object = memory::AllocateSystem(g.mem, kObjectBytes, 16);  // zero-filled
  }
  g.Store<u32>(out_object, object);
  return 0;
}

// No count is kept: AddRef answers a fixed 2 and Release a fixed 0, and neither changes the
// object.
u32 hle_IDirectSound_AddRef(u32 /*self*/) {
  return 2;
}

// The object lives for the whole run.
u32 hle_IDirectSound_Release(u32 /*self*/) {
  return 0;
}

u32 hle_IDirectSound_GetTime(u32 /*self*/, Out<u64> out_time) {
  // Set by the first call, so the guest's clock starts near 0. The division turns nanoseconds into
  // units of 100 ns: one millisecond is 10,000.
  static const s64 first = SteadyNanoseconds();
  out_time.Set(static_cast<u64>(SteadyNanoseconds() - first) / 100);
  return 0;
}

u32 hle_IDirectSound_GetSpeakerConfig(Env& g, u32 /*self*/, u32 out_config) {
  // Six output channels give the 5.1 value; every other count answers 0.
  g.Store<u32>(out_config, audio::OutputChannels() == 6 ? kSpeakers51 : 0);
  return 0;
}

// Every setting applies when it is made.
u32 hle_IDirectSound_CommitDeferredSettings(u32 /*self*/) {
  return 0;
}

// One function per argument count, because a stdcall function removes its own arguments: the wrong
// count would leave the guest's stack pointer off.
u32 NoOp() {
  return 0;
}
u32 NoOp1(u32) {
  return 0;
}
u32 NoOp2(u32, u32) {
  return 0;
}
u32 NoOp3(u32, u32, u32) {
  return 0;
}

u32 hle_DirectSoundCreateBuffer(Env& g, u32 descriptor, u32 out_buffer) {
  CreateBufferVoice(g.mem, descriptor, out_buffer);
  return 0;
}

// Does the same as the global function above. The two ignored words must stay in the signature,
// since the guest pushes them.
u32 hle_IDirectSound_CreateSoundBuffer(Env& g, u32 /*self*/, u32 descriptor, u32 out_buffer,
                                       u32 /*outer*/) {
  CreateBufferVoice(g.mem, descriptor, out_buffer);
  return 0;
}

u32 hle_DirectSoundCreateStream(Env& g, u32 descriptor, u32 out_stream) {
  CreateStreamVoice(g.mem, descriptor, out_stream);
  return 0;
}

u32 hle_IDirectSound_CreateSoundStream(Env& g, u32 /*self*/, u32 descriptor, u32 out_stream,
                                       u32 /*outer*/) {
  CreateStreamVoice(g.mem, descriptor, out_stream);
  return 0;
}

}  // namespace

// The view is onto a constant array, so it stays valid for the whole run.
std::span<const u32> ReplacedExports() {
  return kReplacedExports;
}

// Finds the code section through the address of DirectSoundCreate, then checks each record against
// it. Without an XBE or such a section it returns silently.
void ReportOriginalExports(const u8* mem) {
  const boot::Xbe* xbe = boot::CurrentXbe();
  if (xbe == nullptr) return;
  const boot::XbeSection* code = nullptr;
  for (const boot::XbeSection& s : xbe->sections) {
    if (Contains(s, kDirectSoundCreateEntry)) code = &s;
  }
  if (code == nullptr) return;
  std::string text;
  for (const boot::XbeSection& s : xbe->sections) {
    if (s.name != ".XTLID") continue;
    // A record must end inside the section and inside the file: a damaged header may
    // place the section past the file's end.
    const uint64_t limit = std::min(s.virtual_size, s.file_size);
    // Each record is an id followed by an address. An incomplete tail is ignored: a limit of 20
    // gives records at 0 and 8, as one at 16 would end at 24.
    for (uint64_t at = 0; at + kRecordBytes <= limit; at += kRecordBytes) {
      const uint64_t offset = uint64_t{s.file_offset} + at;
      // Offsets only grow, so once a record passes the end of the file the later ones would too.
      if (offset + kRecordBytes > xbe->file.size()) break;
      const u32 id = FileWord(*xbe, offset);
      const u32 address = FileWord(*xbe, offset + 4);
      if (!RunsOriginalCode(mem, *code, id, address)) continue;
      char entry[32];
      // Accepted ids have 0x000B in their upper half, so five digits show them in full. An entry
      // takes 18 characters and fits the array.
      std::snprintf(entry, sizeof entry, " %05X at %08X", id, address);
      text += entry;
    }
  }
  // All findings go into a single warning, and nothing is logged when there are none.
  if (!text.empty()) {
    log::Write(log::Severity::kWarn, "dsound: exports running their original code:%s",
               text.c_str());
  }
}

}  // namespace qv::dsound

namespace qv {
namespace {

using dispatch::Row;
using dispatch::RowKind;

// A function's parameters must match the words the guest pushes, unused ones included; Env is not
// one of them. The no-op entries share functions and one name, so their rows are written out in
// full.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x226EB8, Stdcall, dsound::hle_DirectSoundCreate, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2225B5, Stdcall, dsound::hle_IDirectSound_AddRef, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x2225CB, Stdcall, dsound::hle_IDirectSound_Release, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223E8C, Stdcall, dsound::hle_IDirectSound_GetTime, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x223DC0, Stdcall, dsound::hle_IDirectSound_GetSpeakerConfig,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x225B6E, Stdcall, dsound::hle_IDirectSound_CommitDeferredSettings,
                       Entry::kRuntime),
    // Five library entries that answer 0 and do nothing, by the words they pop.
    Row(0x222653, Stdcall<dsound::NoOp, Entry::kRuntime>, "dsound::hle_DirectSoundNoOp",
        RowKind::kReplacement),
    Row(0x22267B, Stdcall<dsound::NoOp, Entry::kRuntime>, "dsound::hle_DirectSoundNoOp",
        RowKind::kReplacement),
    Row(0x223E54, Stdcall<dsound::NoOp1, Entry::kRuntime>, "dsound::hle_DirectSoundNoOp",
        RowKind::kReplacement),
    Row(0x225B52, Stdcall<dsound::NoOp2, Entry::kRuntime>, "dsound::hle_DirectSoundNoOp",
        RowKind::kReplacement),
    Row(0x223E6C, Stdcall<dsound::NoOp3, Entry::kRuntime>, "dsound::hle_DirectSoundNoOp",
        RowKind::kReplacement),
    QV_REPLACEMENT_ROW(0x226EFF, Stdcall, dsound::hle_DirectSoundCreateBuffer, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x226CFE, Stdcall, dsound::hle_IDirectSound_CreateSoundBuffer,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x226F56, Stdcall, dsound::hle_DirectSoundCreateStream, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x226C23, Stdcall, dsound::hle_IDirectSound_CreateSoundStream,
                       Entry::kRuntime),
};

}  // namespace
}  // namespace qv
