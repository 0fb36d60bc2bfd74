// The message routine of an owner of attached objects on planted action tables, with its
// neighbours as fakes: the kinds past the table, the two placements and an unknown case
// address. The re-queue and the release of placed records reach the queue's own routines
// by name; the action queue's tests hold them.

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/action_queue.h"
#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"

namespace qv::game::attached_objects_test {
namespace {

using testing::Fake;

// Every planted structure sits at a fixed offset from one root, spaced so that none overlaps.
// Records start 0x3000 above the root and are 0x100 apart, and each record's object lies 0x40 into
// it.
constexpr u32 kMessageRoutine = sym::game::UpdateAttachedEffects.address;
constexpr u32 kRoot = 0x10800000;
constexpr u32 kChildren = kRoot + 0x100;
constexpr u32 kTable = kRoot + 0x200;
constexpr u32 kWorld = kRoot + 0x300;
constexpr u32 kOwner = kRoot + 0x400;
constexpr u32 kMessage = kRoot + 0x500;
constexpr u32 kData = kRoot + 0x600;
constexpr u32 kChild = kRoot + 0x1000;
constexpr u32 kMatrix = kRoot + 0x2000;
constexpr u32 kPosition = kRoot + 0x2100;
constexpr u32 kRecords = kRoot + 0x3000;
constexpr u32 kModel = 0x4D0DE1;
constexpr u32 kHandle = 0x2000006;
constexpr f32 kLift = 0.5f;
constexpr f32 kRaise = 2.0f;
// One address per action, in table order. Ten kinds share these five entries through the byte map
// planted in SetUp, where kinds 4 to 9 all select the last one.
constexpr u32 kCases[] = {0x531FC, 0x53217, 0x5331A, 0x533BF, 0x534B7};

using Vec = std::array<f32, 3>;

// Plants the globals, tables and records the routine reads, then puts a fake on each neighbour so
// a test can check what was called and with which arguments. Kinds are sent through Send, and the
// vectors collect what the fakes saw.
class AttachedObjects : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    const testing::GameDatum data[] = {
        testing::DatumF32(0x2BAC88, kLift, "lift of a placed object"),
        testing::DatumF32(0x2BADF4, kRaise, "raise of a moved object"),
        testing::DatumWords(0x534C0, {kCases[0], kCases[1], kCases[2], kCases[3], kCases[4]},
                            "action table"),
        {0x534D4, {0, 1, 2, 3, 4, 4, 4, 4, 4, 4}, "action of each kind"},
    };
    PlantGameData(data);
    // The root pointer goes into the global first. The table, child list and world pointers hang
    // off the root at fixed offsets, and the fakes check that these same addresses come back as
    // self.
    Store<u32>(mem, 0x32FE3C, kRoot);
    Store<u32>(mem, kRoot + 12, kTable);
    Store<u32>(mem, kRoot + 16, kChildren);
    Store<u32>(mem, kRoot + 40, kWorld);
    Store<u32>(mem, kChild + 52, kHandle);
    Store<u32>(mem, kMessage + 20, kData);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this plants the identity with a
    // zero position row.
    for (u32 i = 0; i < 16; ++i) Store<f32>(mem, kMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    find = std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
        sym::game::ChildListFindById.address, [this](u32 self, u32 id) {
          EXPECT_EQ(self, kChildren);
          found.push_back(id);
          return kChild;
        });
    get_matrix = std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
        sym::game::HandleGetMatrix.address, [](u32 self, u32 handle) {
          EXPECT_EQ(self, kTable);
          EXPECT_EQ(handle, kHandle);
          return kMatrix;
        });
    // Keeps only the position row, which starts at byte 48 after three rows of 16 bytes. It is
    // read during the call, so later changes to the matrix do not alter what was recorded.
    set_matrix = std::make_unique<Fake<u32(u32, u32, u32), Convention::kThiscall>>(
        sym::game::HandleSetMatrix.address, [this](Env& g, u32 self, u32 handle, u32 m) {
          EXPECT_EQ(self, kTable);
          EXPECT_EQ(handle, kHandle);
          set_positions.push_back(Read(g, m + 48));
          return 1u;
        });
    get_position = std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
        sym::game::HandleGetPosition.address, [](u32, u32 handle) {
          EXPECT_EQ(handle, kHandle);
          return kPosition;
        });
    get_model = std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
        sym::game::HandleGetModel.address, [](u32, u32) { return kModel; });
    walk = std::make_unique<Fake<u32(u32, u32, u32), Convention::kThiscall>>(
        sym::game::ModelTreeForAllParts.address, [this](u32 self, u32 model, u32 value) {
          walks.push_back({self, model, value});
          return 1u;
        });
    // Five arguments are split over two Call3 entries, the last field padded with zero. Sharing
    // the vector with the tree walk lets one empty check on walks cover both neighbours.
    base = std::make_unique<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>>(
        sym::game::QueueItemAction.address, [this](u32 self, u32 m, u32 a, u32 b, u32 one) {
          walks.push_back({self, m, a});
          walks.push_back({b, one, 0});
          return 1u;
        });
    // The record must be in the owner's list, because the search for the link that points at it
    // has no end test.
    remove = std::make_unique<Fake<u32(u32, u32), Convention::kThiscall>>(
        sym::game::RemoveQueuedAction.address, [this](Env& g, u32 self, u32 record) {
          EXPECT_EQ(self, kOwner);
          removed.push_back(record);
          // Unlinks the record and spoils its link, as freeing it would.
          u32 link = kOwner + 8;
          while (g.Load<u32>(link) != record) link = g.Load<u32>(link) + 36;
          // The successor is copied out before the record's own link is spoiled. Swapping the two
          // stores would put the spoiled value into the list.
          g.Store<u32>(link, g.Load<u32>(record + 36));
          g.Store<u32>(record + 36, 0xDDDDDDDD);
          return 1u;
        });
    stop = std::make_unique<Fake<u32(u32, u32)>>(sym::game::StopSoundHandle.address,
                                                 [this](u32 sound, u32 zero) {
                                                   EXPECT_EQ(zero, 0u);
                                                   stopped.push_back(sound);
                                                   return 0xFFFFFFFFu;
                                                 });
  }
  // The fakes are members and would otherwise live until the fixture is destroyed, which comes
  // after the base TearDown. Resetting them here makes them go first.
  void TearDown() override {
    find.reset();
    get_matrix.reset();
    set_matrix.reset();
    get_position.reset();
    get_model.reset();
    walk.reset();
    base.reset();
    remove.reset();
    stop.reset();
    GameFixture::TearDown();
  }
  static Vec Read(const Env& g, u32 at) {
    return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
  }
  // Only the kind changes from one send to the next. The message keeps the data pointer set in
  // SetUp, so a test fills kData before it sends.
  void Send(u32 kind, u32 second = 0, u32 third = 0) {
    Store<u32>(mem, kMessage + 8, kind);
    CallThiscall<void>(kMessageRoutine, kOwner, kMessage, second, third);
  }
  // Attached record i: its kind, its object's id and stored position; linked in order.
  void PlantRecords(std::initializer_list<std::pair<u32, u32>> records) {
    // link is the address of the word to fill next: first the owner's head, then the link at +36
    // of the record just written. The same store therefore serves the first record and the later
    // ones.
    u32 link = kOwner + 8;
    u32 i = 0;
    for (const auto& [kind, id] : records) {
      const u32 r = kRecords + 0x100 * i;
      const u32 object = r + 0x40;
      Store<u32>(mem, link, r);
      Store<u32>(mem, r + 16, kind);
      Store<u32>(mem, r + 32, object);
      Store<u32>(mem, object, id);
      // Each position tells its record apart: record 0 gets 0, 1, 2 and record 2 gets 20, 21, 22.
      for (u32 k = 0; k < 3; ++k) Store<f32>(mem, object + 16 + 4 * k, 10.0f * i + k);
      link = r + 36;
      ++i;
    }
    // Ends the list, which List and the walks depend on. With no records at all, this clears the
    // owner's head.
    Store<u32>(mem, link, 0);
  }
  std::vector<u32> List() {
    std::vector<u32> out;
    for (u32 r = Load<u32>(mem, kOwner + 8); r != 0; r = Load<u32>(mem, r + 36)) out.push_back(r);
    return out;
  }

  struct Call3 {
    u32 a, b, c;
    friend bool operator==(const Call3&, const Call3&) = default;
  };
  std::vector<u32> found, removed, stopped;
  std::vector<Vec> set_positions;
  std::vector<Call3> walks;
  std::unique_ptr<Fake<u32(u32, u32), Convention::kThiscall>> find, get_matrix, get_position,
      get_model;
  std::unique_ptr<Fake<u32(u32, u32), Convention::kThiscall>> remove;
  std::unique_ptr<Fake<u32(u32, u32, u32), Convention::kThiscall>> set_matrix, walk;
  std::unique_ptr<Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall>> base;
  std::unique_ptr<Fake<u32(u32, u32)>> stop;
};

