// The synthetic title's translated code, bound by rows to its guest addresses, and its image,
// registered in place of the game's. Its main function runs the kernel's threads, timers and
// files, the Direct3D device, DirectSound and a pad in the order a game's start-up does, then
// leaves through the kernel.

#include "tests/program/synthetic_title.h"

#include <algorithm>
#include <cmath>

#include "audio/dsound_records.h"
#include "audio/sample_reader.h"
#include "boot/release.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/render_states.h"
#include "d3d/vertex_shaders.h"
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
// The device-type record the game's pads are opened with.
constexpr u32 kGamepadType = 0x2A98F4;

constexpr u32 kGenericRead = 0x80000000;
constexpr u32 kGenericWrite = 0x40000000;
constexpr u32 kSynchronize = 0x00100000;
constexpr u32 kFileOpen = 1;
constexpr u32 kFileOverwriteIf = 5;
constexpr u32 kSynchronousNonDirectory = 0x20 | 0x40;
constexpr u32 kCaseInsensitive = 0x40;
constexpr u32 kLoopingPlay = 1;
constexpr u32 kClearTarget = 0xF0;  // red, green, blue and alpha
constexpr u32 kAnalogA = 6;         // of the input packet: packet number, buttons, then A

template <class Signature, Convention C = Convention::kStdcall>
GuestFn<Signature, C> Kernel(Env& g, Import import) {
  return {g.Load<u32>(kReadOnly + 4 * import)};
}

void Print(Env& g, const Text& format, u32 a = 0, u32 b = 0, u32 c = 0) {
  g.Call(Kernel<u32(u32, u32, u32, u32), Convention::kCdecl>(g, kDbgPrint), format.address, a, b,
         c);
}

u64 Counter(Env& g) {
  return g.Call(Kernel<u64()>(g, kKeQueryPerformanceCounter));
}

// False, with the step and the status printed, when the status is a failure.
bool Check(Env& g, u32 step, u32 status) {
  if (status < 0x80000000u) return true;
  Print(g, kFailed, step, status);
  return false;
}

void SetString(AnsiString s, const Text& text) {
  s.length() = static_cast<u16>(text.text.size());
  s.maximum_length() = static_cast<u16>(text.text.size() + 1);
  s.buffer() = text.address;
}

u32 Open(Env& g, const Text& name, u32 access, u32 disposition) {
  auto s = g[kState];
  SetString(s.name(), name);
  s.attributes().root_directory() = 0;
  s.attributes().object_name() = Guest<AnsiString>{kState.address + 0x24};
  s.attributes().attributes() = kCaseInsensitive;
  return g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32)>(g, kNtCreateFile),
                kState.address + 0x0C, access | kSynchronize, kState.address + 0x18,
                kState.address + 0x10, 0, 0, 0, disposition, kSynchronousNonDirectory);
}

using Transfer = u32(u32, u32, u32, u32, u32, u32, u32, u32);

u32 Read(Env& g, u32 buffer, u32 bytes) {
  return g.Call(Kernel<Transfer>(g, kNtReadFile), g[kState].file(), 0, 0, 0, kState.address + 0x10,
                buffer, bytes, 0);
}

void Close(Env& g) {
  g.Call(Kernel<u32(u32)>(g, kNtClose), g[kState].file());
}

// A worker woken by the event the timer's DPC signals.
bool RunWorkerThroughTimer(Env& g) {
  auto s = g[kState];
  if (!Check(g, 1,
             g.Call(Kernel<u32(u32, u32, u32, u32)>(g, kNtCreateEvent), kState.address + 0x00, 0, 0,
                    0)))
    return false;
  if (!Check(g, 2,
             g.Call(Kernel<u32(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32)>(
                        g, kPsCreateSystemThreadEx),
                    kState.address + 0x04, 0, 0x10000, 0, 0, kWorker, s.event(), 0, 0, 0)))
    return false;
  g.Call(Kernel<u32(u32, u32, u32)>(g, kKeInitializeDpc), kDpc, kDpcRoutine, s.event());
  g.Call(Kernel<u32(u32, u32)>(g, kKeInitializeTimerEx), kTimer, 0);
  g.Call(Kernel<u32(u32, s64, u32)>(g, kKeSetTimer), kTimer, s64{-20 * 10000}, kDpc);
  if (!Check(g, 3, g.Call(Kernel<u32(u32, u32, u32)>(g, kNtWaitForSingleObject), s.worker(), 0, 0)))
    return false;
  if (s.worker_woke() != 1) return Check(g, 4, 0xC0000001);
  Print(g, kWorkerWoke);
  return true;
}

