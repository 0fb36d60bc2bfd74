// Bodies made from templates with their model part, the control switches, teardown and the
// destruction of the body list, the level's body library read from an engine memory stream,
// and the node thunks. The engine's model, frame, part and translucency routines are fakes
// that take their blocks from the fixture's guest heap, so that every path can be checked
// for leaks; vectors and matrices are the engine's own.

#include "game/bodies/sim_body_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/table.h"

namespace qv::game {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::kBody;
using testing::SimBodyFixture;

constexpr u32 kTemplate = kBody + 0x1000;
constexpr u32 kTemplateColours = kBody + 0x1200;
constexpr u32 kStreamBytes = kBody + 0x100000;
constexpr u32 kStreamData = kBody + 0x0F0000;
constexpr u32 kExtensionOffset = 64;
constexpr u32 kLibraryType = 0x26AA630;
constexpr u32 kTexturedLow = 0x7100010;
constexpr u32 kTexturedHigh = 0x710001F;
constexpr u32 kNoMaterials = kBody + 0x0D0000;
constexpr u32 kListHead = 0x333488;
constexpr u32 kListCount = 0x33348C;
constexpr u32 kFixedCount = 0x333494;

u32 F32Bits(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

class SimBodyControl : public SimBodyFixture {
 protected:
  void SetUp() override {
    SimBodyFixture::SetUp();
    draw = std::make_unique<Fake<u32(u32)>>([](u32 part) { return part + 1; });
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl<u32>(sym::game::StreamModuleOpen.address, kEngineGlobals,
                             qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    Env g = env();
    g.Store<u32>(0x34BAD8, kExtensionOffset);
    g.Store<u32>(kNoMaterials + 36, 0);
    g.Store<u32>(0x2D308C, 0x1013);
    g.Store<u32>(0x2BACE4, kLibraryType);
    g.Store<u32>(0x2BACD0, kTexturedLow);
    g.Store<u32>(0x2BACD4, kTexturedHigh);
    for (u32 w : {kListHead, kListCount, 0x333490u, kFixedCount}) g.Store<u32>(w, 0);
    const auto alloc = [](Env& e, u32 size) {
      return e.Call(GuestFn<u32(u32)>{e.Load<u32>(0x352B70)}, size);
    };
    const auto release = [](Env& e, u32 block) {
      e.Call(GuestFn<void(u32)>{e.Load<u32>(0x352B74)}, block);
    };
    Add<u32(u32, u32, u32)>("game::BillboardSetCreate",
                            [this, alloc](Env& e, u32 count, u32 format, u32 zero) {
                              Log("CreatePart", {count, format, zero});
                              // The part with its extension record behind it.
                              const u32 part = alloc(e, 320 + 240);
                              if (part != 0) {
                                std::memset(mem + part, 0, 320 + 240);
                                const u32 extension = part + 320;
                                e.Store<u32>(part + kExtensionOffset, extension);
                                e.Store<u32>(extension, 7);
                                e.Store<u32>(part + 72, draw->address());
                                e.Store<u32>(part + 24, kNoMaterials);
                              }
                              return part;
                            });
    Add<u32()>("game::FrameCreate", [this, alloc](Env& e) {
      const u32 f = alloc(e, 96);
      Log("FrameCreate", {f});
      return f;
    });
    Add<u32(u32)>("game::FrameDestroy", [this, release](Env& e, u32 f) {
      Log("FrameDestroy", {f});
      release(e, f);
      return 1u;
    });
    Add<u32(u32, u32)>("game::ModelPartSetFrame", [this](Env& e, u32 part, u32 f) {
      e.Store<u32>(part + 4, f);
      Log("PartSetFrame", {part, f});
      return part;
    });
    Add<u32()>("game::ModelCreate", [this, alloc](Env& e) {
      const u32 m = alloc(e, 16);
      if (m != 0) std::memset(mem + m, 0, 16);
      Log("ModelCreate", {m});
      return m;
    });
    Add<u32(u32)>("game::ModelDestroy", [this, release](Env& e, u32 m) {
      Log("ModelDestroy", {m});
      if (e.Load<u32>(m + 4) != 0) release(e, e.Load<u32>(m + 4));
      release(e, m);
      parts.erase(m);
      return 1u;
    });
    Add<u32(u32, u32)>("game::ModelAddPart", [this](u32 m, u32 part) {
      Log("AddPart", {m, part});
      parts[m].push_back(part);
      return m;
    });
    Add<u32(u32, u32)>("game::ModelRemovePart", [this](u32 m, u32 part) {
      Log("RemovePart", {m, part});
      auto& v = parts[m];
      v.erase(std::remove(v.begin(), v.end(), part), v.end());
      return m;
    });
    fakes.push_back(std::make_shared<Fake<u32(u32)>>(sym::game::ModelPartDestroy.slot,
                                                     [this, release](Env& e, u32 part) {
                                                       Log("PartDestroy", {part});
                                                       release(e, part);
                                                       return 1u;
                                                     }));
    Add<void(u32, u32, u32)>("game::TranslucentPartRegister", [this](u32 p, u32 s, u32 d) {
      Log("Register", {p, s, d});
    });
    Add<u32(u32)>("game::PartUseDeferredRender", [this](u32 p) {
      Log("Deferred", {p});
      return p;
    });
    Add<void(u32)>("game::TranslucentPartForget", [this](u32 p) { Log("Forget", {p}); });
    Add<u32(u32)>("game::ModelPartGetWorld", [this](u32) { return in_world ? 0x4000u : 0u; });
    Add<u32(u32, u32)>("game::WorldRemoveModelPart", [this](u32 w, u32 p) {
      Log("WorldRemove", {w, p});
      return p;
    });
    Add<u32(u32)>("game::TextureRelease", [this](u32 t) {
      Log("TextureRelease", {t});
      return 1u;
    });
    Add<u32(u32, u32)>("game::MaterialSetTexture", [this](u32 m, u32 t) {
      Log("SetTexture", {m, t});
      return m;
    });
    Add<u32(u32, u32, u32)>("game::ModelForAllParts", [this](Env& e, u32 m, u32 cb, u32 data) {
      const std::vector<u32> list = parts[m];
      for (u32 p : list) {
        if (e.Call(GuestFn<u32(u32, u32)>{cb}, p, data) == 0) break;
      }
      return m;
    });
    Add<u32(u32, u32, u32)>("game::GeometryForAllMaterials", [](Env& e, u32 geo, u32 cb, u32 data) {
      for (s32 i = 0; i < e.Load<s32>(geo + 36); ++i) {
        const u32 mat = e.Load<u32>(e.Load<u32>(geo + 32) + 4 * i);
        if (e.Call(GuestFn<u32(u32, u32)>{cb}, mat, data) == 0) break;
      }
      return geo;
    });
    Add<void(u32, u32)>("game::LevelObjectListAppend", [this](Env& e, u32 head, u32 node) {
      Log("Append", {head, node});
      u32 tail = head;
      while (e.Load<u32>(tail + 8) != 0) tail = e.Load<u32>(tail + 8);
      e.Store<u32>(tail + 8, node);
      e.Store<u32>(node + 12, tail);
      e.Store<u32>(node + 8, 0);
    });
    Add<u32(u32)>("game::TextureChunkRead", [this](Env& e, u32 stream) {
      const u32 word = kBody + 0x0E0000;
      const u32 n = e.Call(sym::game::StreamRead, stream, word, 4u);
      const u32 texture = n == 4 ? e.Load<u32>(word) : 0;
      Log("TextureChunkRead", {texture});
      return texture;
    });
    Add<void(Guest<SimBody>)>("game::SimBodyUpdate",
                              [this](Guest<SimBody> b) { Log("Update", {b.address}); });
  }

  void TearDown() override {
    CallCdecl<u32>(sym::game::StreamModuleClose.address, kEngineGlobals,
                   qv::testing::kStreamModuleBlockOffset, 4u);
    fakes.clear();
    draw.reset();
    SimBodyFixture::TearDown();
  }

  template <class Sig, class F>
  void Add(std::string_view name, F body) {
    fakes.push_back(std::make_shared<Fake<Sig>>(testing::SymbolNamed(name), std::move(body)));
  }
  void Log(std::string name, std::vector<u32> args) { log.push_back({std::move(name), args}); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& [n, a] : log) out.push_back(n);
    return out;
  }
  std::vector<u32> ArgsOf(const std::string& name) const {
    for (const auto& [n, a] : log) {
      if (n == name) return a;
    }
    return {};
  }

  // A template body of `count` elements with a colour table of two entries.
  SimBody PlantTemplate(u32 count) {
    std::memset(mem + kTemplate, 0, SimBody::kSize);
    const SimBody t = env()[Guest<SimBody>{kTemplate}];
    t.start_width() = 2.0f;
    t.start_height() = 3.0f;
    t.element_count() = count;
    t.colour_count() = 2;
    t.colour_table() = kTemplateColours;
    const u8 colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(mem + kTemplateColours, colours, 8);
    t.emit_per_frame() = 99;
    t.gravity() = -9.5f;
    t.fade_rate() = 17;
    t.emit_cursor() = 5;
    t.angle_z() = 45.0f;
    t.pause_time() = 1.25f;
    t.instance_mode() = 1;
    t.billboard_mode() = 2;
    t.pattern() = 3;
    t.src_blend() = 2;
    t.dest_blend() = 9;
    t.emitting() = 0;
    return t;
  }

  u32 Create(u32 entry = sym::game::SimBodyCreate.address) {
    return CallCdecl<u32>(entry, 0u, kTemplate);
  }

  u32 OpenStream(const std::vector<u8>& bytes) {
    std::memcpy(mem + kStreamBytes, bytes.data(), bytes.size());
    env().Store<u32>(kStreamData, kStreamBytes);
    env().Store<u32>(kStreamData + 4, static_cast<u32>(bytes.size()));
    return CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory}, u32{kStreamRead},
                          kStreamData);
  }
  void CloseStream(u32 stream) { CallCdecl<u32>(sym::game::StreamClose.address, stream, 0u); }

