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
constexpr uint32_t kImageEnd = 0x360000;

// The title's own functions.
constexpr uint32_t kEntry = 0x300000;       // cdecl void()
constexpr uint32_t kWorker = 0x300010;      // stdcall u32(u32 event handle)
constexpr uint32_t kDpcRoutine = 0x300020;  // stdcall void(dpc, context, argument 1, 2)
// Where the image binds the library entries that have no address in the game's table.
constexpr uint32_t kSetVertexShader = 0x300100;
constexpr uint32_t kDrawVerticesUP = 0x300110;
constexpr uint32_t kSetGpuRegister = 0x300120;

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
constexpr uint32_t kQuadColour = 0xFF30E060;  // a quad over the middle of the picture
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
};
constexpr Guest<TitleState> kState{kData};
constexpr uint32_t kDpc = kData + 0x100;          // 28 bytes
constexpr uint32_t kTimer = kData + 0x120;        // 40 bytes
constexpr uint32_t kParameters = kData + 0x180;   // present parameters, 68 bytes
constexpr uint32_t kWaveFormat = kData + 0x200;   // 18 bytes
constexpr uint32_t kBufferDesc = kData + 0x220;   // 20 bytes
constexpr uint32_t kAdpcmFormat = kData + 0x240;  // 20 bytes: 18, then the samples a block
constexpr uint32_t kAdpcmDesc = kData + 0x260;    // 20 bytes
constexpr uint32_t kQuad = kData + 0x300;         // four pre-transformed coloured vertices
constexpr uint32_t kFileBuffer = kData + 0x1000;  // room for the disc file
constexpr uint32_t kSine = 0x350000;              // kSineFrames 16-bit samples
constexpr uint32_t kAdpcm = 0x35C000;             // kAdpcmBlocks blocks

// The executable: sections, kernel thunks, TLS and library versions, entry kEntry.
std::vector<uint8_t> TitleXbe();
// A disc image holding default.xbe and the disc file.
void WriteTitleDisc(const std::filesystem::path& path);

}  // namespace qv::synthetic_title
