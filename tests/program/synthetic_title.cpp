// The synthetic title's translated code, bound by rows to its guest addresses, and its image,
// registered in place of the game's. Its main function runs the kernel's threads, timers and
// files, the Direct3D device, DirectSound and a pad in the order a game's start-up does, then
// leaves through the kernel.

#include "tests/program/synthetic_title.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "audio/dsound_records.h"
#include "audio/sample_reader.h"
#include "boot/release.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/library_data.h"
#include "d3d/pixel_shaders.h"
#include "d3d/render_states.h"
#include "d3d/resources.h"
#include "d3d/textures.h"
#include "d3d/transforms.h"
#include "d3d/vertex_shaders.h"
#include "gpu/shadergen/testing/vertex_instruction.h"
#include "runtime/guest.h"

namespace qv::synthetic_title {
namespace {

constexpr double kPi = 3.14159265358979323846;
const uint32_t kNoResumePoints[] = {0};

// The game library entries the title calls, at the addresses the runtime's replacements
// bind.
using CreateDevice = GuestFn<u32(u32, u32, u32, u32, u32, u32), Convention::kStdcall>;
using Clear = GuestFn<u32(u32, u32, u32, u32, f32, u32), Convention::kStdcall>;
using Swap = GuestFn<u32(u32), Convention::kStdcall>;
using InitDevices = GuestFn<u32(u32, u32), Convention::kStdcall>;
using InputOpen = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;
using InputGetState = GuestFn<u32(u32, u32), Convention::kStdcall>;
using SoundCreate = GuestFn<u32(u32, u32, u32), Convention::kStdcall>;
using SoundCreateBuffer = GuestFn<u32(u32, u32), Convention::kStdcall>;
using SetBufferData = GuestFn<u32(u32, u32, u32), Convention::kStdcall>;
using Play = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;
using DoWork = GuestFn<u32(), Convention::kStdcall>;
using CreateStream = GuestFn<u32(u32, u32), Convention::kStdcall>;
using Process = GuestFn<u32(u32, u32, u32), Convention::kStdcall>;
constexpr CreateDevice kCreateDevice{0x1F16C0};
constexpr Clear kClear{0x1F5480};
constexpr Swap kSwap{0x1F4EE0};
constexpr InitDevices kInitDevices{0x2ACFE1};
constexpr InputOpen kInputOpen{0x2ACC4B};
constexpr InputGetState kInputGetState{0x2ACE8B};
constexpr SoundCreate kSoundCreate{0x226EB8};
constexpr SoundCreateBuffer kSoundCreateBuffer{0x226EFF};
constexpr SetBufferData kSetBufferData{0x2269BF};
constexpr Play kPlay{0x223FEE};
constexpr DoWork kDoWork{0x2241D7};
constexpr CreateStream kCreateStream{0x226F56};
constexpr Process kProcess{0x22362A};
// The device entries the image binds at the title's own addresses, and the state setters.
using SetVertexShader = GuestFn<u32(u32), Convention::kStdcall>;
using DrawVerticesUP = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;
using DrawIndexedVerticesUP = GuestFn<u32(u32, u32, u32, u32, u32), Convention::kStdcall>;
using TwoWords = GuestFn<u32(u32, u32), Convention::kStdcall>;
using ThreeWords = GuestFn<u32(u32, u32, u32), Convention::kStdcall>;
using OneWord = GuestFn<u32(u32), Convention::kStdcall>;
using RegisterPair = GuestFn<u32(u32, u32), Convention::kFastcall>;
using CreateVertexShader = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;
// These two entries have fixed addresses and no row in kRows, unlike those the drawing code wraps
// at their call sites, such as kSetTexture.
constexpr TwoWords kSetRenderState{0x1F8600};
constexpr ThreeWords kSetTextureStageState{0x1F92E0};
// The device-type record the game's pads are opened with.
constexpr u32 kGamepadType = 0x2A98F4;

constexpr u32 kGenericRead = 0x80000000;
constexpr u32 kGenericWrite = 0x40000000;
constexpr u32 kSynchronize = 0x00100000;
constexpr u32 kFileOpen = 1;
constexpr u32 kFileOverwriteIf = 5;
// The first bit asks for synchronous transfers, which need synchronize access on the handle; Open
// adds kSynchronize to the access for that reason.
constexpr u32 kSynchronousNonDirectory = 0x20 | 0x40;
constexpr u32 kCaseInsensitive = 0x40;
constexpr u32 kLoopingPlay = 1;
constexpr u32 kClearTarget = 0xF0;  // red, green, blue and alpha
// The packet number takes bytes 0 to 3 and the buttons bytes 4 and 5, so A's analog value is byte
// 6.
constexpr u32 kAnalogA = 6;         // of the input packet: packet number, buttons, then A

// The signature is the caller's word: nothing here compares it with the kernel routine, so its
// argument count and types must match the real export.
template <class Signature, Convention C = Convention::kStdcall>
GuestFn<Signature, C> Kernel(Env& g, Import import) {
  // The image's read-only section begins with the table of kernel addresses, one 4-byte slot an
  // import. Import number 3, for example, is read from kReadOnly + 12. The slot is read again at
  // each call.
  return {g.Load<u32>(kReadOnly + 4 * import)};
}

// Three values go along whatever the format uses. That works because the call is cdecl: the caller
// removes the arguments, and a format with fewer placeholders leaves the rest unread.
void Print(Env& g, const Text& format, u32 a = 0, u32 b = 0, u32 c = 0) {
  g.Call(Kernel<u32(u32, u32, u32, u32), Convention::kCdecl>(g, kDbgPrint), format.address, a, b,
         c);
}

u64 Counter(Env& g) {
  return g.Call(Kernel<u64()>(g, kKeQueryPerformanceCounter));
}

// False, with the step and the status printed, when the status is a failure.
bool Check(Env& g, u32 step, u32 status) {
  // Kernel statuses, Direct3D and DirectSound results all mark failure in the top bit, so one test
  // serves them. Codes such as 0x102, a wait's timeout, count as success here. The step number is
  // a label for the log and not a running order: step 19 comes before step 9.
  if (status < 0x80000000u) return true;
  Print(g, kFailed, step, status);
  return false;
}

// The length leaves out the closing zero and the maximum includes it: a text of 10 characters
// gives 10 and 11. The buffer is the text's own guest address, so the text must stay in place
// while the string is in use.
void SetString(AnsiString s, const Text& text) {
  s.length() = static_cast<u16>(text.text.size());
  s.maximum_length() = static_cast<u16>(text.text.size() + 1);
  s.buffer() = text.address;
}

// Works through fixed slots of the state record: the handle goes to +0x0C, the I/O status to
// +0x10, and the object attributes lie at +0x18. There is one handle slot, so a file must be
// closed before the next Open, which would overwrite the handle that Read and Close take from
// there.
u32 Open(Env& g, const Text& name, u32 access, u32 disposition) {
  auto s = g[kState];
  SetString(s.name(), name);
  s.attributes().root_directory() = 0;
  // The offset must be that of name(), the string filled just above; moving that field in the
  // state record means changing this number too.
  s.attributes().object_name() = Guest<AnsiString>{kState.address + 0x24};
  s.attributes().attributes() = kCaseInsensitive;
  return g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtCreateFile),
                kState.address + 0x0C, access | kSynchronize, kState.address + 0x18,
                kState.address + 0x10, 0, 0, 0, disposition, kSynchronousNonDirectory);
}

