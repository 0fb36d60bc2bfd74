/*
 * Exercises the texture and texture dictionary functions by calling them by name inside the guest,
 * then checking return values, guest memory, reported errors and device calls. Three host
 * functions stand in for guest code: their addresses are passed as the read hook or as walk
 * callbacks, and they log their calls in `reads` and `visited` for the test to compare. The suite
 * names are aliases of one fixture, so each test starts with the module already open and a default
 * dictionary that is current. A test that closes the module itself clears `close_texture_module`
 * first. Tests give back the textures and dictionaries they make, unless a destroy or close under
 * test does it.
 */
#include "engine/pictures/textures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/texture_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pictures.h"

namespace qv::textures_test {
namespace {

using Words = std::vector<uint32_t>;
// What TakeError gives when nothing has been reported.
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

class Textures : public testing::TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    FakeBatch batch(*this);
    // Guest addresses that reach the member functions below; a test passes them on as plain words
    // wherever guest code expects a function.
    reader = FakeMethod(&Textures::Read);
    releaser = FakeMethod(&Textures::ReleaseWalk);
    counter = FakeMethod(&Textures::CountWalk);
  }
  // A read-by-name function that makes a texture without a raster, or gives NULL for
  // names in `unreadable`.
  u32 Read(Env& g, u32 name, u32 mask) {
    const std::string text = ReadGuestCString(g.mem, name, 256);
    // A mask of 0 is logged as "0", so a read of "stone" without a mask gives "stone|0". The entry
    // is made before the `unreadable` check, so refused reads are logged too.
    reads.push_back(text + "|" + (mask != 0 ? ReadGuestCString(g.mem, mask, 256) : "0"));
    if (text == unreadable) return 0;
    const u32 texture = game::TextureCreate(g, {});
    // The one reference from the creation passes to the caller of the hook; nothing is released
    // here.
    game::TextureSetName(g, {texture}, name);
    return texture;
  }
  // Releases the texture the walk is standing on, so the walk must have taken the next link before
  // this call. The address is returned as a nonzero word to keep the walk going, not to be used.
  u32 ReleaseWalk(Env& g, u32 texture, u32) {
    visited.push_back(texture);
    game::TextureRelease(g, {texture});
    return texture;
  }
  u32 CountWalk(u32 item, u32) {
    visited.push_back(item);
    // The call just logged counts, so `stop_after` = 2 gives 0 on the second call. The size is at
    // least 1 here, so a `stop_after` of 0 never stops the walk.
    return visited.size() == stop_after ? 0 : item;
  }

  // Makes a texture without a raster, holding one reference. Putting it in a dictionary adds no
  // reference, so a single release still destroys it; with dictionary 0 it belongs to none.
  uint32_t New(std::string_view name, uint32_t dictionary = 0) {
    const uint32_t texture = CallNamed("game::TextureCreate", {0});
    CallNamed("game::TextureSetName", {texture, PlantString(name)});
    if (dictionary != 0) CallNamed("game::TexDictAddTexture", {dictionary, texture});
    return texture;
  }
  // The name is host text and is planted here, while `mask` is already a guest address, or 0 for
  // none.
  uint32_t ReadNamed(std::string_view name, uint32_t mask = 0) {
    return CallNamed("game::TextureRead", {PlantString(name), mask});
  }
  // Loaded afresh at each call, because closing the module may change the word.
  uint32_t Default() { return env().Load<u32>(game::kDefaultTexDictionary); }
  int32_t References(uint32_t texture) { return TextureAt(texture).references(); }

  uint32_t reader = 0, releaser = 0, counter = 0;
  std::vector<std::string> reads;
  std::vector<uint32_t> visited;
  std::string unreadable;
  // The number of the CountWalk call that ends the walk; 0 for a full walk.
  size_t stop_after = 0;
};

using TextureModuleOpen = Textures;
using TextureCreate = Textures;
using TextureSetName = Textures;
using TexDictFindTexture = Textures;
using TextureRead = Textures;
using TexDictDestroy = Textures;
using TexDictForAllTextures = Textures;
using TexDictAddTexture = Textures;
using TextureModuleClose = Textures;
using TextureSetRaster = Textures;

