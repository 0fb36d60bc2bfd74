/*
 * Keeps up to two effect records for a material in a 112-byte block that is taken from a pool when
 * a kind is first set. MaterialSetEffects chooses the kind and stamps the record types; the
 * setters and getters then look their record up by type and give 0 when the material has none, so
 * the kind must be set first. The words of a record mean different things for each type, which is
 * why both the lookup and the release of textures go by type. The block, the pool and the
 * material's offset to its block all live in guest memory. The table at the end binds the
 * functions to their guest symbols.
 */
#include "engine/utilities/material_effects.h"

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/cpu.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// These are stored each time the dual kind is set, also when the material already has it, so modes
// chosen earlier have to be set again after that.
constexpr u32 kDefaultDualSource = 5;
constexpr u32 kDefaultDualDestination = 6;
// The engine render states the dual record's setters name to their hook.
constexpr u32 kStateTextureRaster = 1;
// The hook that receives these state numbers ignores them; they just record which states each
// setter touches.
constexpr u32 kStateAddress = 2;
constexpr u32 kStateSourceBlend = 10;
constexpr u32 kStateDestinationBlend = 11;

// The result is a view of guest memory, so assigning to its fields changes the record itself.
MaterialEffect RecordAt(const Env& g, u32 record) {
  return g[Guest<MaterialEffect>{record}];
}

// Gives 0 when the pool has no block, and the material's word is then left as it was.
u32 TakeBlock(Env& g, u32 material) {
  const u32 pool = g.Load<u32>(kEffectsBlockPool);
  const u32 block = g.Call(EngineMemory(g).pool_allocate(), Guest<FixedPool>{pool});
  if (block == 0) return 0;
  // Pool memory is cleared before use: a type word of 0 means no effect, and old contents could
  // pass for a record with textures to release.
  for (u32 i = 0; i < MaterialEffectBlock::kSize; i += 4) g.Store<u32>(block + i, 0);
  g.Store<u32>(material + g.Load<u32>(kEffectsMaterialOffset), block);
  return block;
}

// A texture the record takes over from the old one: the new reference first.
void ReplaceTexture(Env& g, Ref<u32> word, u32 texture) {
  // The order matters when the texture is the one already held with a count of 1: it goes 1, 2, 1.
  // Releasing first would bring it to 0 while the record still needs it. The texture must not be 0
  // here.
  TextureAddReference(g, texture);
  const u32 old = word;
  if (old != 0) TextureReleaseAt(g, old);
  word = texture;
}

}  // namespace

// A width of 32 gives 1/32 = 0.03125. The texture must not be 0 and must have a raster; a width of
// 0 would give infinity.
f32 BumpTexelStep(Env& g, u32 texture) {
  // The width of the texture's raster, taken as the unsigned word it is stored as.
  const u32 width =
      static_cast<u32>(s32{g[Guest<Raster>{g[Guest<Texture>{texture}].raster()}].width()});
  // The one comes from guest memory, and the quotient is rounded to the precision set in the
  // context before it is narrowed, so the result follows the guest's floating-point mode.
  const double step = double{g.Load<f32>(kFloatOne.address)} / static_cast<double>(width);
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, step));
}

// The offset is loaded on each call because it is a value in guest memory, not a constant.
u32 MaterialEffectBlockOf(const Env& g, u32 material) {
  return g.Load<u32>(material + g.Load<u32>(kEffectsMaterialOffset));
}

u32 MaterialEffectRecord(const Env& g, u32 material, u32 type) {
  const u32 block = MaterialEffectBlockOf(g, material);
  if (block == 0) return 0;
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  // Record 0 is tried first. A type of 0 would match an unused record, so callers pass a real
  // effect type.
  for (u32 i = 0; i < 2; ++i) {
    if (b.Record(i).type() == type) return b.Record(i).Address();
  }
  return 0;
}

// There is no test for 0 here; the callers in this code make it before they come.
void TextureAddReference(const Env& g, u32 texture) {
  g.Store<s32>(texture + kTextureReferences, g.Load<s32>(texture + kTextureReferences) + 1);
}

void TextureReleaseAt(Env& g, u32 texture) {
  // The release goes through the engine's own function and does not just lower the count, so what
  // follows the last reference is left to it.
  g.Call(sym::game::TextureRelease, texture);
}