using Transfer = u32(u32, u32, u32, u32, u32, u32, u32, u32);

// No event, no completion routine and no byte offset are passed, so a read starts at the handle's
// current position, the start of the file right after Open. The number of bytes read lands in
// io_status().information().
u32 Read(Env& g, u32 buffer, u32 bytes) {
  return g.Call(Kernel<Transfer>(g, kNtReadFile), g[kState].file(), 0, 0, 0, kState.address + 0x10,
                buffer, bytes, 0);
}

void Close(Env& g) {
  g.Call(Kernel<u32(u32)>(g, kNtClose), g[kState].file());
}

// A notification event stays signalled once set; a synchronization event resets itself when it
// releases a waiter. The worker's single wait can use the first kind, the stream's repeated waits
// need the second.
constexpr u32 kNotificationEvent = 0;
constexpr u32 kSynchronizationEvent = 1;

// The last argument is the initial state: the event starts unsignalled, so a wait on it blocks
// until something sets it.
u32 CreateEvent(Env& g, u32 handle_out, u32 type) {
  return g.Call(Kernel<u32(u32, u32, u32, u32)>(g, kNtCreateEvent), handle_out, 0, type, 0);
}

// A guest thread with a 64 KB stack at the stdcall routine u32(u32 context).
u32 CreateThread(Env& g, u32 handle_out, u32 routine, u32 context) {
  // The thread is not created suspended and may run before this call returns. Whatever its routine
  // reads must be in guest memory beforehand. The routine is a guest address, so it also needs a
  // row in kRows.
  return g.Call(
      Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32)>(g, kPsCreateSystemThreadEx),
      handle_out, 0, 0x10000, 0, 0, routine, context, 0, 0, 0);
}

// A worker woken by the event the timer's DPC signals.
bool RunWorkerThroughTimer(Env& g) {
  // The chain is timer, DpcRoutine, event, Worker, and then the worker's exit, which ends the wait
  // below. The event handle is both the worker's context and the DPC's, so it has to be created
  // first.
  auto s = g[kState];
  if (!Check(g, 1, CreateEvent(g, kState.address + 0x00, kNotificationEvent))) return false;
  if (!Check(g, 2, CreateThread(g, kState.address + 0x04, kWorker, s.event()))) return false;
  g.Call(Kernel<u32(u32, u32, u32)>(g, kKeInitializeDpc), kDpc, kDpcRoutine, s.event());
  g.Call(Kernel<u32(u32, u32)>(g, kKeInitializeTimerEx), kTimer, 0);
  // A negative due time is relative and counts units of 100 ns: -20 * 10000 is 200,000 units, 20
  // ms from now.
  g.Call(Kernel<u32(u32, s64, u32)>(g, kKeSetTimer), kTimer, s64{-20 * 10000}, kDpc);
  // A thread handle is signalled when its thread ends. The worker stores worker_woke before it
  // returns, so the test below reads the final value. The null timeout means waiting without
  // limit.
  if (!Check(g, 3, g.Call(Kernel<u32(u32, u32, u32)>(g, kNtWaitForSingleObject), s.worker(), 0, 0)))
    return false;
  // A failure status of the title's own makes Check print the step and return false; the same form
  // serves the other checks that have no status from a call.
  if (s.worker_woke() != 1) return Check(g, 4, 0xC0000001);
  Print(g, kWorkerWoke);
  return true;
}

bool ReadDiscFile(Env& g) {
  if (!Check(g, 5, Open(g, kDiscFileName, kGenericRead, kFileOpen))) return false;
  const u32 status = Read(g, kFileBuffer, kDiscFileBytes);
  // The file is closed before the status is checked, so a failed read does not leave the handle
  // open.
  Close(g);
  if (!Check(g, 6, status)) return false;
  const u32 got = g[kState].io_status().information();
  // The low bits carry the detail into the log: a short read of 0x1000 bytes prints C0001000. In
  // the loop below they hold the offset of the first wrong byte.
  if (got != kDiscFileBytes) return Check(g, 7, 0xC0000000 | got);
  for (u32 i = 0; i < kDiscFileBytes; ++i)
    if (g.Load<u8>(kFileBuffer + i) != DiscFileByte(i)) return Check(g, 8, 0xC0000000 | i);
  Print(g, kDiscRead, got);
  return true;
}

bool WriteAndReadSave(Env& g) {
  auto s = g[kState];
  // The link from the drive's name to the hard disk is made before the save is opened. The two
  // strings must be filled first, since the kernel gets only the addresses of their records at
  // +0x58 and +0x60.
  SetString(s.link(), kDriveE);
  SetString(s.target(), kHardDisk);
  if (!Check(g, 19,
             g.Call(Kernel<u32(u32, u32)>(g, kIoCreateSymbolicLink), kState.address + 0x58,
                    kState.address + 0x60)))
    return false;
  for (u32 i = 0; i < kSaveBytes; ++i) g.Store<u8>(kFileBuffer + i, SaveByte(i));
  // This disposition creates the file or empties an existing one, so a save left by an earlier run
  // does not fail the step.
  if (!Check(g, 9, Open(g, kSaveName, kGenericRead | kGenericWrite, kFileOverwriteIf)))
    return false;
  const u32 written = g.Call(Kernel<Transfer>(g, kNtWriteFile), g[kState].file(), 0, 0, 0,
                             kState.address + 0x10, kFileBuffer, kSaveBytes, 0);
  // Closing here frees the one handle slot for the second Open. The first handle was also opened
  // with no sharing, which a second open of the same file would run into.
  Close(g);
  if (!Check(g, 10, written)) return false;
  // The buffer still holds the bytes just written. Clearing it makes the comparison below depend
  // on what the read brings back from the file.
  for (u32 i = 0; i < kSaveBytes; ++i) g.Store<u8>(kFileBuffer + i, 0);
  if (!Check(g, 11, Open(g, kSaveName, kGenericRead, kFileOpen))) return false;
  const u32 status = Read(g, kFileBuffer, kSaveBytes);
  Close(g);
  if (!Check(g, 12, status)) return false;
  for (u32 i = 0; i < kSaveBytes; ++i)
    if (g.Load<u8>(kFileBuffer + i) != SaveByte(i)) return Check(g, 13, 0xC0000000 | i);
  Print(g, kSaveRead, kSaveBytes);
  return true;
}

