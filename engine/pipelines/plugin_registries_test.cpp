/*
 * Calls the plugin registry functions by name on registries planted in guest memory, and checks
 * results, registry fields and the raised error. The plugins are four sets of fake guest functions
 * that append a line to `seen` when called, so a test can compare which ones ran, in what order
 * and with which offsets and sizes. A test has to open the registries before adding plugins, and
 * add a plugin before giving it stream, post-read or select functions. TearDown closes whatever a
 * test left open. The fakes read the failure and size settings when they are called, so these can
 * be changed after the plugins are added.
 */
#include "engine/pipelines/plugin_registries.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"

namespace qv::plugin_registries_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing was raised. The second word is not zero, so a pair of zeros
// would not compare equal to it.
const Error kNoError{0, 0x80000000};
using testing::ChunkBytes;

// The answer for a refused plugin or an unknown id: -1 as the unsigned word a guest call returns.
// Zero could not serve, as it means failure in other calls here.
constexpr uint32_t kMinusOne = 0xFFFFFFFF;

// Words are printed in upper-case hex without a prefix, the index in decimal: ("construct", 2,
// {0x4C, 12}) gives "construct 2 4C C". Expected strings in the tests must follow this form.
std::string Line(const char* what, uint32_t index, std::initializer_list<uint32_t> words) {
  std::string line = std::string(what) + " " + std::to_string(index);
  // Room enough for a space, eight hex digits and the terminator.
  char text[16];
  for (uint32_t word : words) {
    std::snprintf(text, sizeof text, " %X", word);
    line += text;
  }
  return line;
}

class Registries : public testing::EngineFixture {
 protected:
  // Guest addresses of one plugin's fake functions. A value-initialised Fns holds zeros, which Add
  // uses to pass no functions at all.
  struct Fns {
    uint32_t construct, destruct, copy, size, write, read, post_read, select;
  };

  // Plants the registries but does not open them, so that a test can also try calls made before
  // the opening. The guest functions and words need the engine fixture, which is therefore set up
  // first.
  void SetUp() override {
    EngineFixture::SetUp();
    for (uint32_t i = 0; i < 4; ++i) InstallFns(i);
    registry = PlantRegistry(0x40);
    other = PlantRegistry(0x20);
  }
  void TearDown() override {
    // A nonzero entry pool is the sign that the registries are still open. Tests that close them
    // themselves leave zero here, and a second close is not attempted.
    if (env().Load<u32>(game::kPluginEntryPool) != 0) CloseRegistries();
    EngineFixture::TearDown();
  }

  // Plugin i's functions, recording what they saw in `seen`.
  void InstallFns(uint32_t i) {
    // A reference, so the addresses land in the fixture's own table. The fakes capture `i` by
    // value because it changes with the next call.
    Fns& f = fns[i];
    f.construct = AddFake<u32(u32, u32, u32)>([this, i](u32 object, u32 offset, u32 size) {
      seen.push_back(Line("construct", i, {offset, size}));
      // Zero reports failure. The line is recorded before this, so a failing constructor still
      // shows up in `seen`.
      return i == failing_constructor ? 0 : object;
    });
    f.destruct = AddFake<u32(u32, u32, u32)>([this, i](u32 object, u32 offset, u32 size) {
      seen.push_back(Line("destruct", i, {offset, size}));
      return object;
    });
    // Records the source but not the destination: copying from 0x1000 to 0x2000 logs "copy 0 1000
    // 40 4".
    f.copy = AddFake<u32(u32, u32, u32, u32)>(
        [this, i](u32 destination, u32 source, u32 offset, u32 size) {
          seen.push_back(Line("copy", i, {source, offset, size}));
          return destination;
        });
    // Leaves no line in `seen`, so size queries do not disturb the expected call lists.
    f.size = AddFake<s32(u32, u32, u32)>([this, i](u32, u32, u32) { return stream_sizes[i]; });
    // Writes its index as `length` bytes.
    f.write = AddFake<u32(u32, u32, u32, u32, u32)>(
        [this, i](Env& g, u32 stream, u32 length, u32 object, u32, u32) {
          seen.push_back(Line("write", i, {length}));
          std::vector<uint8_t> bytes(length, static_cast<uint8_t>(0xA0 + i));
          // StreamWrite takes its data from guest memory, so the bytes are first put there, in a
          // spot 0x100 bytes below the stack pointer and clear of the stack in use.
          const u32 at = g.ctx.esp - 0x100 - length;
          std::memcpy(g.mem + at, bytes.data(), length);
          // Passes a failed stream write on as the plugin's own failure, zero.
          return game::StreamWrite(g, {stream}, at, length).address != 0 ? object : 0;
        });
    // Reads `length` bytes into the object at its offset.
    f.read = AddFake<u32(u32, u32, u32, u32, u32)>(
        [this, i](Env& g, u32 stream, u32 length, u32 object, u32 offset, u32) {
          seen.push_back(Line("read", i, {length}));
          // A read that comes up short counts as failure.
          return game::StreamRead(g, {stream}, object + offset, length) == length ? object : 0;
        });
    f.post_read = AddFake<u32(u32, u32, u32)>([this, i](u32 object, u32 offset, u32) {
      seen.push_back(Line("post-read", i, {offset}));
      return i == failing_post_read ? 0 : object;
    });
    f.select = AddFake<u32(u32, u32, u32, u32)>([this, i](u32 object, u32, u32, u32 data) {
      seen.push_back(Line("select", i, {data}));
      // Accepts the data value 7 alone, so a test can see both a success and a refusal from the
      // same function.
      return data == 7 ? object : 0;
    });
  }