bool ReadDiscFile(Env& g) {
  if (!Check(g, 5, Open(g, kDiscFileName, kGenericRead, kFileOpen))) return false;
  const u32 status = Read(g, kFileBuffer, kDiscFileBytes);
  Close(g);
  if (!Check(g, 6, status)) return false;
  const u32 got = g[kState].io_status().information();
  if (got != kDiscFileBytes) return Check(g, 7, 0xC0000000 | got);
  for (u32 i = 0; i < kDiscFileBytes; ++i)
    if (g.Load<u8>(kFileBuffer + i) != DiscFileByte(i)) return Check(g, 8, 0xC0000000 | i);
  Print(g, kDiscRead, got);
  return true;
}

bool WriteAndReadSave(Env& g) {
  auto s = g[kState];
  SetString(s.link(), kDriveE);
  SetString(s.target(), kHardDisk);
  if (!Check(g, 19,
             g.Call(Kernel<u32(u32, u32)>(g, kIoCreateSymbolicLink), kState.address + 0x58,
                    kState.address + 0x60)))
    return false;
  for (u32 i = 0; i < kSaveBytes; ++i) g.Store<u8>(kFileBuffer + i, SaveByte(i));
  if (!Check(g, 9, Open(g, kSaveName, kGenericRead | kGenericWrite, kFileOverwriteIf)))
    return false;
  const u32 written = g.Call(Kernel<Transfer>(g, kNtWriteFile), g[kState].file(), 0, 0, 0,
                             kState.address + 0x10, kFileBuffer, kSaveBytes, 0);
  Close(g);
  if (!Check(g, 10, written)) return false;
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
  p.width() = 640;
  p.height() = 480;
  p.format() = 0x06;
  p.back_buffer_count() = 1;
  return Check(g, 14, g.Call(kCreateDevice, 0, 1, 0, 0x40, kParameters, kState.address + 0x2C));
}

s32 SineSample(u32 hertz, s32 amplitude, u32 i) {
  return static_cast<s32>(std::lround(amplitude * std::sin(2 * kPi * hertz * i / kSampleRate)));
}

// Each block starts exactly on its first frame; the nibbles follow the decoder's own steps.
void EncodeAdpcm(Env& g) {
  s32 index = 0;
  for (u32 b = 0; b < kAdpcmBlocks; ++b) {
    const u32 block = kAdpcm + kAdpcmBlockBytes * b;
    s32 predictor = SineSample(kAdpcmHertz, kAdpcmAmplitude, kAdpcmBlockFrames * b);
    g.Store<s16>(block, static_cast<s16>(predictor));
    g.Store<u8>(block + 2, static_cast<u8>(index));
    g.Store<u8>(block + 3, 0);
    for (u32 n = 0; n < kAdpcmBlockFrames; ++n) {
      const s32 target = SineSample(kAdpcmHertz, kAdpcmAmplitude, kAdpcmBlockFrames * b + 1 + n);
      const s32 step = dsound::kAdpcmSteps[static_cast<size_t>(index)];
      s32 rest = target - predictor;
      u32 nibble = 0;
      if (rest < 0) {
        nibble = 8;
        rest = -rest;
      }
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
      predictor = std::clamp(predictor + ((nibble & 8) != 0 ? -diff : diff), -32768, 32767);
      index = std::clamp(index + dsound::kAdpcmIndexChanges[nibble], 0, 88);
      const u32 at = block + 4 + n / 2;
      const u8 old = (n & 1) != 0 ? g.Load<u8>(at) : 0;
      g.Store<u8>(at, static_cast<u8>(old | nibble << (4 * (n & 1))));
    }
  }
}

