/*
 * Tests the material effects through their guest symbols: setters and getters, copying, streaming,
 * the opening and closing of the module, and the stage sets and stage programs that go with it.
 * The Effects fixture opens the modules in the order they need and replaces the engine calls with
 * fakes that write to a log. StageSets adds helpers for slot 5 and the resource dictionaries. Most
 * checks compare a reference count or a count of live blocks before and after a call. Textures
 * start with one reference that belongs to the test, so each further one belongs to a record, a
 * set or a copy.
 */
#include "engine/utilities/material_effects.h"

#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/effects_fakes.h"
#include "engine/testing/mesh_fixture.h"
#include "engine/utilities/effects_module.h"
#include "engine/utilities/effects_render.h"
#include "engine/utilities/material_slots.h"
#include "engine/utilities/resource_dictionaries.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"

namespace qv::material_effects_test {
namespace {

using game::MaterialEffect;
using game::MaterialEffectBlock;

// SetUp writes this offset to the resource module's word before the module is opened.
constexpr uint32_t kResBlockOffset = 0x700;
constexpr uint32_t kPartOffset = 0x40;

// Guest calls take their arguments as 32-bit words, so a float argument is passed by its bits.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Materials on the material registry with the effects module attached and opened, and the
// resource module open with the stage programs registered. Textures are the mesh fixture's
// planted records; the bumped-texture builder gives a new texture of width 32 (with the
// test's own reference), the raster width of a texture made by Texture().
class Effects : public testing::MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    // BumpTexelStep reads its 1.0 from this address, so without it the texel steps would come out
    // wrong.
    PlantImageData(
        std::vector<testing::ImageDatum>{testing::ImageWord(game::kFloatOne.address, Bits(1.0f))});
    fakes.line = [this](const std::string& text) { log += text + "\n"; };
    fakes.allocate = [this](uint32_t size) { return Allocate(size); };
    fakes.part_definition = PlantWords({0xAA01});
    fakes.sector_definition = PlantWords({0xAA02});
    fakes.make_bumped = [this](uint32_t, uint32_t) {
      const uint32_t texture = Texture(32);
      // Two references: one that the record takes over and one that keeps the texture readable
      // after the record has given its own back.
      Store<int32_t>(mem, texture + 0x54, 2);
      return texture;
    };
    {
      FakeBatch batch(*this);
      fakes.Install();
      // These two fakes only log the call, so the registration order can be compared as text.
      FakeMethodAt(sym::game::EngineRegisterPlugin.address, &Effects::EnginePlugin);
      FakeMethodAt(sym::game::ResRegister.address, &Effects::ResRegister);
    }
    // Must come before ResModuleOpen, which is called next.
    env().Store<u32>(game::kResModuleOffset, kResBlockOffset);
    ASSERT_EQ(CallNamed("game::ResModuleOpen", {}), 1u);
    ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
    // Plugins are registered before materials are pooled: the module opens again after.
    CallNamed("game::MaterialModuleClose",
              {game::kEngineGlobals, testing::kMaterialModuleBlockOffset, 4});
    ASSERT_EQ(CallNamed("game::MaterialEffectsAttach", {}), 1u);
    ASSERT_EQ(CallNamed("game::MaterialModuleOpen",
                        {game::kEngineGlobals, testing::kMaterialModuleBlockOffset, 4}),
              game::kEngineGlobals);
    ASSERT_EQ(CallNamed("game::MaterialEffectsOpen", {game::kEngineGlobals, 0, 0}),
              game::kEngineGlobals);
    // Drops the lines SetUp caused, so a test's log starts empty.
    log.clear();
  }
  // Materials go first, since their effect blocks come from the pool that MaterialEffectsClose
  // takes down. The modules then close after the things that depend on them.
  void TearDown() override {
    for (uint32_t material : materials_) Release(material);
    CallNamed("game::MaterialEffectsClose", {game::kEngineGlobals, 0, 0});
    CallNamed("game::ResModuleClose", {});
    CallNamed("game::PluginRegistriesClose", {});
    MeshFixture::TearDown();
  }

  uint32_t Material(uint32_t texture = 0) {
    const uint32_t material = NewMaterial();
    // Remembered here so that TearDown releases it; tests never release a material themselves.
    materials_.push_back(material);
    if (texture != 0) CallNamed("game::MaterialSetTexture", {material, texture});
    return material;
  }
  // Each texture gets its own id, so that streamed texture names cannot meet. The first word of a
  // texture is its raster, whose width is written at offset 12.
  uint32_t Texture(uint32_t width) {
    const uint32_t texture = NewTexture(next_id_++, 0x04);
    Store<uint32_t>(mem, Load<uint32_t>(mem, texture) + 12, width);
    return texture;
  }
  // Reads the material's word directly from memory, so the result does not depend on the functions
  // under test. It is 0 until a kind has been set.
  uint32_t BlockOf(uint32_t material) {
    return Load<uint32_t>(mem, material + Load<uint32_t>(mem, game::kEffectsMaterialOffset));
  }
  // Gives a live view: a record taken from it shows later changes too. The material must have a
  // block.
  MaterialEffectBlock Block(uint32_t material) {
    return env()[Guest<MaterialEffectBlock>{BlockOf(material)}];
  }
  uint32_t Set(const char* name, std::vector<uint32_t> words) { return CallNamed(name, words); }
  // Float results come back in the floating-point register st0, not in eax.
  float FloatResult(const char* name, uint32_t material) {
    return static_cast<float>(CallSymbol(SymbolNamed(name), {material}).st0);
  }
  // A kind-3 material with a bump texture, an environment texture and its settings.
  uint32_t KindThree(uint32_t& bump, uint32_t& environment) {
    // The widths 64, 16 and 8 all differ from the 32 of the built texture, so a texel step of 1/32
    // can come from the built one alone.
    const uint32_t material = Material(Texture(64));
    bump = Texture(16);
    environment = Texture(8);
    // The kind comes first, because the effect setters give 0 while their record does not exist.
    EXPECT_EQ(Set("game::MaterialSetEffects", {material, 3}), material);
    EXPECT_EQ(Set("game::MaterialSetBumpEffect", {material, bump, 0x1234, Bits(2.5f)}), material);
    EXPECT_EQ(Set("game::MaterialSetEnvEffect", {material, environment, 0x5678, 1, Bits(0.75f)}),
              material);
    return material;
  }

