/*
 * Reads lines of seven numbers and an optional name from a text file into a linked list in guest
 * memory, and moves a camera to the entries of that list. Loading pushes each record at the head,
 * so the head is the file's last line and a lookup by index walks back from there. Saving measures
 * the camera, writes one line, closes the file and loads it again. The head, the count and the
 * last applied index are guest globals that carry the state from one call to the next.
 */
#include "game/shell/viewpoints.h"

#include <string>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/draw_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "runtime/kernel/guest_format.h"
#include "runtime/math/math.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

using namespace draw;

static_assert(kViewpointAllocFailedText == PlaceholderSlot(3904));
static_assert(kViewpointOpenFailedText == PlaceholderSlot(3920));
static_assert(kViewpointWriteFailedText == PlaceholderSlot(3936));

// The engine's file functions: open, close, read line and write line.
constexpr u32 kFileOpen = 4;
constexpr u32 kFileClose = 8;
constexpr u32 kFileReadLine = 20;
constexpr u32 kFileWriteLine = 24;
constexpr u32 kLineBytes = 1024;
constexpr u32 kLineLimit = 1023;
constexpr u32 kNumbers = 7;
// Seven floats take 28 bytes, then the addresses of the name and of the previous record take 4
// each.
constexpr u32 kRecordBytes = 36;
// The string hooks' scan.
constexpr u32 kScanHook = kStringFunctions + 0x3C;

u32 Count(const Env& g) {
  return g.Load<u32>(kViewpointCount);
}
u32 Allocate(Env& g, u32 bytes) {
  return g.Call(EngineMemory(g).allocate(), bytes);
}
void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}
u32 FileSlot(const Env& g, u32 table, u32 slot) {
  return g.Load<u32>(table + slot);
}
void WriteText(const Env& g, u32 at, const std::string& text, u32 limit) {
  const u32 n = std::min<u32>(static_cast<u32>(text.size()), limit);
  for (u32 i = 0; i < n; ++i) g.Store<u8>(at + i, static_cast<u8>(text[i]));
  g.Store<u8>(at + n, 0);
}
// The vector code sends each product and each sum through this separately, since rounding after
// every step can give another last digit than rounding once at the end.
f64 P(Env& g, f64 v) {
  return cpu::ApplyPrecision(g.ctx, v);
}
f64 Dot(Env& g, V3 a, V3 b) {
  return P(g, P(g, P(g, f64{a.x} * b.x) + P(g, f64{a.y} * b.y)) + P(g, f64{a.z} * b.z));
}
// Rounding can push the dot product of two unit vectors just past 1, where the arc cosine has no
// value, so the result is held between -1 and 1.
f64 Clamped(Env& g, f64 v) {
  if (v < g[kNegatingFactor]) return g[kNegatingFactor];
  if (v > g[kFloatOne]) return g[kFloatOne];
  return v;
}

// Keeps the line's printable ASCII characters, in place.
void KeepPrintable(const Env& g, u32 line) {
  // `to` never gets ahead of `from`, so no character is overwritten before it is read. Line breaks
  // and tabs are dropped, not turned into spaces.
  u32 to = line;
  for (u32 from = line;; ++from) {
    const u8 c = g.Load<u8>(from);
    if (c == 0) break;
    if (c >= 32 && c <= 126) g.Store<u8>(to++, c);
  }
  g.Store<u8>(to, 0);
}

}  // namespace