bool CreateTheDevice(Env& g) {
  auto p = g[Guest<d3d::PresentParameters>{kParameters}];
  // PlantMesh divides by the same 640 and 480 when it builds its projection; a change of size here
  // has to be made there too, or the mesh leaves kMeshBox.
  p.width() = 640;
  p.height() = 480;
  p.format() = 0x06;
  p.back_buffer_count() = 1;
  return Check(g, 14, g.Call(kCreateDevice, 0, 1, 0, 0x40, kParameters, kState.address + 0x2C));
}

s32 SineSample(u32 hertz, s32 amplitude, u32 i) {
  // The product is evaluated from the left and starts with a double, so hertz * i cannot overflow
  // as an integer. At 48,000 samples a second a 1000 Hz tone reaches its peak at i = 12, a quarter
  // of its 48-sample period.
  return static_cast<s32>(std::lround(amplitude * std::sin(2 * kPi * hertz * i / kSampleRate)));
}

// Each block starts exactly on its first frame; the nibbles follow the decoder's own steps.
void EncodeAdpcm(Env& g) {
  // The step index runs on from block to block, while the predictor restarts from the true sample
  // at each block. Both go into the block's 4-byte header, so a decoder can begin at any block.
  s32 index = 0;
  for (u32 b = 0; b < kAdpcmBlocks; ++b) {
    const u32 block = kAdpcm + kAdpcmBlockBytes * b;
    s32 predictor = SineSample(kAdpcmHertz, kAdpcmAmplitude, kAdpcmBlockFrames * b);
    g.Store<s16>(block, static_cast<s16>(predictor));
    g.Store<u8>(block + 2, static_cast<u8>(index));
    g.Store<u8>(block + 3, 0);
    for (u32 n = 0; n < kAdpcmBlockFrames; ++n) {
      // The header already gives the block's first frame, so nibble n aims at the frame n + 1
      // after it. The last nibble therefore aims at the frame with which the next block starts.
      const s32 target = SineSample(kAdpcmHertz, kAdpcmAmplitude, kAdpcmBlockFrames * b + 1 + n);
      const s32 step = dsound::kAdpcmSteps[static_cast<size_t>(index)];
      s32 rest = target - predictor;
      u32 nibble = 0;
      if (rest < 0) {
        nibble = 8;
        rest = -rest;
      }
      // The decoder adds an eighth of the step whatever the low bits say, so diff starts there.
      // With a step of 16 and a rest of 21, bit 4 is set and leaves 5, bit 2 is not (5 < 8), and
      // bit 1 is (5 >= 4). The nibble is 5 and diff is 2 + 16 + 4 = 22.
      s32 diff = step >> 3;
      if (rest >= step) {
        nibble |= 4;
        rest -= step;
        diff += step;
      }
      if (rest >= step >> 1) {
        nibble |= 2;
        rest -= step >> 1;
        diff += step >> 1;
      }
      if (rest >= step >> 2) {
        nibble |= 1;
        diff += step >> 2;
      }
      // The predictor follows the value a decoder will rebuild, not the target. The next
      // difference then corrects this nibble's rounding error instead of letting errors add up.
      predictor = std::clamp(predictor + ((nibble & 8) != 0 ? -diff : diff), -32768, 32767);
      // The step table is indexed from 0 to 88; the clamp keeps the next lookup inside it. The
      // change depends on the nibble, so this must come after all its bits are set.
      index = std::clamp(index + dsound::kAdpcmIndexChanges[nibble], 0, 88);
      const u32 at = block + 4 + n / 2;
      // The first nibble of a pair goes in the low half of the byte and the second in the high
      // half: n = 0 and n = 1 share the byte at block + 4. An even n takes 0 for the old value, so
      // stale memory does not leak into the new byte.
      const u8 old = (n & 1) != 0 ? g.Load<u8>(at) : 0;
      g.Store<u8>(at, static_cast<u8>(old | nibble << (4 * (n & 1))));
    }
  }
}

void SetFormat(Env& g, u32 format_at, u16 tag, u32 channels, u32 rate, u16 block_align, u16 bits) {
  auto format = g[Guest<dsound::WaveFormat>{format_at}];
  format.format_tag() = tag;
  format.channels() = static_cast<u16>(channels);
  format.samples_per_second() = rate;
  g.Store<u32>(format_at + 8, rate * block_align);  // bytes a second, for PCM
  format.block_align() = block_align;
  format.bits_per_sample() = bits;
}

// The sound library's own routine for a PCM format.
void CreatePcmFormat(Env& g, u32 channels, u32 rate, u32 bits, u32 format_at) {
  // The block alignment is the bytes of one frame: one channel of 16 bits gives 1 * 16 / 8 = 2,
  // and SetFormat makes 96,000 bytes a second of that at 48,000 Hz.
  SetFormat(g, format_at, 1, channels, rate, static_cast<u16>(channels * bits / 8),
            static_cast<u16>(bits));
}

// Fills in only the descriptor's size and format; the samples are attached afterwards through
// kSetBufferData. Each buffer is given a descriptor of its own.
u32 MakeBuffer(Env& g, u32 format_at, u32 desc_at, u32 out) {
  auto desc = g[Guest<dsound::BufferDescriptor>{desc_at}];
  desc.size() = 20;
  desc.format() = Guest<dsound::WaveFormat>{format_at};
  return g.Call(kSoundCreateBuffer, desc_at, out);
}

