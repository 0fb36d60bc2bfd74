// Texture effects on models: an effect's texture on every material, the four material
// effects and their switch-off, the colour, the rebinding by dictionary, the handle's
// model and the argument blocks. The engine's part and material walks run over a model
// of the fixture's own, and the material operations log what they are given.

#include "game/shell/model_effects.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/shell/anim_textures.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "game/shell/texture_effects.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::model_effects_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Guest address of the word holding the scene pointer. The handle test stores a scene there whose
// word at +12 is the object table.
constexpr u32 kScene = 0x32FE3C;
constexpr u32 kDataFolderPrefix = 0x2D0E00;

std::string Hex(u32 v) {
  // Eight hex digits and the terminator are the most a 32-bit value needs, so 16 bytes suffice.
  // There is no prefix or padding: 0x5001 logs as "5001" and 0 as "0".
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// A model of two parts: the first with a geometry of a textured and an untextured
// material, the second without a geometry.
class ModelEffects : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantTextAt(kDataFolderPrefix, "");
    table = Allocate(16);
    // The table is built by hand: the word at +4 heads the list of effect entries, and 0 there
    // means no entry yet.
    E().Store<u32>(table, 0x2BA020);
    E().Store<u32>(table + 4, 0);
    textured = Material(Texture("rock"));
    bare = Material(0);
    const u32 geometry = Allocate(4);
    part = Allocate(32);
    // A part keeps its geometry's address at +24. The second part's 0 there means its effects can
    // be enabled but it has no materials to visit.
    E().Store<u32>(part + 24, geometry);
    empty_part = Allocate(32);
    E().Store<u32>(empty_part + 24, 0);
    model = Allocate(4);
    // The model block is just a key: the faked walks look up its parts and the geometry's
    // materials in these maps and never read the block itself.
    parts[model] = {part, empty_part};
    materials[geometry] = {textured, bare};
    fakes = std::make_unique<Fakes>(this);
    // Counted last, so that TearDown can demand the same number again. Allocate's blocks are not
    // in the count: a mirror entry takes a state and a holder from Allocate, yet the effect test
    // expects one more live block for it, the entry.
    baseline = LiveBlocks();
  }
  void TearDown() override {
    // Forget must come before the clear, which would otherwise try to release the made-up textures
    // and states. The clear then frees the entries, and the block count shows whether an entry or
    // argument block was left behind.
    Forget();
    Call("game::TextureEffectClear");
    EXPECT_EQ(LiveBlocks(), baseline);
    // The fakes go while the base fixture is still up; left to the member's destructor, they would
    // outlive its TearDown.
    fakes.reset();
    GameFixture::TearDown();
  }
  Env E() { return env(); }
  u32 Call(const char* name, auto... args) {
    return CallThiscall(testing::SymbolNamed(name), table, args...);
  }
  u32 Texture(const std::string& name) {
    const u32 t = Allocate(88);
    WriteGuestCString(E(), t + 16, name);
    // The low byte of the word at +80 is the filter mode, here 1. The upper bytes are a pattern,
    // so a test expecting 0x11223302 also proves that setting mode 2 leaves them alone.
    E().Store<u32>(t + 80, 0x11223301);
    return t;
  }
  u32 Material(u32 texture) {
    const u32 m = Allocate(32);
    // A material's first word is its texture, 0 for none.
    E().Store<u32>(m, texture);
    return m;
  }
  // An entry of the kind whose state gives `shown` as its texture.
  u32 Entry(u32 kind, u32 shown) {
    const u32 id = Call("game::TextureEffectAdd");
    const u32 at = Call("game::TextureEffectFind", id);
    E().Store<u32>(at + 4, kind);
    // Kind 1 keeps its texture in the entry itself. The other kinds with a texture reach it
    // through the state pointer at +16, and kind 0 is given neither, so its effect has no texture.
    E().Store<u32>(at + 12, kind == 1 ? shown : 0);
    if (kind == 2) {
      const u32 state = Allocate(48);
      E().Store<u32>(state + 40, shown);
      E().Store<u32>(at + 16, Holder(1, state));
    } else if (kind == 4 || kind == 8) {
      const u32 state = Allocate(36);
      E().Store<u32>(state, shown);
      // Two holders lead to the state, whose first word is the texture. The outer holder starts
      // with kind / 8, so 0 for kind 4 and 1 for kind 8.
      E().Store<u32>(at + 16, Holder(kind / 8, Holder(1, state)));
    } else if (kind == 16) {
      const u32 state = Allocate(96);
      E().Store<u32>(state + 4, shown);
      E().Store<u32>(at + 16, Holder(2, state));
    }
    return id;
  }
  u32 Holder(u32 first, u32 second) {
    const u32 h = Allocate(8);
    E().Store<u32>(h, first);
    E().Store<u32>(h + 4, second);
    return h;
  }
  std::string M(u32 material) {
    return material == textured ? "M1" : material == bare ? "M2" : Hex(material);
  }
  // Entries made here hold no engine memory but their entries; clear without releasing.
  void Forget() {
    // Entries are linked through +20. They stay in the list with their texture and state words at
    // 0, so a second Forget is harmless and a TextureEffectClear is still needed to free them.
    for (u32 at = E().Load<u32>(table + 4); at != 0; at = E().Load<u32>(at + 20)) {
      E().Store<u32>(at + 12, 0);
      E().Store<u32>(at + 16, 0);
    }
  }

  u32 table = 0, model = 0, part = 0, empty_part = 0, textured = 0, bare = 0, baseline = 0;
  // What the faked image search path call answers. It must be 0 for a dictionary load to go ahead.
  u32 search_path = 0;
  // What the faked dictionary read answers; 0 stands for a read that gives no dictionary.
  u32 dictionary = 0xD2;
  // Both are keyed by guest address. An address not in the map gives an empty list, so a walk over
  // it takes no step.
  std::map<u32, std::vector<u32>> parts, materials;
  std::map<std::string, u32> dictionary_textures;
  std::vector<std::string> log;
  struct Fakes {
    // The walks call the real step functions, so a test runs the whole chain from model to part to
    // material; the operations at its end are logged in call order.
    explicit Fakes(ModelEffects* owner) : t(owner) {}
    ModelEffects* t;
    void Log(std::string s) { t->log.push_back(std::move(s)); }
    Fake<u32(u32, u32, u32)> for_parts{sym::game::ModelForAllParts.address,
                                       [this](Env& g, u32 m, u32 step, u32 data) {
                                         for (u32 p : t->parts[m])
                                           g.Call(GuestFn<u32(u32, u32)>{step}, p, data);
                                         return m;
                                       }};
    Fake<u32(u32, u32, u32)> for_materials{sym::game::GeometryForAllMaterials.address,
                                           [this](Env& g, u32 geometry, u32 step, u32 data) {
                                             for (u32 m : t->materials[geometry])
                                               g.Call(GuestFn<u32(u32, u32)>{step}, m, data);
                                             return geometry;
                                           }};
    Fake<u32(u32)> enable{sym::game::ModelPartEnableEffects.address, [this](u32 p) {
                            Log(p == t->part ? "enable P1" : "enable P2");
                            return p;
                          }};
    Fake<u32(u32, u32)> set_texture{sym::game::MaterialSetTexture.address,
                                    [this](Env& g, u32 m, u32 texture) {
                                      Log("texture " + t->M(m) + " " + Hex(texture));
                                      // The texture is stored as well as logged, so code that
                                      // reads the material afterwards sees the new one.
                                      g.Store<u32>(m, texture);
                                      return m;
                                    }};
    Fake<u32(u32, u32)> effects{sym::game::MaterialSetEffects.address, [this](u32 m, u32 k) {
                                  Log("kind " + t->M(m) + " " + std::to_string(k));
                                  return m;
                                }};
    Fake<u32(u32, u32, u32, u32)> bump{
        sym::game::MaterialSetBumpEffect.address, [this](u32 m, u32 tex, u32 a, u32 b) {
          Log("bump " + t->M(m) + " " + Hex(tex) + " " + Hex(a) + " " + Hex(b));
          return m;
        }};
    Fake<u32(u32, u32, u32, u32, u32)> env{
        sym::game::MaterialSetEnvEffect.address, [this](u32 m, u32 tex, u32 a, u32 b, u32 c) {
          Log("env " + t->M(m) + " " + Hex(tex) + " " + Hex(a) + " " + Hex(b) + " " + Hex(c));
          return m;
        }};
    Fake<u32(u32, u32, u32, u32)> dual{
        sym::game::MaterialSetDualEffect.address, [this](u32 m, u32 tex, u32 a, u32 b) {
          Log("dual " + t->M(m) + " " + Hex(tex) + " " + Hex(a) + " " + Hex(b));
          return m;
        }};
    Fake<u32()> image_path{sym::game::ImageGetSearchPath.address,
                           [this] { return t->search_path; }};
    // The answer stays 0xC0 even after a new dictionary is made current, which is why a full load
    // logs "destroy C0" twice.
    Fake<u32()> get_current{sym::game::TexDictGetCurrent.address, [] { return 0xC0u; }};
    Fake<u32(u32)> set_current{sym::game::TexDictSetCurrent.address, [this](u32 d) {
                                 Log("current " + Hex(d));
                                 return d;
                               }};
    Fake<u32(u32)> destroy{sym::game::TexDictDestroy.address, [this](u32 d) {
                             Log("destroy " + Hex(d));
                             return 1u;
                           }};
    // 0xD1 is the new dictionary made before the stream is read, distinct from the 0xD2 that the
    // read gives, so the log tells which is current.
    Fake<u32()> create{sym::game::TexDictCreate.address, [] { return 0xD1u; }};
    Fake<u32(u32, u32, u32)> open{sym::game::StreamOpen.address,
                                  [](u32, u32, u32) { return 0x5100u; }};
    Fake<u32(u32, u32, u32, u32)> find{sym::game::StreamFindChunk.address,
                                       [](u32, u32, u32, u32) { return 1u; }};
    Fake<u32(u32)> read{sym::game::TexDictStreamRead.address,
                        [this](u32) { return t->dictionary; }};
    Fake<u32(u32, u32)> close{sym::game::StreamClose.address, [](u32, u32) { return 1u; }};
    Fake<u32(u32, u32)> find_texture{sym::game::TexDictFindTexture.address,
                                     [this](u32 d, u32 name) {
                                       const std::string text = ReadGuestCString(t->mem, name, 32);
                                       Log("lookup " + Hex(d) + " " + text);
                                       // A name not in the map gives 0, as the engine's lookup
                                       // does for a missing texture.
                                       return t->dictionary_textures[text];
                                     }};
    Fake<u32(u32, u32), Convention::kThiscall> from_handle{
        sym::game::ObjectFromHandle.address,
        [](u32, u32 handle) { return handle == 0x77 ? 0x9000u : 0u; }};
    Fake<u32(u32), Convention::kThiscall> get_model{sym::game::ObjectGetModel.address,
                                                    [this](u32) { return t->model; }};
  };
  std::unique_ptr<Fakes> fakes;
};