  // What the plugin functions saw, in order: "construct 1 (offset, size)".
  std::vector<std::string> seen;
  // Matches none of the indices 0 to 3, so no constructor fails until a test picks one.
  uint32_t failing_constructor = ~0u;
  // Plugin i's answer to a size query; zero and negative values are used too, hence the signed
  // type.
  int32_t stream_sizes[4] = {};
  uint32_t failing_post_read = ~0u;

  // Base size and object size start out equal, as there are no plugins yet. A maximum of 0 sets no
  // limit: such registries grow past their base in these tests.
  uint32_t PlantRegistry(uint32_t base, uint32_t maximum = 0) {
    return PlantWords({base, base, maximum, 0, 0, 0});
  }
  game::PluginRegistry Registry(uint32_t at) { return env()[Guest<game::PluginRegistry>{at}]; }

  uint32_t OpenRegistries() { return CallNamed("game::PluginRegistriesOpen", {}); }
  void CloseRegistries() { EXPECT_EQ(CallNamed("game::PluginRegistriesClose", {}), 1u); }
  // With `fn` left at -1 the three function addresses are zero, and the registry puts its default
  // functions in their place. Returns the plugin's offset in the object, or kMinusOne.
  uint32_t Add(uint32_t at, uint32_t size, uint32_t id, int fn = -1) {
    const Fns f = fn < 0 ? Fns{} : fns[fn];
    return CallNamed("game::PluginRegistryAdd", {at, size, id, f.construct, f.destruct, f.copy});
  }
  uint32_t Offset(uint32_t at, uint32_t id) {
    return CallNamed("game::PluginRegistryGetOffset", {at, id});
  }
  // Plugin i with its stream functions (its size from stream_sizes[i]).
  uint32_t AddStreamed(uint32_t at, uint32_t size, uint32_t id, int i) {
    const uint32_t offset = Add(at, size, id, i);
    EXPECT_EQ(CallNamed("game::PluginRegistrySetStreamFns",
                        {at, id, fns[i].read, fns[i].write, fns[i].size}),
              offset);
    return offset;
  }
  // The bytes must start with the chunk's own header. The stream is closed here, so a test that
  // wants to know where reading stopped opens one itself.
  uint32_t ReadExtension(std::span<const uint8_t> bytes, uint32_t object) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t result = CallNamed("game::PluginsReadExtension", {registry, stream, object});
    Close(stream);
    return result;
  }

  Fns fns[4] = {};
  uint32_t registry = 0;
  uint32_t other = 0;
};

using PluginRegistryAdd = Registries;
using PluginRegistrySetStaticSize = Registries;
using PluginsConstruct = Registries;
using PluginsStreamSize = Registries;
using PluginsWriteExtension = Registries;
using PluginsReadExtension = Registries;
using PluginsSkipExtension = Registries;
using PluginRegistriesClose = Registries;
using PluginCallSelectFn = Registries;