void SendPacket(Env& g, u32 i) {
  // The zero is the output packet: a stream takes input only. The packet's record must already be
  // filled in, as StartStream does for each before the first call.
  g.Call(kProcess, g[kState].stream(), Guest<dsound::PacketRecord>{kPackets}.At(i).address, 0);
}

// Sends each packet again once the stream has played it, in the order they play, until the
// main thread stops the stream.
u32 StreamFeeder(Env& g, u32) {
  // Runs on its own thread beside the drawing. Packets finish in the order they were sent, so
  // waiting for their events in turn keeps the queue in order. The stop flag is looked at after a
  // wait, so the thread ends when the next packet completes and not at once.
  auto s = g[kState];
  for (u32 i = 0;; i = (i + 1) % kStreamPackets) {
    const u32 status =
        g.Call(Kernel<u32(u32, u32, u32)>(g, kNtWaitForSingleObject), s.packet_events()[i], 0, 0);
    if (status != 0 || s.stream_stopping() != 0) return status;
    SendPacket(g, i);
  }
}

// A 16-bit mono stream with every packet queued.
bool StartStream(Env& g) {
  auto s = g[kState];
  constexpr u32 kPacketBytes = 2 * kStreamPacketFrames;
  // The sine is computed across all the packets in one run, so it does not jump where one packet
  // ends and the next begins. The step from the last packet back to the first is as smooth only if
  // the packets together hold whole periods.
  for (u32 i = 0; i < kStreamPackets * kStreamPacketFrames; ++i)
    g.Store<s16>(kStreamData + 2 * i,
                 static_cast<s16>(SineSample(kStreamHertz, kStreamAmplitude, i)));
  CreatePcmFormat(g, 1, kSampleRate, 16, kStreamFormat);
  auto desc = g[Guest<dsound::StreamDescriptor>{kStreamDesc}];
  desc.max_packets() = kStreamPackets;
  desc.format() = Guest<dsound::WaveFormat>{kStreamFormat};
  if (!Check(g, 27, g.Call(kCreateStream, kStreamDesc, kState.address + 0x6C))) return false;
  if (s.stream() == 0) return Check(g, 28, 0xC0000001);
  for (u32 i = 0; i < kStreamPackets; ++i) {
    // This slot is packet_events()[i], read back below as the packet's context. The offsets limit
    // kStreamPackets to four: status words start at +0x80, events at +0x90 and the feeder's handle
    // is at +0xA0, so a fifth event would share the slot of that handle.
    const u32 event = kState.address + 0x90 + 4 * i;
    // The event must reset itself. If it stayed signalled, the feeder's second round would pass
    // its wait at once and send a packet that is still queued.
    if (!Check(g, 29, CreateEvent(g, event, kSynchronizationEvent))) return false;
    auto packet = g[Guest<dsound::PacketRecord>{kPackets}.At(i)];
    packet.data() = kStreamData + kPacketBytes * i;
    packet.size() = kPacketBytes;
    packet.status() = kState.address + 0x80 + 4 * i;
    packet.context() = s.packet_events()[i];
  }
  // The feeder can start before anything is queued: it blocks on the first packet's event. The
  // packets are then sent from index 0 up, the order in which it waits.
  if (!Check(g, 30, CreateThread(g, kState.address + 0xA0, kStreamFeeder, 0))) return false;
  for (u32 i = 0; i < kStreamPackets; ++i) SendPacket(g, i);
  return true;
}

// A looping 16-bit mono sine, beside it a looping Xbox ADPCM one, and the stream.
bool StartSound(Env& g) {
  auto s = g[kState];
  if (!Check(g, 15, g.Call(kSoundCreate, 0, kState.address + 0x30, 0))) return false;
  for (u32 i = 0; i < kSineFrames; ++i)
    g.Store<s16>(kSine + 2 * i, static_cast<s16>(SineSample(kSineHertz, kSineAmplitude, i)));
  CreatePcmFormat(g, 1, kSampleRate, 16, kWaveFormat);
  if (!Check(g, 16, MakeBuffer(g, kWaveFormat, kBufferDesc, kState.address + 0x34))) return false;
  if (!Check(g, 17, g.Call(kSetBufferData, s.sound_buffer(), kSine, kSineFrames * 2))) return false;

  EncodeAdpcm(g);
  // For ADPCM the alignment is a whole encoded block, and a sample takes 4 bits.
  SetFormat(g, kAdpcmFormat, 0x69, 1, kSampleRate, kAdpcmBlockBytes, 4);
  g.Store<u16>(kAdpcmFormat + 16, 2);  // two bytes more: the samples a block
  g.Store<u16>(kAdpcmFormat + 18, kAdpcmBlockFrames);
  if (!Check(g, 20, MakeBuffer(g, kAdpcmFormat, kAdpcmDesc, kState.address + 0x68))) return false;
  if (!Check(g, 21,
             g.Call(kSetBufferData, s.adpcm_buffer(), kAdpcm, kAdpcmBlocks * kAdpcmBlockBytes)))
    return false;

  // Both buffers have their data before either is started, so no encoding work falls between the
  // two starts.
  if (!Check(g, 18, g.Call(kPlay, s.sound_buffer(), 0, 0, kLoopingPlay))) return false;
  if (!Check(g, 22, g.Call(kPlay, s.adpcm_buffer(), 0, 0, kLoopingPlay))) return false;
  if (!StartStream(g)) return false;
  Print(g, kPlaying);
  return true;
}

void OpenPad(Env& g) {
  g.Call(kInitDevices, 0, 0);
  // The handle is stored unchecked: zero is a valid outcome here, and AHeld then reports the
  // button as not held.
  g[kState].pad() = g.Call(kInputOpen, kGamepadType, 0, 0, 0);
}

// Button A, read as the game reads it: pressed once its analog value passes the threshold.
bool AHeld(Env& g) {
  // A pad that did not open or cannot be read counts as not pressed, so the title goes on without
  // one. The comparison is strict: 0x20 is still up, 0x21 is pressed.
  auto s = g[kState];
  if (s.pad() == 0) return false;
  if (g.Call(kInputGetState, s.pad(), kState.address + 0x40) != 0) return false;
  return s.input()[kAnalogA] > 0x20;
}

