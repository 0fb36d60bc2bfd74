/*
 * Moves a list's children along their paths, one pass per update, and keeps their sounds,
 * animation modes and keyed followers in step. UpdateChildMovers walks the list, and for each
 * child MoveChild serves the sound, samples the path at the mover's time, places the result and
 * only then advances the time. A pose reached by Advance is therefore placed in the next update,
 * and the mover's flags carry what is still owed from one update to the next. ResetChildMovers
 * returns movers to their start and asks for a first placement, which is made without advancing.
 */
#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

using namespace motion;

constexpr f32 kViewRadius = 100.0f;
// Besides a missing voice, this value marks an unset start cue, and in sound_start it selects the
// animation-time trigger.
constexpr u32 kNoVoice = 0xFFFFFFFF;
constexpr u32 kStackedLevel = 22;
// Ids of children that keep their own y when MoveKeyedChildren drags them in level 22.
constexpr u32 kLevelKeepsY[] = {0x400024E, 0x4000250, 0x4000253, 0x4000255};

// The frame's locals whose addresses are passed on.
constexpr u32 kLocalMatrix = 160;
// Offsets and sizes must be changed together. With the sizes passed to Local, the locals just fit:
// 160 - 64 = 96, 96 - 16 = 80, 80 - 12 = 68, 64 - 24 = 40.
constexpr u32 kLocalSphere = 96;
constexpr u32 kLocalAxis = 80;
constexpr u32 kLocalPoints = 64;
constexpr u32 kLocalVector = 40;
constexpr u32 kLocalBytes = 160;

// Guest addresses read from the world root once per update and shared by each child's pass.
struct Frame {
  u32 paths, table, levels, camera;
};

// Meaningful only after IsObjectHandle has said no, since an object handle would pass this test
// too.
bool IsLevelTarget(u32 target) {
  return target != kNoTarget;
}

void StoreVector(Env& g, u32 at, f32 x, f32 y, f32 z) {
  g.Store<f32>(at, x);
  g.Store<f32>(at + 4, y);
  g.Store<f32>(at + 8, z);
}

// Fills the caller's 16 guest bytes with centre and radius. Any nonzero answer from the camera
// counts as in view.
bool SphereInView(Env& g, const Frame& f, u32 sphere, f32 x, f32 y, f32 z) {
  StoreVector(g, sphere, x, y, z);
  g.Store<f32>(sphere + 12, kViewRadius);
  return g.Call(sym::game::CameraTestSphere, f.camera, sphere) != 0;
}

void SendModes(Env& g, const Frame& f, u32 target, u32 index, bool stop) {
  g.Call(sym::game::HandleSetAnimationModes, f.table, target, ChildModeBits(index));
  if (stop) g.Call(sym::game::HandleStopAnimation, f.table, target);
}

// Moves the box so that its centre lies on the point.
void RecentreBox(Env& g, u32 child, u32 points, const f32 point[3]) {
  // The size is kept and both corners shift by the same d. A box from 2 to 4 has its centre at 3,
  // so a point at 10 gives d = 7 and a box from 9 to 11.
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const f64 k = g[kGridPitchMargin];
  for (u32 a = 0; a < 3; ++a) {
    const f32 max = c.box_max()[a];
    const f32 min = c.box_min()[a];
    const f64 centre = Round(g, Round(g, (f64{max} - min) / k) + min);
    const f64 d = Round(g, point[a] - centre);
    g.Store<f32>(points + 4 * a, Store(g, min + d));
    g.Store<f32>(points + 12 + 4 * a, Store(g, max + d));
  }
  g.Call(sym::game::BoxFromPoints, c.box(), points, 2u);
}

// Steps a level object from where it was to the point; one the manager does not know is
// left alone.
void StepLevelObject(Env& g, const Frame& f, u32 target, u32 mover, u32 vector,
                     const f32 point[3]) {
  const u32 object = g.Call(sym::game::LevelObjectFindById, f.levels, target);
  if (object == 0) return;
  const ChildMover m = g[Guest<ChildMover>{mover}];
  u32 from = m.last_position().Address();
  // On a first placement last_position does not yet describe this run, so the step is measured
  // from where the object really stands. Later steps are point minus last_position: from 1 to 5
  // moves by 4.
  if ((m.flags() & kMoverFirstPlacement) != 0) {
    from = g.Call(sym::game::LevelObjectGetPosition, f.levels, object);
    if (from == 0) return;
  }
  for (u32 a = 0; a < 3; ++a) {
    g.Store<f32>(vector + 4 * a, Store(g, f64{point[a]} - g.Load<f32>(from + 4 * a)));
  }
  g.Call(sym::game::LevelObjectMove, f.levels, object, vector);
}