  std::vector<u32> ListIds() {
    std::vector<u32> ids;
    for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
      ids.push_back(env().Load<u32>(n + 4));
    }
    return ids;
  }

  std::vector<std::shared_ptr<void>> fakes;
  std::unique_ptr<Fake<u32(u32)>> draw;
  std::vector<std::pair<std::string, std::vector<u32>>> log;
  std::map<u32, std::vector<u32>> parts;
  bool in_world = false;
};

// One stored body of the library: `count` elements, the library version deciding the pair.
std::vector<u8> StoredBody(u32 count, u32 version, f32 origin_x = 0.0f) {
  std::vector<u8> b(148, 0);
  const auto word = [&](u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); };
  word(0, F32Bits(1.5f));
  word(32, count);
  b[36] = 1;
  word(40, 0xDEADBEEF);  // a stored table word
  word(68, F32Bits(origin_x));
  word(72, F32Bits(-4.0f));
  word(100, 1);
  for (u8 c : {9, 8, 7, 6}) b.push_back(c);
  for (u32 e = 0; e < count; ++e) {
    std::vector<u8> el(60, 0);
    const f32 x = 1.0f + e;
    std::memcpy(el.data() + 36, &x, 4);
    el[54] = 200;
    el[56] = 1;
    b.insert(b.end(), el.begin(), el.end());
  }
  for (u32 i = 0; i < 16; ++i) {
    const u32 v = i % 5 == 0 ? F32Bits(1.0f) : 0;
    for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
  }
  for (u32 v : {1u, 2u}) {
    for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
  }
  b.push_back(3);
  if (version >= 0x1013) {
    for (u32 v : {4u, 6u}) {
      for (u32 k = 0; k < 4; ++k) b.push_back(static_cast<u8>(v >> (8 * k)));
    }
  }
  return b;
}