constexpr u32 kXyzRhw = 0x004;
constexpr u32 kXyz = 0x002;
constexpr u32 kNormal = 0x010;
constexpr u32 kDiffuse = 0x040;
constexpr u32 kOneTextureSet = 0x100;
constexpr u32 kTriangleStrip = 6;
constexpr u32 kTriangleList = 5;
// Render and texture-stage states as the console numbers them.
constexpr u32 kLightingState = 102;
constexpr u32 kColorOp = 12, kColorArg1 = 14, kAlphaOp = 16, kAlphaArg1 = 18;
constexpr u32 kAddressU = 0, kAddressV = 1, kMagFilter = 3, kMinFilter = 4;
constexpr u32 kDisable = 1, kSelectArg1 = 2, kArgTexture = 2, kClamp = 3, kPoint = 1;
constexpr u32 kViewTransform = 0, kProjectionTransform = 1, kWorldTransform = 6;
constexpr u32 kDirectionalLight = 3;
constexpr u32 kMeshSide = 3;
constexpr u32 kMeshIndexCount = 24;
constexpr u32 kProgramConstantRegister = 100;

// Writes top left, top right, bottom left, bottom right, the order a triangle strip needs for a
// rectangle. Only the position is touched, at the given stride, so it serves any vertex that
// begins with the same four floats, TexturedVertex included.
void SetCorners(Env& g, u32 quad, u32 stride, const Box& box) {
  const f32 corners[4][2] = {
      {box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}, {box.right, box.bottom}};
  for (u32 i = 0; i < 4; ++i) {
    auto p = g[Guest<ScreenVertex>{quad + stride * i}].position();
    p[0] = corners[i][0];
    p[1] = corners[i][1];
    p[2] = 0.5f;
    p[3] = 1.0f;
  }
}

void PlantColouredQuad(Env& g, u32 quad, const Box& box, u32 colour) {
  SetCorners(g, quad, ScreenVertex::kSize, box);
  for (u32 i = 0; i < 4; ++i) g[Guest<ScreenVertex>{quad}.At(i)].colour() = colour;
}

// Swizzled as the console's texture unit reads a square: x in the even bits of the texel's
// index, y in the odd ones.
u32 SwizzledIndex(u32 x, u32 y) {
  // For x = 3 and y = 5, x's bits land at 0 and 2 (1 + 4) and y's at 1 and 5 (2 + 32), so the
  // texel's index is 39.
  u32 index = 0;
  for (u32 bit = 0; (1u << bit) < kTextureSide; ++bit)
    index |= ((x >> bit) & 1) << (2 * bit) | ((y >> bit) & 1) << (2 * bit + 1);
  return index;
}

