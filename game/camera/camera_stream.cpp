/*
 * Writes a camera controller's settings and zones as one stream chunk and reads such a chunk back
 * into a controller. Sizing and writing walk the zones through the same helper, because the chunk
 * header needs the payload size before any zone is written. Reading configures the camera first,
 * then fills one zone description over and over and hands it to AddCameraZone. The level version
 * in the current world root selects the record layout, so it has to be set before reading. Until a
 * zone is added, the spots allocated for it belong to the reader.
 */
#include "game/camera/camera_stream.h"

#include "base/log.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_life.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/camera/stream_calls.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

constexpr u32 kMatrixChunk = 13;
// The settings and the zone count before the zones.
constexpr u32 kChunkHead = CameraSettings::kSize + 4;
// The id, the body, the box and the started word; the matrix and the spots are counted separately.
constexpr u32 kZoneFixedBytes = 4 + kZoneBodyBytes + kZoneBoxBytes + 4;
// A matrix chunk as the engine writes it: two headers and the 52-byte record.
constexpr u32 kMatrixChunkBytes = 76;
constexpr u32 kFarClipLevel = 6;
constexpr f32 kFarClipOfThatLevel = 2200.0f;

// The generations of the zone record.
constexpr u32 kVersionOneSpot = 0x1007;
constexpr u32 kVersionLeaveFlag = 0x100F;
constexpr u32 kVersionSpotList = 0x1012;
constexpr u32 kVersionSwapFlag = 0x1015;
// Equal to kVersionOneSpot but compared with <=, so version 0x1007 has the longer body and still
// the bare matrix, while 0x1008 has the matrix chunk.
constexpr u32 kVersionRawMatrix = 0x1007;

CameraZone Zone(Env& g, u32 zone) {
  return g[Guest<CameraZone>{zone}];
}

// The tests must stay in ascending order, since the first bound above the version decides: 0x1010
// passes the first two and gets 64 bytes.
u32 BodyBytes(u32 version) {
  if (version < kVersionOneSpot) return 36;
  if (version < kVersionLeaveFlag) return 60;
  if (version < kVersionSpotList) return 64;
  if (version < kVersionSwapFlag) return 68;
  return kZoneBodyBytes;
}

u32 ZoneBytes(Env& g, u32 zone) {
  u32 bytes = kZoneFixedBytes + kMatrixChunkBytes;
  if (Zone(g, zone).kind() != kSpotZoneKind) return bytes;
  // Follows the links and not spot_count, as the writer does, so both see the same spots. Three
  // spots of 32 bytes bring a zone from 180 to 276 bytes.
  for (u32 s = Zone(g, zone).first_spot(); s != 0; s = g[Guest<CameraSpot>{s}].next()) {
    bytes += kCameraSpotBytes;
  }
  return bytes;
}

// Calls f on each zone the chunk holds: along the list, at most the count.
template <class F>
void ForEachWrittenZone(Env& g, Guest<CameraController> self, F f) {
  const CameraController c = g[self];
  const u32 count = c.zone_count();
  u32 zone = c.first_zone();
  // A null link ends the walk if the count is too high. The next link is read after f returns, so
  // f must not free the zone.
  for (u32 i = 0; i < count && zone != 0; ++i, zone = Zone(g, zone).next()) f(zone);
}

// The stream's words, then turned to the machine's order; false for a short read.
bool ReadWords(Env& g, u32 stream, u32 buffer, u32 size) {
  const u32 read = g.Call(sym::game::StreamRead, stream, buffer, size);
  // Runs over the whole buffer even after a short read; the caller learns of that from the result.
  g.Call(sym::game::MemFromLittleEndian32, buffer, size);
  return read >= size;
}

// An orbit value as the loader passes it: truncated, and the low word read back unsigned.
void TruncateUnsigned(Env& g, Ref<f32> value) {
  // 45.7 becomes 45. A negative value wraps: -30 becomes 0xFFFFFFE2, or 4294967266, which rounds
  // to 4294967296 as a single.
  const u32 word = static_cast<u32>(Ftol(f32{value}));
  value = Load(g, 0.0f).Step(static_cast<f64>(word)).Single();
}

// The words an older zone record does not hold.
void SetWordsOfVersion(Env& g, const CameraZone& n, u32 version) {
  if (version < kVersionOneSpot) {
    StoreVec3(g, n.angles(), {Load(g, 0.0f), Load(g, 0.0f), Load(g, 0.0f)});
    n.fade() = 0;
    n.option() = 1;
    n.lock() = 1;
    n.on_leave() = 0;
    n.spot_count() = 0;
    n.swap() = 1;
    n.first_spot() = 0;
    return;
  }
  if (version < kVersionLeaveFlag) n.on_leave() = 0;
  if (version < kVersionSwapFlag) n.swap() = 1;
  // The reader pushes spots onto this head, so it must start out null. For versions from 0x1007 up
  // to this one, the reader sets the head itself.
  if (version >= kVersionSpotList) n.first_spot() = 0;
}

}  // namespace

