/*
 * Builds the surroundings in which the texture effect table can be read and written without real
 * image routines. SetUp plants the table, the world root and the folder, then installs fakes that
 * log their arguments or hand out small linked blocks. The blocks made for ripples and mirrors
 * come from the engine's allocator, and the destroy fake walks the same links to give them back.
 * TearDown therefore clears the table while the fakes are still in place.
 */
#include "game/shell/testing/texture_effect_fixture.h"

#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"

namespace qv::game::testing {

struct TextureEffectFixture::Fakes {
  explicit Fakes(TextureEffectFixture* owner) : t(owner) {}
  TextureEffectFixture* t;
  // Takes the block from the engine's allocator so that Free can return it the same way, and
  // zeroes it so unset words read as 0.
  u32 Block(Env& g, u32 size) {
    const u32 at = g.Call(EngineMemory(g).allocate(), size);
    GuestMemset(g, at, 0, size);
    return at;
  }
  void Free(Env& g, u32 at) { g.Call(EngineMemory(g).free(), at); }
  Fake<u32(u32), Convention::kThiscall> search_path{sym::game::SceneImageSearchPath.address,
                                                    [this](u32) { return t->folder; }};
  Fake<u32(u32)> set_path{sym::game::ImageSetSearchPath.address, [this](u32 p) {
                            t->log.push_back("path " + t->Text(p));
                            return 1u;
                          }};
  Fake<u32()> get_load{sym::game::TextureGetLoadMipmaps.address,
                       [this] { return t->load_mipmaps; }};
  Fake<u32(u32)> set_load{sym::game::TextureSetLoadMipmaps.address, [this](u32 v) {
                            t->log.push_back("load mipmaps " + std::to_string(v));
                            return 1u;
                          }};
  Fake<u32()> get_generate{sym::game::TextureGetGenerateMipmaps.address,
                           [this] { return t->generate_mipmaps; }};
  Fake<u32(u32)> set_generate{sym::game::TextureSetGenerateMipmaps.address, [this](u32 v) {
                                t->log.push_back("generate mipmaps " + std::to_string(v));
                                return 1u;
                              }};
  // An empty name is logged and then answered with 0, which lets a test follow the path of a
  // texture that was not found. Otherwise the name is written at byte 16 of the new record.
  Fake<u32(u32, u32)> read{sym::game::TextureRead.address, [this](Env& g, u32 name, u32) {
                             const std::string text = t->Text(name);
                             t->log.push_back("read " + text);
                             if (text.empty()) return 0u;
                             const u32 texture = t->Allocate(88);
                             GuestMemset(g, texture, 0, 88);
                             WriteGuestCString(g, texture + 16, text);
                             g.Store<u32>(texture + 80, 0x11223301);
                             return texture;
                           }};
  // Frees nothing, as the texture records come from the fixture's Allocate and not from the
  // engine's allocator.
  Fake<u32(u32)> release{sym::game::TextureRelease.address, [](u32) { return 1u; }};
  // Builds three linked blocks: word 16 of the entry points to the holder, the holder to the
  // ripple, and the ripple's second word to its state.
  Fake<u32(u32, u32, u32), Convention::kThiscall> ripple_create{
      sym::game::ProcTextureCreateFromEntry.address, [this](Env& g, u32, u32 sub, u32 e) {
        const u32 holder = Block(g, 8);
        const u32 ripple = Block(g, 8);
        g.Store<u32>(holder, sub);
        g.Store<u32>(holder + 4, ripple);
        g.Store<u32>(ripple, 1);
        g.Store<u32>(ripple + 4, Block(g, RippleState::kSize));
        g.Store<u32>(e + 16, holder);
        return 1u;
      }};
  // Here the third argument is the address to fill, not an entry, and the holder points straight
  // to the state, with no block between.
  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> mirror_create{
      sym::game::ProcTextureCreate.address, [this](Env& g, u32, u32 sub, u32 slot, u32) {
        const u32 holder = Block(g, 8);
        g.Store<u32>(holder, sub);
        g.Store<u32>(holder + 4, Block(g, MirrorState::kSize));
        g.Store<u32>(slot, holder);
        return 1u;
      }};
  Fake<void(u32, u32, u32), Convention::kThiscall> proc_destroy{
      sym::game::ProcTextureDestroyEntry.address, [this](Env& g, u32, u32 sub, u32 e) {
        const u32 holder = g.Load<u32>(e + 16);
        const u32 object = g.Load<u32>(holder + 4);
        // Kinds 0 and 1 carry the extra state block, so they free three blocks and the others two.
        // The inner blocks go first because their addresses are read from the outer ones.
        if (sub < 2) Free(g, g.Load<u32>(object + 4));
        Free(g, object);
        Free(g, holder);
        g.Store<u32>(e + 16, 0);
      }};
};

// Defined here, where Fakes is a complete type, since unique_ptr cannot destroy a type that is
// only declared in the header.
TextureEffectFixture::TextureEffectFixture() = default;
TextureEffectFixture::~TextureEffectFixture() = default;

void TextureEffectFixture::SetUp() {
  GameFixture::SetUp();
  OpenStreamModule();
  PlantTextAt(kDataFolderPrefix, "");
  Env g = env();
  table = Allocate(16);
  g.Store<u32>(table, kTextureEffectTableVtable);
  // The word after the vtable starts at 0, so the table begins without entries.
  g.Store<u32>(table + 4, 0);
  const Guest<WorldRoot> root = PlantRecord<WorldRoot>();
  g.Store<u32>(kWorldRootPointer.address, root.address);
  g[root].time() = 1000;
  folder = PlantText("lvl/tex");
  FakeBatch batch(*this);
  fakes_ = std::make_unique<Fakes>(this);
}

void TextureEffectFixture::TearDown() {
  // Must come before the fakes go: entries still in the table are destroyed through proc_destroy,
  // which knows how their blocks are linked.
  CallThiscall(sym::game::TextureEffectClear.address, table);
  fakes_.reset();
  CloseStreamModule();
  GameFixture::TearDown();
}

std::string TextureEffectFixture::Text(u32 at) {
  // A zero address gives a text of its own, so the log tells a null name from an empty one.
  return at != 0 ? ReadGuestCString(mem, at, 64) : "(none)";
}

}  // namespace qv::game::testing
