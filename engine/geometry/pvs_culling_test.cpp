/*
 * Runs the visibility-set culling on small worlds of box sectors in guest memory and checks which
 * sectors reach the world's own render callback and what the triangle counters say. In the main
 * fixture a frame goes hook, locate, render, unhook, so that the located viewer's set is in force
 * while the hooked callback filters. The viewer and the current world are guest globals, so later
 * calls in a test build on what earlier ones left there. The second suite loads its sets from a
 * stream, renders from each sector in turn and compares the stream written back with the one read.
 */
#include <gtest/gtest.h>

#include "engine/pipelines/image_data.h"
#include "engine/testing/pvs_fixture.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::testing::pvs_culling_test {
namespace {

class PvsCulling : public PvsFixture {
 protected:
  // Four sectors of 1 x 1 x 1 along x, split at 1, 2, 3: cells [0, 1], [1, 2], ...
  void SetUp() override {
    PvsFixture::SetUp();
    for (uint32_t i = 0; i < 4; ++i) {
      HostSector s;
      // Sector i holds i + 1 triangles, so a frame that offers all four counts 1 + 2 + 3 + 4 = 10,
      // and a sector left out changes the sum.
      s.triangles.assign(i + 1, {0, 0, 0});
      s.max = {float(i + 1), 1, 1};
      s.min = {float(i), 0, 0};
      sectors[i] = Sector(s);
    }
    const uint32_t left = Split(0, 1, 1, sectors[0], sectors[1]);
    const uint32_t right = Split(0, 3, 3, sectors[2], sectors[3]);
    const uint32_t root = Split(0, 2, 2, left, right);
    env().Store<f32>(left + 4, 1);
    env().Store<f32>(right + 4, 3);
    env().Store<f32>(root + 4, 2);
    world = PvsWorld(root, {4, 1, 1}, {0, 0, 0});
    Construct(world, {sectors.begin(), sectors.end()});
    // Sector i sees i and every sector after it.
    for (int32_t i = 0; i < 4; ++i) GiveSet(sectors[i], i, {static_cast<uint8_t>(0xF << i & 0xF)});
    // The hook does nothing while this flag is 0, and a frame would then draw all four sectors
    // whatever their sets say.
    WorldRecord(world).has_visibility() = 1;
  }
  void TearDown() override {
    for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, kPvsSectorOffset, 104});
    PvsFixture::TearDown();
  }
  uint32_t Locate(const HostPoint& p) {
    return CallNamed("game::PvsLocateViewer", {world, PlantPoint(p)});
  }
  // One frame as the sectors that reached the world's own callback, in drawing order. The locate
  // has to come before the render, since the hooked callback tests against the viewer it leaves
  // behind. The counters are not read here and go on adding up until Statistics() is called.
  std::vector<uint32_t> Frame(const HostPoint& p) {
    drawn.clear();
    CallNamed("game::PvsHookRenderCallback", {world});
    Locate(p);
    CallNamed("game::WorldRender", {world});
    CallNamed("game::PvsUnhookRenderCallback", {world});
    return drawn;
  }
  // Offered triangles first, drawn triangles second. Reading sets both back to zero, so two calls
  // in a row give the counts and then {0, 0}.
  std::array<uint32_t, 2> Statistics() {
    const uint32_t offered = Allocate(4), drawn_count = Allocate(4);
    EXPECT_EQ(CallNamed("game::PvsGetAndResetStatistics", {world, offered, drawn_count}), world);
    return {env().Load<u32>(offered), env().Load<u32>(drawn_count)};
  }

  std::array<uint32_t, 4> sectors{};
  uint32_t world = 0;
};

TEST_F(PvsCulling, ConstructionAndTheCellsOfTheSetUp) {
  const game::PvsSectorData d = SectorRecord(sectors[1]);
  EXPECT_EQ(env().Load<s32>(game::kPvsSectorCount), 4);
  EXPECT_EQ(d.occlusion_class(), 3);
  EXPECT_EQ(d.last_occluder(), 0u);
  // Sector 1 spans [1, 2] along x: the upper bound is at 28, the lower at 40 and their midpoint,
  // (1 + 2) / 2 = 1.5, at 80.
  EXPECT_EQ(env().Load<f32>(sectors[1] + kPvsSectorOffset + 28), 2.0f);
  EXPECT_EQ(env().Load<f32>(sectors[1] + kPvsSectorOffset + 40), 1.0f);
  EXPECT_EQ(env().Load<f32>(sectors[1] + kPvsSectorOffset + 80), 1.5f);
  EXPECT_EQ(env().Load<u32>(game::kPvsUseCollisionData), 1u);
  // Index -1 stands for no viewer, which is the state until the first locate.
  EXPECT_EQ(env().Load<s32>(game::kPvsViewerIndex), -1);
}

