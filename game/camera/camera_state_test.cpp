// The camera state's accessors at their entries, with and without a camera: results, pops
// (checked by the calls against the table's shapes), what they write and what they leave;
// and the mode transitions these routines make.

#include "game/camera/camera_state.h"

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/camera/testing/camera_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::camera_state_test {
namespace {

using testing::Bits;
using testing::CameraFixture;

// The records are found from this base by offset: lens at 0x68, frame at 0x84, goal frame at 0xA8.
// The lens is 28 bytes and a frame 36, so each ends where the next begins and a copy that runs too
// long picks up foreign words.
constexpr u32 kState = 0x333860;
// Passed as the object of the thiscall entries and not filled in here. The CameraSetMode1 case
// expects a subject derived from it, 0x5000 + 96 = 0x5060.
constexpr u32 kSelf = 0x5000;

class CameraStateTest : public CameraFixture {
 protected:
  // Every word of the state a pattern of its own; mode 1, orbit flag 7, selection word 3,
  // option byte 1.
  void FillState() {
    Env g = env();
    // Each word is 0x3F800000 plus its own offset, so offset 0x74 holds 0x3F800074. A value taken
    // from the wrong offset therefore shows, and each pattern is also an ordinary float a little
    // above 1.
    for (u32 i = 0; i < CameraState::kSize; i += 4) g.Store<u32>(kState + i, 0x3F800000 + i);
    const CameraState s = State();
    s.mode() = 1;
    s.orbit() = 7;
    s.selection() = 3;
    s.option_byte() = 1;
    // Clears the pattern from the camera word, so the state starts without a camera; a test that
    // needs one stores a nonzero address after this call.
    s.camera() = 0;
  }
  // A copy in host memory, which later calls and stores to the state cannot change.
  std::vector<u8> Snapshot() {
    std::vector<u8> bytes(CameraState::kSize);
    std::memcpy(bytes.data(), mem + kState, bytes.size());
    return bytes;
  }
  std::vector<u8> Bytes(u32 at, u32 size) {
    std::vector<u8> bytes(size);
    std::memcpy(bytes.data(), mem + at, size);
    return bytes;
  }
};

TEST_F(CameraStateTest, AccessorsWithAndWithoutACamera) {
  // One entry point with its expected result and state changes for both situations. The call
  // receives the output buffer even when it ignores it, so one loop can drive every entry.
  struct Case {
    const char* name;
    std::function<u64(u32 out)> call;
    u64 with;     // the result with a camera (kOut: the buffer)
    u64 without;  // and without
    // The state's changes with a camera; without one, none unless `always`.
    std::function<void(CameraState)> written = nullptr;
    // Set for the setters that store with no camera present, such as SetSelectionWord.
    bool always = false;
  };
  // Stands for the buffer's address, which is not known until the loop allocates it. All 64 bits
  // are set, so it differs from the expected 0xFFFFFFFF, whose upper half is zero.
  constexpr u64 kOut = ~u64{0};
  const u32 frame = kState + 0x84;
  const u32 lens = kState + 0x68;
  const u32 goal = kState + 0xA8;
  // Two floats returned in one 64-bit value: the word at 0x74 is the low half and the word at 0x78
  // the high half, giving 0x3F8000783F800074.
  const u64 offset = u64{0x3F800000 + 0x74} | u64{0x3F800000 + 0x78} << 32;
  const Case cases[] = {
      {"CameraStateGetFrame",
       [&](u32 out) { return CallCdecl(sym::game::CameraStateGetFrame.address, out); }, kOut, kOut},
      {"CameraGetFrame",
       [&](u32 out) { return CallThiscall(sym::game::CameraGetFrame.address, kSelf, out); }, kOut,
       kOut},
      {"CameraStateGetLens",
       [&](u32 out) { return CallCdecl(sym::game::CameraStateGetLens.address, out); }, kOut, kOut},
      {"CameraGetLens",
       [&](u32 out) { return CallThiscall(sym::game::CameraGetLens.address, kSelf, out); }, kOut,
       kOut},
      {"CameraStateGetGoalFrame",
       [&](u32 out) { return CallCdecl(sym::game::CameraStateGetGoalFrame.address, out); }, kOut,
       kOut},
      {"CameraStateGetMode", [&](u32) { return CallCdecl(sym::game::CameraStateGetMode.address); },
       1, 0xFFFFFFFF},
      {"CameraGetMode", [&](u32) { return CallThiscall(sym::game::CameraGetMode.address, kSelf); },
       1, 0xFFFFFFFF},
      {"CameraStateGetTarget",
       [&](u32) { return CallCdecl(sym::game::CameraStateGetTarget.address); }, 7, 0xFFFFFFFF},
      {"CameraGetTarget",
       [&](u32) { return CallThiscall(sym::game::CameraGetTarget.address, kSelf); }, 7, 0xFFFFFFFF},
      {"CameraStateSetTarget",
       [&](u32) { return CallCdecl(sym::game::CameraStateSetTarget.address, 9u); }, 1, 0,
       [](CameraState s) {
         s.orbit() = 9;
         // A new target also drops the mode from the filled-in 1 to 0.
         s.mode() = 0;
       }},
      {"CameraSetTarget",
       [&](u32) { return CallThiscall(sym::game::CameraSetTarget.address, kSelf, 9u); }, 1, 0,
       [](CameraState s) {
         s.orbit() = 9;
         s.mode() = 0;
       }},
      {"CameraStatePathRecord",
       [&](u32) { return CallCdecl(sym::game::CameraStatePathRecord.address); }, kState, 0},
      {"CameraGetSelectionWord",
       [&](u32) { return CallCdecl(sym::game::CameraGetSelectionWord.address); }, 3, 3},
      {"SetSelectionWord", [&](u32) { return CallCdecl(sym::game::SetSelectionWord.address, 4u); },
       1, 1, [](CameraState s) { s.selection() = 4; }, true},
      {"CameraStateSetViewOffset",
       [&](u32) { return CallCdecl(sym::game::CameraStateSetViewOffset.address, 2.5f, -3.5f); }, 1,
       0,
       [](CameraState s) {
         s.view_offset_x() = 2.5f;
         s.view_offset_y() = -3.5f;
       }},
      {"CameraStateGetViewOffset",
       [&](u32) { return CallCdecl<u64>(sym::game::CameraStateGetViewOffset.address); }, offset,
       offset},
      {"CameraStateGetOptionByte",
       [&](u32) { return u64{CallCdecl(sym::game::CameraStateGetOptionByte.address) & 0xFF}; }, 1,
       1},
      {"CameraStateSetOptionByte 2",
       [&](u32) { return CallCdecl(sym::game::CameraStateSetOptionByte.address, 2u); }, 1, 1,
       [](CameraState s) { s.option_byte() = 2; }, true},
      {"CameraStateSetOptionByte 3",
       [&](u32) { return CallCdecl(sym::game::CameraStateSetOptionByte.address, 3u); }, 0, 0},
      {"CameraStateClearMode5 in mode 1",
       [&](u32) { return CallCdecl(sym::game::CameraStateClearMode5.address); }, 1, 0},
      {"CameraClearMode5 in mode 1",
       [&](u32) { return CallThiscall(sym::game::CameraClearMode5.address, kSelf); }, 1, 0},
      {"CameraStateSetMode1",
       [&](u32) { return CallCdecl(sym::game::CameraStateSetMode1.address, 0x7000u); }, 1, 0,
       [](CameraState s) { s.subject() = 0x7000; }},
      {"CameraSetMode1",
       [&](u32) { return CallThiscall(sym::game::CameraSetMode1.address, kSelf); }, 1, 0,
       [](CameraState s) { s.subject() = kSelf + 96; }},
  };
  for (const Case& c : cases) {
    for (const bool with_camera : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (with_camera ? " with" : " without"));
      // The state is refilled for both passes, so nothing one call wrote can hide or fake a change
      // in the next.
      FillState();
      if (with_camera) State().camera() = 0x6000;
      const std::vector<u8> before = Snapshot();
      const u32 out = Allocate(36);
      // The filler tells bytes the call cleared from bytes it never touched, which a zeroed buffer
      // could not.
      std::memset(mem + out, 0xEE, 36);
      const u64 result = c.call(out);
      const u64 expected = with_camera ? c.with : c.without;
      EXPECT_EQ(result, expected == kOut ? u64{out} : expected);
      // What the state should hold now: the same changes applied to the snapshot.
      const std::vector<u8> after = Snapshot();
      // Puts the old state back so that the expected changes can be made to it in place. The
      // result of the call has to be saved in `after` first, because this overwrites it.
      std::memcpy(mem + kState, before.data(), before.size());
      if (c.written && (with_camera || c.always)) c.written(State());
      EXPECT_EQ(after, Snapshot());
      if (expected == kOut) {
        // The case's name picks the source record: "Lens" and "Goal" choose theirs, and any other
        // name that returns the buffer is compared with the frame.
        const u32 from = std::string_view(c.name).find("Lens") != std::string_view::npos   ? lens
                         : std::string_view(c.name).find("Goal") != std::string_view::npos ? goal
                                                                                           : frame;
        const u32 size = from == lens ? 28 : 36;
        // Without a camera the getter still returns the buffer, cleared over the record's full
        // size.
        EXPECT_EQ(Bytes(out, size), with_camera ? Bytes(from, size) : std::vector<u8>(size, 0));
        if (size < 36) {
          EXPECT_EQ(mem[out + size], 0xEE) << "nothing past the lens";
        }
      }
    }
  }
}

TEST_F(CameraStateTest, CameraNoOpKeepsEaxAndPopsNothing) {
  FillState();
  const std::vector<u8> before = Snapshot();
  CallThiscall<void>(sym::game::CameraNoOp.address, kSelf);
  // The call is made as void, so the unchanged result register needs a check of its own.
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(Snapshot(), before);
}

// The starting mode decides what happens to the subject. Modes 0 and 1 take it and end in 1, modes
// 2 to 4 ignore it, and mode 5 takes it but stays in 5 and notes 1 as the mode to resume.
TEST_F(CameraStateTest, CameraStateSetMode1ByMode) {
  struct Case {
    s32 mode;
    s32 mode_after;
    s32 resume_after;
    u32 subject_after;
  };
  const Case cases[] = {{0, 1, 9, 0x7000}, {1, 1, 9, 0x7000}, {2, 2, 9, 0x1111},
                        {3, 3, 9, 0x1111}, {4, 4, 9, 0x1111}, {5, 5, 1, 0x7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FillState();
    const CameraState s = State();
    s.camera() = 0x6000;
    s.mode() = c.mode;
    // A value no row would write, so a 9 afterwards shows that the resume mode was left alone.
    s.resume_mode() = 9;
    s.subject() = 0x1111;
    // The result is 1 even for modes 2 to 4, where nothing changes, so it does not tell whether
    // the subject was taken.
    EXPECT_EQ(CallCdecl(sym::game::CameraStateSetMode1.address, 0x7000u), 1u);
    EXPECT_EQ(s.mode(), c.mode_after);
    EXPECT_EQ(s.resume_mode(), c.resume_after);
    EXPECT_EQ(s.subject(), c.subject_after);
  }
  // A null subject changes nothing.
  State().mode() = 0;
  // The camera set in the last pass of the loop is still there, so the 0 comes from the null
  // subject.
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetMode1.address, 0u), 0u);
  EXPECT_EQ(State().mode(), 0);
}