u32 CameraZonesStreamSize(Env& g, Guest<CameraController> self) {
  u32 bytes = 0;
  ForEachWrittenZone(g, self, [&](u32 zone) { bytes += ZoneBytes(g, zone); });
  return bytes;
}

u32 CameraControllerStreamWrite(Env& g, Guest<CameraController> self, u32 stream) {
  if (stream == 0) return 0;
  GuestFrame locals(g, self.address, CameraSettings::kSize);
  const u32 settings = locals.Local(CameraSettings::kSize + 4, CameraSettings::kSize);
  const CameraSettings s = g[Guest<CameraSettings>{settings}];
  // The mode is stored as 1 whatever mode the camera is in.
  s.mode() = 1;
  s.orbit() = static_cast<s32>(g.Call(sym::game::CameraGetTarget, self.address));
  g.Call(sym::game::CameraGetLens, self.address, s.lens().address);
  g.Call(sym::game::CameraGetFrame, self.address, s.frame().address);
  // The goal is given the current frame, so a movement still under way is not stored.
  g.Call(sym::game::CameraGetFrame, self.address, s.goal().address);
  const u32 size = CameraZonesStreamSize(g, self) + kChunkHead;
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kCameraChunk, size,
             camera_streams::kChunkVersion, camera_streams::kChunkBuild) == 0) {
    return 0;
  }
  const CameraController c = g[self];
  g.Call(sym::game::StreamWrite, stream, settings, u32{CameraSettings::kSize});
  g.Call(sym::game::StreamWrite, stream, c.zone_count().Address(), u32{4});
  ForEachWrittenZone(g, self, [&](u32 zone) {
    const CameraZone z = Zone(g, zone);
    g.Call(sym::game::StreamWrite, stream, zone, u32{4});
    g.Call(sym::game::StreamWrite, stream, zone + kZoneBodyOffset, kZoneBodyBytes);
    if (z.kind() == kSpotZoneKind) {
      for (u32 spot = z.first_spot(); spot != 0; spot = g[Guest<CameraSpot>{spot}].next()) {
        g.Call(sym::game::StreamWrite, stream, spot, kCameraSpotBytes);
      }
    }
    g.Call(sym::game::StreamWrite, stream, z.box(), kZoneBoxBytes);
    g.Call(sym::game::MatrixStreamWrite, z.matrix(), stream);
    g.Call(sym::game::StreamWrite, stream, z.started().Address(), u32{4});
  });
  return 1;
}

