// The level's light list over fakes of the engine's light, world and frame routines: ids and
// their order, the walk of the finder, creation, cloning and removal with their failures,
// the operations by id, the default lights and the light chunk written and read back,
// damaged chunks, and a level's lights made, moved and torn down.

#include "game/camera/light_list.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/game_lights.h"
#include "game/camera/testing/light_fixture.h"
#include "game/camera/testing/memory_streams.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::light_list_test {
namespace {

using qv::testing::ChunkBytes;
using testing::LightFixture;
using testing::WithMemoryStreams;

constexpr u32 kId = kFirstLightId;

// A description's 76 bytes as the chunk holds them.
struct HostDesc {
  u32 id = 0, tag = 0, kind = 0, state = 0;
  std::array<f32, 3> position{}, rotation{}, steps{};
  std::array<f32, 4> colour{};
  f32 radius = 0, cone = 0;
  // Copies field by field to fixed offsets, so the host's struct layout plays no part: 16 bytes of
  // words, three vectors of 12, the colour at 52, radius at 68 and cone at 72.
  std::vector<u8> Bytes() const {
    std::vector<u8> b(76);
    const u32 words[4] = {id, tag, kind, state};
    std::memcpy(b.data(), words, 16);
    std::memcpy(b.data() + 16, position.data(), 12);
    std::memcpy(b.data() + 28, rotation.data(), 12);
    std::memcpy(b.data() + 40, steps.data(), 12);
    std::memcpy(b.data() + 52, colour.data(), 16);
    std::memcpy(b.data() + 68, &radius, 4);
    std::memcpy(b.data() + 72, &cone, 4);
    return b;
  }
};

// Spells out the default lights a second time instead of using the table of the code, so the
// golden comparison would notice a changed value there.
HostDesc DefaultDesc(u32 i) {
  HostDesc d;
  d.id = kId + i;
  if (i == 0) d.colour = {0.5f, 0.5f, 0.5f, 1.0f};
  if (i == 1) {
    d.kind = 1;
    d.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    d.rotation = {60.0f, -60.0f, 90.0f};
  }
  if (i == 2) {
    d.kind = 1;
    d.colour = {0.8f, 0.8f, 0.8f, 1.0f};
    d.rotation = {120.0f, 30.0f, 90.0f};
  }
  return d;
}

// Gives each test an initialised, empty list and calls the list functions through their registered
// symbols, with guest addresses for records and streams.
class LightLists : public WithMemoryStreams<LightFixture> {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    OpenStreamModule();
    list = NewList();
  }
  void TearDown() override {
    // A test that deletes the list itself sets the member to 0. Otherwise clearing comes first,
    // since the delete frees the list record but none of its nodes.
    if (list != 0) {
      Call("game::LightListClear");
      EXPECT_EQ(Call("game::LightListDelete", 1u), list);
    }
    // Closed in the reverse order of SetUp, while the fixture is still up.
    CloseStreamModule();
    LightFixture::TearDown();
  }
  Env E() { return env(); }
  // Builds a list in the order the code needs: memory, constructor, then LightListInit, which sets
  // the head and count.
  u32 NewList() {
    Env g = E();
    const u32 at = g.Call(sym::game::CrtOperatorNew, u32{LightList::kSize});
    EXPECT_EQ(CallThiscall(sym::game::LightListConstruct.address, at), at);
    EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::LightListInit"), at), 1u);
    return at;
  }
  // Passes the list as this. Arguments go over with the type they are written in, hence the 0u and
  // 5.0f in the calls.
  template <class R = u32, class... A>
  R Call(const char* name, const A&... args) {
    return CallThiscall<R>(testing::SymbolNamed(name), list, args...);
  }
  LightList L() { return E()[Guest<LightList>{list}]; }
  LightNode N(u32 node) { return E()[Guest<LightNode>{node}]; }
  // The id has to be in the list, as a failed find would be read as a node at address 0. Of two
  // nodes with one id this sees the first.
  GameLight G(u32 id) { return E()[Guest<GameLight>{N(Call("game::LightListFind", id)).light()}]; }
  // The ids in list order, checking the back links.
  std::vector<u32> Ids() {
    std::vector<u32> ids;
    u32 previous = 0;
    for (u32 n = L().first(); n != 0; n = N(n).next()) {
      // The first node must have 0 as its back link, each later one the node just visited.
      EXPECT_EQ(u32{N(n).previous()}, previous);
      previous = n;
      ids.push_back(N(n).id());
    }
    return ids;
  }
  u32 PlantDesc(const HostDesc& d) {
    const std::vector<u8> b = d.Bytes();
    return PlantBytes(b.data(), 76);
  }
  // Without a description, so the id is the one LightListNewNode picks.
  u32 Create(u32 kind) { return Call("game::LightListCreate", kind, 0u); }
  void Level(u32 number) { E().Store<u32>(kCurrentLevelNumber, number); }