// Sizes 1, 4 and 6 take up 4, 4 and 8 bytes: offsets 0x40, 0x44 and 0x48, and an object of 0x50.
// The entries still report 1, 4 and 6.
TEST_F(PluginRegistryAdd, RoundsSizesToWordsAndKeepsThemAsAsked) {
  ASSERT_EQ(OpenRegistries(), 1u);
  EXPECT_EQ(Add(registry, 1, 0x10), 0x40u);
  EXPECT_EQ(Add(registry, 4, 0x11), 0x44u);
  EXPECT_EQ(Add(registry, 6, 0x12), 0x48u);
  EXPECT_EQ(Registry(registry).object_size(), 0x50);
  EXPECT_EQ(Registry(registry).base_size(), 0x40);
  std::vector<int32_t> sizes;
  std::vector<uint32_t> ids;
  // Follows the entry chain from the first plugin to a zero link; the order is that of adding.
  for (uint32_t at = Registry(registry).first_entry(); at != 0;) {
    const game::PluginEntry e = env()[Guest<game::PluginEntry>{at}];
    sizes.push_back(e.size());
    ids.push_back(e.id());
    EXPECT_EQ(e.registry(), registry);
    EXPECT_EQ(e.constructor().Get().address, SymbolNamed("game::PluginDefaultConstructor"));
    EXPECT_EQ(e.destructor().Get().address, SymbolNamed("game::PluginDefaultDestructor"));
    EXPECT_EQ(e.copy().Get().address, SymbolNamed("game::PluginDefaultCopy"));
    at = e.next();
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{1, 4, 6}));
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x10, 0x11, 0x12}));
  EXPECT_EQ(Offset(registry, 0x12), 0x48u);
  EXPECT_EQ(Offset(registry, 0x13), kMinusOne);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(PluginRegistryAdd, RefusesPastTheMaximumWithoutAnError) {
  ASSERT_EQ(OpenRegistries(), 1u);
  // Leaves 8 bytes for plugins above the base of 0x40.
  const uint32_t bounded = PlantRegistry(0x40, 0x48);
  EXPECT_EQ(Add(bounded, 4, 1), 0x40u);
  EXPECT_EQ(Add(bounded, 4, 2), 0x44u);  // ends exactly at 0x48
  // One byte takes a whole word, which would end at 0x4C, past 0x48. The object size must not move
  // on a refusal.
  EXPECT_EQ(Add(bounded, 1, 3), kMinusOne);
  EXPECT_EQ(Registry(bounded).object_size(), 0x48);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(PluginRegistryAdd, ARepeatedIdGivesTheFirstOffsetAndKeepsItsFunctions) {
  ASSERT_EQ(OpenRegistries(), 1u);
  EXPECT_EQ(Add(registry, 8, 0x20, 0), 0x40u);
  // Neither the size 4 nor plugin 1's functions are taken over. The old offset comes back together
  // with an error, so the return value alone does not tell a repeat from a new plugin.
  EXPECT_EQ(Add(registry, 4, 0x20, 1), 0x40u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorPluginRefused));
  EXPECT_EQ(Registry(registry).object_size(), 0x48);
  // The object address is just a number here: the fakes record their arguments and do not touch
  // the memory.
  CallNamed("game::PluginsConstruct", {registry, 0x1000});
  EXPECT_EQ(seen, (std::vector<std::string>{"construct 0 40 8"}));
}

TEST_F(PluginRegistryAdd, RefusesBeforeSetUpSilentlyAndWhileAnEngineIsOpenWithAnError) {
  EXPECT_EQ(Add(registry, 4, 1), kMinusOne);
  EXPECT_EQ(TakeError(), kNoError);
  ASSERT_EQ(OpenRegistries(), 1u);
  // Pretends that an engine is open, as object sizes must not change from then on. The refusal
  // raises an error, unlike the one before the opening.
  env().Store<u32>(game::kEngineOpenCount, 1);
  EXPECT_EQ(Add(registry, 4, 1), kMinusOne);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorPluginRefused));
  EXPECT_EQ(Registry(registry).first_entry(), 0u);
  // Put back before TearDown closes the registries.
  env().Store<u32>(game::kEngineOpenCount, 0);
}