std::vector<u8> LibraryEntry(std::string_view name, u32 id, const std::vector<u8>& body) {
  std::vector<u8> e;
  const u16 length = static_cast<u16>(name.size());
  e.push_back(static_cast<u8>(length));
  e.push_back(static_cast<u8>(length >> 8));
  e.insert(e.end(), name.begin(), name.end());
  e.push_back(0);
  for (u32 k = 0; k < 4; ++k) e.push_back(static_cast<u8>(id >> (8 * k)));
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

TEST_F(SimBodyControl, CreationFromATemplateBuildsTheInstancedPart) {
  for (const u32 version : {0x1012u, 0x1013u}) {
    log.clear();
    env().Store<u32>(0x2D308C, version);
    PlantTemplate(4);
    const u32 baseline = LiveBlocks();
    const u32 body = Create();
    ASSERT_NE(body, 0u);
    const SimBody b = env()[Guest<SimBody>{body}];
    EXPECT_EQ(f32{b.start_height()}, 3.0f);
    EXPECT_EQ(f32{b.gravity()}, -9.5f);
    EXPECT_EQ(u32{b.fade_rate()}, 17u);
    EXPECT_EQ(u32{b.emitting()}, 1u);
    EXPECT_EQ(u32{b.emit_per_frame()}, 0u) << "not part of the settings copy";
    EXPECT_EQ(u32{b.emit_cursor()}, 5u);
    EXPECT_EQ(u32{b.pattern()}, 3u);
    EXPECT_EQ(u32{b.setting164()}, 1u);
    EXPECT_NE(u32{b.colour_table()}, kTemplateColours);
    EXPECT_EQ(env().Load<u32>(b.colour_table() + 4), env().Load<u32>(kTemplateColours + 4));
    for (u32 i = 0; i < 4 * 60; i += 4)
      EXPECT_EQ(env().Load<u32>(b.elements().Get().address + i), 0u);
    for (u32 i = 0; i <= 4; ++i) {
      const u32 m = i < 4 ? b.ElementMatrix(i).address : b.spawn_matrix().address;
      EXPECT_EQ(env().Load<f32>(m), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 20), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 40), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 48), 0.0f);
      EXPECT_EQ(env().Load<u32>(m + 12), 0x20003u);
    }
    const u32 part = b.part();
    EXPECT_EQ(ArgsOf("CreatePart"), (std::vector<u32>{4, 0x1008000A, 0}));
    const u32 x = env().Load<u32>(part + kExtensionOffset);
    EXPECT_EQ(env().Load<u32>(x + 64), 0x880000u);
    EXPECT_EQ(env().Load<u32>(x + 4), 7u);
    EXPECT_EQ(env().Load<u32>(x + 180), 1u);
    const std::vector<u32> pair =
        version >= 0x1013 ? std::vector<u32>{2, 9} : std::vector<u32>{5, 6};
    EXPECT_EQ(env().Load<u32>(x + 172), pair[0]) << std::hex << version;
    EXPECT_EQ(env().Load<u32>(x + 176), pair[1]);
    EXPECT_EQ(env().Load<f32>(x + 232), 1.0f);
    EXPECT_EQ(ArgsOf("Register"), (std::vector<u32>{part, 2, 9}));
    EXPECT_EQ(ArgsOf("Deferred"), (std::vector<u32>{part}));
    EXPECT_NE(env().Load<u32>(b.model() + 4), 0u);
    EXPECT_NE(env().Load<u32>(part + 4), env().Load<u32>(b.model() + 4)) << "two frames";
    EXPECT_EQ(parts[b.model()], (std::vector<u32>{part}));

    log.clear();
    in_world = version >= 0x1013;
    EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0x5000u, body), 0u);
    std::vector<std::string> order{"Forget", "RemovePart", "PartDestroy", "ModelDestroy",
                                   "FrameDestroy"};
    if (in_world) {
      order.insert(order.begin() + 1, "WorldRemove");
      EXPECT_EQ(ArgsOf("WorldRemove"), (std::vector<u32>{0x5000, part}));
    }
    EXPECT_EQ(Names(), order);
    EXPECT_EQ(ArgsOf("FrameDestroy").size(), 1u);
    EXPECT_EQ(LiveBlocks(), baseline);
  }
}