TEST_F(ModelEffects, ModelTreeForAllPartsGivesEveryMaterialTheEffectsTexture) {
  const struct {
    u32 kind;
    bool found;
    std::vector<std::string> log;
  } cases[] = {
      {0, true, {}},
      {1, true, {"texture M1 5001", "texture M2 5001"}},
      {2, true, {"texture M1 5001", "texture M2 5001"}},
      {4, true, {"texture M1 5001", "texture M2 5001"}},
      {8, true, {"texture M1 5001", "texture M2 5001"}},
      {16, true, {"texture M1 5001", "texture M2 5001"}},
      {1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const u32 id = Entry(c.kind, 0x5001);
    log.clear();
    // The answer tells whether the id was found, not whether a material changed: kind 0 answers 1
    // with an empty log, because its texture is 0. A mirror's texture does count here, unlike in
    // material effect 1.
    EXPECT_EQ(Call("game::ModelTreeForAllParts", model, c.found ? id : id + 1), c.found);
    EXPECT_EQ(log, c.log);
    Forget();
    Call("game::TextureEffectClear");
  }
}

TEST_F(ModelEffects, HandleApplyEffectTextureTakesTheModelOfTheHandlesObject) {
  const u32 scene = Allocate(68);
  E().Store<u32>(kScene, scene);
  E().Store<u32>(scene + 12, 0x4400);
  const u32 id = Entry(1, 0x5001);
  EXPECT_EQ(CallThiscall(sym::game::HandleGetModel.address, 0x4400u, 0x77u), model);
  EXPECT_EQ(CallThiscall(sym::game::HandleGetModel.address, 0x4400u, 0x78u), 0u);
  // A handle without an object: no material changes; the id lookup's answer.
  EXPECT_EQ(Call("game::HandleApplyEffectTexture", 0x78u, id), 1u);
  EXPECT_EQ(Call("game::HandleApplyEffectTexture", 0x78u, id + 1), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Call("game::HandleApplyEffectTexture", 0x77u, id), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"texture M1 5001", "texture M2 5001"}));
  Forget();
}

