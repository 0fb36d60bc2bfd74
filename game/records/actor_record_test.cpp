// The actor snapped to its position, for the two callers' actions: the position into the
// target and previous matrices' position rows bit for bit, the two matrices marked changed in
// that order, the caller's action applied, then the position-set flag traded for the
// target-point flag with the other flags kept.

#include "game/records/actor_record.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/machines.h"

namespace qv::game::actor_record_test {
namespace {

using testing::GameFixture;

struct Call {
  std::string name;
  std::vector<u32> words;
  bool operator==(const Call&) const = default;
};

class ActorSnap : public GameFixture {};

TEST_F(ActorSnap, PutsThePositionInBothCopiesThenAppliesTheCallersAction) {
  std::vector<std::shared_ptr<void>> fakes;
  std::vector<Call> log;
  testing::AddLogged(fakes, log, sym::game::MatrixMarkChanged, "mark", [](u32) { return 1u; });
  testing::AddLogged(fakes, log, sym::game::ApplyObjectAction, "act", [](u32, u32) { return 1u; });
  Env g = env();
  const Guest<ActorRecord> actor = PlantRecord<ActorRecord>();
  const u32 at = actor.address;
  // A signalling NaN's bits among the words: the copy keeps every pattern.
  const u32 position[3] = {0x7FA00001, 0x40400000, 0xC1200000};
  for (const u32 action : {19u, 21u}) {
    SCOPED_TRACE(action);
    log.clear();
    for (u32 k = 0; k < 3; ++k) {
      g.Store<u32>(at + 192 + 4 * k, position[k]);
      g.Store<u32>(at + 256 + 4 * k, 0);
      g.Store<u32>(at + 128 + 4 * k, 0);
    }
    g.Store<u32>(at + 296, 0xF4);
    SnapActor(g, actor, action);
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(g.Load<u32>(at + 256 + 4 * k), position[k]) << k;
      EXPECT_EQ(g.Load<u32>(at + 128 + 4 * k), position[k]) << k;
    }
    EXPECT_EQ(g.Load<u32>(at + 296), 0xF1u);
    EXPECT_EQ(
        log, (std::vector<Call>{{"mark", {at + 208}}, {"mark", {at + 80}}, {"act", {at, action}}}));
  }
}

}  // namespace
}  // namespace qv::game::actor_record_test