  std::string log;
  testing::EffectsFakes fakes;

 private:
  s32 EnginePlugin(s32 size, u32 id, u32, u32) {
    log += "engine plugin " + std::to_string(size) + " " + testing::EffectsFakes::Hex(id) + "\n";
    return 0;
  }
  u32 ResRegister() {
    log += "resource module\n";
    return 1;
  }

  std::vector<uint32_t> materials_;
  uint32_t next_id_ = 1;
};

using MaterialSetEffects = Effects;
using MaterialSetBumpTexture = Effects;
using MaterialSetBumpFactor = Effects;
using MaterialSetEnvTexture = Effects;
using MaterialGetDualBlendModes = Effects;
using MaterialEffectFind = Effects;
using MaterialEffectMakeBumpedTextureThunk = Effects;
using MaterialEffectsAttach = Effects;
using MaterialEffectsOpen = Effects;
using MaterialEffectsCopy = Effects;
using MaterialEffectsStreamSize = Effects;
using MaterialEffectsStreamRead = Effects;
using EffectTextureRead = Effects;
using ModelPartEnableEffects = Effects;
using StageProgramStreamRead = Effects;

TEST_F(MaterialSetEffects, KindThreeOnANewMaterialTakesOneClearedBlock) {
  const uint32_t material = Material();
  // A new material has no block; asking for its kind gives 0 and does not create one.
  EXPECT_EQ(BlockOf(material), 0u);
  EXPECT_EQ(Set("game::MaterialGetEffects", {material}), 0u);
  EXPECT_EQ(Set("game::MaterialSetEffects", {material, 3}), material);
  const MaterialEffectBlock b = Block(material);
  ASSERT_NE(b.Address(), 0u);
  for (uint32_t at = 0; at < MaterialEffectBlock::kSize; at += 4) {
    // 0x20 is the type of record 0, 0x50 = 0x30 + 0x20 the type of record 1, and 0x60 the kind.
    // All other words of the 112 bytes must be 0.
    const uint32_t expected = at == 0x20 ? 1 : at == 0x50 ? 2 : at == 0x60 ? 3 : 0;
    EXPECT_EQ(Load<uint32_t>(mem, b.Address() + at), expected) << at;
  }
  EXPECT_EQ(Set("game::MaterialGetEffects", {material}), 3u);
}

TEST_F(MaterialSetEffects, TheSameKindKeepsEverythingAnotherReleasesEveryTexture) {
  uint32_t bump = 0, environment = 0;
  const uint32_t material = KindThree(bump, environment);
  // The address is taken now, because the change of kind clears the word that holds it.
  const uint32_t bumped = Block(material).record0().word1();
  // Two references on each: the test's and the record's.
  EXPECT_EQ(TextureReferences(bump), 2);
  EXPECT_EQ(TextureReferences(environment), 2);
  EXPECT_EQ(TextureReferences(bumped), 2);
  EXPECT_EQ(Set("game::MaterialSetEffects", {material, 3}), material);
  EXPECT_EQ(Set("game::MaterialGetBumpFrame", {material}), 0x1234u);
  EXPECT_EQ(FloatResult("game::MaterialGetBumpFactor", material), 2.5f);
  EXPECT_EQ(Set("game::MaterialGetEnvTexture", {material}), environment);
  EXPECT_EQ(TextureReferences(environment), 2);
  // Kind 1 also has a bump record, but it starts empty: nothing is carried over from kind 3, not
  // even the frame.
  EXPECT_EQ(Set("game::MaterialSetEffects", {material, 1}), material);
  EXPECT_EQ(TextureReferences(bump), 1);
  EXPECT_EQ(TextureReferences(environment), 1);
  EXPECT_EQ(TextureReferences(bumped), 1);
  const MaterialEffectBlock b = Block(material);
  EXPECT_EQ(u32{b.record0().type()}, 1u);
  EXPECT_EQ(u32{b.record0().word0()}, 0u);
  EXPECT_EQ(u32{b.record1().type()}, 0u);
  EXPECT_EQ(u32{b.kind()}, 1u);
}