u32 MakeBuffer(Env& g, u32 format_at, u16 tag, u16 block_align, u16 bits, u32 desc_at, u32 out) {
  auto format = g[Guest<dsound::WaveFormat>{format_at}];
  format.format_tag() = tag;
  format.channels() = 1;
  format.samples_per_second() = kSampleRate;
  g.Store<u32>(format_at + 8, kSampleRate * block_align);  // bytes a second, for PCM
  format.block_align() = block_align;
  format.bits_per_sample() = bits;
  auto desc = g[Guest<dsound::BufferDescriptor>{desc_at}];
  desc.size() = 20;
  desc.format() = Guest<dsound::WaveFormat>{format_at};
  return g.Call(kSoundCreateBuffer, desc_at, out);
}

// A looping 16-bit mono sine and, beside it, a looping Xbox ADPCM one.
bool PlaySine(Env& g) {
  auto s = g[kState];
  if (!Check(g, 15, g.Call(kSoundCreate, 0, kState.address + 0x30, 0))) return false;
  for (u32 i = 0; i < kSineFrames; ++i)
    g.Store<s16>(kSine + 2 * i, static_cast<s16>(SineSample(kSineHertz, kSineAmplitude, i)));
  if (!Check(g, 16, MakeBuffer(g, kWaveFormat, 1, 2, 16, kBufferDesc, kState.address + 0x34)))
    return false;
  if (!Check(g, 17, g.Call(kSetBufferData, s.sound_buffer(), kSine, kSineFrames * 2))) return false;

  EncodeAdpcm(g);
  g.Store<u16>(kAdpcmFormat + 16, 2);  // two bytes more: the samples a block
  g.Store<u16>(kAdpcmFormat + 18, kAdpcmBlockFrames);
  if (!Check(g, 20,
             MakeBuffer(g, kAdpcmFormat, 0x69, kAdpcmBlockBytes, 4, kAdpcmDesc,
                        kState.address + 0x68)))
    return false;
  if (!Check(g, 21,
             g.Call(kSetBufferData, s.adpcm_buffer(), kAdpcm, kAdpcmBlocks * kAdpcmBlockBytes)))
    return false;

  if (!Check(g, 18, g.Call(kPlay, s.sound_buffer(), 0, 0, kLoopingPlay))) return false;
  if (!Check(g, 22, g.Call(kPlay, s.adpcm_buffer(), 0, 0, kLoopingPlay))) return false;
  Print(g, kPlaying);
  return true;
}

void OpenPad(Env& g) {
  g.Call(kInitDevices, 0, 0);
  g[kState].pad() = g.Call(kInputOpen, kGamepadType, 0, 0, 0);
}

// Button A, read as the game reads it: pressed once its analog value passes the threshold.
bool AHeld(Env& g) {
  auto s = g[kState];
  if (s.pad() == 0) return false;
  if (g.Call(kInputGetState, s.pad(), kState.address + 0x40) != 0) return false;
  return s.input()[kAnalogA] > 0x20;
}

using SetVertexShader = GuestFn<u32(u32), Convention::kStdcall>;
using DrawVerticesUP = GuestFn<u32(u32, u32, u32, u32), Convention::kStdcall>;
constexpr u32 kXyzRhwDiffuse = 0x004 | 0x040;
constexpr u32 kTriangleStrip = 6;
constexpr u32 kQuadStride = 20;

// The quad's corners as a strip, in the picture's pixels.
void PlantQuad(Env& g) {
  const f32 corners[4][2] = {{160, 120}, {480, 120}, {160, 360}, {480, 360}};
  for (u32 i = 0; i < 4; ++i) {
    const u32 at = kQuad + kQuadStride * i;
    g.Store<f32>(at, corners[i][0]);
    g.Store<f32>(at + 4, corners[i][1]);
    g.Store<f32>(at + 8, 0.5f);
    g.Store<f32>(at + 12, 1.0f);
    g.Store<u32>(at + 16, kQuadColour);
  }
}