TEST_F(SimBodyControl, EachRefusedBlockOfACreationLeavesNothingBehind) {
  PlantTemplate(3);
  const u32 baseline = LiveBlocks();
  // record, colour table, elements, part, part frame, model, model frame, matrices
  constexpr u32 kColourTable = 2;
  for (const u32 entry :
       {sym::game::SimBodyCreate.address, sym::game::SimBodyCreateOneShot.address}) {
    for (u32 n = 1; n <= 8; ++n) {
      FailAllocation(n);
      const u32 body = Create(entry);
      FailAllocation(0);
      if (n == kColourTable) {
        // A body without its colour table takes the default colour.
        ASSERT_NE(body, 0u);
        EXPECT_EQ(u32{env()[Guest<SimBody>{body}].colour_table()}, 0u);
        CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, body);
      } else {
        EXPECT_EQ(body, 0u) << n;
      }
      EXPECT_EQ(LiveBlocks(), baseline) << n;
    }
  }
}

TEST_F(SimBodyControl, OneShotCreationCopiesTheTemplateTextureAndStartsAtTheFirstElement) {
  PlantTemplate(2);
  const u32 geometry = kBody + 0x3000, materials = kBody + 0x3100, material = kBody + 0x3200;
  env().Store<u32>(geometry + 32, materials);
  env().Store<u32>(geometry + 36, 1);
  env().Store<u32>(materials, material);
  env().Store<u32>(material, 0x7E57);
  const u32 template_model = kBody + 0x3300, template_part = kBody + 0x3400;
  env().Store<u32>(template_part + 24, geometry);
  parts[template_model] = {template_part};
  env()[Guest<SimBody>{kTemplate}].model() = template_model;
  const u32 body = Create(sym::game::SimBodyCreateOneShot.address);
  ASSERT_NE(body, 0u);
  const SimBody b = env()[Guest<SimBody>{body}];
  EXPECT_EQ(u32{env()[Guest<SimBody>{kTemplate}].first_material()}, 0x7E57u);
  EXPECT_EQ(u32{b.one_shot()}, 1u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  // The new part has no materials of its own here: the texture reaches no material.
  env().Store<u32>(b.part() + 24, geometry);
  log.clear();
  CallCdecl<void>(sym::game::SimBodyCopyTexture.address, kTemplate, body);
  EXPECT_EQ(ArgsOf("SetTexture"), (std::vector<u32>{material, 0x7E57}));
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, body);
}

TEST_F(SimBodyControl, TheSettingsCopyKeepsATableTheDestinationOwns) {
  PlantTemplate(2);
  const SimBody d = Body();
  const u32 own = kBody + 0x2000;
  env().Store<u32>(own, 0xAABBCCDD);
  d.colour_table() = own;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyCopyParams.address, kBody, kTemplate), 1u);
  EXPECT_EQ(u32{d.colour_table()}, own);
  EXPECT_EQ(env().Load<u32>(own), 0xAABBCCDDu);
  EXPECT_EQ(f32{d.angle_z()}, 45.0f);
  EXPECT_EQ(f32{d.pause_time()}, 1.25f);
  d.colour_table() = 0;
  FailAllocation(1);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyCopyParams.address, kBody, kTemplate), 0u);
}