TEST_F(MaterialSetEffects, KindsZeroFourAndFive) {
  // Every case starts from kind 3, so the clearing is tested as well. Kind 4 shows its default
  // modes 5 and 6 in words 1 and 2; the unknown kind 5 is stored but makes no record.
  const struct {
    uint32_t kind, type0, word1, word2;
  } cases[] = {{0, 0, 0, 0}, {4, 4, 5, 6}, {5, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const uint32_t material = Material();
    ASSERT_EQ(Set("game::MaterialSetEffects", {material, 3}), material);
    EXPECT_EQ(Set("game::MaterialSetEffects", {material, c.kind}), material);
    const MaterialEffectBlock b = Block(material);
    // The block stays on the material even for kind 0.
    ASSERT_NE(b.Address(), 0u);
    EXPECT_EQ(u32{b.kind()}, c.kind);
    EXPECT_EQ(u32{b.record0().type()}, c.type0);
    EXPECT_EQ(u32{b.record0().word1()}, c.word1);
    EXPECT_EQ(u32{b.record0().word2()}, c.word2);
    EXPECT_EQ(u32{b.record1().type()}, 0u);
  }
}

TEST_F(MaterialSetBumpFactor, StoresTheNegationAndTheGetterGivesTheFactor) {
  const uint32_t material = Material();
  Set("game::MaterialSetEffects", {material, 1});
  EXPECT_EQ(Set("game::MaterialSetBumpFactor", {material, Bits(2.0f)}), material);
  // The record is read directly here, since the getter alone would hide a missing negation.
  EXPECT_EQ(f32{Block(material).record0().factor()}, -2.0f);
  EXPECT_EQ(FloatResult("game::MaterialGetBumpFactor", material), 2.0f);
}

TEST_F(MaterialSetEnvTexture, TheTextureAlreadySetKeepsItsCount) {
  const uint32_t material = Material();
  const uint32_t texture = Texture(8);
  Set("game::MaterialSetEffects", {material, 2});
  Set("game::MaterialSetEnvTexture", {material, texture});
  EXPECT_EQ(TextureReferences(texture), 2);
  EXPECT_EQ(Set("game::MaterialSetEnvTexture", {material, texture}), material);
  // The count went from 2 to 3 and back to 2: the new reference is taken before the old one is
  // released, so the texture is never without one.
  EXPECT_EQ(TextureReferences(texture), 2);
}

TEST_F(MaterialSetEnvTexture, OperationsWithoutTheirRecordChangeNothingAndGiveNull) {
  const uint32_t material = Material();
  const uint32_t texture = Texture(8);
  // No block at all here; after the next line there is a block, but with a bump record only. Both
  // give 0.
  EXPECT_EQ(Set("game::MaterialSetEnvTexture", {material, texture}), 0u);
  Set("game::MaterialSetEffects", {material, 1});
  EXPECT_EQ(Set("game::MaterialSetEnvTexture", {material, texture}), 0u);
  EXPECT_EQ(Set("game::MaterialSetDualTexture", {material, texture}), 0u);
  EXPECT_EQ(Set("game::MaterialSetEnvCoefficient", {material, Bits(1.0f)}), 0u);
  EXPECT_EQ(Set("game::MaterialGetEnvTexture", {material}), 0u);
  EXPECT_EQ(FloatResult("game::MaterialGetEnvCoefficient", material), 0.0f);
  // None of the refused calls may have taken a reference, so the test's own is the only one.
  EXPECT_EQ(TextureReferences(texture), 1);
  // An environment or dual setter given NULL.
  Set("game::MaterialSetEffects", {material, 2});
  EXPECT_EQ(Set("game::MaterialSetEnvTexture", {material, 0}), 0u);
  Set("game::MaterialSetEffects", {material, 4});
  EXPECT_EQ(Set("game::MaterialSetDualTexture", {material, 0}), 0u);
  EXPECT_EQ(Set("game::MaterialSetDualEffect", {material, 0, 1, 2}), 0u);
  // MaterialSetDualEffect stopped at the refused texture, so the default source mode 5 was not
  // replaced by 1.
  EXPECT_EQ(u32{Block(material).record0().word1()}, 5u);
}

TEST_F(MaterialGetDualBlendModes, GivesBothModesOnlyFromADualRecord) {
  const uint32_t material = Material();
  // Two marker values, which show whether a call without a dual record writes to them.
  const uint32_t out = PlantWords({0xAAAA, 0xBBBB});
  EXPECT_EQ(Set("game::MaterialGetDualBlendModes", {material, out, out + 4}), 0u);
  Set("game::MaterialSetEffects", {material, 3});
  EXPECT_EQ(Set("game::MaterialGetDualBlendModes", {material, out, out + 4}), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, out), 0xAAAAu);
  EXPECT_EQ(Load<uint32_t>(mem, out + 4), 0xBBBBu);
  // Kind 4 starts with the modes 5 and 6.
  Set("game::MaterialSetEffects", {material, 4});
  EXPECT_EQ(Set("game::MaterialGetDualBlendModes", {material, out, out + 4}), material);
  EXPECT_EQ(Load<uint32_t>(mem, out), 5u);
  EXPECT_EQ(Load<uint32_t>(mem, out + 4), 6u);
  Set("game::MaterialSetDualBlendModes", {material, 2, 9});
  // The address 0 for the source is allowed. The first word still holds the 5 of the earlier read,
  // though the record's mode is now 2, and just the destination is written.
  EXPECT_EQ(Set("game::MaterialGetDualBlendModes", {material, 0, out + 4}), material);
  EXPECT_EQ(Load<uint32_t>(mem, out), 5u);
  EXPECT_EQ(Load<uint32_t>(mem, out + 4), 9u);
}

TEST_F(MaterialSetBumpTexture, BuildsTheBumpedTextureAndStepsOverItsWidth) {
  const uint32_t own = Texture(64);
  const uint32_t material = Material(own);
  const uint32_t bump = Texture(16);
  // With a current dictionary the built texture is also added to it, after it has been made.
  fakes.dictionary = 0xD1C7;
  Set("game::MaterialSetEffects", {material, 1});
  EXPECT_EQ(Set("game::MaterialSetBumpTexture", {material, bump}), material);
  EXPECT_EQ(log, "make bumped\ndictionary add\n");
  const MaterialEffect r = Block(material).record0();
  EXPECT_EQ(u32{r.word2()}, bump);
  EXPECT_EQ(TextureReferences(bump), 2);
  // The step is 1/32, from the built texture, and not 1/64 from the material's or 1/16 from the
  // bump texture.
  EXPECT_EQ(f32{r.texel_step()}, 1.0f / 32);
  // NULL: both released, the step from the material's own texture.
  const uint32_t bumped = r.word1();
  // The built texture's address was kept above, because this call sets the word to 0.
  EXPECT_EQ(Set("game::MaterialSetBumpTexture", {material, 0}), material);
  EXPECT_EQ(TextureReferences(bump), 1);
  EXPECT_EQ(TextureReferences(bumped), 1);
  EXPECT_EQ(u32{r.word1()}, 0u);
  EXPECT_EQ(u32{r.word2()}, 0u);
  EXPECT_EQ(f32{r.texel_step()}, 1.0f / 64);
}

TEST_F(MaterialSetBumpTexture, ABumpedTextureNotBuiltLeavesTheRecordEmpty) {
  const uint32_t material = Material(Texture(64));
  const uint32_t bump = Texture(16);
  // A builder that gives 0 stands for a texture that could not be made.
  fakes.make_bumped = [](uint32_t, uint32_t) { return 0u; };
  Set("game::MaterialSetEffects", {material, 1});
  EXPECT_EQ(Set("game::MaterialSetBumpEffect", {material, bump, 0x1234, Bits(1.0f)}), 0u);
  const MaterialEffect r = Block(material).record0();
  // The frame 0x1234 was not stored: MaterialSetBumpEffect stops at the failed texture, before it
  // comes to the frame.
  EXPECT_EQ(u32{r.word0()}, 0u);
  EXPECT_EQ(u32{r.word1()}, 0u);
  EXPECT_EQ(u32{r.word2()}, 0u);
  // The count is raised only after a successful build, so it is still 1.
  EXPECT_EQ(TextureReferences(bump), 1);
}