TEST_F(PvsCulling, LocateTakesTheLastCellHoldingThePointOrTheFirstSector) {
  struct Case {
    HostPoint p;
    uint32_t sector;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Cells include their faces: x = 1 lies in cells 0 and 1 and the later one wins, and the corner
  // (4, 1, 1) still belongs to cell 3. The point at x = 9 and the one with a NaN lie in no cell
  // and fall back to sector 0.
  const Case cases[] = {{{0.5f, 0.5f, 0.5f}, 0}, {{1.0f, 0.5f, 0.5f}, 1}, {{2.5f, 1.0f, 0.0f}, 2},
                        {{9, 0.5f, 0.5f}, 0},    {{3.5f, nan, 0.5f}, 0},  {{4, 1, 1}, 3}};
  for (const Case& c : cases) {
    // A value other than zero in every sector shows that a locate clears this field in all of
    // them, not just in the sector it takes.
    for (uint32_t s : sectors) SectorRecord(s).last_occluder() = 7;
    EXPECT_EQ(Locate(c.p), sectors[c.sector]) << c.p[0];
    EXPECT_EQ(env().Load<s32>(game::kPvsViewerIndex), static_cast<s32>(c.sector));
    EXPECT_EQ(env().Load<u32>(game::kPvsViewerData), sectors[c.sector] + kPvsSectorOffset);
    for (uint32_t s : sectors) {
      EXPECT_EQ(SectorRecord(s).last_occluder(), 0u);
    }
  }
}

TEST_F(PvsCulling, FramesDrawTheViewersSetAndCountTriangles) {
  EXPECT_EQ(Frame({2.5f, 0.5f, 0.5f}), (std::vector<uint32_t>{sectors[2], sectors[3]}));
  EXPECT_EQ(CallbackOf(world), own_callback);
  EXPECT_EQ(WorldRecord(world).hooked(), 0u);
  // Sector 2's set is 0xF << 2 & 0xF = 0xC, bits 2 and 3. All 10 triangles are offered, but only 3
  // + 4 = 7 are drawn.
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{1 + 2 + 3 + 4, 3 + 4}));
  triangle_asks = 0;
  EXPECT_EQ(Frame({0.5f, 0.5f, 0.5f}), (std::vector<uint32_t>(sectors.begin(), sectors.end())));
  EXPECT_EQ(triangle_asks, 8u);  // a drawn sector asks twice
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{10, 10}));
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{0, 0}));
}

TEST_F(PvsCulling, CountersWrapAndAnUnhookedCurrentWorldForwardsWithoutCounting) {
  // The counter is 32 bits wide and wraps without saturating: 0xFFFFFFFF + 10 gives 9. The 4 drawn
  // triangles are those of sector 3, which sees only itself.
  WorldRecord(world).triangles_offered() = 0xFFFFFFFF;
  Frame({3.5f, 0.5f, 0.5f});
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{9, 4}));
  // The frame has unhooked the world but left it current. Called directly in that state, the
  // callback hands the sector to the saved callback and leaves both counters alone, even though
  // sector 0 is outside the viewer's set.
  WorldRecord(world).saved_render_callback() = own_callback;
  drawn.clear();
  EXPECT_EQ(CallNamed("game::PvsSectorRenderCallback", {sectors[0]}), sectors[0]);
  EXPECT_EQ(drawn, std::vector<uint32_t>{sectors[0]});
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{0, 0}));
}

