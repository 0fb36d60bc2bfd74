// The level file writer (no file, the level value and the write order, twice to one name,
// a refused name block), the save signature with and without a handle, the sound pause
// sent only on a change, and the screen's active flag.

#include "game/frontend/level_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/streams.h"
#include "game/frontend/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/frontend.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::level_file_test {
namespace {

using testing::SceneCall;
using Calls = std::vector<SceneCall>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// In stdcall the callee removes the arguments and in cdecl the caller does, so a fake registered
// under the wrong one would leave the guest stack unbalanced.
constexpr Convention kApi = Convention::kStdcall;
// Any nonzero value would do: the stream routines and member writers are faked, so the handle is
// passed on and compared, not followed.
constexpr u32 kStream = 0x5100;

// Replaces the stream routines and the eight member writers with logging fakes, so a test can
// compare the whole sequence of calls with its arguments. The name's copy still comes from the
// fixture's heap, which lets tests count blocks and refuse one.
class LevelFileTest : public testing::LevelsFixture {
 protected:
  void SetUp() override {
    LevelsFixture::SetUp();
    FakeBatch batch(*this);
    // The answer is read at the time of the call, so a test can still change it after SetUp.
    Logged<kPlain, u32, u32, u32, u32>(sym::game::StreamOpen.address,
                                       [this](Env&, u32, u32, u32) { return open_answer; });
    Logged<kPlain, u32, u32, u32, u32>(sym::game::StreamWritePlain.address,
                                       [this](Env& g, u32 stream, u32 data, u32) {
                                         // The value is read while the write is under way. That
                                         // shows the record's word was set before the call;
                                         // looking at the record afterwards could not.
                                         written = g.Load<u32>(data);
                                         return stream;
                                       });
    Logged<kPlain, u32, u32, u32>(sym::game::StreamClose.address,
                                  [](Env&, u32, u32) { return 1u; });
    // One body serves all eight, as the log tells them apart by name. They return 0, yet a save is
    // expected to give 1, so the writers' results do not decide the save's.
    for (const u32 write :
         {sym::game::WorldHolderWrite.address, sym::game::CameraControllerStreamWrite.address,
          sym::game::LightListWrite.address, sym::game::ObjectTableWrite.address,
          sym::game::LevelObjectsStreamWrite.address, sym::game::EntryListWrite.address,
          sym::game::TextureEffectStreamWrite.address, sym::game::ChildListWrite.address}) {
      Logged<kThis, u32, u32, u32>(write, [](Env&, u32, u32) { return 0u; });
    }
  }

  u32 NewRecord() {
    const u32 record = Allocate(WorldRoot::kSize);
    // Clears 17 words, up to and including the level value at +64. The 11 words from +12 to +52
    // then get distinct values that name their own offset: the light list at +28 holds 0x11C.
    for (u32 offset = 0; offset < 68; offset += 4) env().Store<u32>(record + offset, 0);
    // The members at 0x100 + their offset.
    for (u32 offset = 12; offset <= 52; offset += 4)
      env().Store<u32>(record + offset, 0x100 + offset);
    return record;
  }
  std::string Text(u32 at) {
    std::string out;
    for (char c; (c = static_cast<char>(env().Load<u8>(at))) != 0; ++at) out += c;
    return out;
  }
  // Gives the name's block back through the guest's own free and clears the pointer, so a test
  // ends with no block of its own left. A record without a name is left alone.
  void FreeCopy(u32 record) {
    const WorldRoot w = env()[Guest<WorldRoot>{record}];
    if (w.name() != 0) CallCdecl<void>(sym::game::CrtFree.address, u32{w.name()});
    w.name() = 0;
  }