TEST_F(MaterialEffectFind, TakesTheMaterialInEcxAndTheTypeInEsi) {
  const uint32_t material = Material();
  Set("game::MaterialSetEffects", {material, 3});
  const uint32_t block = BlockOf(material);
  // Kind 3 has its bump record at the start of the block and its environment record 0x30 after it;
  // type 4 is not there and gives 0.
  const struct { uint32_t type, record; } cases[] = {{1, block}, {2, block + 0x30}, {4, 0}};
  for (const auto& c : cases) {
    // The arguments go in registers, so the list of stack arguments stays empty. Both are set
    // again for each case, because the call may change them.
    ctx.ecx = material;
    ctx.esi = c.type;
    EXPECT_EQ(CallSymbol(SymbolNamed("game::MaterialEffectFind"), {}).eax, c.record) << c.type;
  }
}

TEST_F(MaterialEffectMakeBumpedTextureThunk, GoesOnAtTheBuilderWithItsArguments) {
  const uint32_t made = CallNamed("game::MaterialEffectMakeBumpedTextureThunk", {0, Texture(4)});
  ASSERT_NE(made, 0u);
  // No record took over the second reference, so the count is put back to the test's one.
  Store<int32_t>(mem, made + 0x54, 1);
  EXPECT_EQ(log, "make bumped\n");
}

TEST_F(MaterialEffectsAttach, RegistersInOrderAndStopsAtTheFirstRefusal) {
  // SetUp attached once; the order it took, again.
  fakes.part_offset = -1;
  // An offset of -1 from the part plugin means refusal. The log ends there, without the stream
  // functions or the sector plugin, and the refused offset is still stored.
  EXPECT_EQ(CallNamed("game::MaterialEffectsAttach", {}), 0u);
  EXPECT_EQ(log, "engine plugin 0 0x120\npart plugin 4 0x120\n");
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsPartOffset), 0xFFFFFFFFu);
  log.clear();
  fakes.part_offset = kPartOffset;
  // Attaching again after the refusal goes through the whole order, with the resource module last.
  EXPECT_EQ(CallNamed("game::MaterialEffectsAttach", {}), 1u);
  EXPECT_EQ(log,
            "engine plugin 0 0x120\npart plugin 4 0x120\npart stream functions 0x120\n"
            "sector plugin 4 0x120\nsector stream functions 0x120\nresource module\n");
  // Slot 5 is the stage-set plugin 299; kind 5 reads with the stage programs' reader.
  const game::MaterialSlot slot = env()[Guest<game::MaterialSlot>{game::MaterialSlotEntry(5)}];
  EXPECT_EQ(u32{slot.number()}, 5u);
  EXPECT_EQ(u32{slot.plugin()}, 299u);
  EXPECT_GT(s32{slot.offset()}, 0);
  game::ResKind kind;
  ASSERT_TRUE(game::ResKindRecord(env(), 5, kind));
  // Kind 5 has to hold the reader's guest address, because it is called from there when a
  // dictionary is read.
  EXPECT_EQ(kind.read().Get().address, sym::game::StageProgramStreamRead.address);
}

TEST_F(MaterialEffectsOpen, TwoOpensAndOneCloseKeepThePoolAndThePipelines) {
  const uint32_t pool = Load<uint32_t>(mem, game::kEffectsBlockPool);
  ASSERT_NE(pool, 0u);
  // SetUp opened the module once, so this is the second opening. It logs nothing and keeps the
  // pool, because the openings are only counted.
  EXPECT_EQ(CallNamed("game::MaterialEffectsOpen", {game::kEngineGlobals, 0, 0}),
            game::kEngineGlobals);
  EXPECT_EQ(log, "");
  CallNamed("game::MaterialEffectsClose", {game::kEngineGlobals, 0, 0});
  EXPECT_EQ(log, "");
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsBlockPool), pool);
  EXPECT_NE(Load<uint32_t>(mem, game::kEffectsPartPipeline), 0u);
  // The last close: shader B before A, pixel shader 1 before 2, then the pipelines.
  CallNamed("game::MaterialEffectsClose", {game::kEngineGlobals, 0, 0});
  EXPECT_EQ(log,
            "delete vertex shader 0x5004\ndelete vertex shader 0x5003\n"
            "delete pixel shader 0x9001\ndelete pixel shader 0x9002\n"
            "pipeline destroy\npipeline destroy\n");
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsBlockPool), 0u);
  // Closing deletes the shader but leaves its old handle in the word, so a word that is not 0 does
  // not mean that the shader exists.
  EXPECT_EQ(Load<uint32_t>(mem, game::kEffectsVertexShaderA), 0x5003u);
  // Opened once more so that the close in TearDown has an opening to match.
  EXPECT_EQ(CallNamed("game::MaterialEffectsOpen", {game::kEngineGlobals, 0, 0}),
            game::kEngineGlobals);
}

TEST_F(MaterialEffectsCopy, AddsOneReferenceToEachTexture) {
  uint32_t bump = 0, environment = 0;
  const uint32_t source = KindThree(bump, environment);
  const uint32_t bumped = Block(source).record0().word1();
  const uint32_t copy = Material();
  EXPECT_EQ(CallNamed("game::MaterialEffectsCopy", {copy, source, 0, 4}), copy);
  // Three references: the test's, the source's and the copy's.
  EXPECT_EQ(TextureReferences(bump), 3);
  EXPECT_EQ(TextureReferences(bumped), 3);
  EXPECT_EQ(TextureReferences(environment), 3);
  const MaterialEffectBlock b = Block(copy);
  EXPECT_EQ(u32{b.kind()}, 3u);
  EXPECT_EQ(u32{b.record0().word0()}, 0x1234u);
  // The factor is copied as stored, already negated; negating it again would turn the relief
  // round.
  EXPECT_EQ(f32{b.record0().factor()}, -2.5f);
  EXPECT_EQ(f32{b.record0().texel_step()}, 1.0f / 32);
  EXPECT_EQ(u32{b.record1().word0()}, 0x5678u);
  EXPECT_EQ(f32{b.record1().coefficient()}, 0.75f);
  EXPECT_EQ(u32{b.record1().single_pass()}, 1u);
  // Into a block of the same kind the old bump textures are given back first.
  EXPECT_EQ(CallNamed("game::MaterialEffectsCopy", {copy, source, 0, 4}), copy);
  // Copying over the same kind gives one reference back for each one taken, so the counts do not
  // grow.
  EXPECT_EQ(TextureReferences(bump), 3);
  EXPECT_EQ(TextureReferences(bumped), 3);
  EXPECT_EQ(TextureReferences(environment), 3);
  // A source without a block: NULL.
  EXPECT_EQ(CallNamed("game::MaterialEffectsCopy", {copy, Material(), 0, 4}), 0u);
}