// The texels go into contiguous memory, as the console's texture unit needs them, behind a
// resource header of a 2D A8R8G8B8 texture of one level.
bool UploadTexture(Env& g) {
  auto s = g[kState];
  // Eight by eight texels of 4 bytes make 256 bytes. The title writes through the returned
  // address, while the header below needs the physical one for the texture unit.
  s.texels() =
      g.Call(Kernel<u32(u32)>(g, kMmAllocateContiguousMemory), kTextureSide * kTextureSide * 4);
  if (s.texels() == 0) return Check(g, 23, 0xC0000017);
  for (u32 y = 0; y < kTextureSide; ++y)
    for (u32 x = 0; x < kTextureSide; ++x)
      g.Store<u32>(s.texels() + 4 * SwizzledIndex(x, y), TexelColour(x, y));
  auto header = g[Guest<d3d::ResourceHeader>{kTexture}];
  header.common() = 0x00040001;  // a texture, one reference
  header.data() = g.Call(Kernel<u32(u32)>(g, kMmGetPhysicalAddress), s.texels());
  constexpr u32 kLog2Side = 3;
  static_assert(1u << kLog2Side == kTextureSide);
  // Bits 8 to 15 hold the colour format, bits 16 to 19 the level count, and the next two groups of
  // four the base-2 logarithms of width and height. With a side of 8 the word is 0x03310621. The
  // size field stays 0 because these logarithms give the dimensions.
  header.format() = 0x01 | 0x20 | 0x06 << 8 | 1 << 16 | kLog2Side << 20 | kLog2Side << 24;
  header.size() = 0;
  SetCorners(g, kTexturedQuad, TexturedVertex::kSize, kTexturedBox);
  // The order must be that of SetCorners, or the picture would be turned or mirrored on the quad.
  const f32 coordinates[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (u32 i = 0; i < 4; ++i) {
    auto c = g[Guest<TexturedVertex>{kTexturedQuad}.At(i)].coordinates();
    c[0] = coordinates[i][0];
    c[1] = coordinates[i][1];
  }
  return true;
}

void SetMatrix(Env& g, u32 at, const f32 (&m)[16]) {
  auto matrix = g[Guest<d3d::GuestMatrix>{at}].m();
  for (u32 i = 0; i < 16; ++i) matrix[i] = m[i];
}

// The mesh in [-1, 1] on x and y, and a projection that puts that square on kMeshBox.
void PlantMesh(Env& g) {
  for (u32 y = 0; y < kMeshSide; ++y)
    for (u32 x = 0; x < kMeshSide; ++x) {
      auto v = g[Guest<MeshVertex>{kMesh}.At(kMeshSide * y + x)];
      const f32 px = static_cast<f32>(x) - 1, py = 1 - static_cast<f32>(y);
      v.position()[0] = px;
      v.position()[1] = py;
      v.position()[2] = 0;
      // The normals lean outwards from the middle and are scaled to length 1. The middle one is
      // (0, 0, -1), straight against the light; at a corner the length is sqrt(1.72), about 1.31,
      // so z is about -0.76 and the corner gets about three quarters of the light.
      const f64 length = std::sqrt(0.36 * (px * px + py * py) + 1);
      v.normal()[0] = static_cast<f32>(0.6 * px / length);
      v.normal()[1] = static_cast<f32>(0.6 * py / length);
      v.normal()[2] = static_cast<f32>(-1 / length);
    }
  u32 n = 0;
  for (u32 y = 0; y + 1 < kMeshSide; ++y)
    for (u32 x = 0; x + 1 < kMeshSide; ++x) {
      const u32 corner = kMeshSide * y + x;
      // Each cell gives two triangles with the same winding: the first cell yields 0, 1, 3 and 1,
      // 4, 3. Four cells of six indices make the 24 of kMeshIndexCount.
      for (u32 index : {corner, corner + 1, corner + kMeshSide, corner + 1, corner + kMeshSide + 1,
                        corner + kMeshSide})
        g.Store<u16>(kMeshIndices + 2 * n++, static_cast<u16>(index));
    }
  const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SetMatrix(g, kIdentity, identity);
  // The screen is 2 units wide in clip space, so a box's half width is its pixels over 640. A box
  // from 320 to 640 gives a half width of 0.5 and a centre of 0.5: x = -1 goes to 0, the screen's
  // middle, and x = 1 to the right edge. The y terms change sign because pixels count downwards.
  const f32 half_width = (kMeshBox.right - kMeshBox.left) / 640;
  const f32 half_height = (kMeshBox.bottom - kMeshBox.top) / 480;
  const f32 centre_x = (kMeshBox.left + kMeshBox.right) / 640 - 1;
  const f32 centre_y = 1 - (kMeshBox.top + kMeshBox.bottom) / 480;
  // Vectors multiply from the left, so the offsets stand in the last row. Its 0.5 puts the flat
  // mesh at the same depth as the quads from SetCorners.
  const f32 projection[16] = {half_width, 0, 0, 0, 0,        half_height, 0,    0,
                              0,          0, 1, 0, centre_x, centre_y,    0.5f, 1};
  SetMatrix(g, kProjection, projection);
  auto light = g[Guest<LightRecord>{kLight}];
  light.type() = kDirectionalLight;
  // White light leaves the material's colour unchanged where the normal faces the light, so the
  // mesh's middle shows kMaterialColour.
  for (u32 i = 0; i < 4; ++i) light.diffuse()[i] = 1.0f;
  light.direction()[0] = 0;
  light.direction()[1] = 0;
  light.direction()[2] = 1;
  // Red, green, blue, alpha.
  auto material = g[Guest<MaterialRecord>{kMaterial}];
  for (u32 i = 0; i < 4; ++i) {
    // The colour is packed as A8R8G8B8 but the record wants red first: i = 0, 1, 2 shift by 16, 8
    // and 0, and alpha, i = 3, by 24.
    const u32 shift = i == 3 ? 24 : 16 - 8 * i;
    material.diffuse()[i] = static_cast<f32>(((kMaterialColour >> shift) & 0xFF) / 255.0);
  }
}

// oPos = v0; oD0 = v3 x c[kProgramConstantRegister], for a stream of a float4 position and
// a colour.
void PlantVertexProgram(Env& g) {
  // The low bits of the second and third words are input registers 0 and 3, the ones the two
  // instructions below read. The last word closes the declaration.
  const u32 declaration[] = {0x20000000, 0x40000000 | 0x42 << 16 | 0, 0x40000000 | 0x40 << 16 | 3,
                             0xFFFFFFFF};
  for (u32 i = 0; i < std::size(declaration); ++i)
    g.Store<u32>(kDeclaration + 4 * i, declaration[i]);
  gpu::testing::VertexInstructionFields mov;
  mov.mac = 1;  // MOV
  mov.a = {gpu::testing::kInput};
  mov.input = 0;
  mov.output_register = 0;  // oPos
  mov.output_mask = 15;
  gpu::testing::VertexInstructionFields mul;
  mul.mac = 2;  // MUL
  mul.input = 3;
  mul.constant = kProgramConstantRegister;
  mul.a = {gpu::testing::kInput};
  mul.b = {gpu::testing::kConstant};
  mul.output_register = 3;  // oD0
  mul.output_mask = 15;
  // Marks the end of the program, so it belongs on the final instruction; one added after it needs
  // the flag moved.
  mul.last = true;
  const std::vector<u32> program = gpu::testing::EncodeVertexProgram({mov, mul});
  // The upper half counts instructions of four words each: these two make 8 words, so the header
  // is 0x00022078. The instructions follow it directly.
  g.Store<u32>(kFunction, static_cast<u32>(program.size() / 4) << 16 | 0x2078);
  for (u32 i = 0; i < program.size(); ++i) g.Store<u32>(kFunction + 4 + 4 * i, program[i]);
  for (u32 i = 0; i < 4; ++i) g.Store<f32>(kProgramConstant + 4 * i, kProgramScale[i]);
  PlantColouredQuad(g, kProgramQuad, kProgramBox, kProgramVertexColour);
}

// One combiner stage: r0.rgb = (1 - v0.rgb) x 1, r0.a = v0.a x 1; the final combiner
// passes r0 on.
void PlantCombinerProgram(Env& g) {
  // An input byte holds the register in its low bits, 0x10 for the alpha part, and the mapping in
  // the top three bits. Inverted v0 colour is 4 | 1 << 5 = 0x24. Register zero inverted reads as
  // 1, which supplies the constant factor in the stage's products.
  constexpr auto in = [](u32 reg, bool alpha, u32 mapping) {
    return reg | (alpha ? 0x10u : 0u) | mapping << 5;
  };
  constexpr auto inputs = [](u32 a, u32 b, u32 c, u32 d) { return a << 24 | b << 16 | c << 8 | d; };
  constexpr u32 kZero = 0, kV0 = 4, kR0 = 12, kIdentity = 0, kInvert = 1;
  const u32 kAbIntoR0 = kR0 << 4;
  // The words start as zero, and that matters: in the final combiner A, B and C then read zero, so
  // its colour is just D, which is r0.
  std::array<u32, gpu::kPixelShaderDefinitionWords> words{};
  words[0] = inputs(in(kV0, true, kIdentity), in(kZero, true, kInvert), 0, 0);   // alpha
  words[8] = inputs(0, 0, 0, in(kR0, false, kIdentity));                         // final ABCD
  words[9] = inputs(0, 0, in(kR0, true, kIdentity), 0);                          // final EFG
  words[26] = kAbIntoR0;                                                         // alpha out
  words[34] = inputs(in(kV0, false, kInvert), in(kZero, false, kInvert), 0, 0);  // rgb
  words[45] = kAbIntoR0;                                                         // rgb out
  words[53] = 1;                                                                 // one stage
  for (u32 i = 0; i < words.size(); ++i) g.Store<u32>(kDefinition + 4 * i, words[i]);
  PlantColouredQuad(g, kCombinerQuad, kCombinerBox, kCombinerVertexColour);
}

// The title's library sets no default states: the colour writes are switched on by hand
// (the graphics chip's colour-mask method, one byte a channel).
void EnableColourWrites(Env& g) {
  g.Call(RegisterPair{kSetGpuRegister}, 0x358, 0x01010101);
}

// Runs once, after the device exists. The planting functions put the shader code, matrices, light
// and constants in guest memory before the calls that are handed their addresses. The states set
// here are not set again each frame, so the drawing functions rely on them staying in force.
bool PrepareDrawing(Env& g) {
  auto s = g[kState];
  if (!UploadTexture(g)) return false;
  PlantMesh(g);
  PlantVertexProgram(g);
  PlantCombinerProgram(g);
  if (!Check(g, 24,
             g.Call(CreateVertexShader{kCreateVertexShader}, kDeclaration, kFunction,
                    kState.address + 0x70, 0)))
    return false;
  if (!Check(g, 25, g.Call(TwoWords{kCreatePixelShader}, kDefinition, kState.address + 0x74)))
    return false;
  if (s.vertex_shader() == 0 || s.pixel_shader() == 0) return Check(g, 26, 0xC0000001);
  EnableColourWrites(g);
  g.Call(TwoWords{kSetTransform}, kWorldTransform, kIdentity);
  g.Call(TwoWords{kSetTransform}, kViewTransform, kIdentity);
  g.Call(TwoWords{kSetTransform}, kProjectionTransform, kProjection);
  g.Call(OneWord{kSetMaterial}, kMaterial);
  g.Call(TwoWords{kSetLight}, 0, kLight);
  g.Call(TwoWords{kLightEnable}, 0, 1);
  g.Call(RegisterPair{kSetVertexShaderConstant4}, kProgramConstantRegister, kProgramConstant);
  for (u32 state : {kAddressU, kAddressV}) g.Call(kSetTextureStageState, 0, state, kClamp);
  // Point sampling keeps each texel a block of one plain colour, without blending into its
  // neighbours.
  for (u32 state : {kMagFilter, kMinFilter}) g.Call(kSetTextureStageState, 0, state, kPoint);
  g.Call(kSetTextureStageState, 1, kColorOp, kDisable);
  return true;
}

void DrawTexturedQuad(Env& g) {
  g.Call(TwoWords{kSetTexture}, 0, kTexture);
  // Selecting the texture as the one argument shows the texels unchanged by any vertex or light
  // colour.
  for (u32 state : {kColorOp, kAlphaOp}) g.Call(kSetTextureStageState, 0, state, kSelectArg1);
  for (u32 state : {kColorArg1, kAlphaArg1}) g.Call(kSetTextureStageState, 0, state, kArgTexture);
  g.Call(SetVertexShader{kSetVertexShader}, kXyzRhw | kOneTextureSet);
  g.Call(DrawVerticesUP{kDrawVerticesUP}, kTriangleStrip, 4, kTexturedQuad, TexturedVertex::kSize);
  // The draws that follow have no texture coordinates; without the texture and with stage 0 off
  // they show their own colours.
  g.Call(TwoWords{kSetTexture}, 0, 0);
  g.Call(kSetTextureStageState, 0, kColorOp, kDisable);
}

void DrawLitMesh(Env& g) {
  // Lighting is on for this draw alone; the other draws take their colours from texels, vertex
  // colours or shaders.
  g.Call(kSetRenderState, kLightingState, 1);
  g.Call(SetVertexShader{kSetVertexShader}, kXyz | kNormal);
  g.Call(DrawIndexedVerticesUP{kDrawIndexedVerticesUP}, kTriangleList, kMeshIndexCount,
         kMeshIndices, kMesh, MeshVertex::kSize);
  g.Call(kSetRenderState, kLightingState, 0);
}

void DrawProgramQuad(Env& g) {
  // The same entry takes a shader handle here and a vertex format code in the other draws, so each
  // draw must select its own before drawing.
  g.Call(SetVertexShader{kSetVertexShader}, g[kState].vertex_shader());
  g.Call(DrawVerticesUP{kDrawVerticesUP}, kTriangleStrip, 4, kProgramQuad, ScreenVertex::kSize);
}

void DrawCombinerQuad(Env& g) {
  g.Call(OneWord{kSetPixelShader}, g[kState].pixel_shader());
  g.Call(SetVertexShader{kSetVertexShader}, kXyzRhw | kDiffuse);
  g.Call(DrawVerticesUP{kDrawVerticesUP}, kTriangleStrip, 4, kCombinerQuad, ScreenVertex::kSize);
  // Without this reset the combiner program would also apply to the next frame's textured quad and
  // mesh.
  g.Call(OneWord{kSetPixelShader}, 0);
}

void DrawFrames(Env& g) {
  auto s = g[kState];
  // Kept out of guest memory: the timing differs from run to run, the memory must not.
  u64 timed_start = 0;
  for (u32 frame = 0; frame < kFrames; ++frame) {
    // The clock starts at frame kTimedFrom, leaving the earlier frames out of the measure.
    // kTimedFrom has to be below kFrames, or the start stays 0 and the result is meaningless.
    if (frame == kTimedFrom) timed_start = Counter(g);
    const bool a = AHeld(g);
    if (a) s.a_frames() += 1;
    // The clear colour shows the button's state on screen, so a screenshot tells whether A was
    // held in that frame.
    g.Call(kClear, 0, 0, kClearTarget, a ? kAHeldColour : kClearColour, 1.0f, 0);
    DrawTexturedQuad(g);
    DrawLitMesh(g);
    DrawProgramQuad(g);
    DrawCombinerQuad(g);
    g.Call(kDoWork);
    g.Call(kSwap, 0);
    // The sound starts once the first picture is up.
    if (frame == 0 && !StartSound(g)) return;
  }
  const f64 ticks = static_cast<f64>(Counter(g) - timed_start);
  const f64 frequency = static_cast<f64>(g.Call(Kernel<u64()>(g, kKeQueryPerformanceFrequency)));
  // Ticks become microseconds: 3,000,000 ticks at 10 MHz give 300,000. A frequency of 0 prints 0
  // instead of dividing by it.
  Print(g, kFrameTime, kTimedFrom, kFrames,
        frequency > 0 ? static_cast<u32>(cpu::TruncateToInt<s32>(ticks * 1e6 / frequency)) : 0);
  Print(g, kFramesDone, kFrames, s.a_frames());
  // Tells StreamFeeder to stop; it sees the flag once its current wait ends and sends no further
  // packet after that.
  s.stream_stopping() = 1;
}

// FNV-1a 64 over the data section.
void PrintMemoryHash(Env& g) {
  // Each byte is mixed in before the multiplication, so both values and positions count. Anything
  // stored in this range that depends on timing would make the hashes of two equal runs differ.
  // The hash is printed as two 32-bit halves, the high one first.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (u32 at = kData; at < kIdSection; ++at) {
    hash ^= g.Load<u8>(at);
    hash *= 0x100000001B3ull;
  }
  Print(g, kMemoryHash, static_cast<u32>(hash >> 32), static_cast<u32>(hash));
}

