#pragma once
// What the group challenge's branches share: the frame's values in the routine's guest
// frame (the clock read once, the camera, the cue selector and the point buffers), the
// member sets, showing a mode, the wave timer, the side test and the r-based speeds.

#include <optional>

#include "game/common/guest_frame.h"
#include "game/records/angle_slot_record.h"
#include "runtime/guest.h"

namespace qv::game::group_challenge {

inline constexpr u32 kDown = 4;
inline constexpr u32 kLit = 1;
inline constexpr u32 kRaised = 16;
inline constexpr u32 kAllDown = 8;
inline constexpr u32 kShortCue = 0x200000F;

// t = d.z a.x - d.x a.z for d from the centre to the player and a the centre's at row, at
// the precision in force, as a float; none without the centre's position or matrix.
std::optional<f32> PlayerSide(Env& g, Guest<AngleSlotRecord> self);

class Step {
 public:
  Step(Env& g, Guest<AngleSlotRecord> self);

  Env& g;
  const Guest<AngleSlotRecord> self;
  const AngleSlotRecord r;

  u32 Now() const { return g.Load<u32>(now_); }
  u32 Camera() const { return g.Load<u32>(camera_); }
  u32 Cue() const { return g.Load<u32>(cue_); }
  void SetCue(u32 selector) const { g.Store<u32>(cue_, selector); }
  // The point buffer of the sequences, the placement buffer and the camera frame's.
  u32 Point() const { return point_; }
  u32 Placement() const { return placement_; }
  u32 CameraFrameLocal() const { return camera_frame_; }

  u32 Count() const { return r.count(); }
  u32 Waves() const { return static_cast<u32>(s32{r.stage()}); }
  void SetState(u32 state) const { r.phase_code() = static_cast<s32>(state); }
  u32 State() const { return static_cast<u32>(s32{r.phase_code()}); }
  u32 Main(u32 i) const { return r.handles_a()[i]; }
  u32 Second(u32 i) const { return r.handles_b()[i]; }
  u32 ModeWord(u32 i) const { return static_cast<u32>(s32{r.slot_modes()[i]}); }
  void SetModeWord(u32 i, u32 mode) const { r.slot_modes()[i] = static_cast<s32>(mode); }

  // The handle commands on the record's object table.
  u32 Table() const { return r.table(); }
  void Show(u32 handle, u32 mode) const;
  u32 Modes(u32 handle) const;
  bool Signalled(u32 handle) const;
  void SetInWorld(u32 handle, u32 attach) const;
  void SetLinked(u32 handle, u32 which, f32 value) const;
  void MoveTo(u32 handle, u32 point) const;
  void Spin(f32 speed) const;
  void PostCue(u32 cue) const;
  u32 Random() const;

  // (double)r x a + b, rounded to a float.
  f32 WaveSpeed(Guest<f64> a, Guest<f64> b) const;
  // The speed scaled by the double, rounded to a float.
  f32 Scaled(f32 speed, Guest<f64> factor) const;
  // Spins while within the window, restamps past the margin; true when the event is due, the
  // side test then run.
  bool WaveTimer(u32 margin, u32 window, f32 speed) const;
  void SideTest() const;

 private:
  GuestFrame frame_;
  u32 now_;
  u32 camera_;
  u32 cue_;
  u32 point_;
  u32 placement_;
  u32 camera_frame_;
};

// For member i = first, first + 1, ... while i is below the member count.
template <class F>
void EachFrom(const Step& s, u32 first, F body) {
  for (u32 i = first; i < s.Count(); ++i) body(i);
}

// The wave branches.
void PatternA(const Step& s);
void WaveA(const Step& s);
void PatternB(const Step& s);
void WaveB(const Step& s);
void Settle(const Step& s);
void HoldSecondSpeed(const Step& s);
void SpinDown(const Step& s);
void HoldFirstSpeed(const Step& s);
void ClearNewPattern(const Step& s);
void WaveC(const Step& s);
void WaveD(const Step& s);
void Relight(const Step& s);
void ClearSecondSpeed(const Step& s);
void Raise(const Step& s);
// The swaps and sequences.
void ForceDown(const Step& s);
void SwapBack(const Step& s);
void Closing(const Step& s);
void StartDelay(const Step& s);
void Rising(const Step& s);
void RaisedHold(const Step& s);
void EndOfCycle(const Step& s);
void SetUp(const Step& s);

}  // namespace qv::game::group_challenge