TEST_F(PvsCulling, HookingTwiceKeepsTheFirstCallbackAndWithoutVisibilityNothingHooks) {
  CallNamed("game::PvsHookRenderCallback", {world});
  // The second hook must not save the culling callback as the world's own one. The unhook would
  // then restore the culling callback, and forwarding would lead back into it.
  CallNamed("game::PvsHookRenderCallback", {world});
  EXPECT_EQ(WorldRecord(world).saved_render_callback(), own_callback);
  EXPECT_EQ(CallbackOf(world), game::kPvsSectorRenderCallbackEntry);
  CallNamed("game::PvsUnhookRenderCallback", {world});
  CallNamed("game::PvsUnhookRenderCallback", {world});
  EXPECT_EQ(CallbackOf(world), own_callback);
  // With the flag off the hook leaves the world's callback in place, so all four sectors are drawn
  // although sector 3's set holds only itself.
  WorldRecord(world).has_visibility() = 0;
  EXPECT_EQ(Frame({3.5f, 0.5f, 0.5f}).size(), 4u);
}

TEST_F(PvsCulling, SetEditsAndQueries) {
  CallNamed("game::PvsSetViewerSector", {world, sectors[1]});
  EXPECT_EQ(env().Load<s32>(game::kPvsViewerIndex), 1);
  // Sector 1's set starts as 0xE, so sector 0 is hidden until its bit is added. The single-sector
  // edits act on the viewer's set, not on the set of the sector passed in.
  const uint32_t set = SectorRecord(sectors[1]).vis_set();
  EXPECT_EQ(CallNamed("game::PvsIsSectorVisible", {sectors[0]}), 0u);
  EXPECT_EQ(CallNamed("game::PvsSetSectorVisible", {sectors[0], 1}), sectors[0]);
  EXPECT_EQ(env().Load<u8>(set), 0xF);
  // Clearing a bit that is already clear must leave it clear; an edit that toggled the bit would
  // bring 0xF back on the second pass.
  for (int twice = 0; twice < 2; ++twice) CallNamed("game::PvsSetSectorVisible", {sectors[3], 0});
  EXPECT_EQ(env().Load<u8>(set), 0x7);
  // With the last argument 0 only the first sector's set changes: bit 0 turns sector 2's 0xC into
  // 0xD, while sector 0 keeps 0xF. With 1, below, each set loses the other's bit, giving 0xC and
  // 0xB.
  EXPECT_EQ(CallNamed("game::PvsSetSectorPairVisible", {sectors[2], sectors[0], 1, 0}), sectors[2]);
  EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[2]).vis_set()), 0xD);
  EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[0]).vis_set()), 0xF);
  CallNamed("game::PvsSetSectorPairVisible", {sectors[2], sectors[0], 0, 1});
  EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[2]).vis_set()), 0xC);
  EXPECT_EQ(env().Load<u8>(SectorRecord(sectors[0]).vis_set()), 0xB);
}

TEST_F(PvsCulling, ModelPartsAreVisibleThroughAnyOfTheirSectors) {
  // Sector 2 sees sectors 2 and 3. One visible sector is enough for a part, so the tie to sector 3
  // outweighs the one to hidden sector 0, and a part tied to no sector is not visible.
  CallNamed("game::PvsSetViewerSector", {world, sectors[2]});
  const uint32_t loose = Part(0, {0, 0, 0}, 1), hidden = Part(0, {0, 0, 0}, 1),
                 seen = Part(0, {0, 0, 0}, 1);
  Tie(hidden, sectors[0]);
  Tie(hidden, sectors[1]);
  Tie(seen, sectors[0]);
  Tie(seen, sectors[3]);
  EXPECT_EQ(CallNamed("game::PvsIsModelPartVisible", {loose}), 0u);
  EXPECT_EQ(CallNamed("game::PvsIsModelPartVisible", {hidden}), 0u);
  EXPECT_EQ(CallNamed("game::PvsIsModelPartVisible", {seen}), 1u);
}