TEST_F(MaterialEffectsStreamSize, CountsEachRecordAndItsTextureReferences) {
  const uint32_t material = Material();
  // Without a block there is nothing to write, so the size is 0.
  EXPECT_EQ(CallNamed("game::MaterialEffectsStreamSize", {material, 0, 4}), 0u);
  Set("game::MaterialSetEffects", {material, 4});
  Set("game::MaterialSetDualTexture", {material, Texture(4)});
  // The texture chunk's payload is 4 bytes: 4 + 4 + 8 + (4 + 16) + 4 = n + 36.
  EXPECT_EQ(CallNamed("game::MaterialEffectsStreamSize", {material, 0, 4}), 40u);
}

TEST_F(MaterialEffectsStreamRead, AKindThreeMaterialComesBackFromItsExtensionChunk) {
  uint32_t bump = 0, environment = 0;
  const uint32_t material = KindThree(bump, environment);
  const uint32_t bumped = Block(material).record0().word1();
  const uint32_t out = OpenMemoryWrite();
  Env g = env();
  // Goes through the whole material registry and not the effect functions alone, so the size,
  // write and read functions have to agree with each other.
  ASSERT_NE(game::PluginsWriteExtension(g, {game::kMaterialRegistry}, {out}, material).address, 0u);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  const uint32_t in = OpenMemoryRead(bytes);
  const uint32_t read = Material();
  ASSERT_NE(game::PluginsReadExtension(g, {game::kMaterialRegistry}, {in}, read).address, 0u);
  Close(in);
  const MaterialEffectBlock b = Block(read);
  EXPECT_EQ(u32{b.kind()}, 3u);
  EXPECT_EQ(u32{b.record0().type()}, 1u);
  // The factor has its sign in the record again, whichever form the stream holds.
  EXPECT_EQ(f32{b.record0().factor()}, -2.5f);
  EXPECT_EQ(u32{b.record0().word1()}, bumped);
  EXPECT_EQ(u32{b.record0().word2()}, bump);
  EXPECT_EQ(f32{b.record0().texel_step()}, 1.0f / 32);
  // Frames do not survive the stream: both records come back with 0 where the source had 0x1234
  // and 0x5678, and the frames have to be set again after reading.
  EXPECT_EQ(u32{b.record0().word0()}, 0u);
  EXPECT_EQ(u32{b.record1().type()}, 2u);
  EXPECT_EQ(u32{b.record1().word1()}, environment);
  EXPECT_EQ(f32{b.record1().coefficient()}, 0.75f);
  EXPECT_EQ(u32{b.record1().single_pass()}, 1u);
  EXPECT_EQ(u32{b.record1().word0()}, 0u);
  // The read material holds the same textures as the first one and adds its own reference: test,
  // source and reader make 3.
  EXPECT_EQ(TextureReferences(bump), 3);
  EXPECT_EQ(TextureReferences(environment), 3);
}

TEST_F(MaterialEffectsStreamRead, AMaterialWithoutEffectsWritesNoSubChunk) {
  const uint32_t material = Material();
  const uint32_t out = OpenMemoryWrite();
  Env g = env();
  game::PluginsWriteExtension(g, {game::kMaterialRegistry}, {out}, material);
  const uint32_t in = OpenMemoryRead(CloseMemory(out));
  const uint32_t read = Material();
  game::PluginsReadExtension(g, {game::kMaterialRegistry}, {in}, read);
  Close(in);
  // Reading must not create an empty block for a material that had no effects.
  EXPECT_EQ(BlockOf(read), 0u);
}

TEST_F(MaterialEffectsStreamRead, AnOnlyBumpTextureIsRebuilt) {
  // The words below are kind 1, type 1, factor 3.0, no built texture and a bump texture present.
  // Its texture chunk follows, and the closing 0 is the second record's empty type.
  const uint32_t bump = Texture(16);
  const std::vector<uint8_t> bytes = testing::ChunkBytes()
                                         .Words({1, 1, Bits(3.0f), 0, 1})
                                         .Header(6, 4, testing::PackedVersion(0x33002, 0xFFFF))
                                         .Word(Load<uint32_t>(mem, bump + 16))
                                         .Word(0)
                                         .bytes();
  const uint32_t material = Material(Texture(64));
  const uint32_t in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::MaterialEffectsStreamRead", {in, 0, material, 0, 4}), in);
  Close(in);
  // The built texture was not in the stream, so it is made on reading from the bump texture and
  // the material's own.
  EXPECT_EQ(log, "make bumped\n");
  EXPECT_EQ(u32{Block(material).record0().word2()}, bump);
  EXPECT_EQ(TextureReferences(bump), 2);
  // The stream holds 3.0 and the record -3.0, so the reader has to negate the factor.
  EXPECT_EQ(f32{Block(material).record0().factor()}, -3.0f);
}