u32 MaterialEffectFind(Env& g, u32 material, u32 type) {
  return MaterialEffectRecord(g, material, type);
}

// An existing block comes back unchanged; a new one is all zero, with no kind and no records. The
// result is 0 only when the pool gives no block.
u32 MaterialEffectBlockGetOrCreate(Env& g, u32 material) {
  const u32 block = MaterialEffectBlockOf(g, material);
  return block != 0 ? block : TakeBlock(g, material);
}

// The block stays allocated and stays on its material; only its contents go.
u32 MaterialEffectBlockClear(Env& g, u32 block) {
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  for (u32 i = 0; i < 2; ++i) {
    const MaterialEffect r = b.Record(i);
    auto release = [&](u32 texture) {
      if (texture != 0) TextureReleaseAt(g, texture);
    };
    // The type decides which words are textures. Word 0 of a bump or environment record is a
    // frame, which is not counted, and words 1 and 2 of a dual record are blend modes, which must
    // not be released.
    if (r.type() == kEffectBump) {
      release(r.word1());
      release(r.word2());
    } else if (r.type() == kEffectEnv) {
      release(r.word1());
    } else if (r.type() == kEffectDual) {
      release(r.word0());
    }
  }
  // Clearing comes last, since the types and texture words are needed for the releases above.
  for (u32 i = 0; i < MaterialEffectBlock::kSize; i += 4) g.Store<u32>(block + i, 0);
  return block;
}

// Does nothing but give its argument back; the callers ignore the result.
u32 EffectSetUpHook(u32 material) {
  return material;
}

u32 EffectRenderStateHook(u32 /*record*/, u32 /*state*/) {
  return 1;
}

// Gives the function to go on at, and does not call it. The arguments are unused here because the
// builder takes them over as they stand.
GuestFn<u32(u32, u32)> MaterialEffectMakeBumpedTextureThunk(Env& /*g*/, u32 /*material_texture*/,
                                                            u32 /*bump_texture*/) {
  return sym::game::MaterialEffectMakeBumpedTexture;
}

// Gives 0 only when no block can be had. Any other call gives the material, even for a kind that
// is not known.
u32 MaterialSetEffects(Env& g, u32 material, u32 kind) {
  u32 block = MaterialEffectBlockOf(g, material);
  if (block == 0) {
    block = TakeBlock(g, material);
    if (block == 0) return 0;
  }
  const MaterialEffectBlock b = g[Guest<MaterialEffectBlock>{block}];
  const u32 current = b.kind();
  // Setting kind 3 over 3 keeps textures and settings; 1 over 3 releases and clears both records,
  // the bump one included. A block of kind 0 has nothing to release, so a first setting skips
  // this. Kind 0 itself clears every time.
  if (kind == kKindNone || (current != kKindNone && current != kind)) {
    MaterialEffectBlockClear(g, block);
  }
  // The kind is written after the clearing, which would otherwise set it back to 0.
  b.kind() = kind;
  switch (kind) {
    case kKindBump:
      b.record0().type() = kEffectBump;
      EffectSetUpHook(material);
      break;
    case kKindEnv:
      b.record0().type() = kEffectEnv;
      EffectSetUpHook(material);
      break;
    case kKindBumpEnv:
      b.record0().type() = kEffectBump;
      b.record1().type() = kEffectEnv;
      // One call for each of the two records.
      EffectSetUpHook(material);
      EffectSetUpHook(material);
      break;
    case kKindDual:
      b.record0().type() = kEffectDual;
      EffectSetUpHook(material);
      // The type has to be stamped before this call, because the blend mode setter finds its
      // record by it.
      MaterialSetDualBlendModes(g, material, kDefaultDualSource, kDefaultDualDestination);
      break;
    // Kind 0 and unknown kinds get no record, but the number is kept: after kind 5
    // MaterialGetEffects gives 5 and every setter gives 0.
    default:
      break;
  }
  return material;
}

// A result of 0 stands for both no block and a block of kind 0.
u32 MaterialGetEffects(Env& g, u32 material) {
  const u32 block = MaterialEffectBlockOf(g, material);
  return block != 0 ? u32{g[Guest<MaterialEffectBlock>{block}].kind()} : 0;
}

