#pragma once
// Worlds of the world builder with the visibility plugin's records: the offsets planted, the
// set-up's image constants planted (Kc 0.5, K1 1, Kb 2), fakes of the world module's plugin
// registry (handing out the offsets and keeping the constructors and stream functions), of
// its render callback get and set (the callback kept in a word of the world) and of its
// render (the installed callback per sector), a saved callback that records sectors, and
// the polygon constants of the build's tests with a reader of outlines.

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/geometry/pvs_merge.h"
#include "engine/geometry/pvs_polygons.h"
#include "engine/geometry/pvs_records.h"
#include "engine/geometry/pvs_splitting.h"
#include "engine/testing/world_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {

constexpr uint32_t kPvsWorldSize = 0x100;
constexpr uint32_t kPvsWorldOffset = 0xA0;
constexpr uint32_t kPvsSectorOffset = 0x98;  // between the sector's counts and its slot
constexpr uint32_t kWorldCallbackWord = 0xF0;

class PvsFixture : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    env().Store<u32>(game::kPvsWorldDataOffset, kPvsWorldOffset);
    env().Store<u32>(game::kPvsSectorDataOffset, kPvsSectorOffset);
    PlantLevelBase(2.0);
    const ImageDatum data[] = {ImageWord(game::kFloatOne.address, Bits(1.0f)),
                               ImageWord(game::kFloatHalf.address, Bits(0.5f))};
    PlantImageData(data);
    FakeBatch batch(*this);
    InstallFakeAt(sym::game::WorldGetSectorRenderCallback.address, Cdecl<GetCallback>);
    InstallFakeAt(sym::game::WorldSetSectorRenderCallback.address, Cdecl<SetCallback>);
    FakeMethodAt(sym::game::WorldSectorGetNumTriangles.address, &PvsFixture::Triangles);
    InstallFakeAt(sym::game::WorldRender.address, Cdecl<Render>);
    own_callback = FakeMethod(&PvsFixture::OwnCallback);
  }

  void PlantLevelBase(double kb) {
    const uint64_t bits = std::bit_cast<uint64_t>(kb);
    const ImageDatum data[] = {ImageWords(
        game::kPvsLevelBase, {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)})};
    PlantImageData(data);
  }

  // The polygon work's constants as the build's tests plant them: the zero constant 0, the
  // side and coplanar thresholds 1e-3, a crossing below a side product of 0, signs at 0,
  // collinear above 0.9999, a merged area within [0.999, 1.001] of its parts'.
  void PlantPolygonConstants() {
    const uint64_t sign = std::bit_cast<uint64_t>(0.0), below = std::bit_cast<uint64_t>(0.999);
    const ImageDatum data[] = {
        ImageWord(game::kFloatZero.address, Bits(0.0f)),
        ImageWord(game::kPvsSideAbove, Bits(1e-3f)),
        ImageWord(game::kPvsSideBelow, Bits(-1e-3f)),
        ImageWord(game::kPvsSplitProduct, Bits(0.0f)),
        ImageWords(game::kPvsSignThreshold.address,
                   {static_cast<uint32_t>(sign), static_cast<uint32_t>(sign >> 32)}),
        ImageWord(game::kPvsCollinear, Bits(0.9999f)),
        ImageWord(game::kPvsVisibleArea.address, Bits(1e-3f)),
        ImageWord(game::kPvsCoplanarBelow, Bits(-1e-3f)),
        ImageWord(game::kPvsMergeRatioAbove, Bits(1.001f)),
        ImageWords(game::kPvsMergeRatioBelow,
                   {static_cast<uint32_t>(below), static_cast<uint32_t>(below >> 32)}),
    };
    PlantImageData(data);
  }
  // The points of a polygon's outline in order.
  std::vector<HostPoint> Outline(uint32_t polygon) {
    std::vector<HostPoint> out;
    for (uint32_t v = env().Load<u32>(polygon + 12); v != 0 && out.size() < 64;
         v = env().Load<u32>(v + 12))
      out.push_back({env().Load<f32>(v), env().Load<f32>(v + 4), env().Load<f32>(v + 8)});
    return out;
  }

  // A world with room for the plugin's record and the render callback word, its own
  // callback installed.
  uint32_t PvsWorld(uint32_t root, const HostPoint& max, const HostPoint& min) {
    const uint32_t at = Allocate(kPvsWorldSize);
    env().Store<u32>(at + 28, root);
    for (uint32_t k = 0; k < 3; ++k) {
      env().Store<f32>(at + 80 + 4 * k, max[k]);
      env().Store<f32>(at + 92 + 4 * k, min[k]);
    }
    env().Store<u32>(at + kWorldCallbackWord, own_callback);
    return at;
  }
  // A world of n unit sectors along x (n a power of two) of `triangles` triangles each, cut
  // by a balanced tree; constructed, the sectors in walk order.
  uint32_t RowWorld(uint32_t n, uint32_t triangles, std::vector<uint32_t>& sectors) {
    sectors.clear();
    for (uint32_t i = 0; i < n; ++i) {
      HostSector s;
      s.triangles.assign(triangles, {0, 0, 0});
      s.max = {float(i + 1), 1, 1};
      s.min = {float(i), 0, 0};
      sectors.push_back(Sector(s));
    }
    std::vector<uint32_t> nodes = sectors;
    for (uint32_t width = 1; nodes.size() > 1; width *= 2) {
      std::vector<uint32_t> up;
      for (uint32_t i = 0; i < nodes.size(); i += 2) {
        up.push_back(Split(0, 0, 0, nodes[i], nodes[i + 1]));
        env().Store<f32>(up.back() + 4, float((i + 1) * width));
      }
      nodes = up;
    }
    const uint32_t world = PvsWorld(nodes[0], {float(n), 1, 1}, {0, 0, 0});
    Construct(world, sectors);
    return world;
  }
  // The plugin's constructors as the world module runs them: sectors first.
  void Construct(uint32_t world, const std::vector<uint32_t>& sectors) {
    for (uint32_t s : sectors) CallNamed("game::PvsSectorConstruct", {s, kPvsSectorOffset, 104});
    EXPECT_EQ(CallNamed("game::PvsWorldConstruct", {world, kPvsWorldOffset, 40}), world);
  }
  game::PvsSectorData SectorRecord(uint32_t sector) {
    return env()[Guest<game::PvsSectorData>{sector + kPvsSectorOffset}];
  }
  game::PvsWorldData WorldRecord(uint32_t world) {
    return env()[Guest<game::PvsWorldData>{world + kPvsWorldOffset}];
  }
  // A set of the bytes given, owned by the sector's record.
  void GiveSet(uint32_t sector, int32_t index, std::vector<uint8_t> bytes) {
    const game::PvsSectorData d = SectorRecord(sector);
    d.index() = index;
    d.vis_set_bytes() = static_cast<u32>(bytes.size());
    const uint32_t set = CallNamed("game::CrtMalloc", {static_cast<uint32_t>(bytes.size())});
    for (uint32_t i = 0; i < bytes.size(); ++i) env().Store<u8>(set + i, bytes[i]);
    d.vis_set() = set;
  }
  uint32_t CallbackOf(uint32_t world) { return env().Load<u32>(world + kWorldCallbackWord); }

  uint32_t own_callback = 0;
  std::vector<uint32_t> drawn;
  uint32_t triangle_asks = 0;

 private:
  static u32 GetCallback(Env& g, u32 world) { return g.Load<u32>(world + kWorldCallbackWord); }
  static u32 SetCallback(Env& g, u32 world, u32 callback) {
    g.Store<u32>(world + kWorldCallbackWord, callback);
    return world;
  }
  u32 Triangles(Env& g, u32 sector) {
    ++triangle_asks;
    return g.Load<u16>(sector + 144);
  }
  u32 OwnCallback(u32 sector) {
    drawn.push_back(sector);
    return sector;
  }
  // Every sector in walk order through the installed callback, as the world module renders.
  static u32 Render(Env& g, u32 world) {
    std::vector<u32> pending{g.Load<u32>(world + 28)};
    const GuestFn<u32(u32)> callback{g.Load<u32>(world + kWorldCallbackWord)};
    while (!pending.empty()) {
      u32 node = pending.back();
      pending.pop_back();
      while (g.Load<s32>(node) >= 0) {
        pending.push_back(g.Load<u32>(node + 12));
        node = g.Load<u32>(node + 8);
      }
      if (g.Call(callback, node) == 0) break;
    }
    return world;
  }
};

}  // namespace qv::testing