void Rotate(Env& g, u32 matrix, u32 axis, f32 x, f32 y, f32 z, f64 degrees) {
  StoreVector(g, axis, x, y, z);
  g.Call(sym::game::MatrixRotate, matrix, axis, static_cast<f32>(degrees), 1u);
}

// Applies the turns to the sampled matrix one after another: the half turn about y, then the
// quarter turns about x, y and z. Rotations do not commute, so the order matters when several
// flags are set.
void TurnAsFlagged(Env& g, u32 local, u32 axis, const ChildMover& m) {
  const u32 flags = m.flags();
  if (m.end_behaviour() == 1 && (flags & kMoverTurnWithDirection) != 0) {
    // Integer halving truncates toward zero, as the routine's idiv does.
    const s32 k = (static_cast<s32>(m.direction()) + 1) / 2;
    // Direction 1 gives k = 1 and half = 180; direction -1 gives k = 0 and half = 0. Without
    // kMoverTurned the angle is 180 - half, so the child faces 0 going forward and 180 going back;
    // with the flag the two swap.
    const f64 half = Round(g, f64{static_cast<f64>(k)} * 180.0);
    Rotate(g, local, axis, 0, 1, 0, (flags & kMoverTurned) != 0 ? half : Round(g, 180.0 - half));
  } else if ((flags & kMoverTurned) != 0) {
    Rotate(g, local, axis, 0, 1, 0, 180.0);
  }
  if ((flags & kMoverTurnX) != 0) Rotate(g, local, axis, 1, 0, 0, 90.0);
  if ((flags & kMoverTurnY) != 0) Rotate(g, local, axis, 0, 1, 0, 90.0);
  if ((flags & kMoverTurnZ) != 0) Rotate(g, local, axis, 0, 0, 1, 90.0);
}

// Puts the child's target at the sampled point, by target kind: object handle, level object, or no
// target, where the child's own box moves. The child's matrix is overwritten last because
// MoveKeyedChildren needs the old translation.
void Place(Env& g, Guest<ChildListOwner> self, const Frame& f, const GuestFrame& frame, u32 child,
           const f32 point[3]) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const u32 mover = c.mover();
  const ChildMover m = g[Guest<ChildMover>{mover}];
  const u32 target = c.target();
  const u32 body = child + ChildListNode::kBodyOffset;
  const u32 local = frame.Local(kLocalMatrix, 64);
  const bool object = IsObjectHandle(g, self, target) != 0;
  // The first placement sends the modes of the current segment, as StepSegment does so only on a
  // change. Mode index 0 sends its bits without stopping the animation.
  if ((m.flags() & kMoverFirstPlacement) != 0 && object) {
    const u32 index = MoverSegmentAt(g, mover, m.segment()).mode_index();
    SendModes(g, f, target, index, index != 0);
  }
  if ((m.flags() & kMoverPositionOnly) != 0) {
    if (object) {
      const u32 held = g.Call(sym::game::HandleGetMatrix, f.table, target);
      if (held == 0) {
        // No live object: only the child's own copy follows.
        StoreVector(g, c.matrix() + 48, point[0], point[1], point[2]);
      } else {
        // Only the translation of the object's own matrix is replaced, so its rotation survives
        // and is copied back to the child.
        StoreVector(g, held + 48, point[0], point[1], point[2]);
        g.Call(sym::game::MatrixMarkChanged, held);
        MoveKeyedChildren(g, self, c.matrix(), held, body);
        g.Call(sym::game::HandleSetMatrix, f.table, target, held);
        CopyBytes(g, c.matrix(), held, 64);
      }
    } else if (target == kNoTarget) {
      RecentreBox(g, child, frame.Local(kLocalPoints, 24), point);
      CopyBytes(g, c.matrix(), local, 64);
    } else {
      MoveKeyedChildren(g, self, c.matrix(), local, body);
      StepLevelObject(g, f, target, mover, frame.Local(kLocalVector, 12), point);
      CopyBytes(g, c.matrix(), local, 64);
    }
  } else {
    TurnAsFlagged(g, local, frame.Local(kLocalAxis, 12), m);
    g.Call(sym::game::MatrixMarkChanged, local);
    MoveKeyedChildren(g, self, c.matrix(), local, body);
    if (object) {
      g.Call(sym::game::HandleSetMatrix, f.table, target, local);
    } else if (IsLevelTarget(target)) {
      StepLevelObject(g, f, target, mover, frame.Local(kLocalVector, 12), point);
    } else {
      RecentreBox(g, child, frame.Local(kLocalPoints, 24), point);
    }
    CopyBytes(g, c.matrix(), local, 64);
  }
  // Written after StepLevelObject, which reads the previous value as its starting point.
  for (u32 a = 0; a < 3; ++a) g[Guest<ChildMover>{mover}].last_position()[a] = point[a];
}