TEST_F(MaterialEffectsStreamRead, AnEntryOfATypeTheKindDoesNotHoldKeepsNoTexture) {
  // Kind 3 whose second entry says type 1: its record is an environment record.
  const uint32_t texture = Texture(16);
  const uint32_t id = Load<uint32_t>(mem, texture + 16);
  const uint32_t packed = testing::PackedVersion(0x33002, 0xFFFF);
  const std::vector<uint8_t> bytes = testing::ChunkBytes()
                                         .Words({3, 1, Bits(1.0f), 0, 0, 1, Bits(1.0f), 1})
                                         .Header(6, 4, packed)
                                         .Word(id)
                                         .Word(1)
                                         .Header(6, 4, packed)
                                         .Word(id)
                                         .bytes();
  const uint32_t material = Material(Texture(64));
  const uint32_t in = OpenMemoryRead(bytes);
  // The read still succeeds: the entry is passed over and does not make the stream an error.
  EXPECT_EQ(CallNamed("game::MaterialEffectsStreamRead", {in, 0, material, 0, 4}), in);
  Close(in);
  const MaterialEffect r = Block(material).record1();
  // The type follows from kind 3, not from the entry, and the textures read for the wrong type are
  // not stored in the environment record.
  EXPECT_EQ(u32{r.type()}, 2u);
  EXPECT_EQ(u32{r.word1()}, 0u);
  EXPECT_EQ(u32{r.word2()}, 0u);
  // A reference taken for the skipped textures would show here as 2 or more.
  EXPECT_EQ(TextureReferences(texture), 1);
}

TEST_F(EffectTextureRead, APresentWordWithoutATextureChunkGivesFourAndNull) {
  // The stream ends right after the word that says a texture follows.
  const uint32_t in = OpenMemoryRead(testing::ChunkBytes().Word(1).bytes());
  const uint32_t out = PlantWords({0xBAD});
  // 4 is the size of the one word that was read. The marker in the output word must be replaced by
  // 0, so the caller does not use an old value.
  EXPECT_EQ(CallNamed("game::EffectTextureRead", {in, out}), 4u);
  EXPECT_EQ(Load<uint32_t>(mem, out), 0u);
  Close(in);
}

TEST_F(ModelPartEnableEffects, InstallsThePipelineOnceAndStreamsTheFlag) {
  const uint32_t pipeline = Load<uint32_t>(mem, game::kEffectsPartPipeline);
  // Model parts and world sectors go through the same steps; just the functions, the pipeline and
  // the offsets differ.
  const struct {
    const char* enable;
    const char* write;
    const char* read;
    const char* size;
    uint32_t pipeline_at, pipeline;
  } cases[] = {
      {"game::ModelPartEnableEffects", "game::ModelPartEffectsStreamWrite",
       "game::ModelPartEffectsStreamRead", "game::EffectsFlagStreamSize", game::kModelPartPipeline,
       pipeline},
      {"game::WorldSectorEnableEffects", "game::WorldSectorEffectsStreamWrite",
       "game::WorldSectorEffectsStreamRead", "game::EffectsFlagStreamSizeCopy",
       game::kWorldSectorPipeline, Load<uint32_t>(mem, game::kEffectsSectorPipeline)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enable);
    const uint32_t object = Allocate(0x100);
    // The flag lies at the offset each plugin was given, 0x40 for a part and 0x50 for a sector.
    const uint32_t flag = object + (c.pipeline_at == game::kModelPartPipeline ? 0x40 : 0x50);
    EXPECT_EQ(CallNamed(c.enable, {object}), object);
    EXPECT_EQ(Load<uint32_t>(mem, object + c.pipeline_at), c.pipeline);
    // A marker in place of the pipeline shows that enabling an object a second time does not
    // install it again.
    Store<uint32_t>(mem, object + c.pipeline_at, 0xAAAA);
    EXPECT_EQ(CallNamed(c.enable, {object}), object);
    EXPECT_EQ(Load<uint32_t>(mem, object + c.pipeline_at), 0xAAAAu);
    EXPECT_EQ(Load<uint32_t>(mem, flag), 1u);
    EXPECT_EQ(CallNamed(c.size, {object, 0, 4}), 4u);
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed(c.write, {out, 4, object, 0, 4}), out);
    const uint32_t in = OpenMemoryRead(CloseMemory(out));
    const uint32_t read = Allocate(0x100);
    EXPECT_EQ(CallNamed(c.read, {in, 4, read, 0, 4}), in);
    Close(in);
    EXPECT_EQ(Load<uint32_t>(mem, read + (flag - object)), 1u);
    // Reading a flag of 1 also installs the pipeline, so a loaded object needs no separate call to
    // enable it.
    EXPECT_EQ(Load<uint32_t>(mem, read + c.pipeline_at), c.pipeline);
  }
}

// Stage sets in slot 5 and stage programs in the resource dictionaries.
class StageSets : public Effects {
 protected:
  // Slot 5 gets its offset when it is registered, so it is looked up and not written as a
  // constant.
  uint32_t SlotOffset() { return static_cast<uint32_t>(s32{Slot().offset()}); }
  game::MaterialSlot Slot() { return env()[Guest<game::MaterialSlot>{game::MaterialSlotEntry(5)}]; }
  // The material must already have a set, made by MaterialSlotCreate or by a read.
  game::MaterialStageSet SetOf(uint32_t material) {
    return env()[Guest<game::MaterialStageSet>{Load<uint32_t>(mem, material + SlotOffset())}];
  }
  // A program of `count` descriptions named `name`, in the current dictionary.
  uint32_t Program(int32_t count, const char* name) {
    // Creation gives one reference and the dictionary adds its own. After the release the
    // dictionary's is the only one, so each set that takes the program shows as one more.
    const uint32_t program = CallNamed("game::StageProgramCreate", {static_cast<uint32_t>(count)});
    CallNamed("game::ResSetName", {program, PlantString(name)});
    CallNamed("game::ResDictAdd", {CallNamed("game::ResDictGetCurrent", {}), program});
    CallNamed("game::ResRelease", {program});  // the dictionary's reference stays
    return program;
  }
  int32_t References(uint32_t entry) { return env()[Guest<game::ResEntry>{entry}].references(); }
  std::vector<uint8_t> Written(uint32_t material) {
    const uint32_t out = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::MaterialStageSetStreamWrite", {out, 0, material, SlotOffset(), 4}),
              out);
    return CloseMemory(out);
  }
  // The read's result; `kept` the blocks it left allocated.
  uint32_t ReadInto(uint32_t material, const std::vector<uint8_t>& bytes, uint32_t offset,
                    int32_t* kept = nullptr) {
    const uint32_t in = OpenMemoryRead(bytes);
    // Counted after the stream is opened and compared before it is closed, so the stream's own
    // memory does not enter the difference.
    const uint32_t blocks = LiveBlocks();
    const uint32_t result =
        CallNamed("game::MaterialStageSetStreamRead", {in, 0, material, offset, 4});
    if (kept != nullptr) *kept = static_cast<int32_t>(LiveBlocks() - blocks);
    Close(in);
    return result;
  }
};