TEST_F(TextureModuleOpen, MakesTheDefaultDictionaryCurrentWithTheDefaultHooks) {
  const game::TextureModule m = Module();
  EXPECT_NE(Default(), 0u);
  EXPECT_EQ(m.current(), Default());
  EXPECT_EQ(Listed(Default()), Words{});
  // The list of dictionaries links them through a field 16 bytes into each record, so the head
  // holds the dictionary's address plus 16 and not the address itself.
  EXPECT_EQ(env().Load<u32>(m.dictionaries()), Default() + 16);
  EXPECT_EQ(m.load_mipmaps(), 0u);
  EXPECT_EQ(m.generate_mipmaps(), 0u);
  EXPECT_EQ(m.read().Get().address, sym::game::TextureReadDefault.address);
  EXPECT_EQ(m.generator().Get().address, sym::game::RasterFillMipLevels.address);
  EXPECT_EQ(m.namer().Get().address, sym::game::TextureMipLevelName.address);
  EXPECT_EQ(m.reserved_buffer(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kTextureModuleOpenCount), 1u);
  const game::TexDictionary d = env()[Guest<game::TexDictionary>{Default()}];
  EXPECT_EQ(d.kind(), 6);
  EXPECT_EQ(d.parent(), 0u);
  // The setters and getters of the hooks and flags.
  EXPECT_EQ(CallNamed("game::TextureSetMipmapping", {1}), 1u);
  EXPECT_EQ(m.load_mipmaps(), 1u);
  EXPECT_EQ(CallNamed("game::TextureGetMipmapping", {}), 1u);
  // Clearing only the generate flag turns the combined getter to 0, while the load flag keeps the
  // 1 that TextureSetMipmapping gave it.
  EXPECT_EQ(CallNamed("game::TextureSetGenerateMipmaps", {0}), 1u);
  EXPECT_EQ(CallNamed("game::TextureGetMipmapping", {}), 0u);
  EXPECT_EQ(CallNamed("game::TextureGetLoadMipmaps", {}), 1u);
  EXPECT_EQ(CallNamed("game::TextureSetReadHook", {reader}), 1u);
  EXPECT_EQ(CallNamed("game::TextureGetReadHook", {}), reader);
  EXPECT_EQ(CallNamed("game::TextureSetMipmapNamer", {0}), 1u);
  // With the namer cleared the call gives 0 instead of jumping to address 0.
  EXPECT_EQ(CallNamed("game::TextureCallMipmapNamer", {1, 2, 3, 4}), 0u);
}

TEST_F(TextureModuleOpen, EachFailedStepGivesBackWhatItMade) {
  const std::vector<uint32_t> open = {game::kEngineGlobals, testing::kTextureModuleBlockOffset,
                                      game::TextureModule::kSize};
  // The fixture has opened the module already, so it is closed first; the live blocks counted
  // after that are the level to which each failed open must return.
  CallNamed("game::TextureModuleClose", open);
  const uint32_t live = LiveBlocks();
  // The first allocations refused one after the other: the pools, then the default
  // dictionary's.
  uint32_t refused = 0;
  // Round n refuses allocation n. If an open makes two allocations, rounds 1 and 2 fail and round
  // 3 opens the module and leaves the loop. The 20 is only an upper bound.
  for (uint32_t n = 1; n < 20; ++n) {
    FailAllocation(n);
    if (CallNamed("game::TextureModuleOpen", open) != 0) break;
    ++refused;
    SCOPED_TRACE(n);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_FALSE(Module().texture_pool().Get());
    EXPECT_FALSE(Module().dictionary_pool().Get());
    EXPECT_EQ(env().Load<u32>(game::kTextureModuleOpenCount), 0u);
    // Takes the round's error away without comparing it, so it doesn't carry over into the next
    // round.
    TakeError();
  }
  // Allocations are numbered from 1, so 0 refuses none.
  FailAllocation(0);
  // At least one refusal for each of the two pools; fewer would mean that the loop had not reached
  // the clean-up steps it is here for.
  EXPECT_GE(refused, 2u);
  EXPECT_EQ(env().Load<u32>(game::kTextureModuleOpenCount), 1u);
}