  // The bytes include the chunk header, so they can go straight back into Read.
  std::vector<u8> Written() {
    const u32 stream = OpenWrite();
    EXPECT_EQ(Call("game::LightListWrite", stream), 1u);
    return CloseWrite(stream);
  }
  // Returns the answer of LightListRead only after the stream is closed, so a test can read
  // repeatedly.
  u32 Read(const std::vector<u8>& bytes) {
    const u32 stream = OpenRead(bytes);
    const u32 read = Call("game::LightListRead", stream);
    Close(stream);
    return read;
  }

  u32 list = 0;
};

TEST_F(LightLists, LightListNewNodeTakesTheFirstFreeIdInOrder) {
  EXPECT_EQ(Create(0), kId);  // an empty list
  for (u32 i = 1; i < 4; ++i) EXPECT_EQ(Create(2), kId + i);
  // Opens a hole in the middle, which the next light has to fill both in id and in list position.
  ASSERT_EQ(Call("game::LightListRemove", kId + 2), 1u);
  EXPECT_EQ(u32{L().count()}, 3u);
  EXPECT_EQ(Create(3), kId + 2);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2, kId + 3}));
  // With the hole filled there is no gap left, so this one goes to the end.
  EXPECT_EQ(Create(0), kId + 4);
  EXPECT_EQ(u32{L().count()}, 5u);
  EXPECT_EQ(Call("game::LightListFirst"), u32{L().first()});

  // A list whose first id lies above the base gets the base at its front.
  ASSERT_EQ(Call("game::LightListRemove", kId), 1u);
  EXPECT_EQ(Create(1), kId);
  EXPECT_EQ(Ids().front(), kId);
  HostDesc d;
  // An id far above the base, to leave a list whose only node does not start at it.
  d.id = kId + 0x100;
  d.kind = 2;
  ASSERT_EQ(Call("game::LightListRemoveAll"), 1u);
  EXPECT_EQ(u32{L().count()}, 0u);
  // The description's id wins over the base id that the empty list would have given.
  EXPECT_EQ(Call("game::LightListCreate", 5u, PlantDesc(d)), kId + 0x100);
  EXPECT_EQ(Create(0), kId);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 0x100}));
}

TEST_F(LightLists, LightListFindStopsAtALightlessNode) {
  for (u32 i = 0; i < 3; ++i) Create(0);
  // The light address is kept because teardown destroys the light through the node, so the word
  // must be put back.
  const u32 second = N(L().first()).next();
  const u32 light = N(second).light();
  N(second).light() = 0;
  EXPECT_EQ(Call("game::LightListFind", kId), u32{L().first()});
  // The id does match, yet the missing light ends the walk before the comparison.
  EXPECT_EQ(Call("game::LightListFind", kId + 1), 0u);
  EXPECT_EQ(Call("game::LightListFind", kId + 2), 0u);
  N(second).light() = light;
  EXPECT_EQ(Call("game::LightListFind", kId + 2), u32{N(second).next()});
  // An id nobody has: the walk runs off the end.
  EXPECT_EQ(Call("game::LightListFind", kId + 9), 0u);
  // The first node is tested whatever its light word.
  const u32 first_light = N(L().first()).light();
  N(L().first()).light() = 0;
  EXPECT_EQ(Call("game::LightListFind", kId), u32{L().first()});
  N(L().first()).light() = first_light;
}