void StopSound(Env& g, u32 child) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  // Restarts the count in KeepSound, so a sound started by a running mover waits out its delay
  // again.
  c.start_delay() = 0;
  if (c.voice() != kNoVoice) c.voice() = g.Call(sym::game::StopSoundHandle, c.sound_record(), 1u);
}

// Moves the segment index by one; a step that would leave the three segments is not taken.
void StepSegment(Env& g, const Frame& f, u32 target, bool object, const ChildMover& m,
                 bool forward) {
  // The index is unsigned, so stepping back from 0 wraps to a huge value and fails the same range
  // test as stepping from 2 to 3.
  const u32 next = forward ? m.segment() + 1 : m.segment() - 1;
  if (next >= kMoverSegments) return;
  m.segment() = next;
  if (object) SendModes(g, f, target, MoverSegmentAt(g, m.Address(), next).mode_index(), true);
}

// Adds this frame's step to the time, then handles stop phase, segment change or path end. The
// speed comes from the segment held before the step, and at most one segment is crossed per call
// even if the phase has passed several.
void Advance(Env& g, Guest<ChildListOwner> self, const Frame& f, u32 child, f64 length) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const ChildMover m = g[Guest<ChildMover>{c.mover()}];
  const u32 target = c.target();
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const f64 clock = Round(
      g, static_cast<f64>(ClockStep(root.time(), root.previous_time())) / f64{g[kClockDivisor]});
  const MoverSegment segment = MoverSegmentAt(g, m.Address(), m.segment());
  const s32 direction = static_cast<s32>(m.direction());
  // The signed direction makes the step negative on the way back. A clock step of 8 with divisor
  // 4, speed 1 and direction 1 adds 2 path units.
  const f64 step = Round(g, Round(g, clock * segment.speed()) * direction);
  m.time() = Store(g, m.time() + step);
  const f64 phase = Round(g, m.time() / length);
  const f32 stop = m.stop_phase();
  // A stop phase equal to kNegatingFactor means none is set; only then are the segments stepped.
  const bool no_stop = stop == g[kNegatingFactor];
  if (direction == 1) {
    if (m.time() < length) {
      if (no_stop) {
        if (!(phase < segment.end_phase())) {
          StepSegment(g, f, target, IsObjectHandle(g, self, target) != 0, m, true);
        }
      } else if (phase >= stop) {
        m.flags() &= ~kMoverRunning;
        // An overshoot is pulled back to the exact stop: phase 0.5 on a path of length 10 gives
        // time 5. The flag set next lets MoveChild place that pose although the mover no longer
        // runs.
        m.time() = Store(g, f64{stop} * length);
        m.flags() |= kMoverStopReached;
        StopSound(g, child);
      }
      return;
    }
    switch (m.end_behaviour()) {
      case 0:
        m.time() = static_cast<f32>(length);
        m.flags() &= ~kMoverRunning;
        // This flag keeps the finished mover placed at its end. MoveChild clears it, and the
        // Advance that follows finds the time at the end again and sets it anew.
        m.flags() |= kMoverEndReached;
        StopSound(g, child);
        return;
      case 1:
        m.direction() = static_cast<u32>(-1);
        m.time() = static_cast<f32>(length);
        return;
      default:
        m.time() = 0.0f;
        m.segment() = 0;
        if (IsObjectHandle(g, self, target) != 0) {
          SendModes(g, f, target, MoverSegmentAt(g, m.Address(), 0).mode_index(), true);
        }
        // A stop phase equal to kFloatOne makes a looping mover run once: it is back at time 0 and
        // segment 0, but stopped.
        if (stop == g[kFloatOne]) m.flags() &= ~kMoverRunning;
        return;
    }
  }
  // Reaching the start turns the mover forward whatever its end behaviour, and this is tested
  // before the stop phase.
  if (m.time() <= g[kFloatZero]) {
    m.direction() = 1;
    m.time() = 0.0f;
  } else if (no_stop) {
    if (phase <= segment.start_phase()) {
      StepSegment(g, f, target, IsObjectHandle(g, self, target) != 0, m, false);
    }
  } else if (phase <= stop) {
    // Mirrors the forward stop, except that the sound is left playing.
    m.flags() &= ~kMoverRunning;
    m.time() = Store(g, f64{stop} * length);
    m.flags() |= kMoverStopReached;
  }
}