// A bump texture of 0 removes the one held. The frame and the factor are left alone in all cases.
u32 MaterialSetBumpTexture(Env& g, u32 material, u32 bump_texture) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  if (record == 0) return 0;
  const MaterialEffect r = RecordAt(g, record);
  if (r.word2() != 0) {
    TextureReleaseAt(g, r.word2());
    r.word2() = 0;
  }
  if (r.word1() != 0) {
    TextureReleaseAt(g, r.word1());
    r.word1() = 0;
    r.texel_step() = 0.0f;
  }
  // The material's own texture is what the relief is built over, and also what the step is
  // measured on when there is no bump texture.
  u32 reference = g[Guest<Material>{material}].texture();
  if (bump_texture != 0) {
    const u32 bumped =
        g.Call(sym::game::MaterialEffectMakeBumpedTextureThunk, reference, bump_texture);
    // No reference is added for the built texture: the one it comes with becomes the record's and
    // is given back by a later change or clearing.
    r.word1() = bumped;
    // When nothing could be built, word 2 stays 0 and the bump texture's count is not raised, so
    // the record holds no texture at all.
    if (bumped == 0) return 0;
    r.word2() = bump_texture;
    TextureAddReference(g, bump_texture);
    const u32 dictionary = g.Call(sym::game::TexDictGetCurrent);
    if (dictionary != 0) g.Call(sym::game::TexDictAddTexture, dictionary, bumped);
    // From here the step is measured on the built texture, so a width of 32 counts even when the
    // material's own texture is 64 wide.
    reference = bumped;
  }
  // A material without a texture has no width to step over.
  if (reference != 0) r.texel_step() = BumpTexelStep(g, reference);
  return material;
}

u32 MaterialSetBumpFrame(Env& g, u32 material, u32 frame) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  if (record == 0) return 0;
  // The frame is stored as a plain address without a reference, so it has to outlive its use here.
  RecordAt(g, record).word0() = frame;
  return material;
}

u32 MaterialSetBumpFactor(Env& g, u32 material, f32 factor) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  if (record == 0) return 0;
  // The factor is held negated, 2.5 as -2.5, and the getter turns it back. Code that reads the
  // record directly gets the negative value.
  RecordAt(g, record).factor() = -factor;
  return material;
}

u32 MaterialGetBumpedTexture(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  return record != 0 ? u32{RecordAt(g, record).word1()} : 0;
}

u32 MaterialGetBumpTexture(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  return record != 0 ? u32{RecordAt(g, record).word2()} : 0;
}

u32 MaterialGetBumpFrame(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  return record != 0 ? u32{RecordAt(g, record).word0()} : 0;
}

f32 MaterialGetBumpFactor(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectBump);
  return record != 0 ? -f32{RecordAt(g, record).factor()} : 0.0f;
}

// A texture of 0 is refused and the old one stays; changing the kind is what removes it.
u32 MaterialSetEnvTexture(Env& g, u32 material, u32 texture) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  if (record == 0 || texture == 0) return 0;
  ReplaceTexture(g, RecordAt(g, record).word1(), texture);
  return material;
}

u32 MaterialSetEnvFrame(Env& g, u32 material, u32 frame) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  if (record == 0) return 0;
  RecordAt(g, record).word0() = frame;
  return material;
}

u32 MaterialSetEnvSinglePass(Env& g, u32 material, u32 single_pass) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  if (record == 0) return 0;
  // This word lies at the same offset as the bump factor, so writing it to a record of another
  // type would damage that one. The lookup by type prevents this.
  RecordAt(g, record).single_pass() = single_pass;
  return material;
}

u32 MaterialSetEnvCoefficient(Env& g, u32 material, f32 coefficient) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  if (record == 0) return 0;
  // Shares its offset with word 2, where a bump record keeps a texture.
  RecordAt(g, record).coefficient() = coefficient;
  return material;
}

u32 MaterialGetEnvTexture(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  return record != 0 ? u32{RecordAt(g, record).word1()} : 0;
}

u32 MaterialGetEnvFrame(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  return record != 0 ? u32{RecordAt(g, record).word0()} : 0;
}

u32 MaterialGetEnvSinglePass(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  return record != 0 ? u32{RecordAt(g, record).single_pass()} : 0;
}

f32 MaterialGetEnvCoefficient(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectEnv);
  return record != 0 ? f32{RecordAt(g, record).coefficient()} : 0.0f;
}