TEST_F(LightLists, LightListCloneCarriesTagKindAndSettings) {
  HostDesc d;
  // Leaves the base id free, so the clone's own id can be told from a copied one.
  d.id = kId + 7;
  d.tag = 0x4242;
  d.kind = 3;
  // A value to follow into the clone, since a light made without a description starts in the
  // world.
  d.state = kLightOutOfWorld;
  d.position = {1, 2, 3};
  d.colour = {0.1f, 0.2f, 0.3f, 0.4f};
  d.radius = 50;
  d.cone = 30;
  // The kind argument 0 disagrees with the description's 3 on purpose; the checks below show that
  // the description decides.
  ASSERT_EQ(Call("game::LightListCreate", 0u, PlantDesc(d)), kId + 7);
  // The clone takes the base id, free in front of the description's.
  const u32 clone = Call("game::LightListClone", kId + 7);
  EXPECT_EQ(clone, kId);
  EXPECT_EQ(u32{L().count()}, 2u);
  const LightNode n = N(Call("game::LightListFind", clone));
  EXPECT_EQ(u32{n.tag()}, 0x4242u);
  const GameLight g = G(clone);
  EXPECT_EQ(u32{g.kind()}, 3u);
  EXPECT_EQ(u32{g.state()}, kLightOutOfWorld);
  EXPECT_EQ(f32{g.radius()}, 50.0f);
  EXPECT_EQ(f32{g.cone_angle()}, 30.0f);
  // Offset 8 is the third component of the position, 3.
  EXPECT_EQ(E().Load<f32>(g.position().address + 8), 3.0f);
  EXPECT_EQ(Call("game::LightListClone", kId + 99), kNoLight);
}

TEST_F(LightLists, OperationsById) {
  const u32 sun = Create(1);
  const u32 spot = Create(3);
  // Sixteen bytes hold the largest result, a colour of four floats; the other getters write less.
  const u32 out = Allocate(16);
  // A marker no getter would give here, to show that a refusal leaves out alone.
  E().Store<f32>(out, -7.0f);
  // A directional light has no radius: 0 and out untouched.
  EXPECT_EQ(Call("game::LightListGetRadius", sun, out), 0u);
  EXPECT_EQ(E().Load<f32>(out), -7.0f);
  EXPECT_EQ(Call("game::LightListGetRadius", spot, out), 1u);
  // The radius of a light made without a description.
  EXPECT_EQ(E().Load<f32>(out), 100.0f);
  EXPECT_EQ(Call("game::LightListSetConeAngle", spot, 20.0f), 1u);
  EXPECT_EQ(Call("game::LightListGetConeAngle", spot, out), 1u);
  EXPECT_EQ(E().Load<f32>(out), 20.0f);
  EXPECT_EQ(Call("game::LightListGetConeAngle", sun, out), 0u);
  EXPECT_EQ(Call("game::LightListGetPosition", sun, out), 0u);
  EXPECT_EQ(Call("game::LightListGetPosition", spot, out), 1u);
  EXPECT_EQ(E().Load<f32>(out + 8), 75.0f);
  const u32 angles = Allocate(12);
  // Angles 10, 20 and 30, distinct so that a swapped component would show.
  for (u32 i = 0; i < 3; ++i) E().Store<f32>(angles + 4 * i, 10.0f * (i + 1));
  // The last argument is junk, which LightListSetRotation ignores.
  EXPECT_EQ(Call("game::LightListSetRotation", sun, angles, 0xABCDu), 1u);
  EXPECT_EQ(Call("game::LightListGetRotation", sun, out), 1u);
  EXPECT_EQ(E().Load<f32>(out + 4), 20.0f);
  EXPECT_EQ(Call("game::LightListRotate", sun, 5.0f, 0u, 0u), 1u);
  // Rotating by 5 about axis 0 adds to the first angle: 10 + 5 = 15.
  EXPECT_EQ(f32{E().Load<f32>(G(sun).rotation().address)}, 15.0f);
  EXPECT_EQ(Call("game::LightListGetColour", spot, out), 1u);
  EXPECT_EQ(E().Load<f32>(out + 12), 1.0f);
  // The list has no kind check for this setter; the game light refuses.
  EXPECT_EQ(Call("game::LightListSetRadius", sun, 5.0f), 0u);

  // A light already in the world still answers 1; leaving twice too.
  EXPECT_EQ(Call("game::LightListAddToWorld", sun), 1u);
  EXPECT_EQ(Call("game::LightListGetState", sun), kLightInWorld);
  EXPECT_EQ(Call("game::LightListRemoveFromWorld", sun), 1u);
  EXPECT_EQ(Call("game::LightListRemoveFromWorld", sun), 1u);
  EXPECT_EQ(Call("game::LightListGetState", sun), kLightOutOfWorld);
  EXPECT_EQ(Call("game::LightListAddToWorld", sun), 1u);
  EXPECT_EQ(world_of[G(sun).light()], kWorld);

  // Without the light.
  const u32 none = kId + 50;
  EXPECT_EQ(Call("game::LightListGetState", none), kNoLight);
  for (const char* name :
       {"game::LightListGetColour", "game::LightListSetColour", "game::LightListGetRadius",
        "game::LightListGetPosition", "game::LightListSetPosition", "game::LightListGetRotation"}) {
    // The setters share the loop because the id is missed before the address in out is used.
    EXPECT_EQ(Call(name, none, out), 0u) << name;
  }
  EXPECT_EQ(Call("game::LightListSetRotation", none, angles, 0u), 0u);
  EXPECT_EQ(Call("game::LightListRotate", none, 1.0f, 0u, 0u), 0u);
  EXPECT_EQ(Call("game::LightListAddToWorld", none), 0u);
  EXPECT_EQ(Call("game::LightListRemoveFromWorld", none), 0u);
  EXPECT_EQ(Call("game::LightListRemove", none), 0u);
}

