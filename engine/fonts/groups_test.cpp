/*
 * Checks both forms of a group and the passage between them. Most tests build an open group of hit
 * areas with chosen order keys, close it, and then compare draw order, matrices or raw record
 * bytes. Live block counts and refused allocations show that nothing leaks and that a failed
 * change of form leaves the group as it was. A child's address is fetched again after each open or
 * close, because its record moves.
 */
#include "engine/fonts/groups.h"

#include <gtest/gtest.h>

#include "engine/pipelines/grow_arrays.h"
#include "engine/testing/object_2d_fixture.h"

namespace qv::groups_test {
namespace {

using testing::Word;

class Groups : public testing::Object2DFixture {
 protected:
  // A group with hit-area children of the keys, in this order.
  uint32_t WithKeys(const std::vector<int32_t>& keys) {
    // The group is returned still open, so a test that draws has to close it first.
    const uint32_t group = Call("game::GroupCreate", {});
    for (int32_t key : keys) {
      const uint32_t child = Call("game::GroupCreateChildHitArea", {group});
      Call("game::Object2DSetOrder", {child, static_cast<uint32_t>(key)});
    }
    return group;
  }
  std::vector<int32_t> KeysInDrawOrder(uint32_t group) {
    std::vector<int32_t> keys;
    // Keys come from the objects themselves, not from the copies in the draw list, so a changed
    // order shows here before any sort.
    for (uint32_t child : DrawOrder(group)) keys.push_back(Object(child).order());
    return keys;
  }
  uint32_t TableCount(uint32_t table) {
    return static_cast<uint32_t>(env()[Guest<game::GrowArray>{table}].count().Get());
  }
};

TEST_F(Groups, ANewGroupIsAnEmptyEditFormAndClosesToAnEmptyDrawList) {
  const uint32_t group = Call("game::GroupCreate", {});
  // This is a view of the guest record, so the checks after GroupClose see the new flags and
  // tables without fetching it again.
  const game::Object2D o = Object(group);
  EXPECT_EQ(o.kind(), 1u);
  EXPECT_EQ(o.flags(), 7u);
  EXPECT_EQ(o.child_count(), 0u);
  ASSERT_NE(o.children(), 0u);
  EXPECT_EQ(TableCount(o.children()), 0u);
  EXPECT_EQ(o.draw_list(), 0u);
  EXPECT_EQ(Call("game::GroupClose", {group}), group);
  // Going from 7 to 6 drops only bit 0, the open flag.
  EXPECT_EQ(o.flags(), 6u);
  ASSERT_NE(o.draw_list(), 0u);
  EXPECT_EQ(TableCount(o.draw_list()), 0u);
  EXPECT_EQ(Call("game::Object2DRender", {group}), group);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, ChildrenDrawByKeyAndAChangedKeyWaitsForTheSortRequest) {
  const uint32_t group = WithKeys({3, 1, 2});
  Call("game::GroupClose", {group});
  EXPECT_EQ(KeysInDrawOrder(group), (std::vector<int32_t>{1, 2, 3}));
  const uint32_t first = Call("game::GroupGetChild", {group, 0});
  // Index 0 is still the first child added, with key 3, although it draws last.
  EXPECT_EQ(Object(first).order(), 3);
  Call("game::Object2DSetOrder", {first, 0});
  Call("game::Object2DRender", {group});
  // The key is now 0, but with no sort requested the child keeps its old place at the end.
  EXPECT_EQ(DrawOrder(group).back(), first);
  EXPECT_EQ(Call("game::GroupRequestSort", {group}), group);
  Call("game::Object2DRender", {group});
  EXPECT_EQ(DrawOrder(group).front(), first);
  EXPECT_EQ(Object(group).sort_request(), 0u);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, TheExchangeSortComparesSignedAndSwapsTies) {
  // Compared as unsigned, -1 would be the largest key and would draw last.
  const uint32_t signed_keys = WithKeys({666, -1});
  Call("game::GroupClose", {signed_keys});
  EXPECT_EQ(KeysInDrawOrder(signed_keys), (std::vector<int32_t>{-1, 666}));

  const uint32_t ties = WithKeys({5, 5, 1});
  Call("game::GroupClose", {ties});
  const uint32_t a = Call("game::GroupGetChild", {ties, 0});
  const uint32_t b = Call("game::GroupGetChild", {ties, 1});
  const uint32_t c = Call("game::GroupGetChild", {ties, 2});
  // A stable sort would give c, a, b; the exchange sort turns the two equal keys around.
  EXPECT_EQ(DrawOrder(ties), (std::vector<uint32_t>{c, b, a}));
  // Compact children lie side by side, so neighbouring addresses differ by the record size of 272.
  EXPECT_EQ(b - a, 272u);
  EXPECT_EQ(c - b, 272u);
  EXPECT_EQ(Call("game::GroupGetChild", {ties, 3}), 0u);
  for (uint32_t g : {signed_keys, ties}) EXPECT_EQ(Call("game::GroupDestroy", {g}), 1u);
}

TEST_F(Groups, OpenAndCloseAreIdempotentAndKeepEveryChildsBytes) {
  const uint32_t group = WithKeys({4, 2});
  Call("game::GroupClose", {group});
  const uint32_t allocations = Allocations();
  EXPECT_EQ(Call("game::GroupClose", {group}), group);
  // The allocation count shows that closing a closed group returns early instead of building the
  // same tables again.
  EXPECT_EQ(Allocations(), allocations);
  // Whole records are copied out as bytes, since the addresses they came from stop being valid at
  // the next open.
  const std::vector<uint8_t> first = GuestBytes(Call("game::GroupGetChild", {group, 0}), 272);
  const std::vector<uint8_t> second = GuestBytes(Call("game::GroupGetChild", {group, 1}), 272);

  EXPECT_EQ(Call("game::GroupOpen", {group}), group);
  EXPECT_EQ(Object(group).flags() & 1u, 1u);
  EXPECT_EQ(Object(group).draw_list(), 0u);
  const uint32_t open_allocations = Allocations();
  EXPECT_EQ(Call("game::GroupOpen", {group}), group);
  EXPECT_EQ(Allocations(), open_allocations);
  EXPECT_EQ(GuestBytes(Call("game::GroupGetChild", {group, 1}), 272), second);

  Call("game::GroupClose", {group});
  EXPECT_EQ(GuestBytes(Call("game::GroupGetChild", {group, 0}), 272), first);
  EXPECT_EQ(GuestBytes(Call("game::GroupGetChild", {group, 1}), 272), second);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, AChangedGroupMovesItsChildrenAndAnUnchangedOneLeavesThem) {
  const uint32_t group = WithKeys({1});
  Call("game::GroupClose", {group});
  const uint32_t child = Call("game::GroupGetChild", {group, 0});
  Call("game::Object2DRender", {group});
  const std::vector<float> first = Floats(child + 80, 16);
  // The world matrix is the 16 floats at offset 80. The child has no transform of its own, so its
  // matrix equals the group's.
  EXPECT_EQ(first, Floats(group + 80, 16));

  Call("game::CtmTranslate", {Word(9), Word(0)});
  Call("game::Object2DRender", {group});
  // Moving the current matrix alone marks nothing as changed, so both objects keep the matrices
  // they stored.
  EXPECT_EQ(Floats(child + 80, 16), first);
  Call("game::Object2DTranslate", {group, Word(3), Word(0)});
  Call("game::Object2DRender", {group});
  EXPECT_NE(Floats(child + 80, 16), first);
  EXPECT_EQ(Floats(child + 80, 16), Floats(group + 80, 16));
  // Bit 1 marks a pending change. The group sets it on the child, and drawing the child clears it
  // again.
  EXPECT_EQ(Object(child).flags() & 2u, 0u);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, TheUpdatePassRefreshesEveryHitAreasInverseVisibleOrNot) {
  const uint32_t group = WithKeys({1, 2});
  Call("game::GroupClose", {group});
  const uint32_t hidden = Call("game::GroupGetChild", {group, 1});
  Call("game::Object2DSetVisible", {hidden, 0});
  Call("game::Object2DTranslate", {group, Word(4), Word(6)});
  EXPECT_EQ(Call("game::GroupUpdateMatrices", {group}), group);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t child = Call("game::GroupGetChild", {group, i});
    // The inverse matrix starts at offset 208 and its translation 48 bytes further on, so moving
    // the group by 4 and 6 has to give -4 and -6.
    EXPECT_NEAR(Floats(child + 208 + 48, 2)[0], -4.0f, 1e-4f) << i;
    EXPECT_NEAR(Floats(child + 208 + 48, 2)[1], -6.0f, 1e-4f) << i;
  }
  // Refreshed on an unchanged matrix too.
  env().Store<f32>(hidden + 208 + 48, 99.0f);
  // Nothing has moved since the last pass, so only the separate inversion for unchanged hit areas
  // can replace the planted 99.
  Call("game::GroupUpdateMatrices", {group});
  EXPECT_NEAR(Floats(hidden + 208 + 48, 1)[0], -4.0f, 1e-4f);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, TheWrongFormDoesNothingAndAnEditGroupReleasesItsChildren) {
  const uint32_t group = WithKeys({1});
  // A null callback does no harm here, because an open group returns before calling it.
  EXPECT_EQ(Call("game::GroupForAllChildren", {group, 0, 0}), group);
  EXPECT_EQ(Call("game::Object2DRender", {group}), group);
  EXPECT_EQ(Call("game::GroupUpdateMatrices", {group}), group);
  // The change mark is still set, which shows that neither call reached the transform step.
  EXPECT_EQ(Object(group).flags() & 2u, 2u);
  EXPECT_TRUE(Written(group).empty());
  Call("game::GroupClose", {group});
  const uint32_t loose = NewRecord(3);
  EXPECT_EQ(Call("game::GroupAddChild", {group, loose}), 0u);
  // The compact group does not take the child but the call still returns it, so the test has to
  // destroy it itself.
  const uint32_t created = Call("game::GroupCreateChild", {group, 2});
  EXPECT_NE(created, 0u);
  EXPECT_EQ(Object(group).child_count(), 1u);
  EXPECT_EQ(Call("game::Object2DDestroy", {created}), 1u);
  Call("game::Object2DFreeRecord", {loose});
  Call("game::GroupOpen", {group});
  const auto edit = [&] {
    const uint32_t g = WithKeys({1, 2});
    // Adds a null child, which the release has to skip.
    Call("game::GroupAddChild", {g, 0});
    EXPECT_EQ(Call("game::GroupDestroy", {g}), 1u);
  };
  // The first round lets the pools take their blocks, so the second can be held to an exact count.
  edit();
  const uint32_t live = LiveBlocks();
  edit();
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, AFailedOpenOrCloseLeavesTheGroupAsItWas) {
  const uint32_t group = WithKeys({2, 1, 3});
  // Each allocation refused in turn until the form changes.
  const auto refusing = [&](const char* name, uint32_t form) {
    for (uint32_t n = 1; n < 10; ++n) {
      const std::vector<uint8_t> before = GuestBytes(group, 272);
      const uint32_t live = LiveBlocks();
      FailAllocation(n);
      EXPECT_EQ(Call(name, {group}), group);
      FailAllocation(0);
      if ((Object(group).flags() & 1u) != form) return n;
      EXPECT_EQ(GuestBytes(group, 272), before) << name << " " << n;
      EXPECT_EQ(LiveBlocks(), live) << name << " " << n;
    }
    return 0u;
  };
  // A result above 1 means that at least one refusal was really met before the call succeeded.
  EXPECT_GT(refusing("game::GroupClose", 1), 1u);
  EXPECT_EQ(KeysInDrawOrder(group), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_GT(refusing("game::GroupOpen", 0), 1u);
  Call("game::GroupClose", {group});
  EXPECT_EQ(KeysInDrawOrder(group), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Call("game::GroupDestroy", {group}), 1u);
}

TEST_F(Groups, ReleaseStopsAtTheFirstChildThatGivesZero) {
  const uint32_t group = WithKeys({1, 2, 3});
  Call("game::GroupClose", {group});
  const uint32_t second = Call("game::GroupGetChild", {group, 1});
  // Saved now because the release will stop before the third child, and its path then has to be
  // destroyed by hand.
  const uint32_t third_path = Object(Call("game::GroupGetChild", {group, 2})).path().Get().address;
  Call("game::PathDestroy", {Object(second).path().Get().address});
  // The test expects a child of kind 0 to give 0 on release. Its path is destroyed beforehand, as
  // no later step would free it.
  Object(second).kind() = 0;
  EXPECT_EQ(Call("game::GroupRelease", {group}), 0u);
  // The third child and the table are left.
  EXPECT_NE(BlockSize(Object(group).children()), 0u);
  DestroyPath(third_path);
  // The draw list is already gone, so the table and the group's own record are what remain to be
  // freed.
  Call("game::GrowArrayDestroy", {Object(group).children()});
  Call("game::Object2DFreeRecord", {group});
}

}  // namespace
}  // namespace qv::groups_test