// Keeps a playing voice at the child's position, or decides whether to start one. Starting depends
// either on the animation time entering a window or on the mover having run for a few passes.
void KeepSound(Env& g, const Frame& f, u32 child) {
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  if (c.has_sound() == 0) return;
  const u32 record = c.sound_record();
  // The translation of the child's matrix, which starts at 80 and holds its position 48 bytes in.
  const u32 position = child + 128;
  if (c.voice() != kNoVoice) {
    c.voice() = g.Call(sym::game::UpdateSoundSource, record, position);
    c.trigger_fired() = 0;
    return;
  }
  const u32 target = g[Guest<ChildListNode>{child}].target();
  const f64 value = Round(
      g, g.Call(sym::game::HandleGetAnimationTime, f.table, target) * f64{g[kBoxSoundTimeFactor]});
  const u32 mover = g[Guest<ChildListNode>{child}].mover();
  if (c.sound_start() == kNoVoice) {
    const f64 low = c.trigger_value();
    // Both ends are excluded. With a low of 10 and a width of 8, values 12 and 17 are inside and
    // 10 and 18 are not. trigger_fired allows one start per visit, and leaving the window rearms
    // it.
    if (low < value && value < Round(g, low + g[kCameraFrameDeltaCap])) {
      if (c.trigger_fired() == 0) {
        c.voice() = g.Call(sym::game::UpdateSoundSource, record, position);
        c.trigger_fired() = 1;
      }
    } else {
      c.trigger_fired() = 0;
    }
  } else if (mover == 0) {
    c.voice() = g.Call(sym::game::UpdateSoundSource, record, position);
  } else if ((g[Guest<ChildMover>{mover}].flags() & kMoverRunning) != 0) {
    // Three running passes only count up; the fourth asks for the sound. If no voice comes back
    // the count stays at 3, so each later pass tries again, and the cue plays only once a voice
    // exists.
    if (c.start_delay() >= 3) {
      c.voice() = g.Call(sym::game::UpdateSoundSource, record, position);
      if (c.voice() != kNoVoice && c.start_cue() != kNoVoice) {
        g.Call(sym::game::PlaySoundCue, u32{c.start_cue()}, 0u);
      }
    } else {
      c.start_delay() = static_cast<u8>(c.start_delay() + 1);
    }
  }
}

// One pass over a child; true when the stop pose was placed and the child runs again.
bool MoveChild(Env& g, Guest<ChildListOwner> self, const Frame& f, const GuestFrame& frame,
               u32 child) {
  // Done before the mover checks, so children without an active mover keep their sound too.
  KeepSound(g, f, child);
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  const u32 mover = c.mover();
  if (c.has_mover() == 0 || mover == 0) return false;
  const ChildMover m = g[Guest<ChildMover>{mover}];
  if ((m.flags() & kMoverActive) == 0) return false;
  const f64 length = g.Call(sym::game::PathEntryGetLength, f.paths, u32{m.path_entry()});
  const f64 phase = Round(g, m.time() / length);
  const u32 local = frame.Local(kLocalMatrix, 64);
  if (g.Call(sym::game::PathEntryGetFrame, f.paths, u32{m.path_entry()}, static_cast<f32>(phase),
             local) == 0) {
    // Nothing of the mover has changed yet, so time and a pending first placement wait for the
    // next update.
    return false;
  }
  const f32 point[3] = {g.Load<f32>(local + 48), g.Load<f32>(local + 52), g.Load<f32>(local + 56)};
  const u32 sphere = frame.Local(kLocalSphere, 16);
  bool place = true;
  if (SphereInView(g, f, sphere, point[0], point[1], point[2]) ||
      (m.flags() & (kMoverFirstPlacement | kMoverEndReached)) != 0) {
    // A first placement or a reached end is treated as in view, so that pose is placed even off
    // screen.
    m.flags() &= ~kMoverEndReached;
    m.flags() |= kMoverInView;
    m.flags() &= ~kMoverOutOfView;
  } else {
    m.flags() |= kMoverOutOfView;
    // The first pass out of view still places the child, so it is not left standing at its last
    // visible spot. After that it is placed only while its own last position is in view, though
    // its time goes on advancing.
    if ((m.flags() & kMoverInView) != 0) {
      m.flags() &= ~kMoverInView;
    } else {
      place = SphereInView(g, f, sphere, c.position()[0], c.position()[1], c.position()[2]);
    }
  }
  if (place) {
    Place(g, self, f, frame, child, point);
    // The flag is cleared only once the stop pose has really been placed; a child that was not
    // placed keeps it.
    if ((m.flags() & kMoverStopReached) != 0) {
      m.flags() &= ~kMoverStopReached;
      return true;
    }
  }
  // Returning before Advance lets the starting pose stand for one update. The counter set to 2
  // here reads 1 after this update and 0 after the next.
  if ((m.flags() & kMoverFirstPlacement) != 0) {
    m.flags() &= ~kMoverFirstPlacement;
    g.Store<u8>(kMoverPlacementCounter, 2);
    return false;
  }
  Advance(g, self, f, child, length);
  return false;
}

}  // namespace