// Damaged worlds: an index past the viewer's set, a viewer without a set, no viewer at all.
TEST_F(PvsCulling, BitsOutsideASetCountAsVisibleAndAreNeverWritten) {
  // The sets here are one byte long, bits 0 to 7, so index 8 is the first one past the end. The
  // negative index further down is out of range on the other side.
  SectorRecord(sectors[3]).index() = 8;
  CallNamed("game::PvsSetViewerSector", {world, sectors[2]});
  EXPECT_EQ(CallNamed("game::PvsIsSectorVisible", {sectors[3]}), 1u);
  const uint32_t set = SectorRecord(sectors[2]).vis_set();
  CallNamed("game::PvsSetSectorVisible", {sectors[3], 1});
  CallNamed("game::PvsSetSectorPairVisible", {sectors[2], sectors[3], 0, 1});
  EXPECT_EQ(env().Load<u8>(set), 0xC);
  SectorRecord(sectors[3]).index() = -5;
  EXPECT_EQ(CallNamed("game::PvsIsSectorVisible", {sectors[3]}), 1u);

  // From here the viewer has no set at all, so the edit that follows has no byte to change and
  // must simply return.
  CallNamed("game::PvsSectorReleaseSet", {sectors[1]});
  CallNamed("game::PvsSetViewerSector", {world, sectors[1]});
  EXPECT_EQ(CallNamed("game::PvsIsSectorVisible", {sectors[0]}), 1u);
  CallNamed("game::PvsSetSectorVisible", {sectors[0], 0});

  env().Store<u32>(game::kPvsViewerData, 0);
  EXPECT_EQ(CallNamed("game::PvsIsSectorVisible", {sectors[0]}), 1u);
  CallNamed("game::PvsSetSectorVisible", {sectors[0], 0});
  // The hook state is written by hand because no hook call is made in this test. With the viewer
  // data null the callback has to draw the sector instead of reading a set.
  WorldRecord(world).hooked() = 1;
  WorldRecord(world).saved_render_callback() = own_callback;
  drawn.clear();
  CallNamed("game::PvsSectorRenderCallback", {sectors[0]});
  EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(PvsCulling, TheCullNodeTestsTheSectorsOwnSetAndPassesThePacketOn) {
  // The pipeline's dispatch, destroy and the next node's body, recorded.
  struct NodeCalls {
    std::vector<std::array<uint32_t, 3>> dispatched;
    std::vector<std::array<uint32_t, 2>> bodies;
    std::vector<uint32_t> destroyed;
    std::vector<uint32_t> next;  // what the dispatches answer, in turn; then 0
    uint32_t body_answer = 1;
  };
  NodeCalls node_calls;
  FakeAt<u32(u32, u32, u32)>(sym::game::PacketDispatch.address,
                             [&node_calls](u32 execution, u32 node, u32 output) {
                               node_calls.dispatched.push_back({execution, node, output});
                               const size_t i = node_calls.dispatched.size() - 1;
                               return i < node_calls.next.size() ? node_calls.next[i] : 0;
                             });
  FakeAt<void(u32)>(sym::game::PacketDestroy.address,
                    [&node_calls](u32 pipeline) { node_calls.destroyed.push_back(pipeline); });
  const uint32_t body = AddFake<u32(u32, u32)>([&node_calls](u32 node, u32 parameters) {
    node_calls.bodies.push_back({node, parameters});
    return node_calls.body_answer;
  });
  // A node's first word points to its definition, and the definition's second word is the body
  // that the cull node calls to pass the packet on.
  const uint32_t definition = PlantWords({0, body});
  const uint32_t next = PlantWords({definition});
  const uint32_t execution = Allocate(24), node = 0x4440;
  env().Store<u32>(game::kRunningPipeline, execution);
  // The word at 20 is the pipeline expected in the destroy call, and the word at 16 is the
  // execution state that each case sets.
  env().Store<u32>(execution + 20, 0x7770);
  env().Store<u32>(game::kPvsCurrentWorld, world);
  // Sector 1 without its own bit, sector 2 without a set, sector 3 without triangles and
  // without its own bit.
  env().Store<u8>(SectorRecord(sectors[1]).vis_set(), 0xD);
  CallNamed("game::PvsSectorReleaseSet", {sectors[2]});
  env().Store<u16>(sectors[3] + 144, 0);
  env().Store<u8>(SectorRecord(sectors[3]).vis_set(), 0);
  struct Case {
    uint32_t sector, running, answers_next, body_answer, state;
    uint32_t offered, drawn, dispatches, running_after, state_after;
  };
  // Columns: sector, running flag, whether a next node is answered, the body's answer, state
  // before; then triangles offered and drawn, dispatches, running flag and state after. A sector
  // without a set adds to the drawn count but not to the offered one, because no test was made:
  // sector 2 gives 0 and 3.
  const Case cases[] = {
      {0, 1, 1, 1, 0, 1, 1, 1, 1, 0},  // drawn and passed on
      {0, 1, 1, 0, 1, 1, 1, 1, 0, 1},  // the next body ends the execution
      {0, 1, 0, 1, 0, 1, 1, 1, 1, 0},  // nothing to pass on to
      {0, 0, 1, 1, 0, 1, 1, 0, 0, 0},  // the execution has ended
      {0, 1, 1, 1, 3, 1, 1, 1, 1, 2},  // a state of 3 becomes 2 and the packet goes
      {0, 1, 1, 1, 2, 1, 1, 1, 1, 2},
      {1, 1, 1, 1, 3, 2, 0, 0, 1, 3},  // culled: nothing dispatched, the state untouched
      {2, 1, 1, 1, 0, 0, 3, 1, 1, 0},  // no set: drawn without a test
      {3, 1, 1, 1, 0, 0, 0, 1, 1, 0},  // no triangles: not tested
  };
  for (const Case& c : cases) {
    node_calls = {};
    node_calls.next = {c.answers_next != 0 ? next : 0};
    node_calls.body_answer = c.body_answer;
    env().Store<u32>(game::kRunSucceeded, c.running);
    env().Store<u32>(execution + 16, c.state);
    const uint32_t parameters = PlantWords({sectors[c.sector]});
    EXPECT_EQ(CallNamed("game::PvsCullNode", {node, parameters}), 1u);
    const std::array<uint32_t, 2> counts = Statistics();
    EXPECT_EQ(counts, (std::array<uint32_t, 2>{c.offered, c.drawn})) << c.sector << c.state;
    EXPECT_EQ(node_calls.dispatched.size(), c.dispatches);
    if (c.dispatches != 0) {
      EXPECT_EQ(node_calls.dispatched[0], (std::array<uint32_t, 3>{execution, node, 0}));
    }
    // The next body runs only when a dispatch was made and answered with a node, so a dispatch
    // that answers 0 ends the chain without a call.
    const size_t bodies = c.dispatches != 0 && c.answers_next != 0 ? 1 : 0;
    ASSERT_EQ(node_calls.bodies.size(), bodies);
    if (bodies != 0) {
      EXPECT_EQ(node_calls.bodies[0], (std::array<uint32_t, 2>{next, game::kRunParameters}));
    }
    EXPECT_EQ(env().Load<u32>(game::kRunSucceeded), c.running_after);
    EXPECT_EQ(env().Load<u32>(execution + 16), c.state_after);
    // The pipeline is destroyed when the state ends as 2, whether it began as 2 or as 3. The
    // culled packet with state 3 destroys nothing.
    EXPECT_EQ(node_calls.destroyed,
              c.state_after == 2 ? std::vector<uint32_t>{0x7770} : std::vector<uint32_t>{});
  }
  // A second cull node through the image's definition: its sector is the first word of the
  // parameters handed on.
  const ImageDatum image[] = {ImageWords(game::kPvsCullNodeDefinition, {0, 0x14B1D0})};
  PlantImageData(image);
  EXPECT_EQ(CallNamed("game::PvsGetCullNodeDefinition", {}), game::kPvsCullNodeDefinition);
  // A body receives kRunParameters as its parameters, so the chained cull node finds its sector in
  // the first word there.
  env().Store<u32>(game::kRunParameters, sectors[0]);
  const uint32_t chained = PlantWords({game::kPvsCullNodeDefinition});
  node_calls = {};
  // The first dispatch answers the chained node and the second, past the end of this list, answers
  // 0. Both nodes count sector 0's single triangle, which makes the statistics {2, 2}.
  node_calls.next = {chained};
  env().Store<u32>(game::kRunSucceeded, 1);
  env().Store<u32>(execution + 16, 0);
  CallNamed("game::PvsCullNode", {node, PlantWords({sectors[0]})});
  ASSERT_EQ(node_calls.dispatched.size(), 2u);
  EXPECT_EQ(node_calls.dispatched[1], (std::array<uint32_t, 3>{execution, chained, 0}));
  EXPECT_EQ(Statistics(), (std::array<uint32_t, 2>{2, 2}));
  EXPECT_EQ(env().Load<u32>(game::kRunSucceeded), 1u);
}

TEST_F(PvsCulling, ALocateOverNoSectorsAnswersNull) {
  const uint32_t empty = Allocate(kPvsWorldSize);
  // The sector walk is replaced by one that never calls back, so no sector is taken and there is
  // no first sector to fall back to.
  FakeAt<u32(u32, u32, u32)>(sym::game::WorldForAllSectors.address,
                             [](u32 w, u32, u32) { return w; });
  EXPECT_EQ(CallNamed("game::PvsLocateViewer", {empty, PlantPoint({0, 0, 0})}), 0u);
  EXPECT_EQ(env().Load<s32>(game::kPvsViewerIndex), -1);
}

}  // namespace
}  // namespace qv::testing::pvs_culling_test