TEST_F(LightLists, LightListRemoveAllStopsAtALightThatCannotBeDestroyed) {
  for (u32 i = 0; i < 3; ++i) Create(0);
  const u32 second = N(L().first()).next();
  world_of.erase(G(kId + 1).light());  // marked in the world, yet in none
  EXPECT_EQ(Call("game::LightListRemoveAll"), 0u);
  // The first light is gone, and the refusing one and its follower stay linked.
  EXPECT_EQ(Ids(), (std::vector<u32>{kId + 1, kId + 2}));
  EXPECT_EQ(u32{L().first()}, second);
  EXPECT_EQ(u32{L().count()}, 3u);  // removing nodes leaves the count
  // With the state matching the fake's record again, the same light can be destroyed.
  G(kId + 1).state() = kLightOutOfWorld;
  EXPECT_EQ(Call("game::LightListClear"), 1u);
  // Clearing sets the count to 0 outright, so the stale 3 does not survive.
  EXPECT_EQ(u32{L().count()}, 0u);
  EXPECT_TRUE(lights.empty());
  EXPECT_TRUE(frames.empty());
}

TEST_F(LightLists, WholeListMovesStopAtTheFirstRefusal) {
  EXPECT_EQ(Call("game::LightListAddAllToWorld"), 1u);  // empty
  for (u32 i = 0; i < 3; ++i) Create(0);
  // Creation put the lights into the world, so the very first one refuses.
  EXPECT_EQ(Call("game::LightListAddAllToWorld"), 0u);  // all in already
  ASSERT_EQ(Call("game::LightListRemoveFromWorld", kId + 1), 1u);
  EXPECT_EQ(Call("game::LightListRemoveAllFromWorld"), 0u);  // stops at the second
  EXPECT_EQ(u32{G(kId).state()}, kLightOutOfWorld);
  // Never reached, because the walk ended at the second light.
  EXPECT_EQ(u32{G(kId + 2).state()}, kLightInWorld);
  // The first two lights enter and the third, still inside, refuses. All three are then in, which
  // lets the next call take every one out.
  EXPECT_EQ(Call("game::LightListSetAllInWorld", 1u), 0u);
  EXPECT_EQ(Call("game::LightListSetAllInWorld", 0u), 1u);
  EXPECT_TRUE(world_of.empty());
  EXPECT_EQ(Call("game::LightListAddAllToWorld"), 1u);
  EXPECT_EQ(world_of.size(), 3u);
}