u32 ViewpointsLoad(Env& g) {
  // The old list goes before the file is opened, so a failed open leaves an empty list and not the
  // previous one.
  ViewpointsFree(g);
  // From -1 a step forward lands on index 0 and a step back wraps to the last index.
  g.Store<s32>(kViewpointLastApplied, -1);
  const u32 files = g.Call(sym::game::FileFunctionsGet);
  if (files == 0 || FileSlot(g, files, kFileOpen) == 0) return 0;
  const u32 name = g.Call(sym::game::NormalizePath, kViewpointFileName);
  const u32 file =
      g.Call(GuestFn<u32(u32, u32)>{FileSlot(g, files, kFileOpen)}, name, kFontOpenMode);
  g.Call(sym::game::ReleaseIfSet, name);
  if (file == 0) return 0;
  // The name is scanned into a field as long as the line, so no name overruns it; the
  // record keeps at most 63 characters of it.
  constexpr u32 kLocals = 2 * kLineBytes + 4 * kNumbers + 8;
  GuestFrame frame(g, 0, kLocals);
  const u32 line = frame.Local(4 + kLocals, kLocals);
  const u32 field = line + kLineBytes;
  const u32 numbers = field + kLineBytes;
  const u32 format_args = numbers + 4 * kNumbers;
  const GuestFn<u32(u32, u32, u32)> read_line{FileSlot(g, files, kFileReadLine)};
  while (g.Call(read_line, line, kLineLimit, file) != 0) {
    KeepPrintable(g, line);
    g.Store<u8>(field, 0);
    const GuestFn<s32(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32)> scan{
        g.Load<u32>(kScanHook)};
    // The result counts the converted fields: 8 with a name, 7 without one, fewer for a line that
    // is no viewpoint.
    const s32 fields = g.Call(scan, line, kViewpointScanPattern, numbers, numbers + 4, numbers + 8,
                              numbers + 12, numbers + 16, numbers + 20, numbers + 24, field);
    if (fields < static_cast<s32>(kNumbers)) continue;
    std::string text;
    if (fields == static_cast<s32>(kNumbers)) {
      g.Store<u32>(format_args, kViewpointDefaultName);
      // The count before this record is added equals its index, so an unnamed second line gets
      // number 1.
      g.Store<u32>(format_args + 4, Count(g));
      kernel::FormatGuestText(g.mem, text, kViewpointDefaultNamePattern, format_args, false);
    } else {
      for (u32 at = field; g.Load<u8>(at) != 0 && text.size() < kViewpointNameLimit; ++at) {
        text += static_cast<char>(g.Load<u8>(at));
      }
    }
    const u32 record = Allocate(g, kRecordBytes);
    if (record == 0) g.Call(sym::game::FatalMessageB, kViewpointAllocFailedText);
    const u32 length = std::min<u32>(static_cast<u32>(text.size()), kViewpointNameLimit);
    const u32 copy = Allocate(g, length + 1);
    if (copy == 0) g.Call(sym::game::FatalMessageB, kViewpointAllocFailedText);
    WriteText(g, copy, text, kViewpointNameLimit);
    for (u32 i = 0; i < kNumbers; ++i) g.Store<f32>(record + 4 * i, g.Load<f32>(numbers + 4 * i));
    const Viewpoint v = g[Guest<Viewpoint>{record}];
    v.name() = copy;
    // The new record points back at the old head, so the chain runs from the last line to the
    // first and ends at 0.
    v.previous() = g.Load<u32>(kViewpointHead);
    g.Store<u32>(kViewpointHead, record);
    g.Store<u32>(kViewpointCount, Count(g) + 1);
  }
  g.Call(GuestFn<u32(u32)>{FileSlot(g, files, kFileClose)}, file);
  return Count(g) != 0 ? 1 : 0;
}

u32 ViewpointsFree(Env& g) {
  for (u32 record = g.Load<u32>(kViewpointHead); record != 0;) {
    const Viewpoint v = g[Guest<Viewpoint>{record}];
    // Read before the record is freed, since the link lives inside it.
    const u32 previous = v.previous();
    Free(g, v.name());
    Free(g, record);
    record = previous;
  }
  g.Store<u32>(kViewpointHead, 0);
  g.Store<u32>(kViewpointCount, 0);
  return 1;
}

