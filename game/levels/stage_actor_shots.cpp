#include "game/levels/stage_actor_shots.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/levels/image_data.h"
#include "game/levels/level_dropping.h"
#include "game/levels/level_modes.h"
#include "game/levels/level_record.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

constexpr std::array<u32, 5> kShotLabels = {0xB27A6, 0xB295F, 0xB2ACD, 0xB2C0B, 0xB2C41};
enum ShotCase : u32 { kLaunch, kFlight, kLanded, kEnd, kIdle };
constexpr u32 kLastShotState = 4;
constexpr u32 kFlying = 0;
constexpr u32 kOnGround = 1;
constexpr s32 kAimedPhase = 2;
constexpr u32 kLaunchCue = 0x200001F;
constexpr u32 kLaunchAudioState = 29;
constexpr u32 kFirstLandingCue = 0x2000020;
constexpr u32 kLaterLandingCue = 0x2000021;
constexpr u32 kSoundValue = 50;
constexpr u32 kHoldMs = 4001;
constexpr f32 kParkedHeight = -200.0f;
constexpr u32 kBoxBytes = 24;
constexpr u32 kLocalBytes = kBoxBytes + Vec3::kSize;
constexpr u32 kBoxLocal = 4 + kBoxBytes;
constexpr u32 kDeltaLocal = 4 + kLocalBytes;

constexpr std::array<u32, 8> kOffsetLabels = {0xB2EEC, 0xB2F0A, 0xB2F28, 0xB2F46,
                                              0xB2E2A, 0xB2E4E, 0xB2E72, 0xB2E96};
constexpr u32 kLastCode = 4;
// The sign of each direction's step in x and z, and whether it takes the diagonal step
// length (kPatchWeight10) rather than the straight one (kCameraTurnDivisor).
struct Offset {
  s32 x, z;
  bool diagonal;
};
constexpr std::array<Offset, 8> kOffsets = {{{1, 0, false},
                                             {-1, 0, false},
                                             {0, 1, false},
                                             {0, -1, false},
                                             {1, 1, true},
                                             {-1, 1, true},
                                             {-1, -1, true},
                                             {1, -1, true}}};

// The clock's step of this frame in milliseconds, unsigned, converted exactly.
Real FrameStep(const Env& g, const LevelRecord& r) {
  const u32 step = u32{r.clock()} - u32{r.previous_clock()};
  return Real(g.ctx, static_cast<double>(step));
}

// The shot sets out from the actor's matrix, lowered, toward its aim point: its step count
// and velocity, its level object, the launch sound.
void Launch(Env& g, Guest<LevelRecord> self, const LevelEntry& shot, u32 k,
            const GuestFrame& frame) {
  const LevelRecord r = g[self];
  const Guest<Vec3> v{shot.matrix() + Matrix::kPosition};
  GuestMemcpy(g, shot.matrix(), r.display_matrix(), Matrix::kSize);
  // Lowered by the image's float that kFloatZero names, whatever it holds.
  g[v].y() = (Load(g, g[v].y()) - Load(g, g[kFloatZero])).Single();
  g.Call(sym::game::MatrixMarkChanged, shot.matrix());
  const Guest<Vec3> delta{frame.Local(kDeltaLocal, Vec3::kSize)};
  const Vec3Value at = LoadVec3(g, v);
  const Vec3Value aim = LoadVec3(g, Guest<Vec3>{shot.target().Address()});
  StoreVec3(g, delta, {aim.x - at.x, aim.y - at.y, aim.z - at.z});
  const s32 phase = r.mode();
  StepsToward(g, delta, Load(g, ModeConstants(g, phase).flight_step()),
              Guest<s8>{shot.steps().Address()}, Guest<Vec3>{shot.step().Address()});
  const u32 objects = r.level_objects();
  const u32 object = g.Call(sym::game::LevelObjectCloneById, objects, u32{shot.id()});
  shot.object() = object;
  if (object != 0) {
    g.Call(sym::game::LevelObjectSetTransform, objects, object, v.address);
    g.Call(sym::game::SimBodyClearThunk, object);
  }
  shot.state() = kFlying;
  if (phase != kAimedPhase || k == 0) g.Call(sym::game::PlaySoundCue, kLaunchCue, 0u);
  if (k == 0) g.Call(sym::game::UpdateAudioState, kLaunchAudioState);
}

void MoveObject(Env& g, Guest<LevelRecord> self, const LevelEntry& shot) {
  if (shot.object() == 0) return;
  g.Call(sym::game::LevelObjectSetTransform, u32{g[self].level_objects()}, u32{shot.object()},
         shot.matrix() + Matrix::kPosition);
}