using MaterialStageSetStreamWrite = StageSets;
using MaterialStageSetGetTexture = StageSets;
using MaterialSlotCopy = StageSets;
using StageSetRead = StageSets;

TEST_F(MaterialStageSetStreamWrite, CountZeroIsEightBytesAndTheName) {
  const uint32_t material = Material();
  ASSERT_EQ(CallNamed("game::MaterialSlotCreate", {material, 5, 0}), material);
  EXPECT_EQ(CallNamed("game::MaterialStageSetStreamSize", {material, SlotOffset(), 4}), 8u);
  // The bytes are the version word 0x00033002, low byte first, then the slot 5, the stage count 0,
  // the name flag 0 and a zero byte.
  EXPECT_EQ(Written(material), (std::vector<uint8_t>{0x02, 0x30, 0x03, 0x00, 5, 0, 0, 0}));
  const uint32_t program = Program(0, "glass");
  CallNamed("game::MaterialStageSetSetProgram", {SetOf(material).Address(), program});
  // The name's string chunk: 12 + "glass" and its terminator padded to 8.
  EXPECT_EQ(CallNamed("game::MaterialStageSetStreamSize", {material, SlotOffset(), 4}), 28u);
  // 8 bytes of header, 12 for the string chunk's header and 8 for the padded name make 28.
  EXPECT_EQ(Written(material).size(), 28u);
}

TEST_F(MaterialStageSetGetTexture, TheAccessorsReadAndWriteTheirStageAndNoOther) {
  // Slot 5 is registered, 3 and 9 are not, and 200 lies past the table. It must give 0 as well.
  const struct { uint32_t slot, in_use; } slots[] = {{5, 1}, {3, 0}, {9, 0}, {200, 0}};
  for (const auto& c : slots) {
    EXPECT_EQ(CallNamed("game::MaterialSlotInUse", {c.slot}), c.in_use) << c.slot;
  }
  const uint32_t material = Material();
  ASSERT_EQ(CallNamed("game::MaterialSlotCreate", {material, 5, 3}), material);
  const uint32_t set = SetOf(material).Address();
  const uint32_t texture = Texture(4);
  const uint32_t program = Program(0, "wood");
  CallNamed("game::MaterialStageSetSetProgram", {set, program});
  EXPECT_EQ(CallNamed("game::MaterialStageSetStageCount", {set}), 3u);
  EXPECT_EQ(CallNamed("game::MaterialStageSetSetTexture", {set, 2, texture}), set);
  EXPECT_EQ(CallNamed("game::MaterialStageSetGetTexture", {set, 2}), texture);
  // The coordinate set is kept as one byte, so 0x102 is stored as 2.
  EXPECT_EQ(CallNamed("game::MaterialStageSetSetCoordSet", {set, 2, 0x102}), set);
  EXPECT_EQ(CallNamed("game::MaterialStageSetGetCoordSet", {set, 2}), 2u);
  EXPECT_EQ(CallNamed("game::MaterialStageSetGetProgram", {set}), program);
  // A stage past the eight would land on the coordinates or the program.
  EXPECT_EQ(CallNamed("game::MaterialStageSetSetTexture", {set, 8, texture}), 0u);
  EXPECT_EQ(CallNamed("game::MaterialStageSetSetCoordSet", {set, 8, 0xFF}), 0u);
  EXPECT_EQ(CallNamed("game::MaterialStageSetGetTexture", {set, 8}), 0u);
  EXPECT_EQ(CallNamed("game::MaterialStageSetGetCoordSet", {set, 8}), 0u);
  // Only the accepted setting took a reference; the one for stage 8 did not.
  EXPECT_EQ(TextureReferences(texture), 2);
  EXPECT_EQ(u8{SetOf(material).default_coordinates()[0]}, 0);
  EXPECT_EQ(u32{SetOf(material).program()}, program);
}

TEST_F(MaterialSlotCopy, TheCopySharesTexturesAndProgram) {
  const uint32_t material = Material();
  CallNamed("game::MaterialSlotCreate", {material, 5, 2});
  const uint32_t a = Texture(4), b = Texture(4);
  const uint32_t set = SetOf(material).Address();
  CallNamed("game::MaterialStageSetSetTexture", {set, 0, a});
  CallNamed("game::MaterialStageSetSetTexture", {set, 1, b});
  SetOf(material).default_coordinates()[1] = 3;
  const uint32_t program = Program(1, "metal");
  CallNamed("game::MaterialStageSetSetProgram", {set, program});
  // One reference is the dictionary's and one the set's; the copy below makes it 3.
  EXPECT_EQ(References(program), 2);
  const uint32_t copy = Material();
  EXPECT_EQ(CallNamed("game::MaterialSlotCopy", {copy, material, SlotOffset(), 4}), copy);
  const game::MaterialStageSet c = SetOf(copy);
  // The copy has a set of its own, so a later change to one material does not reach the other.
  EXPECT_NE(c.Address(), set);
  EXPECT_EQ(u32{c.textures()[0]}, a);
  EXPECT_EQ(u32{c.textures()[1]}, b);
  EXPECT_EQ(u8{c.default_coordinates()[1]}, 3);
  EXPECT_EQ(u32{c.program()}, program);
  EXPECT_EQ(TextureReferences(a), 3);
  EXPECT_EQ(TextureReferences(b), 3);
  EXPECT_EQ(References(program), 3);
  // Setting what a stage holds keeps it.
  CallNamed("game::MaterialStageSetSetTexture", {set, 0, a});
  // Setting the same texture takes one reference and gives one back, so it is still 3.
  EXPECT_EQ(TextureReferences(a), 3);
}

