/*
 * Reads and writes the one shared camera state record in guest memory, and registers these
 * routines with their calling conventions. The thiscall forms ignore the controller and mostly
 * forward to a cdecl partner, though setting mode 1 passes on the subject record inside the
 * controller. The record's camera word acts as a gate: while it is zero, frames and lens read as
 * zeros, mode and orbit as -1, and the gated setters return 0. The selection word, the option byte
 * and the read of the view offset do not consult it.
 */
#include "game/camera/camera_state.h"

#include <bit>

#include "game/common/guest_text.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

constexpr s32 kNoCamera = -1;
constexpr s32 kFollowMode = 0;
constexpr s32 kSubjectMode = 1;
constexpr s32 kShakeMode = 5;
constexpr u8 kLastOption = 2;

bool HasCamera(const Env& g) {
  return CameraStateRecord(g).camera() != 0;
}

// The record as it stands, or zeros without a camera.
u32 CopyOut(Env& g, u32 out, u32 from, u32 size) {
  if (HasCamera(g)) {
    GuestMemcpy(g, out, from, size);
  } else {
    GuestMemset(g, out, 0, size);
  }
  return out;
}

}  // namespace

u32 CameraStateGetFrame(Env& g, u32 out) {
  return CopyOut(g, out, CameraStateRecord(g).frame().address, CameraFrame::kSize);
}

u32 CameraGetFrame(Env& g, Guest<CameraController> /*self*/, u32 out) {
  return CameraStateGetFrame(g, out);
}

u32 CameraStateGetLens(Env& g, u32 out) {
  return CopyOut(g, out, CameraStateRecord(g).lens().address, CameraLens::kSize);
}

u32 CameraGetLens(Env& g, Guest<CameraController> /*self*/, u32 out) {
  return CameraStateGetLens(g, out);
}

s32 CameraStateGetMode(Env& g) {
  return HasCamera(g) ? s32{CameraStateRecord(g).mode()} : kNoCamera;
}

s32 CameraGetMode(Env& g, Guest<CameraController> /*self*/) {
  return CameraStateGetMode(g);
}

s32 CameraStateGetTarget(Env& g) {
  return HasCamera(g) ? s32{CameraStateRecord(g).orbit()} : kNoCamera;
}

s32 CameraGetTarget(Env& g, Guest<CameraController> /*self*/) {
  return CameraStateGetTarget(g);
}

u32 CameraStateSetTarget(Env& g, s32 orbit) {
  if (!HasCamera(g)) return 0;
  const CameraState s = CameraStateRecord(g);
  s.orbit() = orbit;
  // Choosing an orbit also forces mode 0 whatever the mode was, so a running mode 5 is replaced at
  // once.
  s.mode() = kFollowMode;
  return 1;
}

u32 CameraSetTarget(Env& g, Guest<CameraController> /*self*/, s32 orbit) {
  return CameraStateSetTarget(g, orbit);
}

u32 CameraStateSetMode1(Env& g, u32 subject) {
  if (!HasCamera(g) || subject == 0) return 0;
  const CameraState s = CameraStateRecord(g);
  const s32 mode = s.mode();
  // Modes 0 and 1 switch directly. Mode 5 keeps running and only has its resume mode changed. In
  // any other mode, such as 3, nothing is stored, yet the result is still 1.
  if (mode == kFollowMode || mode == kSubjectMode) {
    s.mode() = kSubjectMode;
    s.subject() = subject;
  } else if (mode == kShakeMode) {
    s.resume_mode() = kSubjectMode;
    s.subject() = subject;
  }
  return 1;
}

u32 CameraSetMode1(Env& g, Guest<CameraController> self) {
  // The address of the subject record inside the controller, at +96, is passed rather than a copy,
  // so the controller must outlive its use.
  return CameraStateSetMode1(g, self.address + CameraController::kSubject);
}

u32 CameraEnterMode5(Env& g, Guest<CameraController> /*self*/, f32 a, f32 b) {
  // The floats travel as raw bits, not converted numbers: 1.0f is passed as 0x3F800000.
  return g.Call(sym::game::EnterMode5, std::bit_cast<u32>(a), std::bit_cast<u32>(b));
}

u32 CameraStatePathRecord(Env& g) {
  return HasCamera(g) ? kCameraState.address : 0;
}

u32 CameraGetSelectionWord(Env& g) {
  return CameraStateRecord(g).selection();
}

void CameraNoOp(Guest<CameraController> /*self*/) {}

u32 CameraStateGetGoalFrame(Env& g, u32 out) {
  return CopyOut(g, out, CameraStateRecord(g).goal().address, CameraFrame::kSize);
}

u32 CameraStateSetViewOffset(Env& g, f32 x, f32 y) {
  if (!HasCamera(g)) return 0;
  const CameraState s = CameraStateRecord(g);
  s.view_offset_x() = x;
  s.view_offset_y() = y;
  return 1;
}

u64 CameraStateGetViewOffset(Env& g) {
  const CameraState s = CameraStateRecord(g);
  // The shift binds tighter than the or, so only y moves to the high word. For x 1.0 and y 0.5 the
  // result is 0x3F0000003F800000.
  return u64{std::bit_cast<u32>(f32{s.view_offset_x()})} |
         u64{std::bit_cast<u32>(f32{s.view_offset_y()})} << 32;
}

u32 SetSelectionWord(Env& g, u32 value) {
  CameraStateRecord(g).selection() = value;
  return 1;
}

u8 CameraStateGetOptionByte(Env& g) {
  return CameraStateRecord(g).option_byte();
}

u32 CameraStateSetOptionByte(Env& g, u8 value) {
  // Values 0 to 2 are accepted; 3 and above leave the stored byte as it was.
  if (value > kLastOption) return 0;
  CameraStateRecord(g).option_byte() = value;
  return 1;
}

u32 CameraStateClearMode5(Env& g) {
  if (!HasCamera(g)) return 0;
  const CameraState s = CameraStateRecord(g);
  // Only the amplitude and the period are zeroed; the mode stays 5 here. In other modes nothing
  // changes and the result is still 1.
  if (s.mode() == kShakeMode) {
    s.shake_amplitude() = 0.0f;
    s.shake_period() = 0.0f;
  }
  return 1;
}

u32 CameraClearMode5(Env& g, Guest<CameraController> /*self*/) {
  return CameraStateClearMode5(g);
}

namespace {

// Each row's convention has to match how guest code calls the routine: the Thiscall rows take the
// controller as the object, the Cdecl rows have none.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetFrame),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetFrame),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetLens),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetLens),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetMode),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetMode),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetTarget),
    QV_SYMBOL_ROW(Thiscall, game::CameraGetTarget),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetTarget),
    QV_SYMBOL_ROW(Thiscall, game::CameraSetTarget),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetMode1),
    QV_SYMBOL_ROW(Thiscall, game::CameraSetMode1),
    QV_SYMBOL_ROW(Thiscall, game::CameraEnterMode5),
    QV_SYMBOL_ROW(Cdecl, game::CameraStatePathRecord),
    QV_SYMBOL_ROW(Cdecl, game::CameraGetSelectionWord),
    QV_SYMBOL_ROW(Thiscall, game::CameraNoOp),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetGoalFrame),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetViewOffset),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetViewOffset),
    QV_SYMBOL_ROW(Cdecl, game::SetSelectionWord),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateGetOptionByte),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateSetOptionByte),
    QV_SYMBOL_ROW(Cdecl, game::CameraStateClearMode5),
    QV_SYMBOL_ROW(Thiscall, game::CameraClearMode5),
};

}  // namespace
}  // namespace qv::game