void Fly(Env& g, Guest<LevelRecord> self, const LevelEntry& shot, u32 k) {
  const LevelRecord r = g[self];
  const Real t = FrameStep(g, r) / Load(g, g[kAtlasScale]);
  const Guest<Vec3> v{shot.matrix() + Matrix::kPosition};
  const Vec3Value at = LoadVec3(g, v);
  const Vec3Value velocity = LoadVec3(g, Guest<Vec3>{shot.step().Address()});
  const Vec3Value moved = at + velocity * t;
  StoreVec3(g, v, moved);
  if (moved.y.Single() <= f32{shot.target()[1]}) {
    if (g.Call(sym::game::ModeNodeHasPointNear, self.address, shot.target().Address()) != 0) {
      g[v].y() = f32{shot.target()[1]};
    }
    shot.state() = kOnGround;
    shot.launched() = u32{r.clock()};
    const bool later = r.mode() == kAimedPhase && static_cast<s32>(k) > 0;
    g.Call(sym::game::PostSoundPosition, later ? kLaterLandingCue : kFirstLandingCue, v.address,
           kSoundValue);
  }
  MoveObject(g, self, shot);
}

void End(Env& g, const LevelEntry& shot) {
  if (shot.object() != 0) {
    g.Call(sym::game::SimBodyRestartThunk, u32{shot.object()});
    shot.object() = 0;
  }
  g[Guest<Vec3>{shot.matrix() + Matrix::kPosition}].y() = kParkedHeight;
  shot.active() = 0;
}

void Lie(Env& g, Guest<LevelRecord> self, const LevelEntry& shot, u32 k) {
  const LevelRecord r = g[self];
  const Guest<Vec3> v{shot.matrix() + Matrix::kPosition};
  if (g.Call(sym::game::ModeNodeHasPointNear, self.address, shot.target().Address()) == 0) {
    const Real fall = Load(g, shot.step()[1]) * FrameStep(g, r) / Load(g, g[kAtlasScale]);
    g[v].y() = (Load(g, g[v].y()) + fall).Single();
  }
  MoveObject(g, self, shot);
  const u32 lying = u32{r.clock()} - u32{shot.launched()} - static_cast<u32>(s32{shot.strength()});
  if (r.mode() == kAimedPhase && k != 0 && lying < kHoldMs) return;
  End(g, shot);
}

}  // namespace

void StageActorUpdateShot(Env& g, Guest<LevelRecord> self, Guest<LevelEntry> at, u32 k) {
  const LevelRecord r = g[self];
  const LevelEntry shot = g[at];
  r.stamp() = u32{r.clock()};
  GuestFrame frame(g, self.address, kLocalBytes);
  const u32 box = frame.Local(kBoxLocal, kBoxBytes);
  WriteTouchBox(g, box, shot.matrix() + Matrix::kPosition);
  ReactToTouch(g, self, box);
  const u32 state = shot.state();
  if (state <= kLastShotState) {
    switch (JumpTableCase(g, kShotStateTable, state, kShotLabels)) {
      case kLaunch:
        if (u32{r.clock()} - u32{shot.launched()} < static_cast<u32>(s32{shot.strength()})) return;
        Launch(g, self, shot, k, frame);
        break;
      case kFlight:
        Fly(g, self, shot, k);
        break;
      case kLanded:
        Lie(g, self, shot, k);
        break;
      case kEnd:
        End(g, shot);
        break;
      case kJumpedAway:
        return;
      default:
        break;
    }
  }
  g.Call(sym::game::MatrixMarkChanged, shot.matrix());
}

void OffsetPointRandomly(Env& g, Guest<LevelRecord> /*self*/, u32 in, u32 code, u32 out) {
  const u32 b = g.Call(sym::game::Random) & 1;
  const Vec3Value from = LoadVec3(g, Guest<Vec3>{in});
  if (code - 1 <= kLastCode - 1) {
    const u32 table = b == 1 ? kOddDrawOffsetTable : kEvenDrawOffsetTable;
    const u32 picked = JumpTableCase(g, table, code - 1, kOffsetLabels);
    if (picked == kJumpedAway) return;
    const Offset o = kOffsets[picked];
    const Real step = Load(g, o.diagonal ? g[kPatchWeight10] : g[kCameraTurnDivisor]);
    const auto moved = [&](Real p, s32 sign) {
      return sign == 0 ? p : sign > 0 ? p + step : p - step;
    };
    const Vec3 to = g[Guest<Vec3>{out}];
    to.x() = moved(from.x, o.x).Single();
    to.z() = moved(from.z, o.z).Single();
  }
  g[Guest<Vec3>{out}].y() = from.y.Single();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StageActorUpdateShot),
    QV_SYMBOL_ROW(Thiscall, game::OffsetPointRandomly),
};

}  // namespace
}  // namespace qv::game