u32 CameraControllerStreamRead(Env& g, Guest<CameraController> self, u32 stream) {
  if (stream == 0) return 0;
  constexpr u32 kLocals = CameraSettings::kSize + CameraZone::kSize + 8;
  GuestFrame locals(g, self.address, kLocals);
  const u32 settings = locals.Local(kLocals + 4, kLocals);
  const u32 desc = settings + CameraSettings::kSize;
  const u32 size_word = desc + CameraZone::kSize;
  const u32 count_word = size_word + 4;
  g.Store<u32>(size_word, 0);
  if (g.Call(sym::game::StreamFindChunk, stream, kCameraChunk, size_word, u32{0}) == 0) return 0;
  const u32 size = g.Load<u32>(size_word);
  if (size == 0) return 0;

  const CameraSettings s = g[Guest<CameraSettings>{settings}];
  ReadWords(g, stream, settings, CameraSettings::kSize);
  s.mode() = 1;
  const CameraFrame f = g[s.frame()];
  TruncateUnsigned(g, f.yaw());
  TruncateUnsigned(g, f.pitch());
  TruncateUnsigned(g, f.distance());
  // Has to come before CameraConfigure, which takes the settings with the far clip already
  // replaced.
  if (g.Load<u32>(kCurrentLevelNumber) == kFarClipLevel) {
    g[s.lens()].far_clip() = kFarClipOfThatLevel;
  }
  CameraConfigure(g, settings);
  // If the read delivers nothing, the count stays 0 and the call ends with the camera configured
  // and no zones.
  g.Store<u32>(count_word, 0);
  ReadWords(g, stream, count_word, 4);
  const s32 count = static_cast<s32>(g.Load<u32>(count_word));
  if (count <= 0) return 1;

  // Level data bounds the reading by the chunk's size: a count or spot count beyond it, a
  // short read or a refused allocation ends it with the zones read so far.
  u32 left = size > kChunkHead ? size - kChunkHead : 0;
  const u32 version = g[CurrentWorldRoot(g)].level_version();
  const u32 body = BodyBytes(version);
  const u32 matrix_bytes = version <= kVersionRawMatrix ? kZoneMatrixBytes : kMatrixChunkBytes;
  const u32 zone_bytes = 4 + body + kZoneBoxBytes + matrix_bytes + 4;
  const CameraZone n = Zone(g, desc);
  const MemoryFunctions memory = EngineMemory(g);
  // True while the spots hanging from the description are the reader's to release. It is reset for
  // each zone because the description still points at the previous zone's spots, which now belong
  // to the added zone.
  bool own_spots = false;
  u32 added = 0;
  // Returns 1 and not 0, since the settings and the earlier zones remain in force.
  const auto end_early = [&] {
    if (own_spots) ReleaseZoneSpots(g, desc);
    log::Write(log::Severity::kWarn, "camera: zone chunk ends early after %u of %u zones", added,
               static_cast<u32>(count));
    return 1u;
  };
  for (; added < static_cast<u32>(count); ++added) {
    own_spots = false;
    // Compared before subtracting, so `left` cannot wrap.
    if (left < zone_bytes) return end_early();
    left -= zone_bytes;
    if (!ReadWords(g, stream, desc, 4)) return end_early();
    if (!ReadWords(g, stream, desc + kZoneBodyOffset, body)) return end_early();
    SetWordsOfVersion(g, n, version);
    if (version >= kVersionOneSpot && version < kVersionSpotList) {
      n.spot_count() = 0;
      n.first_spot() = 0;
      own_spots = true;
      if (n.kind() == kSpotZoneKind) {
        const u32 spot = g.Call(memory.allocate(), u32{CameraSpot::kSize});
        if (spot == 0) return end_early();
        const CameraSpot p = g[Guest<CameraSpot>{spot}];
        p.number() = 1;
        GuestMemcpy(g, p.look_at().address, n.point().address, Vec3::kSize);
        GuestMemcpy(g, p.yaw().Address(), n.angles().address, Vec3::kSize);
        p.speed() = 0.0f;
        p.next() = 0;
        p.previous() = 0;
        n.first_spot() = spot;
        n.spot_count() = 1;
      }
    }
    own_spots = true;
    if (version >= kVersionSpotList) {
      const u32 spots = n.spot_count();
      for (u32 i = 0; i < spots; ++i) {
        // Each spot is paid for separately, so a count of 0xFFFFFFFF stops as soon as fewer than
        // 32 bytes are left.
        if (left < kCameraSpotBytes) return end_early();
        left -= kCameraSpotBytes;
        const u32 spot = g.Call(memory.allocate(), u32{CameraSpot::kSize});
        if (spot == 0) return end_early();
        const CameraSpot p = g[Guest<CameraSpot>{spot}];
        const bool whole = ReadWords(g, stream, spot, kCameraSpotBytes);
        const u32 first = n.first_spot();
        // Pushing at the head reverses the stream's order: 1, 2, 3 is linked as 3, 2, 1.
        p.next() = first;
        p.previous() = 0;
        if (first != 0) g[Guest<CameraSpot>{first}].previous() = spot;
        n.first_spot() = spot;
        // Checked only after linking, so that end_early finds a half-read spot in the list and
        // releases it too.
        if (!whole) return end_early();
      }
    }
    if (!ReadWords(g, stream, n.box(), kZoneBoxBytes)) return end_early();
    if (version <= kVersionRawMatrix) {
      if (!ReadWords(g, stream, n.matrix(), kZoneMatrixBytes)) return end_early();
    } else if (g.Call(sym::game::StreamFindChunk, stream, kMatrixChunk, size_word, u32{0}) != 0) {
      g.Call(sym::game::ReadMatrixChunk, stream, n.matrix());
    }
    if (!ReadWords(g, stream, n.started().Address(), 4)) return end_early();
    // The stored flag is read only to move past it; a loaded zone begins as not started.
    n.started() = 0;
    const u32 before = g[self].zone_count();
    AddCameraZone(g, self, desc);
    // An unchanged count means that the zone was refused, and its spots are still the reader's to
    // release.
    if (g[self].zone_count() == before) return end_early();
  }
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerStreamWrite),
    QV_SYMBOL_ROW(Thiscall, game::CameraZonesStreamSize),
    QV_SYMBOL_ROW(Thiscall, game::CameraControllerStreamRead),
};

}  // namespace
}  // namespace qv::game