u32 MaterialSetDualTexture(Env& g, u32 material, u32 texture) {
  const u32 record = MaterialEffectRecord(g, material, kEffectDual);
  if (record == 0 || texture == 0) return 0;
  // In a dual record the texture is word 0, unlike the environment record's word 1.
  ReplaceTexture(g, RecordAt(g, record).word0(), texture);
  EffectRenderStateHook(record, kStateAddress);
  EffectRenderStateHook(record, kStateTextureRaster);
  return material;
}

// The modes are stored as given, without a range check.
u32 MaterialSetDualBlendModes(Env& g, u32 material, u32 source, u32 destination) {
  const u32 record = MaterialEffectRecord(g, material, kEffectDual);
  if (record == 0) return 0;
  const MaterialEffect r = RecordAt(g, record);
  r.word1() = source;
  r.word2() = destination;
  EffectRenderStateHook(record, kStateSourceBlend);
  EffectRenderStateHook(record, kStateDestinationBlend);
  return material;
}

u32 MaterialGetDualTexture(Env& g, u32 material) {
  const u32 record = MaterialEffectRecord(g, material, kEffectDual);
  return record != 0 ? u32{RecordAt(g, record).word0()} : 0;
}

u32 MaterialGetDualBlendModes(Env& g, u32 material, Out<u32> source, Out<u32> destination) {
  const u32 record = MaterialEffectRecord(g, material, kEffectDual);
  if (record == 0) return 0;
  const MaterialEffect r = RecordAt(g, record);
  source.Set(u32{r.word1()});
  destination.Set(u32{r.word2()});
  return material;
}

// The steps run in order and stop at the first that gives 0; what was done before stays. If the
// bumped texture cannot be built, the frame and factor keep their old values.
u32 MaterialSetBumpEffect(Env& g, u32 material, u32 bump_texture, u32 frame, f32 factor) {
  if (MaterialSetBumpTexture(g, material, bump_texture) == 0) return 0;
  if (MaterialSetBumpFrame(g, material, frame) == 0) return 0;
  return MaterialSetBumpFactor(g, material, factor);
}

// With a texture of 0 the first step fails, so the frame, the pass flag and the coefficient are
// not touched either.
u32 MaterialSetEnvEffect(Env& g, u32 material, u32 texture, u32 frame, u32 single_pass,
                         f32 coefficient) {
  if (MaterialSetEnvTexture(g, material, texture) == 0) return 0;
  if (MaterialSetEnvFrame(g, material, frame) == 0) return 0;
  if (MaterialSetEnvSinglePass(g, material, single_pass) == 0) return 0;
  return MaterialSetEnvCoefficient(g, material, coefficient);
}

// A refused texture leaves the blend modes as they were.
u32 MaterialSetDualEffect(Env& g, u32 material, u32 texture, u32 source, u32 destination) {
  if (MaterialSetDualTexture(g, material, texture) == 0) return 0;
  return MaterialSetDualBlendModes(g, material, source, destination);
}

namespace {

// For the register calls the string names the registers in the order of the parameters, so
// MaterialEffectFind has its material in ecx and its type in esi. The other helpers, such as
// MaterialEffectRecord and BumpTexelStep, have no row here.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEffects),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetEffects),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetBumpTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetBumpFrame),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetBumpFactor),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetBumpedTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetBumpTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetBumpFrame),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetBumpFactor),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEnvTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEnvFrame),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEnvSinglePass),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEnvCoefficient),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetEnvTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetEnvFrame),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetEnvSinglePass),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetEnvCoefficient),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetDualTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetDualBlendModes),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetDualTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetDualBlendModes),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetBumpEffect),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetEnvEffect),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetDualEffect),
    QV_SYMBOL_ROW(Regcall, game::MaterialEffectBlockGetOrCreate, "esi"),
    QV_SYMBOL_ROW(Regcall, game::MaterialEffectBlockClear, "ebx"),
    QV_SYMBOL_ROW(Regcall, game::MaterialEffectFind, "ecx esi"),
    QV_SYMBOL_ROW(Cdecl, game::EffectSetUpHook),
    QV_SYMBOL_ROW(Cdecl, game::EffectRenderStateHook),
    QV_SYMBOL_ROW(Forward, game::MaterialEffectMakeBumpedTextureThunk),
};

}  // namespace
}  // namespace qv::game