u32 ViewpointSave(Env& g, u32 camera) {
  const u32 files = g.Call(sym::game::FileFunctionsGet);
  if (files == 0 || FileSlot(g, files, kFileOpen) == 0) return 0;
  const u32 name = g.Call(sym::game::NormalizePath, kViewpointFileName);
  const u32 file =
      g.Call(GuestFn<u32(u32, u32)>{FileSlot(g, files, kFileOpen)}, name, kListFontTextureName);
  g.Call(sym::game::ReleaseIfSet, name);
  if (file == 0) g.Call(sym::game::FatalMessageB, kViewpointOpenFailedText);
  {
    constexpr u32 kArgs = 4 * (2 * kNumbers + 2);
    constexpr u32 kLocals = kLineBytes + kArgs + 20;
    GuestFrame frame(g, 0, kLocals);
    const u32 line = frame.Local(4 + kLocals, kLocals);
    const u32 args = line + kLineBytes;
    const u32 pitch = args + kArgs;
    const u32 heading = pitch + 4;
    const u32 position = heading + 4;
    CameraOrientation(g, camera, pitch, heading, position);
    const f32 values[kNumbers] = {g.Load<f32>(position),
                                  g.Load<f32>(position + 4),
                                  g.Load<f32>(position + 8),
                                  g.Load<f32>(pitch),
                                  g.Load<f32>(heading),
                                  f32{g[Guest<Camera>{camera}].near_clip()},
                                  f32{g[Guest<Camera>{camera}].far_clip()}};
    // Variadic formatting takes a float as a double, hence the 8-byte steps. The name's address
    // follows at offset 56 and the number at 60.
    for (u32 i = 0; i < kNumbers; ++i) g.Store<f64>(args + 8 * i, f64{values[i]});
    g.Store<u32>(args + 8 * kNumbers, kViewpointDefaultName);
    g.Store<u32>(args + 8 * kNumbers + 4, Count(g));
    std::string text;
    kernel::FormatGuestText(g.mem, text, kViewpointWritePattern, args, false);
    WriteText(g, line, text, kLineLimit);
    const s32 written =
        g.Call(GuestFn<s32(u32, u32)>{FileSlot(g, files, kFileWriteLine)}, line, file);
    // The table's default write is the C runtime's fputs, which gives 0 for a written
    // line: only a negative answer (its end-of-file) is a failed write.
    if (written < 0) g.Call(sym::game::FatalMessageB, kViewpointWriteFailedText);
  }
  // Closing comes before the reload, which opens the same file and has to find the new line in it.
  g.Call(GuestFn<u32(u32)>{FileSlot(g, files, kFileClose)}, file);
  const u32 loaded = ViewpointsLoad(g);
  if (Count(g) != 0) ViewpointApply(g, camera, static_cast<s32>(Count(g) - 1));
  return loaded;
}

// Turns the camera's viewing direction into two angles in degrees. Pitch is 90 minus the angle
// between the direction and the up axis: a level view gives 90 - 90 = 0, straight up gives 90 - 0
// = 90. Heading is the angle between the level part of the direction and the forward axis, with a
// sign for the side.
void CameraOrientation(Env& g, u32 camera, u32 pitch_out, u32 heading_out, u32 position_out) {
  const u32 m =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<Camera>{camera}].frame().Get().address);
  StoreV3(g, position_out, LoadV3(g, m + Matrix::kPosition));
  const V3 at = LoadV3(g, m + Matrix::kAt);
  const V3 up = LoadV3(g, kViewpointUpAxis);
  const f64 d = Clamped(g, Dot(g, at, up));
  g.Store<f32>(pitch_out, static_cast<f32>(P(g, f64{g[kPatchWeight90]} -
                                                    P(g, math::Acos(d) * g[kCameraHalfTurn]))));
  GuestFrame frame(g, 0, 12);
  const u32 h = frame.Local(16, 12);
  const auto off = [&](f32 a, f32 u) { return static_cast<f32>(P(g, a - P(g, d * u))); };
  // Taking the upward part out leaves the level part of the direction. Looking straight up or down
  // leaves nothing, so a heading has no meaning there.
  StoreV3(g, h, {off(at.x, up.x), off(at.y, up.y), off(at.z, up.z)});
  g.Call(sym::game::Vec3Normalize, h, h);
  const V3 hv = LoadV3(g, h);
  const f64 e = Clamped(g, Dot(g, hv, LoadV3(g, kViewpointForwardAxis)));
  f64 heading = P(g, math::Acos(e) * g[kLightRadiansPerHalfTurn]);
  // The arc cosine gives 0 to 180 and can't tell left from right, so the side facing away from the
  // pitch axis is made negative: direction (-1, 0, 0) gives 90, then -90.
  if (Dot(g, hv, LoadV3(g, kViewpointPitchAxis)) < g[kFloatZero]) heading = -heading;
  g.Store<f32>(heading_out, static_cast<f32>(heading));
}