TEST_F(PluginRegistryAdd, AFailedGrowthOfTheRegistryListRegistersNothing) {
  InstallHooks(1);
  ASSERT_EQ(OpenRegistries(), 1u);
  EXPECT_EQ(Add(registry, 4, 1), 0x40u);
  // The list already holds `registry`, so taking in `other` needs it to grow. The failure hits one
  // allocation, and the same Add succeeds further down.
  FailAllocation(1);
  EXPECT_EQ(Add(other, 4, 1), kMinusOne);
  EXPECT_EQ(TakeError(), Error(0, 0x80000013));
  // The old list with its one registry must survive the failed growth.
  EXPECT_EQ(env().Load<u32>(game::kPluginRegistryCount), 1u);
  EXPECT_NE(env().Load<u32>(game::kPluginRegistryList), 0u);
  EXPECT_EQ(Registry(other).first_entry(), 0u);
  EXPECT_EQ(Add(other, 4, 1), 0x20u);
  EXPECT_EQ(env().Load<u32>(game::kPluginRegistryCount), 2u);
}

TEST_F(PluginRegistrySetStaticSize, SetsTheMaximumOnlyBeforeAPlugin) {
  ASSERT_EQ(OpenRegistries(), 1u);
  EXPECT_EQ(CallNamed("game::PluginRegistrySetStaticSize", {registry, 0x30}), 1u);
  // The room is counted from the base size: 0x40 + 0x30 = 0x70.
  EXPECT_EQ(Registry(registry).maximum_size(), 0x70);
  EXPECT_EQ(Registry(registry).static_flag(), 1);
  // A room not below the maximum keeps it.
  EXPECT_EQ(CallNamed("game::PluginRegistrySetStaticSize", {registry, 0x80}), 1u);
  EXPECT_EQ(Registry(registry).maximum_size(), 0x70);
  EXPECT_EQ(Add(registry, 4, 1), 0x40u);
  // This would lower the maximum to 0x50, but a plugin already exists, so the call answers 0 and
  // changes nothing.
  EXPECT_EQ(CallNamed("game::PluginRegistrySetStaticSize", {registry, 0x10}), 0u);
  EXPECT_EQ(Registry(registry).maximum_size(), 0x70);
}

TEST_F(PluginsConstruct, AFailingConstructorUndoesTheEarlierOnesNearestFirst) {
  ASSERT_EQ(OpenRegistries(), 1u);
  Add(registry, 4, 1, 0);
  Add(registry, 8, 2, 1);
  Add(registry, 12, 3, 2);
  // Plugin 2 gets its constructor call but no destructor call, because it was not built. Plugins 1
  // and 0 are then undone in that order.
  failing_constructor = 2;
  EXPECT_EQ(CallNamed("game::PluginsConstruct", {registry, 0x1000}), 0u);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"construct 0 40 4", "construct 1 44 8", "construct 2 4C C",
                                      "destruct 1 44 8", "destruct 0 40 4"}));
}

// A plugin may build on those added before it, so destruction runs in the reverse order of
// construction. All three calls answer with the registry on success.
TEST_F(PluginsConstruct, DestructRunsBackwardsAndCopyForwards) {
  ASSERT_EQ(OpenRegistries(), 1u);
  Add(registry, 4, 1, 0);
  Add(registry, 8, 2, 1);
  EXPECT_EQ(CallNamed("game::PluginsConstruct", {registry, 0x1000}), registry);
  EXPECT_EQ(CallNamed("game::PluginsCopy", {registry, 0x2000, 0x1000}), registry);
  EXPECT_EQ(CallNamed("game::PluginsDestruct", {registry, 0x1000}), registry);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"construct 0 40 4", "construct 1 44 8", "copy 0 1000 40 4",
                                      "copy 1 1000 44 8", "destruct 1 44 8", "destruct 0 40 4"}));
}