// Tests the top byte alone: 0x2000010 is an object handle, 0x4000001 and 0xFFFFFFFF are not.
u32 IsObjectHandle(Env&, Guest<ChildListOwner>, u32 id) {
  return (id >> 24) == 2 ? 1 : 0;
}

u32 UpdateChildMovers(Env& g, Guest<ChildListOwner> self) {
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const Frame f{root.path_list().Get().address, root.object_table().Get().address,
                root.level_objects().Get().address,
                EngineCameraOf(g, root.camera_holder()).address};
  const GuestFrame frame(g, self.address, kLocalBytes);
  u32 child = g.Call(sym::game::ChildListFirst, self.address);
  while (child != 0) {
    // A true result repeats the same child, so its sound step runs twice. The repeat cannot go on,
    // because MoveChild clears kMoverStopReached before returning true and returns false after any
    // Advance that sets it.
    if (!MoveChild(g, self, f, frame, child))
      child = g.Call(sym::game::ChildListNext, self.address, child);
  }
  const u8 counter = g.Load<u8>(kMoverPlacementCounter);
  // Only 1 and 2 count down; any other value becomes 0.
  g.Store<u8>(kMoverPlacementCounter, counter == 1 || counter == 2 ? counter - 1 : 0);
  return 1;
}

// Drags the children named in the leader's key table along with it. Both matrices must be valid
// and distinct in time: old_matrix still holds the leader's previous translation, from which the
// step of level objects is taken. Ids not found in the list are skipped.
void MoveKeyedChildren(Env& g, Guest<ChildListOwner> self, u32 old_matrix, u32 new_matrix,
                       u32 body) {
  const u32 child = body - ChildListNode::kBodyOffset;
  const ChildListNode c = g[Guest<ChildListNode>{child}];
  if (c.keys_followed() == 0 || c.key_table() == 0) return;
  const ChildKeyTable keys = g[Guest<ChildKeyTable>{c.key_table()}];
  const WorldRoot root = g[CurrentWorldRoot(g)];
  const GuestFrame frame(g, self.address, 32);
  const u32 point = frame.Local(32, 12);
  const u32 vector = frame.Local(20, 12);
  for (u32 i = 0; i < keys.count(); ++i) {
    const u32 entry = keys.entries() + kChildKeyEntrySize * i;
    const u32 id = g.Load<u32>(entry);
    const u32 found = g.Call(sym::game::ChildListFindById, self.address, id);
    if (found == 0) continue;
    f32 q[3];
    for (u32 a = 0; a < 3; ++a) {
      // An entry is an id followed by three floats at offset 4. The offset is added without the
      // leader's rotation, so followers keep their place along the world axes.
      q[a] = Store(g, f64{g.Load<f32>(new_matrix + 48 + 4 * a)} + g.Load<f32>(entry + 4 + 4 * a));
    }
    const ChildListNode fv = g[Guest<ChildListNode>{found}];
    const u32 target = g[Guest<ChildListNode>{found}].target();
    if (IsObjectHandle(g, self, target) != 0) {
      bool keep_y = false;
      // The kept y is the one in the follower's own matrix, which is then sent with the new x and
      // z.
      if (g.Load<u32>(kCurrentLevelNumber) == kStackedLevel) {
        for (u32 kept : kLevelKeepsY) keep_y = keep_y || kept == id;
      }
      fv.position()[0] = q[0];
      if (!keep_y) fv.position()[1] = q[1];
      fv.position()[2] = q[2];
      g.Call(sym::game::MatrixMarkChanged, found + 80);
      g.Call(sym::game::HandleSetMatrix, root.object_table().Get().address, target, found + 80);
    } else if (target == kNoTarget) {
      for (u32 a = 0; a < 3; ++a) {
        // Taken before the minimum is overwritten. A box from 1 to 3 keeps its size of 2, with its
        // minimum at q.
        const f64 size = Round(g, f64{fv.box_max()[a]} - fv.box_min()[a]);
        fv.box_min()[a] = q[a];
        fv.box_max()[a] = Store(g, q[a] + size);
      }
    } else {
      const u32 object =
          g.Call(sym::game::LevelObjectFindById, root.level_objects().Get().address, target);
      if (object == 0) continue;
      const u32 mover = c.mover();
      // It is the leader's first placement that counts. The level object is then set outright to
      // its keyed point; otherwise it moves by the leader's step and the key offset plays no part.
      if (mover != 0 && (g[Guest<ChildMover>{mover}].flags() & kMoverFirstPlacement) != 0) {
        g.Call(sym::game::SimBodyZeroVectorThunk, object);
        StoreVector(g, point, q[0], q[1], q[2]);
        g.Call(sym::game::LevelObjectSetTransform, root.level_objects().Get().address, object,
               point);
        for (u32 a = 0; a < 3; ++a) fv.position()[a] = q[a];
      } else {
        for (u32 a = 0; a < 3; ++a) {
          g.Store<f32>(vector + 4 * a, Store(g, f64{g.Load<f32>(new_matrix + 48 + 4 * a)} -
                                                    g.Load<f32>(old_matrix + 48 + 4 * a)));
        }
        g.Call(sym::game::LevelObjectMove, root.level_objects().Get().address, object, vector);
      }
    }
  }
}