TEST_F(SimBodyControl, ControlSwitches) {
  PlantBody(3);
  const SimBody b = Body();
  const auto dirty = [&] {
    b.emit_cursor() = 2;
    b.looping() = 0;
    b.emitting() = 0;
    Element(1).alive() = 1;
  };
  dirty();
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 2u);
  EXPECT_EQ(u32{Element(1).alive()}, 1u);
  b.looping() = 1;
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 0u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 7u);
  EXPECT_EQ(u32{b.looping()}, 7u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);

  const u32 node = kBody + 0x2000;
  env().Store<u32>(node, kBody);
  dirty();
  CallCdecl<u32>(sym::game::SimBodySetEmittingThunk.address, node, 0x100u);
  EXPECT_EQ(u32{b.emitting()}, 0u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  EXPECT_EQ(u32{Element(1).alive()}, 1u);
  CallCdecl<u32>(sym::game::SimBodySetEmittingThunk.address, node, 0x101u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.looping()}, 1u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);

  dirty();
  b.looping() = 1;
  CallCdecl<u32>(sym::game::SimBodyRestartThunk.address, node);
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  CallCdecl<u32>(sym::game::SimBodyClearElementsThunk.address, node);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{b.emitting()}, 0u);
}

TEST_F(SimBodyControl, MotionTurnsTheVectorByTheNegatedAngles) {
  PlantBody(1);
  const SimBody b = Body();
  b.origin_x() = 1.0f;
  const u32 v = kBody + 0x2000;
  const auto set = [&](f32 x, f32 y, f32 z) {
    env().Store<f32>(v, x);
    env().Store<f32>(v + 4, y);
    env().Store<f32>(v + 8, z);
  };
  set(0.5f, 2.0f, -3.0f);
  CallCdecl<void>(sym::game::SimBodyApplyMotion.address, kBody, v);
  EXPECT_EQ(f32{b.origin_x()}, 1.5f);
  EXPECT_EQ(f32{b.origin_y()}, 2.0f);
  EXPECT_EQ(f32{b.origin_z()}, -3.0f);
  b.angle_z() = 90.0f;
  set(1.0f, 0.0f, 0.0f);
  const u32 node = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  CallCdecl<u32>(sym::game::SimBodyApplyMotionThunk.address, node, v);
  // x turned by -90 degrees about z points along -y
  EXPECT_NEAR(f32{b.origin_x()}, 1.5f, 1e-5);
  EXPECT_NEAR(f32{b.origin_y()}, 1.0f, 1e-5);
  EXPECT_NEAR(env().Load<f32>(v + 4), -1.0f, 1e-5) << "the caller's vector is left turned";
}

TEST_F(SimBodyControl, PartColoursDrawOneEntryPerByteAndRadiusPairsPartsWithElements) {
  PlantBody(2);
  const SimBody b = Body();
  const u32 table = kBody + 0x2000;
  const u8 colours[12] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  std::memcpy(mem + table, colours, 12);
  b.colour_table() = table;
  b.colour_count() = 3;
  const u32 model = kBody + 0x2100, p0 = kBody + 0x2200, p1 = kBody + 0x2300;
  const u32 geometry = kBody + 0x2400, list = kBody + 0x2500, m0 = kBody + 0x2600,
            m1 = kBody + 0x2700;
  const u32 geometry1 = kBody + 0x2900;
  env().Store<u32>(p0 + 24, geometry);
  env().Store<u32>(p1 + 24, geometry1);
  env().Store<u32>(geometry + 32, list);
  env().Store<u32>(geometry + 36, 1);
  env().Store<u32>(list, m0);
  env().Store<u32>(geometry1 + 32, list + 4);
  env().Store<u32>(geometry1 + 36, 1);
  env().Store<u32>(list + 4, m1);
  parts[model] = {p0, p1};
  b.model() = model;
  randoms = {2, 0, 4, 1, 0, 0, 0, 0};
  CallCdecl<void>(sym::game::SimBodyColourParts.address, kBody);
  EXPECT_EQ(draws, 8u);
  // byte k of a part from entry rand() mod 3 of the k-th draw
  EXPECT_EQ(env().Load<u32>(m0 + 4), 0x17160B1Eu);
  EXPECT_EQ(env().Load<u32>(m1 + 4), 0x0D0C0B0Au);
  b.colour_count() = 0;
  CallCdecl<void>(sym::game::SimBodyColourParts.address, kBody);
  EXPECT_EQ(draws, 8u);
  EXPECT_EQ(env().Load<u32>(m1 + 4), 0x281E140Au);

  b.start_width() = 0.5f;
  Element(0).position_x() = 3.0f;
  Element(1).position_y() = 4.0f;
  Element(1).position_x() = 3.0f;
  b.bound_radius() = 0.0f;
  CallCdecl<void>(sym::game::SimBodyRadiusFromParts.address, kBody);
  EXPECT_EQ(f32{b.bound_radius()}, 6.0f);
  EXPECT_EQ(u32{b.part_cursor()}, 2u);

  // A first part without materials leaves firstMaterial; later parts are not looked at.
  b.first_material() = 0x55;
  env().Store<u32>(p0 + 24, kNoMaterials);
  CallCdecl<u32>(sym::game::SimBodyGetTexture.address, kBody);
  EXPECT_EQ(u32{b.first_material()}, 0x55u);
}