TEST_F(PluginsConstruct, ARegistryWithoutPluginsAnswersAtOnce) {
  ASSERT_EQ(OpenRegistries(), 1u);
  EXPECT_EQ(CallNamed("game::PluginsConstruct", {registry, 0x1000}), registry);
  EXPECT_EQ(CallNamed("game::PluginsDestruct", {registry, 0x1000}), registry);
  EXPECT_EQ(CallNamed("game::PluginsCopy", {registry, 0x2000, 0x1000}), registry);
  EXPECT_EQ(CallNamed("game::PluginsStreamSize", {registry, 0x1000}), 0u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::PluginsWriteExtension", {registry, stream, 0x1000}), registry);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  // Even without plugins a chunk of id 3 with an empty body is written, and reading it back
  // succeeds.
  EXPECT_EQ(bytes, ChunkBytes().Open(3).Close().bytes());
  EXPECT_EQ(ReadExtension(bytes, 0x1000), registry);
  EXPECT_TRUE(seen.empty());
}

TEST_F(PluginsWriteExtension, WritesOneSubChunkPerPluginWithAPositiveSize) {
  ASSERT_EQ(OpenRegistries(), 1u);
  const uint32_t object = Allocate(0x60);
  AddStreamed(registry, 4, 0x30, 0);
  AddStreamed(registry, 4, 0x31, 1);
  AddStreamed(registry, 4, 0x32, 2);
  AddStreamed(registry, 4, 0x33, 3);
  stream_sizes[0] = 3;
  stream_sizes[1] = 0;
  stream_sizes[2] = -5;
  stream_sizes[3] = 2;
  // A sub-chunk costs its data plus a 12-byte header, so this comes to 29. Plugins 1 and 2, with
  // sizes 0 and -5, add nothing, and the header of the enclosing chunk is not counted.
  EXPECT_EQ(CallNamed("game::PluginsStreamSize", {registry, object}), 3u + 12 + 2 + 12);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::PluginsWriteExtension", {registry, stream, object}), registry);
  const std::vector<uint8_t> a(3, 0xA0);
  const std::vector<uint8_t> d(2, 0xA3);
  EXPECT_EQ(CloseMemory(stream),
            ChunkBytes().Open(3).Chunk(0x30, a).Chunk(0x33, d).Close().bytes());
  // The writers of plugins 1 and 2 are not called at all, so no empty sub-chunks appear.
  EXPECT_EQ(seen, (std::vector<std::string>{"write 0 3", "write 3 2"}));
}

TEST_F(PluginsReadExtension, SkipsSubChunksOfUnknownIdsThenRunsThePostReads) {
  ASSERT_EQ(OpenRegistries(), 1u);
  // Large enough for the base of 0x40 and both plugins, which end at 0x48; the reader really
  // stores into it.
  const uint32_t object = Allocate(0x60);
  const uint32_t offset = AddStreamed(registry, 4, 0x30, 0);
  ASSERT_EQ(CallNamed("game::PluginRegistrySetPostReadFn", {registry, 0x30, fns[0].post_read}),
            offset);
  Add(registry, 4, 0x31, 1);  // no reader: its data is skipped too
  const std::vector<uint8_t> unknown = {1, 2, 3, 4, 5};
  const std::vector<uint8_t> mine = {0x11, 0x22, 0x33, 0x44};
  const std::vector<uint8_t> bytes = ChunkBytes()
                                         .Open(3)
                                         .Chunk(0x999, unknown)
                                         .Chunk(0x31, unknown)
                                         .Chunk(0x30, mine)
                                         .Close()
                                         .Word(0xFEEDFACE)
                                         .bytes();
  // Opened here instead of through ReadExtension, because the word behind the chunk is read
  // afterwards to check the position.
  const uint32_t stream = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::PluginsReadExtension", {registry, stream, object}), registry);
  EXPECT_EQ(GuestBytes(object + offset, 4), mine);
  // One read for three sub-chunks, and the post-read comes after it although its plugin's data was
  // last in the chunk.
  EXPECT_EQ(seen, (std::vector<std::string>{"read 0 4", "post-read 0 40"}));
  // The stream stands right behind the chunk.
  const Guest<u32> word = Plant<u32>(0);
  EXPECT_EQ(CallNamed("game::StreamRead", {stream, word.address, 4}), 4u);
  EXPECT_EQ(env()[word], 0xFEEDFACEu);
  Close(stream);
}

TEST_F(PluginsReadExtension, AcceptsVersionsFrom31000To33002) {
  ASSERT_EQ(OpenRegistries(), 1u);
  const struct {
    uint32_t version;
    // The limits themselves are accepted; the cases just outside them, one below and one above,
    // are refused with an error.
    bool accepted;
  } cases[] = {{0x31000, true}, {0x33002, true}, {0x30FFF, false}, {0x33003, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = ChunkBytes().Open(3, c.version).Close().bytes();
    EXPECT_EQ(ReadExtension(bytes, 0x1000), c.accepted ? registry : 0u) << std::hex << c.version;
    EXPECT_EQ(TakeError(), c.accepted ? kNoError : Error(0, 0x80000004)) << std::hex << c.version;
  }
}

TEST_F(PluginsReadExtension, ASubChunkRunningPastItsChunkEndsTheReadBeforeItsData) {
  ASSERT_EQ(OpenRegistries(), 1u);
  const uint32_t object = Allocate(0x60);
  AddStreamed(registry, 4, 0x30, 0);
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  // The outer sizes matter: 16 holds a 12-byte header and 4 bytes of data, so a claim of 30 does
  // not fit. In the wrapping case 0xFFFFFFF8 + 12 is 4 in 32 bits, which would seem to fit. In the
  // last case 20 - (12 + 4) leaves 4 bytes, too few for another header.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // The sub-chunk claims 30 bytes in a chunk of 16.
      {"too long", ChunkBytes()
                       .Header(3, 16, testing::PackedVersion(0x33002, 0xFFFF))
                       .Header(0x30, 30, testing::PackedVersion(0x33002, 0xFFFF))
                       .Bytes(four)
                       .Bytes(std::vector<uint8_t>(40))
                       .bytes()},
      // A length near 4 GB that would wrap 12 + length.
      {"wrapping", ChunkBytes()
                       .Header(3, 16, testing::PackedVersion(0x33002, 0xFFFF))
                       .Header(0x30, 0xFFFFFFF8, testing::PackedVersion(0x33002, 0xFFFF))
                       .Bytes(four)
                       .bytes()},
      // Less than a header left.
      {"short", ChunkBytes()
                    .Header(3, 5, testing::PackedVersion(0x33002, 0xFFFF))
                    .Bytes(std::vector<uint8_t>(12))
                    .bytes()},
      // A first sub-chunk that leaves 4 bytes.
      {"remainder", ChunkBytes()
                        .Header(3, 20, testing::PackedVersion(0x33002, 0xFFFF))
                        .Chunk(0x999, four)
                        .Bytes(std::vector<uint8_t>(12))
                        .bytes()},
  };
  for (const auto& c : cases) {
    seen.clear();
    EXPECT_EQ(ReadExtension(c.bytes, object), 0u) << c.name;
    EXPECT_EQ(TakeError(), Error(0, 0x8000001A)) << c.name;
    // The length is checked before any reader runs, so the object stays untouched.
    EXPECT_TRUE(seen.empty()) << c.name;
    // Skipping walks the same headers and must refuse the same bytes. It needs a fresh stream, as
    // the first one is already used up and closed.
    const uint32_t stream = OpenMemoryRead(c.bytes);
    EXPECT_EQ(CallNamed("game::PluginsSkipExtension", {registry, stream}), 0u) << c.name;
    EXPECT_EQ(TakeError(), Error(0, 0x8000001A)) << c.name;
    Close(stream);
  }
}

TEST_F(PluginsReadExtension, AFailingPostReadEndsTheRead) {
  ASSERT_EQ(OpenRegistries(), 1u);
  Add(registry, 4, 0x30, 0);
  Add(registry, 4, 0x31, 1);
  CallNamed("game::PluginRegistrySetPostReadFn", {registry, 0x30, fns[0].post_read});
  CallNamed("game::PluginRegistrySetPostReadFn", {registry, 0x31, fns[1].post_read});
  // The chunk is empty and the plugins have no readers, yet post-reads run. Plugin 0 fails, so
  // plugin 1's is not reached.
  failing_post_read = 0;
  EXPECT_EQ(ReadExtension(ChunkBytes().Open(3).Close().bytes(), 0x1000), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"post-read 0 40"}));
}