TEST_F(ModelEffects, ModelSetMaterialEffectSwitchesTexturedMaterialsByKind) {
  const u32 id = Entry(1, 0x5001);
  const u32 none = Entry(0, 0);
  const u32 mirror = Entry(16, 0x5016);
  // The log of a switch-off: kind 0 goes to the textured material, the untextured one is skipped,
  // and both parts are still enabled. Effects 1 and 2 fall back to this when value 1 is 0, and
  // effect 1 also when the entry gives no texture.
  const std::vector<std::string> off = {"enable P1", "kind M1 0", "enable P2"};
  const struct {
    const char* what;
    std::vector<u32> args;
    const char* op;
    std::vector<std::string> log;
  } cases[] = {
      {"effect 1",
       {id, 3, 4},
       "game::ModelSetMaterialEffect1",
       {"enable P1", "kind M1 1", "bump M1 5001 3 4", "enable P2"}},
      {"effect 1 with value 1 of 0", {id, 0, 4}, "game::ModelSetMaterialEffect1", off},
      {"effect 1 of a kind-0 id", {none, 3, 4}, "game::ModelSetMaterialEffect1", off},
      {"effect 1 of a mirror", {mirror, 3, 4}, "game::ModelSetMaterialEffect1", off},
      {"effect 1 of an id not in the table", {id + 9, 3, 4}, "game::ModelSetMaterialEffect1", {}},
      {"effect 2",
       {id, 3, 4, 5},
       "game::ModelSetMaterialEffect2",
       {"enable P1", "kind M1 2", "env M1 5001 3 4 5", "enable P2"}},
      {"effect 2 with value 1 of 0", {id, 0, 4, 5}, "game::ModelSetMaterialEffect2", off},
      {"effect 3",
       {id, 3, 4, 5, none, 6, 7},
       "game::ModelSetMaterialEffect3",
       {"enable P1", "kind M1 3", "env M1 5001 3 4 5", "bump M1 0 6 7", "kind M2 3",
        "env M2 5001 3 4 5", "bump M2 0 6 7", "enable P2"}},
      {"effect 3 with id A missing",
       {id + 9, 3, 4, 5, id, 6, 7},
       "game::ModelSetMaterialEffect3",
       {}},
      {"effect 3 with id B missing",
       {id, 3, 4, 5, id + 9, 6, 7},
       "game::ModelSetMaterialEffect3",
       {}},
      {"effect 4",
       {id, 3, 4},
       "game::ModelSetMaterialEffect4",
       {"enable P1", "kind M1 4", "dual M1 5001 3 4", "kind M2 4", "dual M2 5001 3 4",
        "enable P2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    std::vector<u32> words = {model};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // The number of arguments varies by case, so they go as a list and the table is put in ecx by
    // hand, where the thiscall method expects it.
    ctx.ecx = table;
    CallAtTableShape(Convention::kThiscall, testing::SymbolNamed(c.op), words);
    EXPECT_EQ(log, c.log);
    // The argument block must be freed by the time the call returns, also when an id is missing.
    EXPECT_EQ(LiveBlocks(), baseline + 3);  // the three entries
  }
  // Effect 4 gives the textured material's texture filter mode 2.
  EXPECT_EQ(E().Load<u32>(E().Load<u32>(textured) + 80), 0x11223302u);
  log.clear();
  Call("game::ModelClearMaterialEffects", model);
  EXPECT_EQ(log, off);
  // A block that cannot be had: nothing is walked.
  log.clear();
  FailAllocation(1);
  Call("game::ModelSetMaterialEffect1", model, id, 3u, 4u);
  EXPECT_TRUE(log.empty());
  Forget();
}

TEST_F(ModelEffects, ModelSetMaterialColourStoresTheColourAndTheThreeValues) {
  // The colour is the last argument but lands first, at +4; the three values follow at +12, +16
  // and +20. Untextured materials get them too.
  Call("game::ModelSetMaterialColour", model, 0x11u, 0x22u, 0x33u, 0xFF8040C0u);
  for (const u32 m : {textured, bare}) {
    EXPECT_EQ(E().Load<u32>(m + 4), 0xFF8040C0u);
    EXPECT_EQ(E().Load<u32>(m + 12), 0x11u);
    EXPECT_EQ(E().Load<u32>(m + 16), 0x22u);
    EXPECT_EQ(E().Load<u32>(m + 20), 0x33u);
  }
}

TEST_F(ModelEffects, ModelLoadTextureDictionaryRebindsTexturesByName) {
  const u32 other = Material(Texture("moss"));
  materials[E().Load<u32>(part + 24)].push_back(other);
  // A second texture named "rock", at another address than the one the material holds, so the log
  // shows that the match is by name.
  const u32 rock = Texture("rock");
  dictionary_textures["rock"] = rock;
  // With the image search path set: nothing.
  search_path = 0x6000;
  EXPECT_EQ(Call("game::ModelLoadTextureDictionary", model, PlantText("lvl/a.txd")), 0u);
  EXPECT_TRUE(log.empty());
  search_path = 0;
  EXPECT_EQ(Call("game::ModelLoadTextureDictionary", model, PlantText("lvl/a.txd")), 1u);
  // The new dictionary D1 is current until D2 has been read and replaces it. M2 has no texture and
  // so no lookup, while "moss" is not in D2 and its material ends with texture 0.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy C0", "current D1", "destroy C0", "current D2",
                                           "lookup D2 rock", "texture M1 " + Hex(rock),
                                           "lookup D2 moss", "texture " + Hex(other) + " 0"}));
  EXPECT_EQ(E().Load<u32>(rock + 80), 0x11223302u);
  // Without a dictionary read the materials keep their textures.
  dictionary = 0;
  log.clear();
  // The answer is still 1 when nothing was read; D1 stays current and no material is walked.
  EXPECT_EQ(Call("game::ModelLoadTextureDictionary", model, PlantText("lvl/a.txd")), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy C0", "current D1"}));
}