// Restores direction, segment and time for each child with a mover. The time comes from the start
// phase: 0.25 on a length of 10 gives 2.5.
void ResetChildMovers(Env& g, Guest<ChildListOwner> self) {
  const u32 paths = g[CurrentWorldRoot(g)].path_list().Get().address;
  for (u32 child = g.Call(sym::game::ChildListFirst, self.address); child != 0;
       child = g.Call(sym::game::ChildListNext, self.address, child)) {
    const ChildListNode c = g[Guest<ChildListNode>{child}];
    if (c.has_mover() == 0 || c.mover() == 0) continue;
    const ChildMover m = g[Guest<ChildMover>{c.mover()}];
    m.direction() = u32{m.initial_direction()};
    m.segment() = u32{m.initial_segment()};
    const f64 length = g.Call(sym::game::EntryGetFloats, paths, u32{m.path_id()});
    m.time() = Store(g, m.start_phase() * length);
    // Decides running afresh, so a mover without the start flag is stopped even if it was running.
    // Flags such as kMoverTurned and kMoverEndReached are left as they were.
    if ((m.flags() & kMoverStartWhenReset) != 0) {
      m.flags() |= kMoverRunning;
    } else {
      m.flags() &= ~(kMoverRunning | kMoverStartWhenReset);
    }
    // Makes the mover's next active pass send its modes and place it regardless of view. An idle
    // mover keeps the flag until it is active.
    m.flags() |= kMoverFirstPlacement;
  }
}

// Steps through the list without touching a child; the result is 1 for an empty list too.
u32 WalkChildren(Env& g, Guest<ChildListOwner> self) {
  for (u32 child = g.Call(sym::game::ChildListFirst, self.address); child != 0;
       child = g.Call(sym::game::ChildListNext, self.address, child)) {
  }
  return 1;
}

namespace {

// Registers the functions defined outside the unnamed namespaces, with the list owner as the
// thiscall object.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::UpdateChildMovers),
    QV_SYMBOL_ROW(Thiscall, game::MoveKeyedChildren),
    QV_SYMBOL_ROW(Thiscall, game::ResetChildMovers),
    QV_SYMBOL_ROW(Thiscall, game::WalkChildren),
    QV_SYMBOL_ROW(Thiscall, game::IsObjectHandle),
};

}  // namespace
}  // namespace qv::game