void TitleMain(Env& g) {
  // The conditions are evaluated from the left and stop at the first failure, so the device is not
  // created if the files failed. The shutdown call below is reached in every case where these
  // functions return, failures included.
  if (RunWorkerThroughTimer(g) && ReadDiscFile(g) && WriteAndReadSave(g) && CreateTheDevice(g)) {
    OpenPad(g);
    if (PrepareDrawing(g)) {
      DrawFrames(g);
      PrintMemoryHash(g);
    }
  }
  g.Call(Kernel<void()>(g, kHalInitiateShutdown));
}

u32 Worker(Env& g, u32 event) {
  // The context is the event's handle. The flag is set only when the wait succeeded, so a failed
  // wait shows up in the main thread as step 4.
  const u32 status = g.Call(Kernel<u32(u32, u32, u32)>(g, kNtWaitForSingleObject), event, 0, 0);
  if (status == 0) g[kState].worker_woke() = 1;
  return status;
}

// The title's own library functions behind SetLight and LightEnable: the runtime's prologue
// takes the light into the device; the body keeps nothing of its own.
u32 LibraryLightCall(Env&, u32, u32) {
  return 0;
}

// The title's library keeps the device's references to a resource in its header's
// internal count.
constexpr u32 kInternalReference = 0x00080000;
// The unit is bit 19, above the caller's count in the low half and the type bits: the texture's
// 0x00040001 becomes 0x000C0001 after one call. Each addition needs its matching drop, or the
// count no longer returns to where it began.
void AddDeviceReference(Env& g, u32 resource) {
  g[Guest<d3d::ResourceHeader>{resource}].common() += kInternalReference;
}
void DropDeviceReference(Env& g, u32 resource) {
  g[Guest<d3d::ResourceHeader>{resource}].common() -= kInternalReference;
}