TEST_F(CameraStateTest, CameraEnterMode5ThenClearMode5) {
  FillState();
  const CameraState s = State();
  s.camera() = 0x6000;
  s.mode() = 2;
  // Differs from the starting mode, so the 2 found after entering can only have been copied from
  // it.
  s.resume_mode() = 0;
  EXPECT_EQ(CallThiscall(sym::game::CameraEnterMode5.address, kSelf, 0.5f, 2.0f), 1u);
  EXPECT_EQ(s.mode(), 5);
  EXPECT_EQ(s.resume_mode(), 2);
  EXPECT_EQ(Bits(s.shake_amplitude()), Bits(0.5f));
  EXPECT_EQ(Bits(s.shake_period()), Bits(2.0f));
  // Again in mode 5: the resume mode kept, the parameters replaced.
  EXPECT_EQ(CallThiscall(sym::game::CameraEnterMode5.address, kSelf, 0.25f, 4.0f), 1u);
  // Saving the mode on every entry would put 5 here, and mode 5 would then resume into itself.
  EXPECT_EQ(s.resume_mode(), 2);
  EXPECT_EQ(Bits(s.shake_amplitude()), Bits(0.25f));
  // Clearing ends the shake into the resume mode by clearing its parameters only.
  EXPECT_EQ(CallThiscall(sym::game::CameraClearMode5.address, kSelf), 1u);
  EXPECT_EQ(s.mode(), 5);
  EXPECT_EQ(s.resume_mode(), 2);
  EXPECT_EQ(Bits(s.shake_amplitude()), 0u);
  EXPECT_EQ(Bits(s.shake_period()), 0u);
  // Out of mode 5 nothing is cleared.
  s.mode() = 3;
  s.shake_amplitude() = 1.0f;
  // As with setting mode 1, the result is 1 although nothing was cleared.
  EXPECT_EQ(CallCdecl(sym::game::CameraStateClearMode5.address), 1u);
  EXPECT_EQ(Bits(s.shake_amplitude()), Bits(1.0f));
}

TEST_F(CameraStateTest, CameraStateSetTargetResetsTheModeWithAnUnchangedFlag) {
  FillState();
  const CameraState s = State();
  s.camera() = 0x6000;
  s.mode() = 4;
  // Already the value about to be set, so a routine that returned early on an equal flag would
  // leave mode 4 in place.
  s.orbit() = 1;
  EXPECT_EQ(CallCdecl(sym::game::CameraStateSetTarget.address, 1u), 1u);
  EXPECT_EQ(s.mode(), 0);
  EXPECT_EQ(s.orbit(), 1);
}

}  // namespace
}  // namespace qv::game::camera_state_test
