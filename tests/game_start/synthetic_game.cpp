// The synthetic game's start-up: the rows of what the console's start-up and C runtime do
// for the game, which no row of the game's code holds, and the game's image, registered in
// place of the synthetic title's. The entry runs the static initialisers the game's texts
// name, then game::Main (0, 0, 0), then the exit path. The C runtime's heap routines are
// marked stand-ins: each logs a line of its own the first time it answers.

#include "tests/game_start/synthetic_game.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "base/log.h"
#include "boot/release.h"
#include "d3d/device_creation.h"
#include "d3d/draws.h"
#include "d3d/pixel_shaders.h"
#include "d3d/resources.h"
#include "d3d/textures.h"
#include "d3d/transforms.h"
#include "d3d/vertex_shaders.h"
#include "engine/core/image_data.h"
#include "engine/testing/library_resources.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/matrix.h"
#include "game/bodies/level_ring_effect.h"
#include "game/camera/camera_state.h"
#include "game/commands/child_records.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/child_list_node.h"
#include "game/records/world_root.h"
#include "game/testing/game_ledger.h"
#include "input/xapi.h"
#include "netplay/lockstep_hash.h"
#include "runtime/float_watch.h"
#include "runtime/guest.h"
#include "runtime/guest_strings.h"
#include "runtime/image_reads.h"
#include "runtime/kernel/guest_format.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/trap.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "symbols/table.h"
#include "tests/game_start/drive_call_site.h"
#include "tests/game_start/start_up_support.h"