namespace qv::testing::pvs_culling_test {
namespace {

// Eight sectors along x, their visibility data read from one memory stream, rendered frame
// after frame in the game's pattern and written back byte for byte.
class PvsEightSectors : public PvsFixture {};

TEST_F(PvsEightSectors, ReadHookedLocatedRenderedAndWrittenBack) {
  std::vector<uint32_t> sectors;
  const uint32_t world = RowWorld(8, 2, sectors);
  // Sector i sees i and i +- 1.
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) {
    // Shifting left before right drops the neighbour below sector 0: i = 0 gives 7 >> 1 = 3,
    // sectors 0 and 1. For i = 7 the mask cuts off bit 8 and leaves 0xC0, sectors 6 and 7.
    const uint8_t set = static_cast<uint8_t>((7u << i >> 1) & 0xFF);
    const std::vector<uint8_t> record = {uint8_t(i), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, set};
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  const uint32_t in = OpenMemoryRead(bytes);
  // The world's 8 bytes come first and then 13 for each sector, so the reads must follow that
  // order on the one stream.
  EXPECT_EQ(CallNamed("game::PvsWorldStreamRead", {in, 8, world, 0, 0}), in);
  for (uint32_t s : sectors)
    EXPECT_EQ(CallNamed("game::PvsSectorStreamRead", {in, 13, s, 0, 0}), in);
  Close(in);
  ASSERT_EQ(CallNamed("game::PvsWorldHasVisibility", {world}), 1u);
  const uint32_t offered = Allocate(4), drawn_count = Allocate(4);
  for (uint32_t frame = 0; frame < 8; ++frame) {
    drawn.clear();
    CallNamed("game::PvsHookRenderCallback", {world});
    EXPECT_EQ(CallNamed("game::PvsLocateViewer", {world, PlantPoint({frame + 0.5f, 0.5f, 0.5f})}),
              sectors[frame]);
    CallNamed("game::WorldRender", {world});
    CallNamed("game::PvsUnhookRenderCallback", {world});
    std::vector<uint32_t> expected;
    // The index is unsigned, so frame 0 needs its own lower limit; 0 - 1 would wrap and leave the
    // list empty. Frame 0 expects sectors 0 and 1, frame 3 expects 2, 3 and 4.
    for (uint32_t i = frame == 0 ? 0 : frame - 1; i <= frame + 1 && i < 8; ++i)
      expected.push_back(sectors[i]);
    EXPECT_EQ(drawn, expected) << frame;
    CallNamed("game::PvsGetAndResetStatistics", {world, offered, drawn_count});
    EXPECT_EQ(env().Load<u32>(offered), 16u);
    EXPECT_EQ(env().Load<u32>(drawn_count), 2 * expected.size());
  }
  const uint32_t out = OpenMemoryWrite();
  CallNamed("game::PvsWorldStreamWrite", {out, 0, world, 0, 0});
  for (uint32_t s : sectors) CallNamed("game::PvsSectorStreamWrite", {out, 0, s, 0, 0});
  // Rendering must not have altered a set, or the 8 + 8 * 13 = 112 bytes would differ from those
  // read.
  EXPECT_EQ(CloseMemory(out), bytes);
  for (uint32_t s : sectors) CallNamed("game::PvsSectorDestruct", {s, 0, 0});
}

}  // namespace
}  // namespace qv::testing::pvs_culling_test