// Index 0 is the file's first line. A refused call returns 0 and leaves the last applied index as
// it was.
u32 ViewpointApply(Env& g, u32 camera, s32 index) {
  const s32 count = static_cast<s32>(Count(g));
  if (camera == 0 || count == 0 || index < 0 || index >= count) return 0;
  g.Store<s32>(kViewpointLastApplied, index);
  u32 record = g.Load<u32>(kViewpointHead);
  // With three records, index 0 takes two steps back from the head and index 2 takes none.
  for (s32 back = count - 1 - index; back > 0; --back) {
    record = g[Guest<Viewpoint>{record}].previous();
  }
  const Viewpoint v = g[Guest<Viewpoint>{record}];
  const u32 frame = g[Guest<Camera>{camera}].frame().Get().address;
  g.Call(sym::game::FrameSetIdentity, frame);
  // The first rotation replaces what the frame had and the later steps combine after it. The move
  // comes last, so neither rotation swings the position around the origin.
  g.Call(sym::game::FrameRotate, frame, kViewpointPitchAxis, -f32{v.pitch()}, u32{kCombineReplace});
  g.Call(sym::game::FrameRotate, frame, kViewpointUpAxis, f32{v.heading()}, u32{kCombinePost});
  // The record's address serves as the vector, since x, y and z are its first three floats.
  g.Call(sym::game::FrameTranslate, frame, record, u32{kCombinePost});
  g.Call(sym::game::FrameMarkDirty, frame);
  g.Call(sym::game::CameraSetNearClip, camera, f32{v.near_clip()});
  g.Call(sym::game::CameraSetFarClip, camera, f32{v.far_clip()});
  return 1;
}

u32 ViewpointNext(Env& g, u32 camera) {
  if (camera == 0 || Count(g) == 0) return 0;
  s32 index = g.Load<s32>(kViewpointLastApplied) + 1;
  if (index >= static_cast<s32>(Count(g))) index = 0;
  return ViewpointApply(g, camera, index);
}

u32 ViewpointPrevious(Env& g, u32 camera) {
  if (camera == 0 || Count(g) == 0) return 0;
  // A step back from 0 gives -1 and one after a fresh load gives -2; both wrap to the last index.
  s32 index = g.Load<s32>(kViewpointLastApplied) - 1;
  if (index < 0) index = static_cast<s32>(Count(g)) - 1;
  return ViewpointApply(g, camera, index);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ViewpointsLoad),    QV_SYMBOL_ROW(Cdecl, game::ViewpointsFree),
    QV_SYMBOL_ROW(Cdecl, game::ViewpointSave),     QV_SYMBOL_ROW(Cdecl, game::CameraOrientation),
    QV_SYMBOL_ROW(Cdecl, game::ViewpointApply),    QV_SYMBOL_ROW(Cdecl, game::ViewpointNext),
    QV_SYMBOL_ROW(Cdecl, game::ViewpointPrevious),
};

}  // namespace
}  // namespace qv::game