TEST_F(LightLists, LightListReadMakesTheDefaultLights) {
  Level(32);
  EXPECT_EQ(Call("game::LightListRead", 0u), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1}));
  const u32 out = Allocate(12);
  ASSERT_EQ(Call("game::LightListGetRotation", kId + 1, out), 1u);
  // The middle angle of the second default light.
  EXPECT_EQ(E().Load<f32>(out + 4), -60.0f);
  // The engine's type is not the list's kind: kind 0 becomes type 2, while kind 1 stays 1.
  EXPECT_EQ(type_of[G(kId).light()], 2u);
  EXPECT_EQ(type_of[G(kId + 1).light()], 1u);
}

TEST_F(LightLists, LightListWriteOfTheDefaultsAndItsReadInLevel11) {
  // An ordinary level, so all three defaults are made.
  Level(4);
  ASSERT_EQ(Call("game::LightListRead", 0u), 1u);
  const std::vector<u8> bytes = Written();
  ChunkBytes golden;
  golden.Open(kLightChunk);
  for (u32 i = 0; i < 3; ++i) golden.Bytes(DefaultDesc(i).Bytes());
  golden.Close();
  // Compared as dumps, so a failure shows where the bytes differ.
  EXPECT_EQ(qv::testing::DumpBytes(bytes), qv::testing::DumpBytes(golden.bytes()));
  u32 header[3];
  std::memcpy(header, bytes.data(), 12);
  EXPECT_EQ(header[0], 0x26AA60Au);
  // Three records of 76 bytes.
  EXPECT_EQ(header[1], 228u);
  EXPECT_EQ(header[2], qv::testing::PackedVersion(0x33002, 0xFFFF));

  // In level 11 the chunk's directional lights join, numbered onto the last default id.
  Call("game::LightListClear");
  Level(11);
  ASSERT_EQ(Read(bytes), 1u);
  // The written record of kind 0 is dropped. The two directional ones become base + 2, which
  // repeats the third default's id, and base + 3.
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2, kId + 2, kId + 3}));
  EXPECT_EQ(u32{L().count()}, 5u);
  // Of the two nodes with this id the default light's comes first, so it is the one found.
  EXPECT_EQ(Call("game::LightListFind", kId + 2), u32{N(N(L().first()).next()).next()});
  // In another level the chunk's records are dropped.
  Call("game::LightListClear");
  Level(12);
  ASSERT_EQ(Read(bytes), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2}));
}

TEST_F(LightLists, LightListWriteWithoutAStreamOrHeader) {
  EXPECT_EQ(Call("game::LightListWrite", 0u), 0u);
  // Makes the header call fail, to reach the refusal after the null check.
  testing::Fake<u32(u32, u32, u32, u32, u32)> refuse(sym::game::StreamWriteChunkHeader.address,
                                                     [](u32, u32, u32, u32, u32) { return 0u; });
  // Any non-zero number serves as the stream, since the refused header ends the call before
  // anything else uses it.
  EXPECT_EQ(Call("game::LightListWrite", 0x5000u), 0u);
}

TEST_F(LightLists, LightListReadOfChunksOfAnySize) {
  // One of the two levels that keep directional records, so the light count shows how many records
  // were read.
  Level(25);
  HostDesc sun = DefaultDesc(1);
  const std::vector<u8> record = sun.Bytes();
  struct Case {
    u32 size;
    u32 read;
    u32 lights;
  };
  // An empty chunk gives 0 but keeps the three defaults; 75 bytes hold no whole record; 152 hold
  // two; 153 hold two and a stray byte.
  for (const Case c : {Case{0, 0, 3}, Case{75, 1, 3}, Case{152, 1, 5}, Case{153, 1, 5}}) {
    SCOPED_TRACE(c.size);
    std::vector<u8> payload;
    while (payload.size() < c.size) payload.insert(payload.end(), record.begin(), record.end());
    // Cuts the last repeated record to the exact size wanted.
    payload.resize(c.size);
    // A second chunk placed behind, to check where the stream was left.
    const std::vector<u8> marker = {1, 2, 3, 4};
    const std::vector<u8> bytes =
        ChunkBytes().Chunk(kLightChunk, payload).Chunk(0x26AA600, marker).bytes();
    const u32 stream = OpenRead(bytes);
    EXPECT_EQ(Call("game::LightListRead", stream), c.read);
    EXPECT_EQ(u32{L().count()}, c.lights);
    // The empty chunk is left out, since only reads that gave 1 are checked for the stream's
    // place.
    if (c.read == 1) {
      // The stream stands at the chunk's end: the next chunk is found.
      const u32 size = Allocate(4);
      EXPECT_NE(CallCdecl(sym::game::StreamFindChunk.address, stream, 0x26AA600u, size, 0u), 0u);
      EXPECT_EQ(E().Load<u32>(size), 4u);
    }
    Close(stream);
    Call("game::LightListClear");
  }
  // A chunk cut short ends the reading without a hang.
  const std::vector<u8> cut =
      ChunkBytes()
          .Header(kLightChunk, 76 * 1000, qv::testing::PackedVersion(0x33002, 0xFFFF))
          .Bytes(record)
          .bytes();
  // The header promises 1000 records and one is there: the second read comes up short, which ends
  // the loop with three defaults and one light.
  EXPECT_EQ(Read(cut), 1u);
  EXPECT_EQ(u32{L().count()}, 4u);
}