// A deferred call must not block, so it does nothing but signal the event it was given as context.
// The final 0 declines the event's previous state.
void DpcRoutine(Env& g, u32 /*dpc*/, u32 event, u32, u32) {
  g.Call(Kernel<u32(u32, u32)>(g, kNtSetEvent), event, 0);
}

// The device entries as the game's library binds them: at the runtime's entry.
#define QV_D3D_ROW(address, adapter, function) \
  QV_REPLACEMENT_ROW(address, adapter, d3d::function, Entry::kRuntime)

// A row is what makes a function reachable at a guest address. Worker, DpcRoutine and StreamFeeder
// go to the kernel as bare addresses and so depend on theirs. SetLight and LightEnable have two
// rows each, one for the body and one for the prologue.
const dispatch::RegisterRows kRows{
    QV_ROW(kEntry, Cdecl, synthetic_title::TitleMain),
    QV_ROW(kWorker, Stdcall, synthetic_title::Worker),
    QV_ROW(kDpcRoutine, Stdcall, synthetic_title::DpcRoutine),
    QV_ROW(kStreamFeeder, Stdcall, synthetic_title::StreamFeeder),
    QV_ROW(kCreatePcmFormat, Stdcall, synthetic_title::CreatePcmFormat),
    QV_D3D_ROW(kSetVertexShader, Stdcall, hle_D3DDevice_SetVertexShader),
    QV_D3D_ROW(kDrawVerticesUP, Stdcall, hle_D3DDevice_DrawVerticesUP),
    QV_D3D_ROW(kSetGpuRegister, Fastcall, hle_D3DDevice_SetGpuRegister),
    QV_D3D_ROW(kSetTexture, Stdcall, hle_D3DDevice_SetTexture),
    QV_D3D_ROW(kSetTransform, Stdcall, hle_D3DDevice_SetTransform),
    QV_D3D_ROW(kSetMaterial, Stdcall, hle_D3DDevice_SetMaterial),
    QV_ROW(d3d::kAddDeviceReference.address, Stdcall, synthetic_title::AddDeviceReference),
    QV_ROW(d3d::kDropDeviceReference.address, Stdcall, synthetic_title::DropDeviceReference),
    QV_ROW(kSetLight, Stdcall, synthetic_title::LibraryLightCall),
    QV_PROLOGUE_ROW(kSetLight, Stdcall, d3d::hle_D3DDevice_SetLight),
    QV_ROW(kLightEnable, Stdcall, synthetic_title::LibraryLightCall),
    QV_PROLOGUE_ROW(kLightEnable, Stdcall, d3d::hle_D3DDevice_LightEnable),
    QV_D3D_ROW(kCreateVertexShader, Stdcall, hle_D3DDevice_CreateVertexShader),
    QV_D3D_ROW(kSetVertexShaderConstant4, Fastcall, hle_D3DDevice_SetVertexShaderConstant4),
    QV_D3D_ROW(kCreatePixelShader, Stdcall, hle_D3DDevice_CreatePixelShader),
    QV_D3D_ROW(kSetPixelShader, Stdcall, hle_D3DDevice_SetPixelShader),
    QV_D3D_ROW(kDrawIndexedVerticesUP, Stdcall, hle_D3DDevice_DrawIndexedVerticesUP),
};

#undef QV_D3D_ROW

// The release the start-up accepts: the header hash of the title's own executable.
dispatch::Image MakeImage() {
  // Computed at start-up from the executable itself, so a change to its headers needs no constant
  // updated here. The image stores the low 32 bits first.
  const uint64_t hash = boot::HashXbeHeaders(TitleXbe());
  return {{kCodeStart,
           kCodeEnd,
           kImageBase,
           kImageEnd - kImageBase,
           kEntry,
           kReadOnly,
           {static_cast<uint32_t>(hash), static_cast<uint32_t>(hash >> 32)}},
          kNoResumePoints,
          true};
}

const dispatch::Image kImage = MakeImage();
// The comma expression makes the registration part of initialising a variable, so it happens
// before main without a call from anywhere. Objects of one source file are initialised in order of
// definition, so kImage must stay above this line.
[[maybe_unused]] const bool kImageRegistered = (dispatch::RegisterImage(kImage), true);

}  // namespace
}  // namespace qv::synthetic_title