TEST_F(SimBodyControl, TeardownOfABodyWithoutAPart) {
  const u32 baseline = LiveBlocks();
  const u32 b = env().Call(GuestFn<u32(u32)>{env().Load<u32>(0x352B70)}, u32{SimBody::kSize});
  std::memset(mem + b, 0, SimBody::kSize);
  const SimBody r = env()[Guest<SimBody>{b}];
  r.elements() = Guest<SimBodyElement>{CallCdecl<u32>(sym::game::SimBodyAllocElements.address, 2u)};
  r.texture() = 0x777;
  const u32 impact = env().Call(GuestFn<u32(u32)>{env().Load<u32>(0x352B70)}, 24u);
  env().Store<u32>(impact + 20, 0);
  r.impacts() = Guest<SimBodyImpact>{impact};
  log.clear();
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, b);
  EXPECT_EQ(Names(), (std::vector<std::string>{"TextureRelease"}));
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, SpinStartCopiesTheSpinBodyOncePerLevel) {
  PlantBody(2);
  const u32 root = kBody + 0x2000, manager = 0x6000, node = kBody + 0x2100;
  env().Store<u32>(0x32FE3C, root);
  env().Store<u32>(root + 36, manager);
  env().Store<u32>(node, kBody);
  const u32 model = kBody + 0x2200, frame = kBody + 0x2300;
  Body().model() = model;
  env().Store<u32>(model + 4, frame);
  Fake<u32(u32, u32), Convention::kThiscall> clone{sym::game::LevelObjectCloneById.address,
                                                   [&](u32, u32) { return node; }};
  Fake<u32(u32, u32, u32)> translate{sym::game::FrameTranslate.address,
                                     [](u32 f, u32, u32) { return f; }};
  env().Store<u32>(0x332FE4, 0);
  env().Store<u32>(0x2D2FF8, 1);
  Body().one_shot() = 1;
  Body().origin_x() = 9.0f;
  const u32 pos = kBody + 0x2400;
  env().Store<f32>(pos, 4.0f);
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  ASSERT_EQ(clone.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(clone.calls()[0].args), manager);
  EXPECT_EQ(std::get<1>(clone.calls()[0].args), 0x7F0000Bu);
  EXPECT_EQ(env().Load<u32>(0x332FE4), node);
  EXPECT_EQ(env().Load<u32>(0x2D2FF8), 0u);
  EXPECT_EQ(u32{Body().one_shot()}, 0u);
  EXPECT_EQ(f32{Body().origin_x()}, 0.0f);
  EXPECT_EQ(u32{Body().looping()}, 1u);
  ASSERT_EQ(translate.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(translate.calls()[0].args), frame);
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  EXPECT_EQ(translate.calls().size(), 1u) << "a spin is running";
  env().Store<u32>(0x2D2FF8, 1);
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  EXPECT_EQ(clone.calls().size(), 1u) << "the node is reused";
  EXPECT_EQ(translate.calls().size(), 2u);
}

TEST_F(SimBodyControl, DestroyingAnEmptyListCallsNothingAndKeepsTheCounts) {
  env().Store<u32>(kListCount, 4);
  env().Store<u32>(kFixedCount, 2);
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env().Load<u32>(kListHead), 0u);
  EXPECT_EQ(env().Load<u32>(kListCount), 4u);
}