TEST_F(TextureCreate, GivesOneReferenceAndTheDefaultModes) {
  const uint32_t raster = CallNamed("game::RasterCreate", {4, 4, 32, 4});
  const uint32_t texture = CallNamed("game::TextureCreate", {raster});
  ASSERT_NE(texture, 0u);
  const game::Texture t = TextureAt(texture);
  EXPECT_EQ(t.raster(), raster);
  EXPECT_EQ(t.dictionary(), 0u);
  EXPECT_EQ(Name(texture), "");
  EXPECT_EQ(MaskName(texture), "");
  EXPECT_EQ(t.modes(), 0x1101u);
  EXPECT_EQ(References(texture), 1);
  // Creation stores the raster without calling device slot 8, the slot that TextureSetRaster asks.
  EXPECT_TRUE(SlotCalls(8).empty());
  // The last release destroys the raster with the texture.
  EXPECT_EQ(CallNamed("game::TextureRelease", {texture}), 1u);
  // The raster is the second word of the device call. Only the last call of slot 5 is compared, so
  // earlier ones don't matter.
  EXPECT_EQ(SlotCalls(5).back(), (Words{0, raster, 0}));
}

TEST_F(TextureSetRaster, AsksTheDeviceOrClearsTheWord) {
  const uint32_t texture = New("t");
  const uint32_t raster = CallNamed("game::RasterCreate", {4, 4, 32, 4});
  EXPECT_EQ(CallNamed("game::TextureSetRaster", {texture, raster}), texture);
  EXPECT_EQ(TextureAt(texture).raster(), raster);
  EXPECT_EQ(CallNamed("game::TextureSetRaster", {texture, 0}), texture);
  EXPECT_EQ(TextureAt(texture).raster(), 0u);
  // From here the device refuses in slot 8, and TextureSetRaster must pass the failure on as 0
  // instead of the texture.
  ScriptStandard(8, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  EXPECT_EQ(CallNamed("game::TextureSetRaster", {texture, raster}), 0u);
  // The texture was cleared of its raster and the last attempt was refused, so the raster is still
  // the test's own to destroy.
  CallNamed("game::RasterDestroy", {raster});
  CallNamed("game::TextureRelease", {texture});
}

TEST_F(TextureSetName, KeepsThirtyOneCharactersAndReportsLongerNames) {
  const uint32_t texture = New("");
  // The longest name that fits: 31 characters and the terminator fill 32 bytes, and no error may
  // be reported.
  const std::string exact(31, 'a');
  CallNamed("game::TextureSetName", {texture, PlantString(exact)});
  EXPECT_EQ(Name(texture), exact);
  EXPECT_EQ(TakeError(), kNoError);
  // 31 + 9 = 40 characters. The cut falls exactly before the C, so a limit one higher would show
  // up as a capital letter in the stored name.
  const std::string forty = std::string(31, 'b') + "CDEFGHIJK";
  CallNamed("game::TextureSetMaskName", {texture, PlantString(forty)});
  EXPECT_EQ(MaskName(texture), std::string(31, 'b'));
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x8000001E}));
  CallNamed("game::TextureRelease", {texture});
}