namespace qv::game_start {
namespace {

const uint32_t kNoResumePoints[] = {0};

constexpr u32 kMemReserve = 0x2000;
constexpr u32 kMemCommit = 0x1000;
constexpr u32 kPageReadWrite = 0x04;
// A block's header: the size asked, a word that tells a live block from a freed one, the
// next freed block while it is freed, and the room it holds.
constexpr u32 kBlockHeader = 16;
constexpr u32 kLiveMark = 0x4C495645;
constexpr u32 kFreedMark = 0x46524545;

}  // namespace

namespace {

// A stand-in of a screen class's table slot, logged once by the screen and slot.
void MarkedSlot(Env& g, u32 screen_id, u32 slot) {
  const u32 index = kFirstSlotMark + testing::kScreenSlots * screen_id + slot;
  const u32 word = kStandInsSeen + 4 * (index / 32);
  const u32 bit = 1u << (index % 32);
  const u32 seen = g.Load<u32>(word);
  if ((seen & bit) != 0) return;
  g.Store<u32>(word, seen | bit);
  log::Write(log::Severity::kInfo,
             "game start: marked stand-in slot %u of screen %u's class answers for the image", slot,
             screen_id);
}

bool StartHeap(Env& g) {
  const u32 base_at = kHeapBase, size_at = kHeapEnd;
  g.Store<u32>(base_at, 0);
  g.Store<u32>(size_at, kHeapBytes);
  const u32 status = g.Call(Kernel<u32(u32, u32, u32, u32, u32)>(g, kNtAllocateVirtualMemory),
                            base_at, 0, size_at, kMemReserve | kMemCommit, kPageReadWrite);
  if (status >= 0x80000000u) {
    log::Write(log::Severity::kError, "game start: no heap (%08X)", status);
    return false;
  }
  g.Store<u32>(kHeapEnd, g.Load<u32>(kHeapBase) + g.Load<u32>(kHeapEnd));
  g.Store<u32>(kHeapNext, g.Load<u32>(kHeapBase));
  g.Store<u32>(kHeapLive, 0);
  g.Store<u32>(kHeapFree, 0);
  g.Store<u32>(kRandSeed, 1);
  return true;
}

// A block of at least `size` bytes, 16-aligned, zeroed as the console's fresh pages are; 0
// when the heap is full. A freed block is taken again, first fit, by a request it holds, so
// that a long run's frames that allocate and free do not use the heap up.
u32 Allocate(Env& g, u32 size) {
  const u32 wanted = (std::max<u32>(size, 1) + 15) & ~15u;
  for (u32 link = kHeapFree, block = g.Load<u32>(link); block != 0;
       link = block - kBlockHeader + 8, block = g.Load<u32>(link)) {
    if (g.Load<u32>(block - kBlockHeader + 12) < wanted) continue;
    g.Store<u32>(link, g.Load<u32>(block - kBlockHeader + 8));
    g.Store<u32>(block - kBlockHeader, size);
    g.Store<u32>(block - kBlockHeader + 4, kLiveMark);
    std::memset(g.mem + block, 0, size);
    g.Store<u32>(kHeapLive, g.Load<u32>(kHeapLive) + 1);
    return block;
  }
  const u32 block = g.Load<u32>(kHeapNext) + kBlockHeader;
  const uint64_t end = uint64_t{block} + wanted;
  if (end > g.Load<u32>(kHeapEnd)) {
    log::Write(log::Severity::kError, "game start: the heap is full (%u bytes asked)", size);
    return 0;
  }
  g.Store<u32>(kHeapNext, static_cast<u32>(end));
  g.Store<u32>(block - kBlockHeader, size);
  g.Store<u32>(block - kBlockHeader + 4, kLiveMark);
  g.Store<u32>(block - kBlockHeader + 12, wanted);
  g.Store<u32>(kHeapLive, g.Load<u32>(kHeapLive) + 1);
  return block;
}

void Release(Env& g, u32 block) {
  if (block == 0) return;
  if (g.Load<u32>(block - kBlockHeader + 4) != kLiveMark) {
    log::Write(log::Severity::kError, "game start: free of %08X, which is no live block", block);
    return;
  }
  g.Store<u32>(block - kBlockHeader + 4, kFreedMark);
  g.Store<u32>(block - kBlockHeader + 8, g.Load<u32>(kHeapFree));
  g.Store<u32>(kHeapFree, block);
  g.Store<u32>(kHeapLive, g.Load<u32>(kHeapLive) - 1);
}

u32 Malloc(Env& g, u32 size) {
  Marked(g, 0, sym::game::CrtMalloc.address);
  return Allocate(g, size);
}
void Free(Env& g, u32 block) {
  Marked(g, 1, sym::game::CrtFree.address);
  Release(g, block);
}
u32 Realloc(Env& g, u32 block, u32 size) {
  Marked(g, 2, sym::game::CrtRealloc.address);
  if (block == 0) return Allocate(g, size);
  const u32 old_size = g.Load<u32>(block - kBlockHeader);
  const u32 moved = Allocate(g, size);
  if (moved == 0) return 0;
  std::memmove(g.mem + moved, g.mem + block, std::min(old_size, size));
  Release(g, block);
  return moved;
}
u32 OperatorNew(Env& g, u32 size) {
  Marked(g, 3, sym::game::CrtOperatorNew.address);
  return Allocate(g, size);
}
void OperatorDelete(Env& g, u32 block) {
  Marked(g, 4, sym::game::CrtOperatorDelete.address);
  Release(g, block);
}

// The console library's routines the runtime keeps no replacement of: what their callers'
// texts count as success.
void SetPushBufferSize(Env& g, u32, u32) {
  Marked(g, 5, sym::game::SdkSetPushBufferSize.address);
}

// The video answers: an AV pack other than the high-definition one, a standard other than
// PAL-I and no video flag, which the engine start's text takes to interlaced 60 Hz at the
// engine's default mode.
u32 XGetAVPack(Env& g) {
  Marked(g, 13, sym::game::SdkXGetAVPack.address);
  return 0;
}
u32 XGetVideoStandard(Env& g) {
  Marked(g, 14, sym::game::SdkXGetVideoStandard.address);
  return 1;
}
u32 XGetVideoFlags(Env& g) {
  Marked(g, 15, sym::game::SdkXGetVideoFlags.address);
  return 0;
}

// No audio flag: the console's default speaker setting.
u32 XGetAudioFlags(Env& g) {
  Marked(g, 26, sym::game::SdkXGetAudioFlags.address);
  return 0;
}

// The devices of a type: the connected bits of its record, which the runtime's controller
// service keeps. The query clears the type's change bits: the devices it reports are not
// reported again as insertions.
u32 XGetDevices(Env& g, u32 type) {
  Marked(g, 31, sym::game::SdkXGetDevices.address);
  const xapi::DeviceType record = g[Guest<xapi::DeviceType>{type}];
  const u32 connected = record.connected();
  record.previous() = connected;
  record.changed() = 0;
  return connected;
}

// The changes of a type since the last query, each reported once: a changed port connected
// now was inserted, one connected at the last query was removed (a port pulled and plugged
// back in between is both). Non-zero when there was a change.
u32 XGetDeviceChanges(Env& g, u32 type, u32 insertions, u32 removals) {
  Marked(g, 35, sym::game::SdkXGetDeviceChanges.address);
  const xapi::DeviceType record = g[Guest<xapi::DeviceType>{type}];
  const u32 changed = record.changed();
  const u32 connected = record.connected();
  g.Store<u32>(insertions, changed & connected);
  g.Store<u32>(removals, changed & record.previous());
  record.previous() = connected;
  record.changed() = 0;
  return changed != 0 ? 1 : 0;
}

// A pad's capabilities: the callers keep going whatever the answer; the record is left as
// it is.
u32 XInputGetCapabilities(Env& g, u32, u32) {
  Marked(g, 32, sym::game::SdkXInputGetCapabilities.address);
  return 0;
}

// The console's millisecond tick count: the kernel's tick variable, which the game imports by
// address, so the game's frames see time pass.
u32 GetTickCount(Env& g) {
  Marked(g, 34, sym::game::SdkGetTickCount.address);
  return g.Load<u32>(g.Load<u32>(kThunkTable + 4 * kKeTickCount));
}

// The console's one adapter with one display mode, 640 x 480 at 60 Hz, 32-bit linear
// X8R8G8B8, which the engine's device layer lists as its only mode.
constexpr u32 kLinearX8R8G8B8 = 0x1E;
u32 GetAdapterCount(Env& g) {
  Marked(g, 16, sym::game::SdkGetAdapterCount.address);
  return 1;
}
u32 GetAdapterModeCount(Env& g, u32) {
  Marked(g, 17, sym::game::SdkGetAdapterModeCount.address);
  return 1;
}
u32 EnumAdapterModes(Env& g, u32, u32 mode, u32 out) {
  Marked(g, 18, sym::game::SdkEnumAdapterModes.address);
  if (mode != 0) return 0x8876086C;  // an invalid call
  const u32 words[5] = {640, 480, 60, 0, kLinearX8R8G8B8};
  for (u32 i = 0; i < 5; ++i) g.Store<u32>(out + 4 * i, words[i]);
  return 0;
}

// A resource's release drops one of the title's references (the low half of its common
// word) and gives those left; the runtime's device keeps its own.
u32 ResourceRelease(Env& g, u32 resource) {
  Marked(g, 19, sym::game::SdkResourceRelease.address);
  const u32 common = g.Load<u32>(resource);
  const u32 count = common & 0xFFFF;
  if (count == 0) return 0;
  g.Store<u32>(resource, common - 1);
  return count - 1;
}

// The library's count of the device's references to a resource, in its common word; a
// surface of a texture counts on its parent too.
constexpr u32 kDeviceReference = 0x00080000;
constexpr u32 kResourceTypeBits = 0x00070000;
constexpr u32 kSurfaceType = 0x00050000;
void CountDeviceReference(Env& g, u32 resource, u32 step) {
  const d3d::ResourceHeader header = g[Guest<d3d::ResourceHeader>{resource}];
  header.common() += step;
  if ((header.common() & kResourceTypeBits) != kSurfaceType) return;
  const u32 parent = g.Load<u32>(resource + 20);
  if (parent != 0) g[Guest<d3d::ResourceHeader>{parent}].common() += step;
}
void AddDeviceReference(Env& g, u32 resource) {
  Marked(g, 36, d3d::kAddDeviceReference.address);
  CountDeviceReference(g, resource, kDeviceReference);
}
void DropDeviceReference(Env& g, u32 resource) {
  Marked(g, 37, d3d::kDropDeviceReference.address);
  CountDeviceReference(g, resource, 0u - kDeviceReference);
}

// The depth bias: a device state of the console's library that the runtime's device does not
// take; set, it answers success.
u32 SetRenderStateZBias(Env& g, u32) {
  Marked(g, 20, sym::game::SdkDeviceSetRenderStateZBias.address);
  return 0;
}

// The debug print hands its text to the debugger and ends in a debug break, which stops the
// game: the run's log keeps the text and the engine's pending error beside it.
void DebugPrint(Env& g, u32 text) {
  Marked(g, 21, sym::game::SdkDebugPrint.address);
  const u32 error = game::kEngineGlobals + g.Load<u32>(game::kErrorModuleOffset);
  log::Write(log::Severity::kError, "game start: debug print \"%s\", engine error %08X %08X",
             ReadGuestCString(g.mem, text, 256).c_str(), g.Load<u32>(error),
             g.Load<u32>(error + 4));
  dispatch::GuestTrap(g.ctx, g.mem, sym::game::SdkDebugPrint.address, "debug break");
}

// The library's resources in contiguous memory, which the graphics unit reads.
u32 Contiguous(Env& g, u32 bytes) {
  const u32 at = g.Call(Kernel<u32(u32)>(g, kMmAllocateContiguousMemory), bytes);
  if (at != 0) std::memset(g.mem + at, 0, bytes);
  return at;
}
u32 CreateTexture(Env& g, u32 width, u32 height, u32, u32 levels, u32, u32 format, u32) {
  Marked(g, 22, sym::game::SdkDeviceCreateTexture.address);
  const u32 texture = Contiguous(g, testing::LibraryTextureBytes(width, height, levels));
  if (texture != 0) testing::LayLibraryTexture(g, texture, width, height, levels, format);
  return texture;
}
u32 TextureLockRect(Env& g, u32 texture, u32 level, u32 locked, u32 a, u32 b) {
  Marked(g, 23, sym::game::SdkTextureLockRect.address);
  return testing::LibraryTextureLockRect(g, texture, level, locked, a, b);
}
// A surface as the library's creation worker lays it: a surface's resource header of one
// reference and its pixels after it, 4 bytes a pixel at the library's 64-byte pitch, in the
// linear format the caller names.
u32 CreateImageSurface(Env& g, u32 width, u32 height, u32, u32 format) {
  Marked(g, 43, sym::game::SdkCreateImageSurface.address);
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return 0;
  const u32 pitch = (width * 4 + 63) & ~63u;
  const u32 surface = Contiguous(g, 64 + pitch * height);
  if (surface == 0) return 0;
  const d3d::SurfaceHeader h = g[Guest<d3d::SurfaceHeader>{surface}];
  h.common() = testing::kLibrarySurfaceCommon;
  h.data() = memory::VirtualToPhysical(surface + 64);
  h.format() = format << 8 | testing::kLibraryLinearSurfaceBits;
  h.size() = (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24;
  return surface;
}
u32 TextureGetSurfaceLevel(Env& g, u32 texture, u32 level) {
  Marked(g, 47, sym::game::SdkTextureGetSurfaceLevel.address);
  const u32 surface = Contiguous(g, d3d::SurfaceHeader::kSize);
  if (surface != 0) testing::LayLibraryTextureSurface(g, surface, texture, level);
  return surface;
}
u32 CreateVertexBuffer(Env& g, u32 length) {
  Marked(g, 24, sym::game::SdkCreateVertexBuffer.address);
  const u32 buffer = Contiguous(g, testing::kLibraryVertexBufferHeader + length);
  if (buffer != 0) testing::LayLibraryVertexBuffer(g, buffer);
  return buffer;
}
u32 VertexBufferLock(Env& g, u32 buffer, u32 flags) {
  Marked(g, 25, sym::game::SdkVertexBufferLock.address);
  return testing::LibraryVertexBufferLock(g, buffer, flags);
}

// The C runtime's string routines, computed in place as the game's own code computes them.
u32 Strcpy(Env& g, u32 destination, u32 source) {
  Marked(g, 6, sym::game::CrtStrcpy.address);
  return game::GuestStrcpy(g, destination, source);
}
u32 Strncpy(Env& g, u32 destination, u32 source, u32 count) {
  Marked(g, 7, sym::game::CrtStrncpy.address);
  return game::GuestStrncpy(g, destination, source, count);
}
u32 Strcat(Env& g, u32 destination, u32 source) {
  Marked(g, 8, sym::game::CrtStrcat.address);
  return game::GuestStrcat(g, destination, source);
}
u32 Strncat(Env& g, u32 destination, u32 source, u32 count) {
  Marked(g, 9, sym::game::CrtStrncat.address);
  return game::GuestStrncat(g, destination, source, count);
}
u32 Strstr(Env& g, u32 text, u32 needle) {
  Marked(g, 10, sym::game::CrtStrstr.address);
  return game::GuestStrstr(g, text, needle);
}
u32 Strcmp(Env& g, u32 a, u32 b) {
  Marked(g, 11, sym::game::CrtStrcmp.address);
  return static_cast<u32>(game::GuestStrcmp(g, a, b));
}
u32 Strlen(Env& g, u32 text) {
  Marked(g, 12, sym::game::CrtStrlen.address);
  return game::GuestStrlen(g, text);
}

// The slots of the screens' class tables that no text fills answer as methods that do
// nothing: none of the controller's calls of them reads an answer, and each screen's text
// lists the methods that carry all it does.
template <u32 kScreenId>
void EmptyScreenOpen(Env& g, u32, u32) {
  MarkedSlot(g, kScreenId, 0);
}
template <u32 kScreenId, u32 kSlot>
void EmptyScreenSlot(Env& g, u32) {
  MarkedSlot(g, kScreenId, kSlot);
}

// The free space of a drive: the hard disk's and any drive's the same, room for every saved
// game the front end makes.
constexpr uint64_t kFreeBytes = 512ull << 20;
constexpr uint64_t kDriveBytes = 8ull << 30;
u32 GetDiskFreeSpaceEx(Env& g, u32, u32 free_to_caller, u32 total, u32 total_free) {
  Marked(g, 41, sym::game::SdkGetDiskFreeSpaceExA.address);
  for (const auto& [out, bytes] :
       {std::pair{free_to_caller, kFreeBytes}, std::pair{total, kDriveBytes},
        std::pair{total_free, kFreeBytes}}) {
    if (out == 0) continue;
    g.Store<u32>(out, static_cast<u32>(bytes));
    g.Store<u32>(out + 4, static_cast<u32>(bytes >> 32));
  }
  return 1;
}

// The C runtime's sort: an insertion sort through the caller's comparison, which orders what
// the comparison orders (the library's order of equal elements no text gives).
void Qsort(Env& g, u32 base, u32 count, u32 size, u32 comparison) {
  Marked(g, 42, sym::game::CrtQsort.address);
  const GuestFn<s32(u32, u32)> compare{comparison};
  std::vector<uint8_t> held(size);
  for (u32 i = 1; i < count; ++i) {
    for (u32 j = i; j > 0; --j) {
      const u32 a = base + (j - 1) * size;
      const u32 b = a + size;
      if (g.Call(compare, a, b) <= 0) break;
      std::memcpy(held.data(), g.mem + a, size);
      std::memmove(g.mem + a, g.mem + b, size);
      std::memcpy(g.mem + b, held.data(), size);
    }
  }
}

// The player's frame of the stand-ins, with the run's probe of its moves: where the actor is
// at fixed frames of play.
void ProbedPlayerFrame(Env& g, u32 player) {
  // The level has loaded: a place that made a NaN in the load and makes one in play is logged
  // again.
  if (g.Load<u32>(kPlayerFrames) == 0) dispatch::BeginFloatWatchPhase("play");
  PlayerFrame(g, player);
  const u32 frame = g.Load<u32>(kPlayerFrames);
  // The pad script's frames are the run's: the test times its presses in play from this.
  if (frame == 1) {
    log::Write(log::Severity::kInfo, "game start: play begins at frame %llu of the run",
               static_cast<unsigned long long>(kernel::FixedClockFrameCount().load()));
  }
  // Two runs under lockstep compare the console's memory here.
  if (frame == kHashFrame) {
    // None of the game's reading: not traced.
    const memory::ImageReadsPause pause;
    uint64_t hash = netplay::kHashSeed;
    for (uint32_t slice = 0; slice < netplay::kHashSlices; ++slice)
      hash = netplay::HashGuestMemorySlice(slice, hash);
    log::Write(log::Severity::kInfo, "game start: frame %u of play, guest memory hash %016llX",
               frame, static_cast<unsigned long long>(hash));
  }
  const game::ActorRecord a = g[Guest<game::ActorRecord>{player}];
  // While the actor moves to a target (it waits for its action's clip to end), each frame its
  // place and the two it moves between.
  if ((a.flags() & 1) != 0) {
    const auto at = [](const auto& v) {
      return std::array<double, 3>{f32{v[0]}, f32{v[1]}, f32{v[2]}};
    };
    const std::array<double, 3> p = at(a.position()), from = at(a.position_a()),
                                to = at(a.position_b());
    log::Write(log::Severity::kInfo,
               "game start: frame %u of play, the actor moving at %.4f %.4f %.4f from %.4f %.4f "
               "%.4f to %.4f %.4f %.4f, the clock at %u ms",
               frame, p[0], p[1], p[2], from[0], from[1], from[2], to[0], to[1], to[2],
               u32{g[game::CurrentWorldRoot(g)].time()});
  }
  const bool probe = frame == 1 || frame % kPlaceEvery == 0;
  const bool shot = std::find(std::begin(kLevelShotFrames), std::end(kLevelShotFrames), frame) !=
                    std::end(kLevelShotFrames);
  if (!probe && !shot) return;
  if (probe) {
    log::Write(log::Severity::kInfo, "game start: frame %u of play, the actor at %.3f %.3f %.3f",
               frame, static_cast<double>(f32{a.position()[0]}),
               static_cast<double>(f32{a.position()[1]}),
               static_cast<double>(f32{a.position()[2]}));
  }
  // The engine camera the level's camera places: its view matrix, by rows (right, up, at,
  // position), which takes a point of the world to the screen.
  if (const u32 camera = game::CameraStateRecord(g).camera(); camera != 0) {
    const game::Matrix v = g[g[Guest<game::Camera>{camera}].view()];
    const auto row = [](const auto& r) {
      return std::array<double, 3>{f32{r[0]}, f32{r[1]}, f32{r[2]}};
    };
    const std::array<double, 3> rows[4] = {row(v.right()), row(v.up()), row(v.at()),
                                           row(v.position())};
    log::Write(log::Severity::kInfo,
               "game start: frame %u of play, the camera's view %.6g %.6g %.6g / %.6g %.6g %.6g / "
               "%.6g %.6g %.6g / %.6g %.6g %.6g",
               frame, rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2],
               rows[2][0], rows[2][1], rows[2][2], rows[3][0], rows[3][1], rows[3][2]);
  }
  // The level's ring effect: its state and the radius and height its colours and rings take.
  if (shot) {
    const u32 manager = g[game::CurrentWorldRoot(g)].level_objects().Get().address;
    const u32 ring = manager != 0 ? g[Guest<game::LevelObjectManager>{manager}].ring_effect() : 0u;
    if (ring != 0) {
      const game::LevelRingEffect r = g[Guest<game::LevelRingEffect>{ring}];
      log::Write(log::Severity::kInfo,
                 "game start: frame %u of play, the ring effect in state %d at radius %.4f and "
                 "height %.4f",
                 frame, s32{r.state()}, static_cast<double>(f32{r.radius()}),
                 static_cast<double>(f32{r.height()}));
    }
  }
  // Where the actor's model stands: its last placed position, beside the actor.
  if (shot) {
    log::Write(log::Severity::kInfo,
               "game start: frame %u of play, the actor's model at %.4f %.4f %.4f, the actor at "
               "%.4f %.4f %.4f",
               frame, static_cast<double>(f32{a.model_position()[0]}),
               static_cast<double>(f32{a.model_position()[1]}),
               static_cast<double>(f32{a.model_position()[2]}),
               static_cast<double>(f32{a.position()[0]}), static_cast<double>(f32{a.position()[1]}),
               static_cast<double>(f32{a.position()[2]}));
  }
  if (!probe) return;
  // The level's mover: where it last placed its child and how often its trigger's actions
  // were taken (its element's count).
  const u32 owner = g[game::CurrentWorldRoot(g)].child_list_owner().Get().address;
  for (u32 child = g.Call(sym::game::ChildListFirst, owner); child != 0;
       child = g.Call(sym::game::ChildListNext, owner, child)) {
    const game::ChildListNode c = g[Guest<game::ChildListNode>{child}];
    if (c.has_mover() == 0 || c.mover() == 0 || c.first_element() == 0) continue;
    const game::ChildMover m = g[Guest<game::ChildMover>{c.mover()}];
    const game::ChildElement e = g[Guest<game::ChildElement>{c.first_element()}];
    log::Write(log::Severity::kInfo,
               "game start: frame %u of play, the mover at %.3f %.3f %.3f, its trigger's "
               "actions taken %u",
               frame, static_cast<double>(f32{m.last_position()[0]}),
               static_cast<double>(f32{m.last_position()[1]}),
               static_cast<double>(f32{m.last_position()[2]}), u32{e.counters()});
  }
}

// The C runtime's formatters, through the runtime's guest formatter; the variable arguments
// of sprintf follow its buffer and format.
s32 WriteFormatted(Env& g, u32 buffer, u32 format, u32 arguments) {
  std::string text;
  kernel::FormatGuestText(g.mem, text, format, arguments, false);
  WriteGuestCString(g, buffer, text);
  return static_cast<s32>(text.size());
}
s32 Sprintf(Env& g, const kernel::Args& args, u32 buffer, u32 format) {
  Marked(g, 38, sym::game::CrtSprintf.address);
  return WriteFormatted(g, buffer, format, args.Esp() + 12);
}
s32 Vsprintf(Env& g, u32 buffer, u32 format, u32 arguments) {
  Marked(g, 39, sym::game::CrtVsprintf.address);
  return WriteFormatted(g, buffer, format, arguments);
}

// The console library's call that returns to 0x12CB1F, whose body no text gives, finds the
// synthetic console's drive: its answer is success.
constexpr u32 kDriveCallAnswer = 0;

// The console's start-up for the game: the call a missing drive fails and the site after it,
// the heap, the static objects the texts name, main, then the exit path.
void Entry(Env& g) {
  if (!GoesOnAfterDriveCall(g, kDriveCallAnswer)) {
    log::Write(log::Severity::kError, "game start: no Xbox drive, the start-up stops");
  } else if (StartHeap(g)) {
    g.Call(sym::game::ShellConstruct, game::kShellObject.address);
    log::Write(log::Severity::kInfo, "game start: static objects constructed");
    g.Call(sym::game::Main, 0u, 0u, 0u);
    log::Write(log::Severity::kInfo, "%.*s, %u heap blocks live",
               static_cast<int>(kMainReturned.size()), kMainReturned.data(),
               g.Load<u32>(kHeapLive));
  }
  g.Call(Kernel<void()>(g, kHalInitiateShutdown));
}

// The device entries the runtime replaces whose entries in the image no text gives: bound at
// the stand-ins the engine's calls reach, as the game's library binds them at its entries.
#define QV_D3D_STAND_IN_ROW(symbol, adapter, function) \
  QV_REPLACEMENT_ROW(sym::game::symbol.address, adapter, d3d::function, Entry::kRuntime)

#define QV_SCREEN_SLOT_ROW(id, slot)                                   \
  ::qv::dispatch::Row(testing::ScreenSlotStandIn(id, slot),            \
                      Thiscall<game_start::EmptyScreenSlot<id, slot>>, \
                      "screen " #id " slot " #slot)
#define QV_SCREEN_SLOT_ROWS(id)                                                            \
  ::qv::dispatch::Row(testing::ScreenSlotStandIn(id, 0),                                   \
                      Thiscall<game_start::EmptyScreenOpen<id>>, "screen " #id " slot 0"), \
      QV_SCREEN_SLOT_ROW(id, 1), QV_SCREEN_SLOT_ROW(id, 2), QV_SCREEN_SLOT_ROW(id, 3),     \
      QV_SCREEN_SLOT_ROW(id, 4), QV_SCREEN_SLOT_ROW(id, 5), QV_SCREEN_SLOT_ROW(id, 6),     \
      QV_SCREEN_SLOT_ROW(id, 7), QV_SCREEN_SLOT_ROW(id, 8)

const dispatch::RegisterRows kRows{
    // The main menu, the name entry, the splash screen, the pause screen, the storage check
    // and the level launch screen.
    QV_SCREEN_SLOT_ROWS(1),
    QV_SCREEN_SLOT_ROWS(3),
    QV_SCREEN_SLOT_ROWS(9),
    QV_SCREEN_SLOT_ROWS(13),
    QV_SCREEN_SLOT_ROWS(17),
    QV_SCREEN_SLOT_ROWS(22),

    QV_D3D_STAND_IN_ROW(SdkDeviceSetTexture, Stdcall, hle_D3DDevice_SetTexture),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetPalette, Stdcall, hle_D3DDevice_SetPalette),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetVertexShader, Stdcall, hle_D3DDevice_SetVertexShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetPixelShader, Stdcall, hle_D3DDevice_SetPixelShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceDrawIndexedVerticesUP, Stdcall,
                        hle_D3DDevice_DrawIndexedVerticesUP),
    QV_D3D_STAND_IN_ROW(SdkDeviceDrawVertices, Stdcall, hle_D3DDevice_DrawVertices),
    QV_D3D_STAND_IN_ROW(SdkDeviceDrawVerticesUP, Stdcall, hle_D3DDevice_DrawVerticesUP),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetMaterial, Stdcall, hle_D3DDevice_SetMaterial),
    QV_D3D_STAND_IN_ROW(SdkDeviceCreatePixelShader, Stdcall, hle_D3DDevice_CreatePixelShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceCreateVertexShader, Stdcall, hle_D3DDevice_CreateVertexShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceDeletePixelShader, Stdcall, hle_D3DDevice_DeletePixelShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceDeleteVertexShader, Stdcall, hle_D3DDevice_DeleteVertexShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetPixelShaderConstant, Stdcall,
                        hle_D3DDevice_SetPixelShaderConstant),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetVertexShaderConstant4, Fastcall,
                        hle_D3DDevice_SetVertexShaderConstant4),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetVertexShaderConstant1Alt, Fastcall,
                        hle_D3DDevice_SetVertexShaderConstant1Alt),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetVertexShaderConstants, Fastcall,
                        hle_D3DDevice_SetVertexShaderConstants),
    QV_D3D_STAND_IN_ROW(SdkDeviceLoadVertexShaderProgram, Stdcall,
                        hle_D3DDevice_LoadVertexShaderProgram),
    QV_D3D_STAND_IN_ROW(SdkDeviceSelectVertexShader, Stdcall, hle_D3DDevice_SelectVertexShader),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetShaderConstantMode, Stdcall,
                        hle_D3DDevice_SetShaderConstantMode),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetLight, Stdcall, hle_D3DDevice_SetLight),
    QV_D3D_STAND_IN_ROW(SdkDeviceLightEnable, Stdcall, hle_D3DDevice_LightEnable),
    // Those whose entries the texts give, bound there as the image's table binds them.
    QV_D3D_STAND_IN_ROW(SdkDeviceSetTransform, Stdcall, hle_D3DDevice_SetTransform),
    QV_D3D_STAND_IN_ROW(SdkDeviceSetStreamSource, Stdcall, hle_D3DDevice_SetStreamSource),
    QV_D3D_STAND_IN_ROW(SdkDeviceDrawIndexedVertices, Stdcall, hle_D3DDevice_DrawIndexedVertices),

    QV_ROW(kEntry, Cdecl, game_start::Entry),
    QV_ROW(sym::game::CrtMalloc.address, Cdecl, game_start::Malloc),
    QV_ROW(sym::game::CrtFree.address, Cdecl, game_start::Free),
    QV_ROW(sym::game::CrtRealloc.address, Cdecl, game_start::Realloc),
    QV_ROW(sym::game::CrtOperatorNew.address, Cdecl, game_start::OperatorNew),
    QV_ROW(sym::game::CrtOperatorDelete.address, Cdecl, game_start::OperatorDelete),
    QV_ROW(sym::game::SdkSetPushBufferSize.address, Stdcall, game_start::SetPushBufferSize),
    QV_ROW(sym::game::SdkXGetAVPack.address, Stdcall, game_start::XGetAVPack),
    QV_ROW(sym::game::SdkXGetVideoStandard.address, Stdcall, game_start::XGetVideoStandard),
    QV_ROW(sym::game::SdkXGetVideoFlags.address, Stdcall, game_start::XGetVideoFlags),
    QV_ROW(sym::game::SdkXGetAudioFlags.address, Stdcall, game_start::XGetAudioFlags),
    QV_ROW(sym::game::SdkXGetDevices.address, Stdcall, game_start::XGetDevices),
    QV_ROW(sym::game::SdkXGetDeviceChanges.address, Stdcall, game_start::XGetDeviceChanges),
    QV_ROW(sym::game::SdkXInputGetCapabilities.address, Stdcall, game_start::XInputGetCapabilities),
    QV_ROW(sym::game::SdkGetTickCount.address, Stdcall, game_start::GetTickCount),
    QV_ROW(sym::game::SdkGetAdapterCount.address, Stdcall, game_start::GetAdapterCount),
    QV_ROW(sym::game::SdkGetAdapterModeCount.address, Stdcall, game_start::GetAdapterModeCount),
    QV_ROW(sym::game::SdkEnumAdapterModes.address, Stdcall, game_start::EnumAdapterModes),
    QV_ROW(sym::game::SdkResourceRelease.address, Stdcall, game_start::ResourceRelease),
    QV_ROW(sym::game::SdkDeviceSetRenderStateZBias.address, Stdcall,
           game_start::SetRenderStateZBias),
    QV_ROW(sym::game::SdkDebugPrint.address, Stdcall, game_start::DebugPrint),
    QV_ROW(d3d::kAddDeviceReference.address, Stdcall, game_start::AddDeviceReference),
    QV_ROW(d3d::kDropDeviceReference.address, Stdcall, game_start::DropDeviceReference),
    QV_ROW(sym::game::SdkDeviceCreateTexture.address, Stdcall, game_start::CreateTexture),
    QV_ROW(sym::game::SdkTextureLockRect.address, Stdcall, game_start::TextureLockRect),
    QV_ROW(sym::game::SdkCreateVertexBuffer.address, Stdcall, game_start::CreateVertexBuffer),
    QV_ROW(sym::game::SdkCreateImageSurface.address, Stdcall, game_start::CreateImageSurface),
    QV_ROW(sym::game::SdkTextureGetSurfaceLevel.address, Stdcall,
           game_start::TextureGetSurfaceLevel),
    QV_ROW(sym::game::SdkVertexBufferLock.address, Stdcall, game_start::VertexBufferLock),
    QV_ROW(sym::game::CrtStrcpy.address, Cdecl, game_start::Strcpy),
    QV_ROW(sym::game::CrtStrncpy.address, Cdecl, game_start::Strncpy),
    QV_ROW(sym::game::CrtStrcat.address, Cdecl, game_start::Strcat),
    QV_ROW(sym::game::CrtStrncat.address, Cdecl, game_start::Strncat),
    QV_ROW(sym::game::CrtStrstr.address, Cdecl, game_start::Strstr),
    QV_ROW(sym::game::CrtStrcmp.address, Cdecl, game_start::Strcmp),
    QV_ROW(sym::game::CrtStrlen.address, Cdecl, game_start::Strlen),
    QV_ROW(sym::game::CrtSprintf.address, Cdecl, game_start::Sprintf),
    QV_ROW(sym::game::CrtRand.address, Cdecl, game_start::Rand),
    QV_ROW(sym::game::CrtRound.address, Cdecl, game_start::Round),
    QV_ROW(sym::game::SdkGetDiskFreeSpaceExA.address, Stdcall, game_start::GetDiskFreeSpaceEx),
    QV_ROW(sym::game::CrtVsprintf.address, Cdecl, game_start::Vsprintf),
    QV_ROW(sym::game::CrtQsort.address, Cdecl, game_start::Qsort),
    QV_ROW(sym::game::ViewLinkFrame.address, Thiscall, game_start::ViewLinkFrame),
    QV_ROW(sym::game::PlayerFrame.address, Thiscall, game_start::ProbedPlayerFrame),
    QV_ROW(sym::game::UpdateLevelPanels.address, Cdecl, game_start::UpdateLevelPanels),
    QV_ROW(sym::game::ObjectTypeQuery.address, Thiscall, game_start::ObjectTypeQuery),
    QV_ROW(sym::game::ClipTypeQuery.address, Thiscall, game_start::ClipTypeQuery),
};

#undef QV_D3D_STAND_IN_ROW
#undef QV_SCREEN_SLOT_ROWS
#undef QV_SCREEN_SLOT_ROW

// The release the start-up accepts: the header hash of the synthetic game's executable. The
// placeholder block's tail past the region is the translated code's own words.
dispatch::Image MakeImage() {
  const uint64_t hash = boot::HashXbeHeaders(GameXbe());
  return {{kCodeStart,
           kCodeEnd,
           kImageBase,
           kImageEnd - kImageBase,
           kEntry,
           kThunkTable,
           {static_cast<uint32_t>(hash), static_cast<uint32_t>(hash >> 32)}},
          kNoResumePoints,
          true,
          game::kPlaceholderEnd};
}

const dispatch::Image kImage = MakeImage();
[[maybe_unused]] const bool kImageRegistered = (dispatch::RegisterImage(kImage), true);

}  // namespace
}  // namespace qv::game_start