TEST_F(PluginsSkipExtension, PassesOverEverySubChunk) {
  ASSERT_EQ(OpenRegistries(), 1u);
  AddStreamed(registry, 4, 0x30, 0);
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  // The chunk of id 1 in front has to be passed over to find the one of id 3. The trailing word 9
  // shows where the stream ends up.
  const std::vector<uint8_t> bytes = ChunkBytes()
                                         .Chunk(1, four)
                                         .Open(3)
                                         .Chunk(0x30, four)
                                         .Chunk(0x31, four)
                                         .Close()
                                         .Word(9)
                                         .bytes();
  const uint32_t stream = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::PluginsSkipExtension", {registry, stream}), registry);
  const Guest<u32> word = Plant<u32>(0);
  EXPECT_EQ(CallNamed("game::StreamRead", {stream, word.address, 4}), 4u);
  EXPECT_EQ(env()[word], 9u);
  // Id 0x30 has a reader, but skipping does not call it.
  EXPECT_TRUE(seen.empty());
  Close(stream);
}

TEST_F(PluginCallSelectFn, CallsTheSelectFunctionOfTheId) {
  ASSERT_EQ(OpenRegistries(), 1u);
  Add(registry, 4, 0x30, 0);
  Add(registry, 4, 0x31, 1);
  // Answers with the plugin's offset, 0x44 for the second one; the unknown id 0x77 gives
  // kMinusOne.
  EXPECT_EQ(CallNamed("game::PluginRegistrySetSelectFn", {registry, 0x31, fns[1].select}), 0x44u);
  EXPECT_EQ(CallNamed("game::PluginRegistrySetSelectFn", {registry, 0x77, fns[1].select}),
            kMinusOne);
  EXPECT_EQ(CallNamed("game::PluginCallSelectFn", {registry, 0x31, 0x1000, 7}), registry);
  EXPECT_EQ(CallNamed("game::PluginCallSelectFn", {registry, 0x31, 0x1000, 8}), 0u);
  // Plugin 0 has no select function set, so the answer is 0 without a call. The refusal for data 8
  // differs from this by its line in `seen`.
  EXPECT_EQ(CallNamed("game::PluginCallSelectFn", {registry, 0x30, 0x1000, 7}), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"select 1 7", "select 1 8"}));
}