TEST_F(TexDictFindTexture, FoldsOnlySmallLettersAndNeedsTheWholeName) {
  // The hex escape ends before the x, which is no hex digit, so the name holds the single byte
  // 0xE9 followed by "x1".
  const uint32_t texture = New("Wall_\xE9x1", Default());
  struct Case {
    const char* asked;
    uint32_t found;
  };
  // 0xE9 and 0xC9 differ by 0x20, just as small and capital ASCII letters do, so folding by that
  // bit alone would wrongly match the third case. The last three ask for one character more, one
  // fewer and none: neither a prefix nor an extension counts as a match.
  const Case cases[] = {
      {"WALL_\xE9X1", texture}, {"wall_\xE9x1", texture}, {"wall_\xC9x1", 0},
      {"Wall_\xE9x1 ", 0},      {"Wall_\xE9x", 0},        {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(CallNamed("game::TexDictFindTexture", {Default(), PlantString(c.asked)}), c.found);
  }
  EXPECT_EQ(CallNamed("game::TexDictFindTextureAnywhere", {PlantString("wall_\xE9X1")}), texture);
  // Finding adds no reference, unlike TextureRead, and the misses above report no error.
  EXPECT_EQ(References(texture), 1);
  EXPECT_EQ(TakeError(), kNoError);
  CallNamed("game::TextureRelease", {texture});
}

TEST_F(TextureRead, FindsInTheCurrentDictionaryOnlyAndReadsTheRest) {
  CallNamed("game::TextureSetReadHook", {reader});
  // Creating a dictionary doesn't make it current: the read below still goes to the default one.
  const uint32_t other = CallNamed("game::TexDictCreate", {});
  const uint32_t elsewhere = New("stone", other);
  // Held only by another dictionary: read again into the current one.
  const uint32_t read = ReadNamed("stone");
  ASSERT_NE(read, 0u);
  EXPECT_NE(read, elsewhere);
  EXPECT_EQ(reads, (std::vector<std::string>{"stone|0"}));
  EXPECT_EQ(TextureAt(read).dictionary(), Default());
  EXPECT_EQ(References(read), 1);
  // A second read finds it: one texture, two references; two releases destroy it.
  EXPECT_EQ(ReadNamed("STONE"), read);
  EXPECT_EQ(References(read), 2);
  CallNamed("game::TextureRelease", {read});
  // Braces around one word make a list holding that word, not a list of that length.
  EXPECT_EQ(Listed(Default()), Words{read});
  CallNamed("game::TextureRelease", {read});
  EXPECT_EQ(Listed(Default()), Words{});
  // Without a current dictionary every dictionary is searched and nothing is added.
  CallNamed("game::TexDictSetCurrent", {0});
  EXPECT_EQ(ReadNamed("Stone"), elsewhere);
  // One reference from New and one from the read.
  EXPECT_EQ(References(elsewhere), 2);
  EXPECT_EQ(reads.size(), 1u);
  // Not readable: {1, 0x16}, with the stand-in text for a missing mask.
  unreadable = "moss";
  EXPECT_EQ(ReadNamed("moss"), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 0x16}));
  EXPECT_EQ(ReadNamed("moss", PlantString("mask")), 0u);
  EXPECT_EQ(reads.back(), "moss|mask");
  TakeError();
  // Gives back one of the two references; destroying the dictionary takes the other and the
  // texture with it.
  CallNamed("game::TextureRelease", {elsewhere});
  CallNamed("game::TexDictDestroy", {other});
}

TEST_F(TexDictDestroy, ReleasesOnceAndLeavesSurvivorsWithoutTheDictionary) {
  const uint32_t dictionary = CallNamed("game::TexDictCreate", {});
  const uint32_t kept = New("kept", dictionary);
  const uint32_t dropped = New("dropped", dictionary);
  // Counted while the dictionary and both textures exist, so the comparison below shows that
  // destroying them returns no block to the allocator.
  const uint32_t live = LiveBlocks();
  // The dictionary must be current for the read to find "kept" there and raise it to two
  // references. The destroy releases each texture once: "kept" goes from 2 to 1 and survives,
  // "dropped" goes from 1 to 0.
  CallNamed("game::TexDictSetCurrent", {dictionary});
  EXPECT_EQ(ReadNamed("kept"), kept);
  EXPECT_EQ(CallNamed("game::TexDictDestroy", {dictionary}), 1u);
  // Destroying the current dictionary also clears the current word, so later reads don't search a
  // freed record.
  EXPECT_EQ(Module().current(), 0u);
  EXPECT_EQ(References(kept), 1);
  EXPECT_EQ(TextureAt(kept).dictionary(), 0u);
  // The records went back to their pools, which keep their blocks and hand the last record
  // given back out first.
  EXPECT_EQ(LiveBlocks(), live);
  const uint32_t again = CallNamed("game::TexDictCreate", {});
  EXPECT_EQ(again, dictionary);
  EXPECT_EQ(CallNamed("game::TextureCreate", {0}), dropped);
  CallNamed("game::TextureRelease", {dropped});
  CallNamed("game::TexDictDestroy", {again});
  // Releasing the survivor later touches no freed dictionary.
  CallNamed("game::TextureRelease", {kept});
  // The default dictionary destroyed by the game: the close leaves it alone, its word kept.
  const uint32_t gone = Default();
  CallNamed("game::TexDictDestroy", {gone});
  // An empty list is a head that points to itself.
  EXPECT_EQ(env().Load<u32>(Module().dictionaries()), Module().dictionaries());
  // The test closes the module itself, so the fixture must not close it a second time.
  close_texture_module = false;
  EXPECT_EQ(CallNamed("game::TextureModuleClose",
                      {game::kEngineGlobals, testing::kTextureModuleBlockOffset,
                       game::TextureModule::kSize}),
            game::kEngineGlobals);
  // The word still holds the old address here; it is cleared only when the close destroys the
  // dictionary itself, as the TextureModuleClose test checks.
  EXPECT_EQ(Default(), gone);
  EXPECT_EQ(env().Load<u32>(game::kTextureModuleOpenCount), 0u);
  EXPECT_FALSE(Module().dictionary_pool().Get());
}

