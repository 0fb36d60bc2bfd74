/*
 * Prepares a level root with an initialised path list and fills that list with point and curve
 * paths whose fields hold known values. Entries made here belong to the list, not to PathFixture,
 * so clearing the list in TearDown is what releases them. The base folder and the string copy are
 * faked, so a test can see which texts the list code copies. Find, Ids and IdsBackwards read the
 * guest list directly through its links.
 */
#include "game/camera/testing/path_list_fixture.h"

#include <gtest/gtest.h>

#include "engine/core/string_functions.h"
#include "game/camera/curve_paths.h"
#include "game/camera/entry_list.h"
#include "game/camera/point_paths.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::testing {

void PathListFixture::SetUp() {
  PathFixture::SetUp();
  OpenStreamModule();
  Env g = env();
  root_ = Allocate(WorldRoot::kSize);
  g.Store<u32>(kWorldRootPointer.address, root_);
  SetVersion(0x1004);
  list_ = Allocate(EntryList::kSize);
  g[Guest<WorldRoot>{root_}].path_list() = Guest<EntryList>{list_};
  const u32 folder = PlantText(kBaseFolder);
  using C = Convention;
  // The folder text is planted in guest memory beforehand because the fake must return a guest
  // address, and it is captured by value because the fake outlives SetUp.
  Keep(new Fake<u32(u32), C::kThiscall>(sym::game::PathJoinBase.address, [folder](u32 shell) {
    EXPECT_EQ(shell, kShellObject.address);
    return folder;
  }));
  // This fake is given no routine's address. It has one of its own, which is stored in the
  // engine's string function table below, so calls made through that slot arrive here.
  auto* copy = new Fake<u32(u32, u32, u32)>([this](Env& e, u32 to, u32 from, u32 n) {
    // The whole source text is logged, up to its terminator, even when n cuts the copy short:
    // "abcdef" copied with n of 3 is logged in full.
    copies.emplace_back(reinterpret_cast<const char*>(mem + from));
    return GuestStrncpy(e, to, from, n);
  });
  Keep(copy);
  g.Store<u32>(kStringFunctions + 0x0C, copy->address());
  EXPECT_EQ(List("game::EntryListInit"), list_);
}

void PathListFixture::TearDown() {
  // The list is cleared first, while the fakes, the stream module and the primitive module are all
  // still there for the releases it makes.
  EXPECT_EQ(List("game::EntryListClear"), 1u);
  fakes_.clear();
  CloseStreamModule();
  PathFixture::TearDown();
}

void PathListFixture::SetVersion(u32 version) {
  env()[Guest<WorldRoot>{root_}].level_version() = version;
}

// The result is the entry's id, whereas the two curve path makers return the entry's address, so
// the id has to go through Find before its record can be read.
u32 PathListFixture::MakePointPath(const std::vector<HostPoint>& points, u32 state) {
  const u32 id = List("game::EntryCreate", u32{1}, u32{0});
  for (const HostPoint& p : points) {
    EXPECT_EQ(List("game::EntryAppendPoint", id, p.p[0], p.p[1], p.p[2], p.tilt, p.roll,
                   PlantRows(p.frame)),
              1u);
  }
  const PointPath path = env()[Guest<PointPath>{Payload(Find(id))}];
  u32 at = path.first();
  for (const HostPoint& p : points) {
    const PathPoint point = env()[Guest<PathPoint>{at}];
    point.t() = p.t;
    at = point.next();
  }
  path.state() = state;
  return id;
}

u32 PathListFixture::MakeStoredCurvePath(const std::vector<OracleVec>& points, u32 state) {
  const u32 curve = MakeCurve(points);
  // The path takes over the curve, so it leaves the fixture's list to avoid being destroyed twice.
  ForgetCurve(curve);
  const u32 entry = List("game::EntryListNewEntry");
  EXPECT_EQ(CallCdecl(sym::game::CurvePathInit.address, curve, entry), 1u);
  const CurvePath c = env()[Guest<CurvePath>{Payload(entry)}];
  const u32 k = CallCdecl(sym::game::PrimitiveCount.address, curve);
  // One 12-byte record is made for each of the curve's k points. The block hangs from the path, so
  // it comes from the engine's allocator and not from the fixture's scratch memory.
  const u32 segments = env().Call(EngineMemory(env()).allocate(), k * 12);
  for (u32 i = 0; i < k; ++i) {
    // The first float differs between records, so a swapped or shifted record can be noticed:
    // record 2, at offset 24, holds 0.25, 1 and -0.25.
    env().Store<f32>(segments + 12 * i, 0.125f * static_cast<f32>(i));
    env().Store<f32>(segments + 12 * i + 4, 1.0f);
    env().Store<f32>(segments + 12 * i + 8, -0.25f);
  }
  c.segments() = segments;
  c.from_stream() = 1;
  c.state() = state;
  // The length is a marker, not a measure of the points. Like the segment values it is exact in
  // binary, so it can be compared for equality after being written and read back.
  c.length() = 12.5f;
  return entry;
}

u32 PathListFixture::MakeNamedCurvePath(const std::vector<OracleVec>& points, const char* file,
                                        u32 state) {
  const u32 curve = MakeCurve(points);
  ForgetCurve(curve);
  const u32 entry = List("game::EntryListNewEntry");
  EXPECT_EQ(CallCdecl(sym::game::CurvePathInitFromFile.address, PlantText(file), curve, entry), 1u);
  const CurvePath c = env()[Guest<CurvePath>{Payload(entry)}];
  // This path is marked as not from a stream and gets no segments here. Its length of 7.75 tells
  // it apart from a stored curve path's 12.5.
  c.from_stream() = 0;
  c.state() = state;
  c.length() = 7.75f;
  return entry;
}

// The first match from the head wins, and 0 means that no entry has the id.
u32 PathListFixture::Find(u32 id) {
  for (u32 e = env()[Guest<EntryList>{list_}].head(); e != 0;
       e = env()[Guest<PathEntry>{e}].next()) {
    if (env()[Guest<PathEntry>{e}].id() == id) return e;
  }
  return 0;
}

std::vector<u32> PathListFixture::Ids() {
  std::vector<u32> ids;
  for (u32 e = env()[Guest<EntryList>{list_}].head(); e != 0;
       e = env()[Guest<PathEntry>{e}].next()) {
    ids.push_back(env()[Guest<PathEntry>{e}].id());
  }
  return ids;
}

std::vector<u32> PathListFixture::IdsBackwards() {
  // The last entry is found through the next links and the walk back uses the previous links, so
  // both directions are exercised. An empty list skips both loops and gives no ids.
  u32 last = env()[Guest<EntryList>{list_}].head();
  while (last != 0 && env()[Guest<PathEntry>{last}].next() != 0) {
    last = env()[Guest<PathEntry>{last}].next();
  }
  std::vector<u32> ids;
  for (u32 e = last; e != 0; e = env()[Guest<PathEntry>{e}].previous()) {
    // Inserting at the front restores list order: entries 1, 2, 3 are visited as 3, 2, 1 and come
    // out as 1, 2, 3. The result therefore equals Ids when the links agree, and a previous link
    // cut at 2 would give just 2, 3.
    ids.insert(ids.begin(), env()[Guest<PathEntry>{e}].id());
  }
  return ids;
}

}  // namespace qv::game::testing