TEST_F(StageSetRead, AnExistingProgramIsReusedAndAMissingOneIsAPlaceholder) {
  const uint32_t material = Material();
  CallNamed("game::MaterialSlotCreate", {material, 5, 1});
  const uint32_t texture = Texture(4);
  CallNamed("game::MaterialStageSetSetTexture", {SetOf(material).Address(), 0, texture});
  const uint32_t program = Program(2, "stone");
  CallNamed("game::MaterialStageSetSetProgram", {SetOf(material).Address(), program});
  // Written once and read twice, the second time after the program has left its dictionary.
  const std::vector<uint8_t> bytes = Written(material);
  const uint32_t read = Material();
  EXPECT_NE(ReadInto(read, bytes, SlotOffset()), 0u);
  EXPECT_EQ(u32{SetOf(read).program()}, program);
  // The dictionary, the first set and the read set each hold one.
  EXPECT_EQ(References(program), 3);
  EXPECT_EQ(u32{SetOf(read).textures()[0]}, texture);
  // Without the program in any dictionary: a placeholder of kind 0 with the name.
  CallNamed("game::ResRemove", {program});
  const uint32_t other = Material();
  EXPECT_NE(ReadInto(other, bytes, SlotOffset()), 0u);
  const uint32_t placeholder = SetOf(other).program();
  ASSERT_NE(placeholder, 0u);
  EXPECT_NE(placeholder, program);
  EXPECT_EQ(env()[Guest<game::ResEntry>{placeholder}].kind(), 0);
  // Only the set that was read holds the placeholder.
  EXPECT_EQ(References(placeholder), 1);
  EXPECT_EQ(ReadGuestCString(mem, placeholder + 8, 32), "stone");
}

TEST_F(StageSetRead, RefusesAHeaderTheSlotTableDoesNotAllow) {
  const uint32_t packed = 0x33002;
  // Builds a header of any slot and count that is otherwise complete: a coordinate byte and an
  // absent texture word for each stage. So a refusal comes from the slot or the count and not from
  // a short stream.
  auto header = [&](uint8_t slot, uint8_t count) {
    testing::ChunkBytes bytes;
    bytes.Word(packed).Bytes(std::vector<uint8_t>{slot, count, 0, 0});
    bytes.Bytes(std::vector<uint8_t>(count, 0));
    for (uint8_t i = 0; i < count; ++i) bytes.Word(0);
    return bytes.bytes();
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t offset;
  } cases[] = {
      {"slot past the table", header(200, 0), SlotOffset()},
      {"slot not registered", header(3, 0), SlotOffset()},
      {"another plugin's slot", header(5, 0), SlotOffset() + 4},
      {"more stages than a set holds", header(5, 12), SlotOffset()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t material = Material();
    // Starts at -1, so the 0 checked below must come from the read.
    int32_t kept = -1;
    EXPECT_EQ(ReadInto(material, c.bytes, c.offset, &kept), 0u);
    EXPECT_EQ(kept, 0);
    // A refused read must not leave a half-filled set on the material.
    EXPECT_EQ(Load<uint32_t>(mem, material + SlotOffset()), 0u);
  }
}

TEST_F(StageSetRead, ANameLongerThanThePlaceholdersFieldIsRefused) {
  // Slot 5, no stages, and a flag of 1 that says a name follows. Its 40 letters do not fit the
  // 32-byte field.
  const std::vector<uint8_t> bytes = testing::ChunkBytes()
                                         .Word(0x33002)
                                         .Bytes(std::vector<uint8_t>{5, 0, 1, 0})
                                         .StringChunk(std::string(40, 'n'))
                                         .bytes();
  int32_t kept = -1;
  EXPECT_EQ(ReadInto(Material(), bytes, SlotOffset(), &kept), 0u);
  // Nothing allocated for the refused set or placeholder may remain.
  EXPECT_EQ(kept, 0);
}

TEST_F(StageProgramStreamRead, AProgramOfCountZeroAndCountsThePayloadCannotHold) {
  const uint32_t program = CallNamed("game::StageProgramCreate", {0});
  // A program without descriptions has no array, so its pointer is 0.
  EXPECT_EQ(env()[Guest<game::StageProgram>{program}].descriptions(), 0u);
  EXPECT_EQ(CallNamed("game::StageProgramStreamSize", {program}), 16u);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::StageProgramStreamWrite", {program, out}), program);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  // The 12 bytes are the chunk header, which StageProgramStreamSize does not count.
  EXPECT_EQ(bytes.size(), 12u + 16u);
  CallNamed("game::ResRelease", {program});
  // A description takes 136 bytes, so a count of 1 needs 16 + 136 = 152 and 151 is one too few.
  // 0x01E1E1E2 times 136 is 2^32 + 16, which in 32 bits is just 16, so a plain 32-bit product
  // would look small.
  const struct {
    int32_t count;
    uint32_t size;
    bool read;
  } cases[] = {{0, 16, true},   {1, 152, true},          {1, 151, false},
               {-1, 16, false}, {0x7FFFFFFF, 16, false}, {0x01E1E1E2, 16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<uint8_t> payload =
        testing::ChunkBytes().Word(static_cast<uint32_t>(c.count)).bytes();
    // Refused cases get just 16 real bytes whatever size they claim, since the count must be
    // refused from the stated size before descriptions are read.
    payload.resize(c.read ? c.size : 16, 0);
    const uint32_t in = OpenMemoryRead(payload);
    const uint32_t blocks = LiveBlocks();
    const uint32_t read = CallNamed("game::StageProgramStreamRead", {in, 5, 0x33002, c.size});
    EXPECT_EQ(read != 0, c.read);
    if (read != 0) {
      EXPECT_EQ(env()[Guest<game::StageProgram>{read}].count(), c.count);
      // A program that was read is already in the current dictionary, so it has to leave it before
      // the release can free it.
      CallNamed("game::ResRemove", {read});  // out of the current dictionary
      CallNamed("game::ResRelease", {read});
    }
    // Holds for both outcomes: a refused read frees what it took, and an accepted one is gone
    // after the two calls above.
    EXPECT_EQ(LiveBlocks(), blocks);
    Close(in);
  }
}

}  // namespace
}  // namespace qv::material_effects_test
