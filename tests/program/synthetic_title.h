#pragma once
// A small title of our own for playing the whole program end to end: its guest addresses,
// the records its main function fills, the bytes of its disc file and of its save, and the
// executable and disc image it is shipped on. The title's code (synthetic_title.cpp) is
// linked only into QuillbyVantageSynthetic; the test reads this header alone.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "runtime/console_records.h"
#include "runtime/guest.h"
#include "runtime/kernel_names.h"

namespace qv::synthetic_title {

// The image spans the addresses of the game's libraries, whose replacements bind there.
constexpr uint32_t kImageBase = 0x10000;
constexpr uint32_t kCodeStart = 0x11000;
constexpr uint32_t kCodeEnd = 0x340000;
constexpr uint32_t kReadOnly = 0x340000;  // the thunk table, then the texts
constexpr uint32_t kData = 0x341000;
constexpr uint32_t kIdSection = 0x360000;  // ".XTLID": the library functions' ids
constexpr uint32_t kImageEnd = 0x361000;

// The title's own functions.
constexpr uint32_t kEntry = 0x300000;         // cdecl void()
constexpr uint32_t kWorker = 0x300010;        // stdcall u32(u32 event handle)
constexpr uint32_t kDpcRoutine = 0x300020;    // stdcall void(dpc, context, argument 1, 2)
constexpr uint32_t kStreamFeeder = 0x300030;  // stdcall u32(u32)
// The one function of the title's sound library that runs as its own code, and its id;
// the sound start-up report names it.
constexpr uint32_t kCreatePcmFormat = 0x300200;  // stdcall void(channels, rate, bits, format)
constexpr uint32_t kCreatePcmFormatId = 0xB0042;
// Where the image binds the library entries that have no address in the game's table.
constexpr uint32_t kSetVertexShader = 0x300100;
constexpr uint32_t kDrawVerticesUP = 0x300110;
constexpr uint32_t kSetGpuRegister = 0x300120;
constexpr uint32_t kSetTexture = 0x300130;
constexpr uint32_t kSetTransform = 0x300140;
constexpr uint32_t kSetMaterial = 0x300150;
constexpr uint32_t kSetLight = 0x300160;     // the title's own body, behind the runtime's prologue
constexpr uint32_t kLightEnable = 0x300170;  // the same
constexpr uint32_t kCreateVertexShader = 0x300180;
constexpr uint32_t kSetVertexShaderConstant4 = 0x300190;
constexpr uint32_t kCreatePixelShader = 0x3001A0;
constexpr uint32_t kSetPixelShader = 0x3001B0;
constexpr uint32_t kDrawIndexedVerticesUP = 0x3001C0;

// Kernel imports in thunk-table order.
constexpr std::string_view kImportNames[] = {
    "NtCreateEvent",
    "PsCreateSystemThreadEx",
    "KeInitializeDpc",
    "KeInitializeTimerEx",
    "KeSetTimer",
    "NtWaitForSingleObject",
    "NtSetEvent",
    "NtCreateFile",
    "NtReadFile",
    "NtWriteFile",
    "NtClose",
    "DbgPrint",
    "HalInitiateShutdown",
    "IoCreateSymbolicLink",
    "KeQueryPerformanceCounter",
    "KeQueryPerformanceFrequency",
    "MmAllocateContiguousMemory",
    "MmGetPhysicalAddress",
};
enum Import : uint32_t {
  kNtCreateEvent,
  kPsCreateSystemThreadEx,
  kKeInitializeDpc,
  kKeInitializeTimerEx,
  kKeSetTimer,
  kNtWaitForSingleObject,
  kNtSetEvent,
  kNtCreateFile,
  kNtReadFile,
  kNtWriteFile,
  kNtClose,
  kDbgPrint,
  kHalInitiateShutdown,
  kIoCreateSymbolicLink,
  kKeQueryPerformanceCounter,
  kKeQueryPerformanceFrequency,
  kMmAllocateContiguousMemory,
  kMmGetPhysicalAddress,
  kImportCount,
};
static_assert(sizeof kImportNames / sizeof kImportNames[0] == kImportCount);

// Texts of the read-only section, by address.
struct Text {
  uint32_t address;
  std::string_view text;
};
constexpr Text kDiscFileName{kReadOnly + 0x100, "\\??\\D:\\media\\pattern.bin"};
constexpr Text kSaveName{kReadOnly + 0x140, "\\??\\E:\\synthetic.sav"};
// The hard disk's drive letter, linked as the console's system library does at start.
constexpr Text kDriveE{kReadOnly + 0x340, "\\??\\E:"};
constexpr Text kHardDisk{kReadOnly + 0x350, "\\Device\\Harddisk0\\Partition1"};
constexpr Text kWorkerWoke{kReadOnly + 0x180, "title: the worker woke through the timer\n"};
constexpr Text kDiscRead{kReadOnly + 0x1C0, "title: disc file read, %u bytes as written\n"};
constexpr Text kSaveRead{kReadOnly + 0x200, "title: save written and read back, %u bytes\n"};
constexpr Text kFailed{kReadOnly + 0x240, "title: step %u failed with %08X\n"};
constexpr Text kPlaying{kReadOnly + 0x280, "title: sound playing\n"};
constexpr Text kFramesDone{kReadOnly + 0x2C0, "title: %u frames, A held in %u\n"};
// Of the data section as the title leaves it: the same in two lockstep runs.
constexpr Text kMemoryHash{kReadOnly + 0x300, "title: memory hash %08X%08X\n"};
// The time of the frames after the first kTimedFrom, for the benchmark.
constexpr Text kFrameTime{kReadOnly + 0x380, "title: frames %u to %u in %u us\n"};
constexpr uint32_t kTimedFrom = 8;
constexpr Text kTexts[] = {kDiscFileName, kSaveName, kPlaying,    kWorkerWoke,
                           kDiscRead,     kSaveRead, kFramesDone, kFailed,
                           kMemoryHash,   kDriveE,   kHardDisk,   kFrameTime};

// What the title plays and shows.
constexpr uint32_t kFrames = 40;
constexpr uint32_t kClearColour = 0xFF205080;  // A8R8G8B8
constexpr uint32_t kAHeldColour = 0xFFC04010;

// Four draws, one in each quarter around the middle, which stays the clear colour.
struct Box {
  float left, top, right, bottom;  // in the picture's pixels
};
// A swizzled 8 x 8 texture, point sampled: each texel a cell of 28 x 22 pixels.
constexpr Box kTexturedBox{80, 48, 304, 224};
constexpr uint32_t kTextureSide = 8;
constexpr uint32_t TexelColour(uint32_t x, uint32_t y) {
  return 0xFF000000u | (x * 32 + 16) << 16 | (y * 32 + 16) << 8 | 0x80u;
}
// A lit fixed-function mesh: a 3 x 3 grid whose normals lean outwards, under one
// directional light along the view, so that its middle is the material's colour and its
// rim darker.
constexpr Box kMeshBox{336, 48, 560, 224};
constexpr uint32_t kMaterialColour = 0xFFFFCC33;
// A quad through a vertex program that multiplies its colour by a constant.
constexpr Box kProgramBox{80, 256, 304, 432};
constexpr uint32_t kProgramVertexColour = 0xFF4080C0;
constexpr float kProgramScale[4] = {1.0f, 0.5f, 1.0f, 1.0f};
constexpr uint32_t kProgramColour = 0xFF4040C0;
// A quad through a register-combiner pixel shader that inverts its colour.
constexpr Box kCombinerBox{336, 256, 560, 432};
constexpr uint32_t kCombinerVertexColour = 0xFF30E060;
constexpr uint32_t kCombinerColour = 0xFFCF1F9F;

constexpr uint32_t kDiscFileBytes = 0x1800;
constexpr uint32_t kSaveBytes = 0x200;
constexpr uint32_t kSineHertz = 750;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kSineFrames = 24000;  // half a second: a whole number of periods
constexpr int16_t kSineAmplitude = 12000;
// The Xbox ADPCM buffer: a quieter sine at three times the frequency, 64 blocks of 64 frames
// (a whole number of its periods), each block a 4-byte header holding its first frame and 32
// bytes of nibbles for the next 64 (the last of which the next block's header repeats).
constexpr uint32_t kAdpcmHertz = 2250;
constexpr uint32_t kAdpcmBlocks = 64;
constexpr uint32_t kAdpcmBlockBytes = 36;
constexpr uint32_t kAdpcmBlockFrames = 64;
constexpr int16_t kAdpcmAmplitude = 6000;
// The stream: a 16-bit sine at twice the PCM one's frequency, fed in packets of 40 ms
// (a whole number of its periods), each sent again by a thread of the title's once the
// stream has played it and signalled its event.
constexpr uint32_t kStreamHertz = 1500;
constexpr uint32_t kStreamPackets = 4;
constexpr uint32_t kStreamPacketFrames = 1920;
constexpr int16_t kStreamAmplitude = 4000;

constexpr uint8_t DiscFileByte(uint32_t i) {
  return static_cast<uint8_t>(i * 7 + (i >> 8) + 3);
}
constexpr uint8_t SaveByte(uint32_t i) {
  return static_cast<uint8_t>(0xA5 ^ (i * 13 + 1));
}

// The title's working records in its data section.
struct TitleState : GuestRecord<0x100> {
  auto event() const { return Field<u32, 0x00>(); }
  auto worker() const { return Field<u32, 0x04>(); }
  auto worker_woke() const { return Field<u32, 0x08>(); }
  auto file() const { return Field<u32, 0x0C>(); }
  auto io_status() const { return Field<IoStatusBlock, 0x10>(); }
  auto attributes() const { return Field<ObjectAttributes, 0x18>(); }
  auto name() const { return Field<AnsiString, 0x24>(); }
  auto device() const { return Field<u32, 0x2C>(); }
  auto direct_sound() const { return Field<u32, 0x30>(); }
  auto sound_buffer() const { return Field<u32, 0x34>(); }
  auto adpcm_buffer() const { return Field<u32, 0x68>(); }
  auto pad() const { return Field<u32, 0x38>(); }
  auto a_frames() const { return Field<u32, 0x3C>(); }
  auto input() const { return Field<u8[24], 0x40>(); }  // XInputGetState's packet and pad
  auto link() const { return Field<AnsiString, 0x58>(); }
  auto target() const { return Field<AnsiString, 0x60>(); }
  auto stream() const { return Field<u32, 0x6C>(); }
  auto vertex_shader() const { return Field<u32, 0x70>(); }
  auto pixel_shader() const { return Field<u32, 0x74>(); }
  auto texels() const { return Field<u32, 0x78>(); }  // contiguous memory
  auto stream_stopping() const { return Field<u32, 0x7C>(); }
  auto packet_status() const { return Field<u32[kStreamPackets], 0x80>(); }
  auto packet_events() const { return Field<u32[kStreamPackets], 0x90>(); }
  auto feeder() const { return Field<u32, 0xA0>(); }
};

// The Direct3D 8 light and material as the title hands them to the device.
struct LightRecord : GuestRecord<104> {
  auto type() const { return Field<u32, 0>(); }
  auto diffuse() const { return Field<f32[4], 4>(); }
  auto direction() const { return Field<f32[3], 64>(); }
};
struct MaterialRecord : GuestRecord<68> {
  auto diffuse() const { return Field<f32[4], 0>(); }
};

// The vertices of the title's draws.
struct ScreenVertex : GuestRecord<20> {  // pre-transformed, coloured
  auto position() const { return Field<f32[4], 0>(); }
  auto colour() const { return Field<u32, 16>(); }
};
struct TexturedVertex : GuestRecord<24> {  // pre-transformed, one set of coordinates
  auto position() const { return Field<f32[4], 0>(); }
  auto coordinates() const { return Field<f32[2], 16>(); }
};
struct MeshVertex : GuestRecord<24> {  // position and normal
  auto position() const { return Field<f32[3], 0>(); }
  auto normal() const { return Field<f32[3], 12>(); }
};
constexpr Guest<TitleState> kState{kData};
constexpr uint32_t kDpc = kData + 0x100;           // 28 bytes
constexpr uint32_t kTimer = kData + 0x120;         // 40 bytes
constexpr uint32_t kParameters = kData + 0x180;    // present parameters, 68 bytes
constexpr uint32_t kWaveFormat = kData + 0x200;    // 18 bytes
constexpr uint32_t kBufferDesc = kData + 0x220;    // 20 bytes
constexpr uint32_t kAdpcmFormat = kData + 0x240;   // 20 bytes: 18, then the samples a block
constexpr uint32_t kAdpcmDesc = kData + 0x260;     // 20 bytes
constexpr uint32_t kStreamDesc = kData + 0x280;    // 24 bytes
constexpr uint32_t kStreamFormat = kData + 0x2A0;  // 18 bytes
constexpr uint32_t kPackets = kData + 0x2C0;       // kStreamPackets packet records
constexpr uint32_t kTexture = kData + 0x320;       // the texture's resource header
constexpr uint32_t kLight = kData + 0x340;         // 104 bytes
constexpr uint32_t kMaterial = kData + 0x3C0;      // 68 bytes
constexpr uint32_t kIdentity = kData + 0x400;      // the world and view matrix
constexpr uint32_t kProjection = kData + 0x440;
constexpr uint32_t kProgramConstant = kData + 0x480;  // kProgramScale
constexpr uint32_t kDeclaration = kData + 0x4A0;      // the vertex program's stream layout
constexpr uint32_t kFunction = kData + 0x4C0;         // its header and instructions
constexpr uint32_t kDefinition = kData + 0x500;       // the combiner program, 240 bytes
constexpr uint32_t kTexturedQuad = kData + 0x600;     // four TexturedVertex
constexpr uint32_t kProgramQuad = kData + 0x680;      // four ScreenVertex
constexpr uint32_t kCombinerQuad = kData + 0x700;     // four ScreenVertex
constexpr uint32_t kMesh = kData + 0x780;             // nine MeshVertex
constexpr uint32_t kMeshIndices = kData + 0x880;      // 24 u16
constexpr uint32_t kFileBuffer = kData + 0x1000;      // room for the disc file
constexpr uint32_t kStreamData = 0x348000;  // kStreamPackets x kStreamPacketFrames samples
constexpr uint32_t kSine = 0x350000;        // kSineFrames 16-bit samples
constexpr uint32_t kAdpcm = 0x35C000;       // kAdpcmBlocks blocks

// The executable: sections, kernel thunks, TLS and library versions, entry kEntry.
std::vector<uint8_t> TitleXbe();
// A disc image holding default.xbe and the disc file.
void WriteTitleDisc(const std::filesystem::path& path);

}  // namespace qv::synthetic_title