TEST_F(LightLists, AFailedAllocationOrCreationLeavesNothing) {
  Create(0);
  const u32 blocks = LiveBlocks();
  // The first allocation is the node, the second its light record; when the second fails, the node
  // must be given back.
  for (u32 n : {1u, 2u}) {
    SCOPED_TRACE(n);
    FailAllocation(n);
    EXPECT_EQ(Create(0), kNoLight);
    FailAllocation(n);
    // Called directly too, where failure is 0 and not kNoLight.
    EXPECT_EQ(Call("game::LightListNewNode"), 0u);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  // Now both allocations succeed and the light's creation fails, so a node already linked has to
  // be taken out again.
  refuse_frame = true;
  EXPECT_EQ(Create(2), kNoLight);
  EXPECT_EQ(Call("game::LightListClone", kId), kNoLight);
  refuse_frame = false;
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId}));
  EXPECT_EQ(u32{L().count()}, 1u);
  // Fails on the clone's light record, after its node was allocated.
  FailAllocation(2);
  EXPECT_EQ(Call("game::LightListClone", kId), kNoLight);
  EXPECT_EQ(LiveBlocks(), blocks);
  // The failed attempts used up no id.
  EXPECT_EQ(Call("game::LightListClone", kId), kId + 1);
}

TEST_F(LightLists, ALevelsLightsEnterLeaveAndAreTornDown) {
  // The fixture's list goes first, so that the block count is taken with no list alive and must be
  // met again at the end.
  Call("game::LightListClear");
  Call("game::LightListDelete", 1u);
  list = 0;
  const u32 blocks = LiveBlocks();
  list = NewList();
  Level(3);
  // A null stream makes the three defaults of an ordinary level, and they end up in the world.
  ASSERT_EQ(CallThiscall(0x13675, list, 0u), 1u);
  EXPECT_EQ(world_of.size(), 3u);
  // Argument 0 takes the whole list out of the world, and 1 below puts it back.
  EXPECT_EQ(CallThiscall(0x115FF, list, 0u), 1u);
  EXPECT_TRUE(world_of.empty());
  EXPECT_EQ(CallThiscall(0x115FF, list, 1u), 1u);
  for (const auto& [light, world] : world_of) EXPECT_EQ(world, kWorld);
  EXPECT_EQ(world_of.size(), 3u);
  EXPECT_EQ(Call("game::LightListClear"), 1u);
  EXPECT_EQ(Call("game::LightListDelete", 1u), list);
  list = 0;
  EXPECT_EQ(LiveBlocks(), blocks);
  EXPECT_TRUE(lights.empty());
  EXPECT_TRUE(frames.empty());
}

TEST_F(LightLists, LightListDestroyAndTheDeletesKeepTheVtable) {
  // Wipes the vtable word, so the check below can only pass if the destructor writes it.
  E().Store<u32>(list, 0);
  EXPECT_EQ(Call("game::LightListDestroy"), list);
  EXPECT_EQ(u32{L().vtable()}, kLightListVtable.address);
  // Flag 0 keeps the record allocated, which the teardown still needs.
  EXPECT_EQ(Call("game::LightListDeleteCopy", 0u), list);
  EXPECT_EQ(CallThiscall(testing::SymbolNamed("game::ReturnTrueMethodA"), 0u), 1u);
}

}  // namespace
}  // namespace qv::game::light_list_test