TEST_F(SimBodyControl, TheLibraryReadsNamedBodiesIntoTheListWithTexturesInRange) {
  std::string long_name(40, 'n');
  ChunkBytes c;
  c.Open(kLibraryType).Word(0x1013).Word(3);
  c.Bytes(LibraryEntry("smoke", 0x7100001, StoredBody(2, 0x1013, 5.0f)));
  c.Bytes(LibraryEntry(long_name, kTexturedLow + 1, StoredBody(1, 0x1013)));
  c.Bytes(LibraryEntry("dust", 0x7F00002, StoredBody(3, 0x1013)));
  c.Close();
  c.Word(0x7E40).Word(0x7E41);
  const u32 stream = OpenStream(c.bytes());
  // The stream pool keeps its block until the module closes.
  const u32 baseline = LiveBlocks();
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0x5000u), 0u);
  EXPECT_EQ(ListIds(), (std::vector<u32>{0x7100001, kTexturedLow + 1, 0x7F00002}));
  EXPECT_EQ(env().Load<u32>(kFixedCount), 3u);
  EXPECT_EQ(env().Load<u32>(0x333344), 0x1013u);
  u32 forgets = 0;
  for (const auto& [n, a] : log) forgets += n == "Forget";
  EXPECT_EQ(forgets, 3u);
  std::vector<u32> textures;
  for (const auto& [n, a] : log) {
    if (n == "TextureChunkRead") textures.push_back(a[0]);
  }
  EXPECT_EQ(textures, (std::vector<u32>{0x7E40}));
  std::vector<u32> bodies;
  for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
    bodies.push_back(env().Load<u32>(n));
  }
  const SimBody first = env()[Guest<SimBody>{bodies[0]}];
  EXPECT_EQ(f32{first.origin_x()}, 0.0f);
  EXPECT_EQ(f32{first.origin_y()}, 0.0f);
  EXPECT_EQ(f32{first.start_width()}, 1.5f);
  EXPECT_EQ(u32{first.src_blend()}, 4u);
  EXPECT_EQ(u32{first.dest_blend()}, 6u);
  EXPECT_EQ(u32{first.instance_mode()}, 1u);
  EXPECT_EQ(u32{first.billboard_mode()}, 2u);
  EXPECT_EQ(u32{first.pattern()}, 3u);
  EXPECT_EQ(u32{first.Element(env(), 1).alive()}, 0u) << "elements cleared";
  EXPECT_EQ(env().Load<u32>(first.colour_table()), 0x06070809u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x7E40u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[2]}].texture()}, 0u);
  CloseStream(stream);
  log.clear();
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0x5000u);
  EXPECT_EQ(env().Load<u32>(kListHead), 0u);
  EXPECT_EQ(env().Load<u32>(kFixedCount), 3u);
  EXPECT_EQ(ArgsOf("TextureRelease"), (std::vector<u32>{0x7E40}));
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, OlderLibrariesAndEmptyOnesAndTexturesInListOrder) {
  ChunkBytes c;
  c.Open(kLibraryType).Word(0x1012).Word(2);
  c.Bytes(LibraryEntry("a", kTexturedLow, StoredBody(1, 0x1012)));
  c.Bytes(LibraryEntry("b", kTexturedHigh, StoredBody(1, 0x1012)));
  c.Close();
  c.Word(0x11).Word(0x22);
  c.Open(kLibraryType).Word(0x1012).Word(0).Close();
  c.Word(0x33).Word(0x44);
  const u32 stream = OpenStream(c.bytes());
  // The stream pool keeps its block until the module closes.
  const u32 baseline = LiveBlocks();
  CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
  std::vector<u32> bodies;
  for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
    bodies.push_back(env().Load<u32>(n));
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].src_blend()}, 5u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].dest_blend()}, 8u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].texture()}, 0x11u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x22u);
  // An empty library runs only the texture pass over what the list holds.
  CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[0]}].texture()}, 0x33u);
  EXPECT_EQ(u32{env()[Guest<SimBody>{bodies[1]}].texture()}, 0x44u);
  EXPECT_EQ(env().Load<u32>(kFixedCount), 2u);
  CloseStream(stream);
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, BadStoredBodiesEndTheReadWithoutNodesOrLeaks) {
  struct Case {
    const char* what;
    std::vector<u8> body;
  };
  std::vector<u8> huge = StoredBody(1, 0x1013);
  const u32 count = 1u << 28;
  std::memcpy(huge.data() + 32, &count, 4);
  std::vector<u8> cut = StoredBody(2, 0x1013);
  cut.resize(148 + 4 + 60);
  std::vector<u8> no_colours = StoredBody(1, 0x1013);
  no_colours[36] = 0;
  const Case cases[] = {{"count of 2^28", huge}, {"cut short", cut}, {"no colours", no_colours}};
  for (const Case& k : cases) {
    log.clear();
    ChunkBytes c;
    c.Open(kLibraryType).Word(0x1013).Word(2);
    c.Bytes(LibraryEntry("good", 0x7100001, StoredBody(1, 0x1013)));
    c.Bytes(LibraryEntry("bad", kTexturedLow, k.body));
    c.Close();
    c.Word(0x99);
    const u32 stream = OpenStream(c.bytes());
    const u32 baseline = LiveBlocks();
    CallCdecl<u32>(sym::game::SimBodyLibraryLoadStream.address, stream, 0u);
    EXPECT_EQ(ListIds(), (std::vector<u32>{0x7100001})) << k.what;
    EXPECT_EQ(env().Load<u32>(kFixedCount), 1u) << k.what;
    EXPECT_TRUE(ArgsOf("TextureChunkRead").empty()) << k.what << ": no texture pass";
    CloseStream(stream);
    CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
    EXPECT_EQ(LiveBlocks(), baseline) << k.what;
    env().Store<u32>(kFixedCount, 0);
  }
}