// The title's library sets no default states: the colour writes are switched on by hand
// (the graphics chip's colour-mask method, one byte a channel).
void EnableColourWrites(Env& g) {
  g.Call(GuestFn<u32(u32, u32), Convention::kStdcall>{kSetGpuRegister}, 0x358, 0x01010101);
}

void DrawQuad(Env& g) {
  g.Call(SetVertexShader{kSetVertexShader}, kXyzRhwDiffuse);
  g.Call(DrawVerticesUP{kDrawVerticesUP}, kTriangleStrip, 4, kQuad, kQuadStride);
}

void DrawFrames(Env& g) {
  PlantQuad(g);
  EnableColourWrites(g);
  auto s = g[kState];
  // Kept out of guest memory: the timing differs from run to run, the memory must not.
  u64 timed_start = 0;
  for (u32 frame = 0; frame < kFrames; ++frame) {
    if (frame == kTimedFrom) timed_start = Counter(g);
    const bool a = AHeld(g);
    if (a) s.a_frames() += 1;
    g.Call(kClear, 0, 0, kClearTarget, a ? kAHeldColour : kClearColour, 1.0f, 0);
    DrawQuad(g);
    g.Call(kDoWork);
    g.Call(kSwap, 0);
  }
  const f64 ticks = static_cast<f64>(Counter(g) - timed_start);
  const f64 frequency = static_cast<f64>(g.Call(Kernel<u64()>(g, kKeQueryPerformanceFrequency)));
  Print(g, kFrameTime, kTimedFrom, kFrames,
        frequency > 0 ? static_cast<u32>(cpu::TruncateToInt<s32>(ticks * 1e6 / frequency)) : 0);
  Print(g, kFramesDone, kFrames, s.a_frames());
}

// FNV-1a 64 over the data section.
void PrintMemoryHash(Env& g) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (u32 at = kData; at < kImageEnd; ++at) {
    hash ^= g.Load<u8>(at);
    hash *= 0x100000001B3ull;
  }
  Print(g, kMemoryHash, static_cast<u32>(hash >> 32), static_cast<u32>(hash));
}

void TitleMain(Env& g) {
  if (RunWorkerThroughTimer(g) && ReadDiscFile(g) && WriteAndReadSave(g) && CreateTheDevice(g) &&
      PlaySine(g)) {
    OpenPad(g);
    DrawFrames(g);
    PrintMemoryHash(g);
  }
  g.Call(Kernel<void()>(g, kHalInitiateShutdown));
}

u32 Worker(Env& g, u32 event) {
  const u32 status = g.Call(Kernel<u32(u32, u32, u32)>(g, kNtWaitForSingleObject), event, 0, 0);
  if (status == 0) g[kState].worker_woke() = 1;
  return status;
}

void DpcRoutine(Env& g, u32 /*dpc*/, u32 event, u32, u32) {
  g.Call(Kernel<u32(u32, u32)>(g, kNtSetEvent), event, 0);
}

const dispatch::RegisterRows kRows{
    QV_ROW(kEntry, Cdecl, synthetic_title::TitleMain),
    QV_ROW(kWorker, Stdcall, synthetic_title::Worker),
    QV_ROW(kDpcRoutine, Stdcall, synthetic_title::DpcRoutine),
    QV_REPLACEMENT_ROW(kSetVertexShader, Stdcall, d3d::hle_D3DDevice_SetVertexShader,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kDrawVerticesUP, Stdcall, d3d::hle_D3DDevice_DrawVerticesUP,
                       Entry::kRuntime),
    QV_REPLACEMENT_ROW(kSetGpuRegister, Stdcall, d3d::hle_D3DDevice_SetGpuRegister,
                       Entry::kRuntime),
};

// The release the start-up accepts: the header hash of the title's own executable.
dispatch::Image MakeImage() {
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
[[maybe_unused]] const bool kImageRegistered = (dispatch::RegisterImage(kImage), true);

}  // namespace
}  // namespace qv::synthetic_title