TEST_F(ModelEffects, EffectArgsCreateAndDestroyHoldTheirWordsBehindThePointer) {
  const u32 slot = Allocate(4);
  const struct {
    const char* create;
    const char* destroy;
    std::vector<u32> words;
  } cases[] = {
      {"game::EffectArgs3Create", "game::EffectArgs3Destroy", {1, 2, 3}},
      {"game::EffectArgs3CreateCopy", "game::EffectArgs3DestroyCopy", {1, 2, 3}},
      {"game::EffectArgs4Create", "game::EffectArgs4Destroy", {1, 2, 3, 4}},
      {"game::EffectArgs7Create", "game::EffectArgs7Destroy", {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.create);
    std::vector<u32> words = {slot};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ctx.ecx = table;
    EXPECT_EQ(CallAtTableShape(Convention::kThiscall, testing::SymbolNamed(c.create), words).eax,
              slot);
    const u32 block = E().Load<u32>(slot);
    // The block is exactly its words, 4 bytes apiece: 12 bytes for three words and 28 for seven,
    // the size of EffectArgs.
    EXPECT_EQ(BlockSize(block), 4 * c.words.size());
    for (u32 i = 0; i < c.words.size(); ++i) EXPECT_EQ(E().Load<u32>(block + 4 * i), c.words[i]);
    EXPECT_EQ(Call(c.destroy, slot), slot);
    EXPECT_EQ(E().Load<u32>(slot), 0u);
  }
  // With no block to be had, create must overwrite the slot with 0 and write no words, and destroy
  // must accept that 0 and still give the slot's address.
  FailAllocation(1);
  Call("game::EffectArgs3Create", slot, 1u, 2u, 3u);
  EXPECT_EQ(E().Load<u32>(slot), 0u);
  EXPECT_EQ(Call("game::EffectArgs3Destroy", slot), slot);
}

}  // namespace
}  // namespace qv::game::model_effects_test