TEST_F(TexDictForAllTextures, VisitsEachOnceWhileTheCallbackReleasesAndStopsAtNull) {
  const uint32_t a = New("a", Default());
  const uint32_t b = New("b", Default());
  const uint32_t c = New("c", Default());
  // Textures are added at the front, so the walk meets c, b, a. The callback gives 0 on its second
  // call, and a is not reached.
  stop_after = 2;
  CallNamed("game::TexDictForAllTextures", {Default(), counter, 0});
  EXPECT_EQ(visited, (Words{c, b}));
  visited.clear();
  // A walk over textures returns the dictionary, even though every texture in it is destroyed on
  // the way.
  EXPECT_EQ(CallNamed("game::TexDictForAllTextures", {Default(), releaser, 0}), Default());
  EXPECT_EQ(visited, (Words{c, b, a}));
  EXPECT_EQ(Listed(Default()), Words{});
  // The dictionaries, most recent first.
  const uint32_t second = CallNamed("game::TexDictCreate", {});
  visited.clear();
  stop_after = 0;
  // The same callback now receives dictionaries; this walk returns 1 instead of an address.
  EXPECT_EQ(CallNamed("game::TexDictForAll", {counter, 0}), 1u);
  EXPECT_EQ(visited, (Words{second, Default()}));
  CallNamed("game::TexDictDestroy", {second});
}

TEST_F(TexDictAddTexture, MovesATextureBetweenDictionaries) {
  const uint32_t other = CallNamed("game::TexDictCreate", {});
  const uint32_t texture = New("moved", Default());
  const uint32_t stays = New("stays", Default());
  // The texture is still linked in the default dictionary: the call must unlink it there before
  // linking it into the other, or both lists would run through one link field.
  EXPECT_EQ(CallNamed("game::TexDictAddTexture", {other, texture}), texture);
  EXPECT_EQ(Listed(Default()), Words{stays});
  EXPECT_EQ(Listed(other), Words{texture});
  EXPECT_EQ(TextureAt(texture).dictionary(), other);
  EXPECT_EQ(References(texture), 1);
  // Removal only unlinks. The reference stays with the test, which releases the texture itself.
  EXPECT_EQ(CallNamed("game::TexDictRemoveTexture", {texture}), texture);
  EXPECT_EQ(Listed(other), Words{});
  EXPECT_EQ(TextureAt(texture).dictionary(), 0u);
  CallNamed("game::TextureRelease", {texture});
  CallNamed("game::TextureRelease", {stays});
  CallNamed("game::TexDictDestroy", {other});
}

TEST_F(TextureModuleClose, FreesTheReservedBufferAndTheDefaultDictionary) {
  // Taken from the engine's own allocator, because the close gives the buffer back through the
  // engine's memory functions.
  const uint32_t buffer = env().Call(game::EngineMemory(env()).allocate(), 64u);
  Module().reserved_buffer() = buffer;
  // The address is dropped on purpose: the texture is still listed when the module closes and goes
  // with its dictionary.
  New("left", Default());
  close_texture_module = false;
  EXPECT_EQ(CallNamed("game::TextureModuleClose",
                      {game::kEngineGlobals, testing::kTextureModuleBlockOffset,
                       game::TextureModule::kSize}),
            game::kEngineGlobals);
  EXPECT_EQ(Module().reserved_buffer(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kDefaultTexDictionary), 0u);
  EXPECT_EQ(env().Load<u32>(game::kTextureModuleOpenCount), 0u);
  EXPECT_FALSE(Module().texture_pool().Get());
}

}  // namespace
}  // namespace qv::textures_test