  u32 open_answer = kStream;
  u32 written = 0;
};

TEST_F(LevelFileTest, SceneWriteNamedWithoutAFileLeavesTheRecord) {
  open_answer = 0;
  const u32 record = NewRecord();
  const WorldRoot w = env()[Guest<WorldRoot>{record}];
  // Three recognisable values: a save that touched the record before checking the stream would
  // change at least one of them.
  w.level_version() = 0x1234;
  w.path_held() = 1;
  w.name() = 0x4444;
  const u32 name = PlantText("save.lvl");
  EXPECT_EQ(CallThiscall(sym::game::SceneWriteNamed.address, record, name), 0u);
  EXPECT_EQ(log, (Calls{{"StreamOpen", {kStreamFileName, kStreamWrite, name}}}));
  EXPECT_EQ(w.level_version(), 0x1234u);
  EXPECT_EQ(w.path_held(), 1u);
  EXPECT_EQ(w.name(), 0x4444u);
}

// The level value first, then the eight chunks in the order loading reads them; the second
// save to the name releases the first copy.
TEST_F(LevelFileTest, SceneWriteNamedWritesTheLevelValueAndTheEightMembersInOrder) {
  const u32 record = NewRecord();
  const WorldRoot w = env()[Guest<WorldRoot>{record}];
  const u32 name = PlantText("save.lvl");
  const u32 live = LiveBlocks();
  EXPECT_EQ(CallThiscall(sym::game::SceneWriteNamed.address, record, name), 1u);
  // Each first argument gives away the member's offset: 0x114 is the one at +20, 0x10C the one at
  // +12. The level value is written from record + 64, four bytes long.
  EXPECT_EQ(log, (Calls{{"StreamOpen", {kStreamFileName, kStreamWrite, name}},
                        {"StreamWritePlain", {kStream, record + 64, 4}},
                        {"WorldHolderWrite", {0x114, kStream}},
                        {"CameraControllerStreamWrite", {0x118, kStream}},
                        {"LightListWrite", {0x11C, kStream}},
                        {"ObjectTableWrite", {0x10C, kStream}},
                        {"LevelObjectsStreamWrite", {0x124, kStream}},
                        {"EntryListWrite", {0x120, kStream}},
                        {"TextureEffectStreamWrite", {0x128, kStream}},
                        {"ChildListWrite", {0x110, kStream}},
                        {"StreamClose", {kStream, 0}}}));
  EXPECT_EQ(written, 4096u);
  EXPECT_EQ(w.level_version(), 4096u);
  const u32 first = w.name();
  EXPECT_EQ(Text(first), "save.lvl");
  EXPECT_EQ(w.path_held(), 1u);
  // The one block more than before is the name's copy; the record holds that and not the caller's
  // pointer.
  EXPECT_EQ(LiveBlocks(), live + 1);

  EXPECT_EQ(CallThiscall(sym::game::SceneWriteNamed.address, record, name), 1u);
  // A size of 0 means the address is no longer a live block, so this relies on the second copy
  // getting a different address from the first.
  EXPECT_EQ(BlockSize(first), 0u) << "the first copy is released";
  EXPECT_EQ(Text(w.name()), "save.lvl");
  EXPECT_EQ(LiveBlocks(), live + 1) << "one copy kept";
  FreeCopy(record);
}

// A member left 0 by a refused block writes nothing; a refused name block leaves no copy
// rather than writing through 0.
TEST_F(LevelFileTest, SceneWriteNamedWithAMissingMemberAndARefusedNameBlock) {
  const u32 record = NewRecord();
  const WorldRoot w = env()[Guest<WorldRoot>{record}];
  w.light_list() = Guest<LightList>{};
  // With the writers faked, the refusal falls on the name's copy. By then the chunks are written
  // and the stream is closed, which is why the save still gives 1.
  FailAllocation(1);
  EXPECT_EQ(CallThiscall(sym::game::SceneWriteNamed.address, record, PlantText("a.lvl")), 1u);
  EXPECT_TRUE(CallsOf("LightListWrite").empty());
  // The child list comes last, so its single call shows that a missing light list does not cut the
  // rest of the file short.
  EXPECT_EQ(CallsOf("ChildListWrite").size(), 1u);
  EXPECT_EQ(w.name(), 0u);
  EXPECT_EQ(w.path_held(), 0u);
}

TEST_F(LevelFileTest, ComputeSaveSignatureWithAndWithoutAHandle) {
  // The fake captures this by reference, so one installation serves both the refused and the
  // granted handle.
  u32 handle = 0xFFFFFFFF;
  {
    FakeBatch batch(*this);
    Logged<kApi, u32, u32>(sym::game::SdkXCalculateSignatureBegin.address,
                           [&](Env&, u32) { return handle; });
    Logged<kApi, u32, u32, u32, u32>(sym::game::SdkXCalculateSignatureUpdate.address,
                                     [](Env&, u32, u32, u32) { return 0u; });
    Logged<kApi, u32, u32, u32>(sym::game::SdkXCalculateSignatureEnd.address,
                                [](Env&, u32, u32) { return 0u; });
  }
  // The routine returns a byte in al; the mask keeps the other bits of eax, which it does not
  // promise, out of the comparison.
  EXPECT_EQ(CallCdecl(sym::game::ComputeSaveSignature.address, 0x2000u, 1628u, 0x3000u) & 0xFF, 0u);
  EXPECT_EQ(log, (Calls{{"SdkXCalculateSignatureBegin", {0}}}));
  ClearLog();
  handle = 0x77;
  EXPECT_EQ(CallCdecl(sym::game::ComputeSaveSignature.address, 0x2000u, 1628u, 0x3000u) & 0xFF, 1u);
  EXPECT_EQ(log, (Calls{{"SdkXCalculateSignatureBegin", {0}},
                        {"SdkXCalculateSignatureUpdate", {0x77, 0x2000, 1628}},
                        {"SdkXCalculateSignatureEnd", {0x77, 0x3000}}}));
}

TEST_F(LevelFileTest, SetAudioPausedSendsTheCommandOnlyOnAChange) {
  {
    FakeBatch batch(*this);
    Logged<kPlain, u32, u32, u32, u32, u32>(sym::game::PostAudioCommand.address,
                                            [](Env&, u32, u32, u32, u32) { return 0u; });
  }
  env()[kAudioPausedFlag] = 0;
  // Each step starts from the flag the one before left. Asking for 1, 1, 0, 0 from a cleared flag
  // covers both changes and both repeats, and only the changes may post.
  const std::vector<std::pair<u32, Calls>> steps = {
      {1, {{"PostAudioCommand", {3, 1, 0, 0}}}},
      {1, {}},
      {0, {{"PostAudioCommand", {3, 0, 0, 0}}}},
      {0, {}},
  };
  const std::vector<u32> flags_after = {1, 1, 0, 0};
  for (size_t i = 0; i < steps.size(); ++i) {
    ClearLog();
    CallCdecl<void>(sym::game::SetAudioPaused.address, steps[i].first);
    EXPECT_EQ(log, steps[i].second) << i;
    EXPECT_EQ(env()[kAudioPausedFlag], flags_after[i]) << i;
  }
}

TEST_F(LevelFileTest, GetMember2GivesTheScreensActiveFlag) {
  const u32 screen = Allocate(FrontEndScreen::kSize);
  // Stored by raw offset rather than through the accessor, so the test also pins the field to +8.
  // 0x55 shows that the whole word comes back, not a 0 or 1 made from it.
  env().Store<u32>(screen + 8, 0x55);
  EXPECT_EQ(CallThiscall(sym::game::GetMember2.address, screen), 0x55u);
}

}  // namespace
}  // namespace qv::game::level_file_test
