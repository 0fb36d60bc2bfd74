// A level's children read from their chunk and then run frame by frame: a looping mover
// carrying its game object along a point path and dragging a keyed child, and a timed
// trigger on another child that rumbles, hides and restores its object.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/commands/child_list.h"
#include "game/commands/child_motion.h"
#include "game/commands/testing/child_list_fixture.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/stream_bytes.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game::child_motion_run_test {
namespace {

using qv::testing::ChunkBytes;
using testing::ChildListFixture;
using testing::Hex;
using namespace testing;
using Texts = std::vector<std::string>;

// Ids are handed out in order from kFirstChildId; the chunk names these three and gives kTriggerId
// + 1 as the next free one.
constexpr u32 kMoverId = kFirstChildId;
constexpr u32 kDraggedId = kFirstChildId + 1;
constexpr u32 kTriggerId = kFirstChildId + 2;
// The object handles the children target. The expected log lines spell them out as eight hex
// digits, such as 02000010, so a change here must be made there too.
constexpr u32 kCarried = 0x2000010;
constexpr u32 kDragged = 0x2000012;
constexpr u32 kTriggered = 0x2000014;
// The low byte selects the path entry: the length fake expects 0x8800 + 3 = 0x8803.
constexpr u32 kPathId = 0x8000003;
// A made-up address: the fake GetMember48 returns it and the camera fake compares it, but neither
// reads memory there.
constexpr u32 kCamera = 0xCA0000;
constexpr f32 kLength = 10.0f;
// Added to the mover's position to get the dragged child's, so at phase 0 that child belongs at
// (0, 2, -1).
constexpr f32 kDragOffset[3] = {0.0f, 2.0f, -1.0f};

using testing::Bytes;

// The point path: three points joined by straight legs, its frame turned about z by a
// quarter turn over the whole path.
struct Frame {
  f32 m[12];  // three rows, then the position
};
// Both the fake path and the expected values come from this function, which is what lets the test
// compare bit for bit. Each leg takes half the phase whatever its length: phase 0.2 is 0.4 along
// the first leg, at (3.2, 0, 0), and 0.6 is 0.2 along the second, at about (8, 0, 3.2).
Frame PathFrame(f32 phase) {
  const f32 points[3][3] = {{0, 0, 0}, {8, 0, 0}, {8, 0, 16}};
  // Phase 0.5 already belongs to the second leg, at its start, so `leg + 1` stays within the three
  // points.
  const u32 leg = phase < 0.5f ? 0 : 1;
  const f32 s = phase < 0.5f ? phase * 2.0f : phase * 2.0f - 1.0f;
  const f32 angle = phase * 1.5707964f;
  const f32 c = std::cos(angle), n = std::sin(angle);
  Frame f{{c, n, 0, -n, c, 0, 0, 0, 1, 0, 0, 0}};
  for (u32 a = 0; a < 3; ++a) {
    f.m[9 + a] = points[leg][a] + (points[leg + 1][a] - points[leg][a]) * s;
  }
  return f;
}

// The rotation rows and position of a guest matrix.
Frame MatrixAt(Env& g, u32 at) {
  // Guest rows are 16 bytes apart. The fourth word of each row is skipped because it holds no
  // rotation or position; the one at +12 carries type bits.
  Frame f{};
  for (u32 row = 0; row < 4; ++row) {
    for (u32 a = 0; a < 3; ++a) f.m[3 * row + a] = g.Load<f32>(at + 16 * row + 4 * a);
  }
  return f;
}

// Compares the bits, so 0.0 and -0.0 differ and no rounding is forgiven. This works because a
// Frame is twelve floats with no padding.
bool operator==(const Frame& a, const Frame& b) {
  return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Used for the messages of failed comparisons; the comparison itself does not go through text.
std::string Text(const Frame& f) {
  std::string s;
  for (const f32 v : f.m) s += std::to_string(v) + " ";
  return s;
}

// Sets up a world in which the chunk reader, the movers and the triggers run while path, camera,
// animation and rumble calls land in fakes. The fakes of interest add a line to `log`, and the
// test compares those lines frame by frame.
class ChildMotionRun : public ChildListFixture {
 protected:
  void SetUp() override {
    ChildListFixture::SetUp();
    // The values the movers and triggers read from game data. With the divisor 4, a frame of 8
    // ticks counts as a time of 2.
    PlantGameData(std::vector<GameDatum>{
        DatumF32(0x2BAD78, 4.0f, "the clock divisor"),
        DatumF32(0x2BAE60, 2.0f, "the sound's time factor"),
        DatumF32(0x2BAC90, 8.0f, "the trigger window"),
        DatumF32(0x2B9B28, -1.0f, "no stop phase"),
        DatumF32(0x2B9BD4, 1.0f, "the stop phase of a loop run once"),
        DatumF32(0x2B9B30, 0.0f, "the floor of a backward run"),
        DatumF32(0x2BA028, 2.0f, "the box divisor"),
        DatumWords(0x32FE30, {1}, "the level number"),
    });
    // The trigger's two action switches go through jump tables in guest memory, so these need
    // entries before any trigger runs.
    PlantJumpTableAt(kTriggerFirstActions, {0x5DAD6, 0x5DAF8, 0x5DB1A, 0x5DB3C});
    PlantJumpTableAt(kTriggerSecondActions, {0x5DBCE, 0x5DBF0, 0x5DC12, 0x5DC34, 0x5DC54});
    Env g = env();
    // Starts at zero so that the check after the last frame can show it has returned there.
    g.Store<u8>(kMoverPlacementCounter, 0);
    g[CurrentWorldRoot(g)].camera_holder() = Guest<CameraController>{Allocate(64)};
    using C = Convention;
    const FakeBatch batch(*this);
    // Captured by value in the fakes below, it still reaches the fixture's one log through `this`.
    auto add = [this](const std::string& line) { log.push_back(line); };
    Keep(new Fake<u32(u32), C::kThiscall>(sym::game::GetMember48.address,
                                          [](u32) { return kCamera; }));
    // Besides giving the length, this checks that the mover asks the right path list for the right
    // entry.
    Keep(new Fake<f64(u32, u32), C::kThiscall>(sym::game::PathEntryGetLength.address,
                                               [this](u32 p, u32 entry) {
                                                 EXPECT_EQ(p, paths);
                                                 EXPECT_EQ(entry, 0x8800u + (kPathId & 0xFF));
                                                 return f64{kLength};
                                               }));
    // Stands in for the path: lays PathFrame's rows out in the guest's 16-byte stride, for
    // whatever phase the mover asks.
    Keep(new Fake<u32(u32, u32, f32, u32), C::kThiscall>(
        sym::game::PathEntryGetFrame.address, [](Env& e, u32, u32, f32 phase, u32 out) {
          const Frame f = PathFrame(phase);
          for (u32 row = 0; row < 4; ++row) {
            for (u32 a = 0; a < 3; ++a) e.Store<f32>(out + 16 * row + 4 * a, f.m[3 * row + a]);
            e.Store<f32>(out + 16 * row + 12, 0.0f);
          }
          // Must follow the loop, which has just zeroed this word along with the other rows'
          // fourth words.
          e.Store<u32>(out + 12, 0x20003);
          return 1u;
        }));
    Keep(new Fake<u32(u32, u32)>(sym::game::CameraTestSphere.address, [](u32 c, u32) {
      EXPECT_EQ(c, kCamera);
      return 2u;
    }));
    Keep(new Fake<u32(u32, u32)>(sym::game::UpdateSoundSource.address,
                                 [](u32, u32) { return 0xFFFFFFFFu; }));
    // Sound cues and sound source updates leave no log line, so they play no part in the
    // comparison.
    Keep(new Fake<void(u32, u32)>(sym::game::PlaySoundCue.address, [](u32, u32) {}));
    Keep(new Fake<f64(u32, u32), C::kThiscall>(sym::game::HandleGetAnimationTime.address,
                                               [](u32, u32) { return f64{0}; }));
    // The text built here is what the expected lists in the test are matched against, so wording
    // and argument order have to agree with them. The same goes for the logging fakes below.
    Keep(new Fake<u32(u32, u32, u32), C::kThiscall>(sym::game::HandleSetAnimationModes.address,
                                                    [add](u32, u32 h, u32 modes) {
                                                      add("modes " + Hex(h) + " " + Hex(modes));
                                                      return 1u;
                                                    }));
    Keep(new Fake<void(u32, u32), C::kThiscall>(sym::game::HandleStopAnimation.address,
                                                [add](u32, u32 h) { add("stop " + Hex(h)); }));
    Keep(new Fake<void(u32, u32), C::kThiscall>(sym::game::HandlePauseAnimation.address,
                                                [add](u32, u32 h) { add("pause " + Hex(h)); }));
    Keep(new Fake<u32(u32, u32, u32), C::kThiscall>(sym::game::HandleSetAnimation.address,
                                                    [add](u32, u32 h, u32 clip) {
                                                      add("clip " + Hex(h) + " " + Hex(clip));
                                                      return 1u;
                                                    }));
    Keep(new Fake<void(u32, u32, u32), C::kThiscall>(
        sym::game::HandleResumeAnimation.address,
        [add](u32, u32 h, u32 restart) { add("resume " + Hex(h) + " " + Hex(restart)); }));
    Keep(new Fake<u32(u32, u32, u32, u32), C::kThiscall>(
        sym::game::HandleSetInWorld.address, [add](u32, u32 h, u32 in, u32 keep) {
          add("in-world " + Hex(h) + " " + Hex(in) + " " + Hex(keep));
          return 1u;
        }));
    Keep(new Fake<void(u32, u32)>(sym::game::PlayLevelSoundAt.address, [add](u32 at, u32 selector) {
      add("level-sound " + Hex(at) + " " + Hex(selector));
    }));
    Keep(new Fake<void(u32, u32, u32)>(sym::game::StartRumble.address,
                                       [add](u32 a, u32 b, u32 count) {
                                         add("rumble " + Hex(a) + " " + Hex(b) + " " + Hex(count));
                                       }));
    Keep(new Fake<void()>(sym::game::StopAllRumble.address, [add]() { add("rumble-off"); }));
  }
  void TearDown() override {
    // Destroys the fakes before the base fixture is torn down; left to the member's destructor,
    // they would outlive that teardown.
    fakes_.clear();
    ChildListFixture::TearDown();
  }

  // Takes ownership of a fake made with new. Each signature is a different type, so the pointer is
  // kept as void* along with a deleter that casts it back to the right one.
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }

  // Lets the engine's own writer produce the bytes, so the chunk's format is not repeated here.
  // The pool matrix is given back once written.
  std::vector<u8> MatrixChunk(f32 x, f32 y, f32 z) {
    const u32 m = PoolMatrix(x, y, z);
    const u32 stream = OpenWrite();
    CallCdecl(sym::game::MatrixStreamWrite.address, m, stream);
    CallCdecl(sym::game::MatrixDestroy.address, m);
    return CloseWrite(stream);
  }
  // A child's body in the stream's layout; a looping mover from phase 0 on three segments
  // when `mover`.
  std::vector<u8> Body(u32 target, bool mover) {
    Bytes a;
    // Six words for the two 12-byte runs ChildWriteBody writes from +48 and +60; the second word
    // is the target and the fifth marks the mover.
    a.U(0xB0).U(target).U(0xFFFFFFFF).U(1).U(mover ? 1 : 0).U(0);
    a.Append(MatrixChunk(1, 2, 3));
    a.U(7).U(8);
    // The sound name's length: zero, so no text follows.
    a.U(0);
    if (mover) {
      // Ten words fill the mover up to +40, where its segments begin.
      a.U(kPathId).U(kMoverStartWhenReset).U(2).U(1).U(1).F(0.0f).F(-1.0f).F(0.0f).U(0).U(0);
      // Start phase, end phase, speed, mode index and one more word. The three segments differ in
      // their mode index, 1, 2 and 3, which ChildModeBits turns into 1, 4 and 16, so the logged
      // modes show which segment was entered.
      a.F(0.0f).F(1.0f).F(1.0f).U(1).U(0);
      a.F(0.0f).F(1.0f).F(1.0f).U(2).U(0);
      a.F(0.0f).F(1.0f).F(1.0f).U(3).U(0);
      a.Fill(11, 0);
    }
    // Six floats of the box, three margins, the box parameter and the node flag close the body, in
    // the order ChildWriteBody ends with.
    for (u32 i = 0; i < 6; ++i) a.F(10.0f + i);
    a.F(0.5f).F(0.25f).F(0.125f).U(0x77);
    a.U(0x1D);
    return a.b;
  }
  // A keyed motion whose block is a trigger: rumble for 16, hide after 8 more, restore
  // after 8 more.
  std::vector<u8> TriggerMotion() {
    Bytes m;
    m.U(1).U(kMotionKeyed).U(0x28).U(kMotionTypeKeys).U(3).U(0x2C);
    // Laid over ChildTrigger, these words read: armed at +4, first duration 16 and action 1,
    // second duration 8 and action 3, third duration 8, and stage, stage time and restore modes
    // all 0. The first word, 0xBAD, sits where the writer's block has the address of the keys,
    // which means nothing in a stream.
    m.U(0xBAD).U(1).U(0).U(16).U(1).U(8).U(3).U(8).U(0).U(0).U(0).U(0).U(0);
    // The line above gave 13 words; the filler brings the block to 42.
    m.Fill(42 - 13, 0x400);
    // Three keys of 43 words each, with a different filler value per key.
    for (u32 k = 0; k < 3; ++k) m.Fill(43, 0x1000 * (k + 1));
    // One matrix chunk for all three keys, matching ChildWriteMotion, which writes the first key's
    // alone.
    m.Append(MatrixChunk(4, 5, 6));
    return m.b;
  }
  std::vector<u8> LevelChunk() {
    // The three targets must exist before the frames run, since a target that names no object is
    // not moved.
    PlantObject(kCarried);
    PlantObject(kDragged);
    PlantObject(kTriggered);
    Bytes keys;
    // The flag that keys follow, the table's 11 bytes ending in a count of 1, and then a single
    // entry: the dragged child's id and its offset.
    keys.U(1).U(0x51).H(0x52).U(0x53).B(1);
    keys.U(kDraggedId).F(kDragOffset[0]).F(kDragOffset[1]).F(kDragOffset[2]);
    const std::vector<u8> no_keys = Bytes().U(0).b;
    const std::vector<u8> no_elements = Bytes().U(0).b;
    const std::vector<u8> no_motion = Bytes().U(0).U(0).U(0).b;
    Bytes p;
    // The number of children and the next free id, followed by each child as id, body, key table,
    // elements and motion, the order ChildListWrite uses.
    p.U(3).U(kTriggerId + 1);
    p.U(kMoverId).Append(Body(kCarried, true)).Append(keys.b).Append(no_elements).Append(no_motion);
    p.U(kDraggedId)
        .Append(Body(kDragged, false))
        .Append(no_keys)
        .Append(no_elements)
        .Append(no_motion);
    p.U(kTriggerId)
        .Append(Body(kTriggered, false))
        .Append(no_keys)
        .Append(no_elements)
        .Append(TriggerMotion());
    // The listed part with no ids: a two-byte count and a four-byte word.
    p.H(0).U(0);
    return ChunkBytes().Chunk(kChildListChunk, p.b).bytes();
  }

  // Advances the world's clock to `now` and runs the movers, then the triggers. The log is emptied
  // first, so afterwards it holds this frame's calls alone.
  void RunFrame(u32 now) {
    Env g = env();
    const WorldRoot root = g[CurrentWorldRoot(g)];
    // The old time has to be saved before the new one is stored; the other way round, each frame's
    // step would be zero.
    root.previous_time() = root.time();
    root.time() = now;
    log.clear();
    EXPECT_EQ(Call("game::UpdateChildMovers"), 1u);
    Call<void>("game::UpdateChildTriggers");
  }
  Texts Logged(const std::string& prefix) {
    Texts out;
    for (const auto& l : log) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<void, void (*)(void*)>> fakes_;
};

// Reads the chunk, then checks eight frames against fixed lists of phases and calls. The whole
// scenario repeats for each precision, so every pass has to leave the fixture as it found it.
TEST_F(ChildMotionRun, UpdateChildMoversAndUpdateChildTriggersRunAReadLevel) {
  ForEachPrecision([&] {
    const u32 stream = OpenRead(LevelChunk());
    ASSERT_EQ(Call("game::ChildListRead", stream), 1u);
    Close(stream);
    const u32 mover = Find(kMoverId), dragged = Find(kDraggedId), trigger = Find(kTriggerId);
    ASSERT_NE(mover, 0u);
    ASSERT_NE(dragged, 0u);
    ASSERT_NE(trigger, 0u);
    Env g = env();
    // Game logic starts the trigger.
    const ChildTrigger t =
        g[Guest<ChildTrigger>{g[Guest<ChildMotion>{N(trigger).motion()}].data()}];
    t.stage() = 1;
    // The first frame then runs from 0 to 8, the same step as all the others.
    g[CurrentWorldRoot(g)].time() = 0;

    // The oracle: 8 ticks a frame over the divisor 4 at speed 1 advance the time by 2 on a
    // path of length 10; the first frame places without advancing, and the end loops back
    // to the first segment.
    const f32 phases[] = {0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f, 0.2f};
    // The modes go out again on the frame that still shows phase 0.8, one frame before phase 0 is
    // seen. They are the first segment's value 1, where entering the second would have logged 4.
    const Texts modes[] = {{"modes 02000010 00000001", "stop 02000010"}, {}, {}, {}, {},
                           {"modes 02000010 00000001", "stop 02000010"}, {}, {}};
    // The trigger: rumbling until its time passes 16, then its object paused in modes 1;
    // after 8 more the modes-16 case runs on into taking it out of the world; after 8 more
    // it is back.
    const Texts triggered[] = {
        {"rumble 00000046 00000032 00000000"},
        {"rumble 00000046 00000032 00000000"},
        {"rumble 00000046 00000032 00000000", "level-sound " + Hex(trigger + 128) + " 00000000",
         "modes 02000014 00000001", "pause 02000014"},
        {},
        {"rumble-off", "modes 02000014 00000010", "pause 02000014",
         "in-world 02000014 00000000 00000000"},
        {},
        {"rumble-off", "modes 02000014 00000000", "clip 02000014 00000000", "pause 02000014",
         "resume 02000014 00000001", "in-world 02000014 00000001 00000000"},
        {},
    };
    for (u32 i = 0; i < std::size(phases); ++i) {
      SCOPED_TRACE(i);
      RunFrame(8 * (i + 1));
      const Frame expected = PathFrame(phases[i]);
      EXPECT_EQ(MatrixAt(g, N(mover).matrix()), expected)
          << Text(MatrixAt(g, N(mover).matrix())) << "\n"
          << Text(expected);
      // The keyed child keeps its rotation and follows at its offset.
      Frame dragged_expected{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
      const Frame read = MatrixAt(g, N(dragged).matrix());
      // The offset is added along the world's axes and does not turn with the path: at phase 0.2
      // the frame has turned by 18 degrees, yet the child belongs at (3.2, 2, -1).
      for (u32 a = 0; a < 3; ++a) dragged_expected.m[9 + a] = expected.m[9 + a] + kDragOffset[a];
      EXPECT_EQ(read, dragged_expected) << Text(read);
      // Exactly two objects are placed each frame, the dragged one ahead of the one the mover
      // carries.
      const Texts placed = Logged("place");
      ASSERT_EQ(placed.size(), 2u);
      EXPECT_EQ(placed[0], "place " + Hex(kDragged) + " " + std::to_string(dragged_expected.m[9]) +
                               " " + std::to_string(dragged_expected.m[10]) + " " +
                               std::to_string(dragged_expected.m[11]));
      EXPECT_EQ(placed[1], "place " + Hex(kCarried) + " " + std::to_string(expected.m[9]) + " " +
                               std::to_string(expected.m[10]) + " " +
                               std::to_string(expected.m[11]));
      // Splits the log between the two checks. Rumble and level-sound lines carry no object
      // handle, so the trigger's share finds them by prefix; "rumble" also catches "rumble-off".
      Texts moved, trig;
      for (const auto& l : log) {
        if (l.find("02000010") != std::string::npos && l.rfind("place", 0) != 0) moved.push_back(l);
        if (l.find("02000014") != std::string::npos || l.rfind("rumble", 0) == 0 ||
            l.rfind("level-sound", 0) == 0) {
          trig.push_back(l);
        }
      }
      EXPECT_EQ(moved, modes[i]);
      EXPECT_EQ(trig, triggered[i]);
    }
    // Once the last duration has run out and the object is restored, the trigger is back at stage
    // 0.
    EXPECT_EQ(u32{t.stage()}, 0u);
    EXPECT_EQ(g.Load<u8>(kMoverPlacementCounter), 0u);
    Call<void>("game::ChildListFreeAll");
    // The owner can still hold the listed-id array after ChildListFreeAll, so it is freed here.
    // The pointer is then zeroed so that the next pass does not start with a freed block.
    if (Owner().listed_ids() != 0) g.Call(EngineMemory(g).free(), u32{Owner().listed_ids()});
    Owner().listed_ids() = 0;
  });
}

}  // namespace
}  // namespace qv::game::child_motion_run_test