TEST_F(SimBodyControl, FloatUpdateMasksAndTheFirstPair) {
  PlantBody(1);
  const SimBody b = Body();
  const u32 node = kBody + 0x2000, mask = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  struct Case {
    f32 mask[3];
    f32 expect[3];
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const Case cases[] = {{{0, 1, 0}, {1, 7, 3}}, {{0, 0, 0}, {1, 2, 3}}, {{nan, 0, -1}, {7, 2, 7}}};
  for (const Case& k : cases) {
    b.angle_x() = 1;
    b.angle_y() = 2;
    b.angle_z() = 3;
    for (u32 i = 0; i < 3; ++i) env().Store<f32>(mask + 4 * i, k.mask[i]);
    CallCdecl<u32>(sym::game::SimBodyFloatUpdateThunk.address, node, mask, F32Bits(7.0f));
    EXPECT_EQ(f32{b.angle_x()}, k.expect[0]);
    EXPECT_EQ(f32{b.angle_y()}, k.expect[1]);
    EXPECT_EQ(f32{b.angle_z()}, k.expect[2]);
  }
  const u32 out = kBody + 0x2200;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetAnglesThunk.address, out, node), out);
  EXPECT_EQ(env().Load<f32>(out + 8), 7.0f);

  b.start_width() = 1.0f;
  b.start_height() = 2.0f;
  const u32 pa = kBody + 0x2300, pb = kBody + 0x2304;
  env().Store<f32>(pa, 1.0f);
  env().Store<f32>(pb, 2.0f);
  CallCdecl<void>(sym::game::SimBodySetFirstPair.address, kBody, pa, pb);
  EXPECT_EQ(f32{b.start_width()}, 1.0f);
  env().Store<f32>(pb, 5.0f);
  CallCdecl<void>(sym::game::SimBodySetFirstPair.address, kBody, pa, pb);
  EXPECT_EQ(f32{b.start_height()}, 5.0f);
}

TEST_F(SimBodyControl, BoundsFrameMatricesAndElementMatricesThroughTheNode) {
  PlantBody(2);
  const SimBody b = Body();
  const u32 node = kBody + 0x2000, out = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  const u32 w = b.world_matrix().address;
  env().Store<f32>(w + 48, 10.0f);
  env().Store<f32>(w + 52, 20.0f);
  env().Store<f32>(w + 56, 30.0f);
  for (u32 i = 0; i < 6; ++i) env().Store<f32>(kBody + SimBody::kBounds + 4 * i, 1.0f + i);
  b.emitting() = 0;
  b.looping() = 1;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetWorldBoundsThunk.address, out, node), out);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(env().Load<f32>(out + 4 * i), 10.0f * (1 + i % 3)) << i;
  b.emitting() = 1;
  CallCdecl<u32>(sym::game::SimBodyGetWorldBoundsThunk.address, out, node);
  EXPECT_EQ(env().Load<f32>(out), 11.0f);
  EXPECT_EQ(env().Load<f32>(out + 20), 36.0f);

  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeFrameMatrix.address, 0u), 0u);
  const u32 model = kBody + 0x2200;
  b.model() = model;
  env().Store<u32>(model + 4, 0x9000);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeFrameMatrix.address, node), 0x9010u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyPositionThunk.address, node), 0x9040u);

  const u32 m = kBody + 0x2300;
  for (u32 i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, static_cast<f32>(i));
  CallCdecl<u32>(sym::game::SimBodySetElementMatrixThunk.address, node, m, 1u);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyGetElementMatrixThunk.address, out, node, 1u), out);
  EXPECT_EQ(env().Load<f32>(out + 52), 13.0f);
  EXPECT_EQ(env().Load<f32>(b.ElementMatrix(0).address), 1.0f);
  CallCdecl<u32>(sym::game::SimBodySetSpawnMatrixThunk.address, node, m);
  EXPECT_EQ(env().Load<f32>(b.spawn_matrix().address + 48), 12.0f);
  CallCdecl<u32>(sym::game::SetMember106Thunk.address, node, 0x42u);
  EXPECT_EQ(u32{b.never_cull()}, 0x42u);
}

TEST_F(SimBodyControl, UpdateAndDrawGoesThroughThePartsCallback) {
  PlantBody(1);
  const SimBody b = Body();
  const u32 part = kBody + 0x2000;
  env().Store<u32>(part + 72, draw->address());
  b.part() = part;
  b.origin_y() = 4.0f;
  b.bound_radius() = 9.0f;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyUpdateAndDraw.address, kBody), part + 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Update"}));
  EXPECT_EQ(f32{b.bound_radius()}, 0.0f);
  EXPECT_EQ(env().Load<f32>(kBody + SimBody::kBounds + 16), 4.0f);
}

TEST_F(SimBodyControl, ANodeWithoutABodyIsNotKept) {
  PlantTemplate(2);
  const u32 baseline = LiveBlocks();
  FailAllocation(2);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyNodeCreate.address, 0u, 0u, kTemplate), 0u);
  EXPECT_EQ(LiveBlocks(), baseline);
  const u32 head = kBody + 0x2000;
  std::memset(mem + head, 0, 16);
  const u32 node = CallCdecl<u32>(sym::game::SimBodyNodeCreate.address, 0u, head, kTemplate);
  ASSERT_NE(node, 0u);
  EXPECT_EQ(env().Load<u32>(head + 8), node);
  EXPECT_EQ(env().Load<u32>(node + 4), 0u);
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, env().Load<u32>(node));
  env().Call(GuestFn<void(u32)>{env().Load<u32>(0x352B74)}, node);
  EXPECT_EQ(LiveBlocks(), baseline);
}

}  // namespace
}  // namespace qv::game