TEST_F(AttachedObjects, KindsPastTheTableChangeNothing) {
  PlantRecords({{7, 5}});
  // The data names the id of the planted record, so a kind that was wrongly acted on would have
  // something to match.
  Store<u32>(mem, kData, 5);
  // Kind 10 is the first one past the ten byte entries. 0xFFFFFFFF would pass as -1 if the bound
  // were compared as signed.
  Send(10);
  Send(0xFFFFFFFF);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(walks.empty());
  EXPECT_EQ(List().size(), 1u);
}

TEST_F(AttachedObjects, PlacementsSetThePositionRow) {
  ForEachPrecision([&] {
    // The body runs once per precision, so both vectors are emptied or the counts below would
    // include the previous run.
    set_positions.clear();
    walks.clear();
    Store<u32>(mem, kData, 8);
    Store<f32>(mem, kData + 4, 1.0f);
    Store<f32>(mem, kData + 8, 2.25f);
    Store<f32>(mem, kData + 12, 3.0f);
    Send(2);
    EXPECT_EQ(set_positions, (std::vector<Vec>{{1.0f, 2.25f - kLift, 3.0f}}));

    for (u32 k = 0; k < 3; ++k) Store<f32>(mem, kPosition + 4 * k, 4.0f + k);
    // The word that held the height for kind 2 is read as a plain value for kind 3, and it comes
    // back both in the child at +56 and in the tree walk.
    Store<u32>(mem, kData + 8, 0x77);
    Send(3);
    // Stops the test here if the second placement was not recorded, since the next line indexes
    // it.
    ASSERT_EQ(set_positions.size(), 2u);
    EXPECT_EQ(set_positions[1], (Vec{4.0f, 5.0f + kRaise, 6.0f}));
    // Compares raw words, so the child must hold a bit-exact copy of the matrix as it stands after
    // the call.
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(Load<u32>(mem, kChild + 80 + 4 * i), Load<u32>(mem, kMatrix + 4 * i)) << i;
    }
    EXPECT_EQ(Load<u32>(mem, kChild + 56), 0x77u);
    // One entry after two sends shows that kind 2 walks no model tree and that neither placement
    // reaches the base action.
    EXPECT_EQ(walks, (std::vector<Call3>{{kWorld, kModel, 0x77}}));
  });
}

TEST_F(AttachedObjects, ReturnCaseDoesNothingAndAnUnknownCaseIsCalled) {
  Send(4);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(walks.empty());
  u32 jumped = 0;
  Fake<void()> elsewhere([&] { ++jumped; });
  // Byte 16 is entry 4 of the table, the one kind 9 selects. Kind 4 uses the same entry, so it has
  // to be sent before this store replaces the address.
  Store<u32>(mem, 0x534C0 + 16, elsewhere.address());
  Send(9);
  EXPECT_EQ(jumped, 1u);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace qv::game::attached_objects_test