TEST_F(PluginRegistriesClose, ThenOpenLeavesEveryRegistryAtItsBaseSize) {
  // Runs once with each hook setting, so that both ways of allocating entries go through a close
  // and a second opening.
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    InstallHooks(flags);
    ASSERT_EQ(OpenRegistries(), 1u);
    EXPECT_EQ(Add(registry, 8, 1), 0x40u);
    EXPECT_EQ(Add(registry, 8, 2), 0x48u);
    EXPECT_EQ(Add(other, 4, 1), 0x20u);
    CloseRegistries();
    EXPECT_EQ(env().Load<u32>(game::kPluginEntryPool), 0u);
    EXPECT_EQ(env().Load<u32>(game::kPluginRegistryList), 0u);
    for (uint32_t at : {registry, other}) {
      // Back from 0x50 to 0x40 and from 0x24 to 0x20. The registries themselves lie outside the
      // pool, so the close has to reset their fields.
      EXPECT_EQ(Registry(at).object_size(), Registry(at).base_size());
      EXPECT_EQ(Registry(at).first_entry(), 0u);
      EXPECT_EQ(Registry(at).last_entry(), 0u);
    }
    ASSERT_EQ(OpenRegistries(), 1u);
    EXPECT_EQ(env().Load<u32>(game::kPluginRegistryCount), 0u);
    // With the registry reset, its first plugin again lands right at the base.
    EXPECT_EQ(Add(registry, 4, 1), 0x40u);
    // Closed within the round, so the next one installs its hooks while nothing is open.
    CloseRegistries();
  }
  // The unpooled round freed every entry and the list: the hook fixture finds no leak.
}

}  // namespace
}  // namespace qv::plugin_registries_test
