// The texture effect table's chunk over the engine's memory streams: a table with one
// entry of each kind read and written back byte for byte, what the reader makes of it, the
// reader's bounds on a chunk whose numbers do not fit, animations of many frames, and the
// texture load from a folder.

#include "game/shell/texture_effect_stream.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/testing/memory_streams.h"
#include "game/common/guest_text.h"
#include "game/shell/anim_textures.h"
#include "game/shell/mirror_textures.h"
#include "game/shell/proc_textures.h"
#include "game/shell/testing/texture_effect_fixture.h"
#include "game/shell/texture_effects.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::texture_effect_stream_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::GameFixture;
using testing::TextureEffectFixture;

constexpr u32 kId = 0x01000000;

u32 Bits(f32 f) {
  return std::bit_cast<u32>(f);
}

std::vector<u8> Name(const std::string& text) {
  std::vector<u8> bytes(text.begin(), text.end());
  bytes.push_back(0);
  ChunkBytes b;
  b.Word(static_cast<u32>(bytes.size())).Bytes(bytes);
  return b.bytes();
}

std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<u8> LeWords(std::initializer_list<u32> words) {
  ChunkBytes b;
  b.Words(words);
  return b.bytes();
}

// The records of a table with one entry of each kind, and one of a kind the table does not
// know: their sizes as the writer counts them.
std::vector<std::vector<u8>> EachKind() {
  std::vector<u8> matrix(52, 0);
  const f32 rows[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 5, 6, 7};
  for (u32 i = 0; i < 12; ++i) std::memcpy(matrix.data() + 4 * i, &rows[i], 4);
  ChunkBytes m;
  m.Open(13).Open(1).Bytes(matrix).Close().Close();
  return {
      LeWords({12, kId, 0}),
      Join({LeWords({20, kId + 1, 1}), Name("abc")}),
      Join({LeWords({50, kId + 2, 2}), Name("anim"), LeWords({2, 13}), Name("a"), Name("bb"),
            LeWords({30, 1})}),
      Join({LeWords({25, kId + 3, 4}), Name("pond"), LeWords({45})}),
      Join({LeWords({21, kId + 4, 8}), Name("rain")}),
      Join({LeWords({118, kId + 5, 16}), Name("glass"),
            LeWords({Bits(2.0f), Bits(3.0f), Bits(1.0f), Bits(2.0f), Bits(3.0f)}), m.bytes()}),
      Join({LeWords({21, kId + 6, 3}), Name("what")}),
  };
}

std::vector<u8> Chunk(u32 count, const std::vector<std::vector<u8>>& records) {
  ChunkBytes b;
  b.Open(kTextureEffectChunk).Word(count);
  for (const auto& r : records) b.Bytes(r);
  return b.Close().bytes();
}

// The table over memory streams (game/shell/testing/texture_effect_fixture.h), whose heap
// holds what it held before once the table is cleared.
class TextureEffectStreams : public TextureEffectFixture {
 protected:
  void SetUp() override {
    TextureEffectFixture::SetUp();
    // The stream module keeps the block of its first stream.
    CloseWrite(OpenWrite());
    baseline = LiveBlocks();
  }
  void TearDown() override {
    Call("game::TextureEffectClear");
    EXPECT_EQ(LiveBlocks(), baseline);
    TextureEffectFixture::TearDown();
  }
  Env E() { return env(); }
  u32 Call(const char* name, auto... args) {
    return CallThiscall(testing::SymbolNamed(name), table, args...);
  }
  std::vector<u8> Written() {
    const u32 out = OpenWrite();
    EXPECT_EQ(Call("game::TextureEffectStreamWrite", out), 1u);
    return CloseWrite(out);
  }
  void Read(const std::vector<u8>& bytes) {
    const u32 in = OpenRead(bytes);
    EXPECT_EQ(Call("game::TextureEffectStreamRead", in), 1u);
    Close(in);
  }
  std::vector<u32> Entries() {
    std::vector<u32> at;
    for (u32 e = E().Load<u32>(table + 4); e != 0; e = E().Load<u32>(e + 20)) at.push_back(e);
    return at;
  }
  std::vector<u32> Ids() {
    std::vector<u32> ids;
    for (u32 e : Entries()) ids.push_back(E().Load<u32>(e));
    return ids;
  }
  std::string TextureName(u32 texture) { return texture != 0 ? Text(texture + 16) : "(none)"; }
  AnimTextureState Anim(u32 entry) {
    const u32 holder = E().Load<u32>(entry + 16);
    return E()[Guest<AnimTextureState>{E()[Guest<AnimTextureHolder>{holder}].state()}];
  }
  u32 Held(u32 entry) { return E().Load<u32>(E().Load<u32>(entry + 16) + 4); }
  std::vector<std::string> FrameNames(u32 entry) {
    std::vector<std::string> names;
    for (u32 n = Anim(entry).frames(); n != 0; n = E()[Guest<AnimTextureFrame>{n}].next()) {
      names.push_back(TextureName(E()[Guest<AnimTextureFrame>{n}].texture()));
    }
    return names;
  }

  u32 baseline = 0;
};

TEST_F(TextureEffectStreams, TextureEffectStreamOfAnEmptyTableIsACountOfZero) {
  const std::vector<u8> bytes = Written();
  EXPECT_EQ(bytes, Chunk(0, {}));
  Call("game::TextureEffectAdd");
  Read(bytes);
  EXPECT_TRUE(Entries().empty());
  // Without a stream nothing is written and nothing read.
  EXPECT_EQ(Call("game::TextureEffectStreamWrite", 0u), 0u);
  EXPECT_EQ(Call("game::TextureEffectStreamRead", 0u), 1u);
}

TEST_F(TextureEffectStreams, TextureEffectStreamOfEachKindReadsBackAndWritesTheSameBytes) {
  const std::vector<u8> bytes = Chunk(7, EachKind());
  Read(bytes);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId, kId + 1, kId + 2, kId + 3, kId + 4, kId + 5, kId + 6}));
  const std::vector<u32> e = Entries();
  const char* names[] = {"(none)", "abc", "anim", "pond", "rain", "glass", "what"};
  for (u32 i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(E().Load<u32>(e[i] + 8)), names[i]);
    EXPECT_EQ(TextureName(E().Load<u32>(e[i] + 12)), names[i]);
  }
  // Mipmapped textures from the scene's image folder.
  EXPECT_EQ(E().Load<u8>(E().Load<u32>(e[1] + 12) + 80), 4u);
  EXPECT_EQ(log.front(), "path lvl\\tex");
  // The animation's frames, index table, rate and mode as read.
  const AnimTextureState anim = Anim(e[2]);
  EXPECT_EQ(u32{anim.count()}, 2u);
  EXPECT_EQ(FrameNames(e[2]), (std::vector<std::string>{"a", "bb"}));
  EXPECT_EQ(E().Load<u32>(anim.frame_index() + 4), 1u);
  EXPECT_EQ(u32{anim.rate()}, 30u);
  EXPECT_EQ(u32{anim.mode()}, 1u);
  EXPECT_EQ(u32{E()[Guest<RippleState>{E().Load<u32>(Held(e[3]) + 4)}].period()}, 45u);
  const MirrorState mirror = E()[Guest<MirrorState>{Held(e[5])}];
  EXPECT_EQ(f32{mirror.width()}, 2.0f);
  EXPECT_EQ(f32{mirror.centre_z()}, 3.0f);
  EXPECT_EQ(E().Load<f32>(mirror.Address() + kMirrorMatrix + 48), 5.0f);
  // Kinds without a state, the unknown one among them.
  EXPECT_EQ(E().Load<u32>(e[1] + 16), 0u);
  EXPECT_EQ(E().Load<u32>(e[6] + 16), 0u);
  EXPECT_EQ(Written(), bytes);
  EXPECT_EQ(E().Load<u32>(table + 8), 7u);
  EXPECT_EQ(E().Load<u32>(table + 12), 0u);
}

// What the reader built is what the level's update steps: the animation by its tick, the
// ripple, the rain and the mirror by their updates, each at its own entry.
TEST_F(TextureEffectStreams, TextureEffectStreamReadBackEntriesAreSteppedByTheUpdate) {
  Read(Chunk(7, EachKind()));
  Read(Written());
  const std::vector<u32> e = Entries();
  ASSERT_EQ(e.size(), 7u);
  std::vector<std::pair<std::string, u32>> stepped;
  Fake<u32(u32, u32), Convention::kThiscall> tick{sym::game::AnimTextureTickEntry.address,
                                                  [&](u32 self, u32 entry) {
                                                    EXPECT_EQ(self, table);
                                                    stepped.emplace_back("tick", entry);
                                                    return 1u;
                                                  }};
  Fake<void(u32, u32, u32), Convention::kThiscall> update{
      sym::game::ProcTextureUpdateEntry.address, [&](u32 self, u32 sub, u32 entry) {
        EXPECT_EQ(self, table);
        stepped.emplace_back("update " + std::to_string(sub), entry);
      }};
  Call("game::TextureEffectUpdateAll");
  EXPECT_EQ(stepped,
            (std::vector<std::pair<std::string, u32>>{
                {"tick", e[2]}, {"update 0", e[3]}, {"update 1", e[4]}, {"update 2", e[5]}}));
  // Each stepped entry holds the state its kind was read into.
  for (const u32 i : {2u, 3u, 4u, 5u}) EXPECT_NE(E().Load<u32>(e[i] + 16), 0u) << i;
}

TEST_F(TextureEffectStreams, TextureEffectStreamReadEndsAtARecordThatDoesNotFit) {
  const std::vector<std::vector<u8>> r = EachKind();
  auto with = [&](size_t at, std::vector<u8> record) {
    std::vector<std::vector<u8>> records(r.begin(), r.begin() + static_cast<long>(at));
    records.push_back(std::move(record));
    return records;
  };
  std::vector<u8> unterminated = LeWords({20, kId + 1, 1, 4});
  for (char c : std::string("abcd")) unterminated.push_back(static_cast<u8>(c));
  // The header promises the whole table; the stream ends inside the animation's name.
  std::vector<u8> cut = Chunk(7, r);
  cut.resize(12 + 4 + r[0].size() + r[1].size() + 20);
  const struct {
    const char* what;
    std::vector<u8> bytes;
    std::vector<u32> ids;
  } cases[] = {
      {"a count past the records",
       Chunk(100, r),
       {kId, kId + 1, kId + 2, kId + 3, kId + 4, kId + 5, kId + 6}},
      {"a negative count", Chunk(0xFFFFFFFF, r), {}},
      {"a name of length 0", Chunk(3, with(2, LeWords({20, kId + 2, 1, 0}))), {kId, kId + 1}},
      {"a name past the payload",
       Chunk(3, with(2, LeWords({20, kId + 2, 1, 0x7FFFFFF0}))),
       {kId, kId + 1}},
      {"a frame count past the payload",
       Chunk(3,
             with(2, Join({LeWords({50, kId + 2, 2}), Name("anim"), LeWords({0x40000000, 13})}))),
       {kId, kId + 1}},
      {"a frame name past the payload",
       Chunk(3, with(2, Join({LeWords({50, kId + 2, 2}), Name("anim"), LeWords({2, 13}), Name("a"),
                              LeWords({99})}))),
       {kId, kId + 1}},
      {"a mirror without its matrix",
       Chunk(6,
             with(5, Join({LeWords({118, kId + 5, 16}), Name("glass"), LeWords({0, 0, 0, 0, 0})}))),
       {kId, kId + 1, kId + 2, kId + 3, kId + 4}},
      {"a payload cut short", cut, {kId, kId + 1}},
      {"a name without its terminator", Chunk(1, {unterminated}), {kId + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read(c.bytes);
    EXPECT_EQ(Ids(), c.ids);
    Call("game::TextureEffectClear");
    EXPECT_EQ(LiveBlocks(), baseline);
  }
  Read(Chunk(1, {unterminated}));
  EXPECT_EQ(Text(E().Load<u32>(Entries()[0] + 8)), "abc");
}

TEST_F(TextureEffectStreams, TextureEffectStreamWritesEveryFrameOfALongAnimation) {
  // 33 frames, one of them without a texture: every frame has its name, the empty one its
  // terminator alone, and t counts them all.
  std::vector<u8> frames;
  u32 t = 0;
  for (u32 i = 0; i < 33; ++i) {
    const std::string name = i == 7 ? "" : "f" + std::to_string(i);
    const std::vector<u8> n = Name(name);
    frames.insert(frames.end(), n.begin(), n.end());
    t += static_cast<u32>(n.size());
  }
  const std::vector<u8> record = Join(
      {LeWords({32 + 5 + t, kId, 2}), Name("anim"), LeWords({33, t}), frames, LeWords({20, 0})});
  const std::vector<u8> bytes = Chunk(1, {record});
  Read(bytes);
  const std::vector<std::string> names = FrameNames(Entries()[0]);
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names[7], "(none)");
  EXPECT_EQ(names[32], "f32");
  EXPECT_EQ(Written(), bytes);
}

TEST_F(TextureEffectStreams, TextureLoadFromFolderSwitchesMipmapsOnWhereTheyAreOff) {
  const u32 name = PlantText("water");
  const struct {
    u32 load, generate;
    std::vector<std::string> log;
  } cases[] = {
      {1, 1, {"path lvl\\tex", "read water"}},
      {0, 1, {"path lvl\\tex", "load mipmaps 1", "read water"}},
      {0, 0, {"path lvl\\tex", "load mipmaps 1", "generate mipmaps 1", "read water"}},
  };
  for (const auto& c : cases) {
    load_mipmaps = c.load;
    generate_mipmaps = c.generate;
    log.clear();
    const u32 texture = Call("game::TextureLoadFromFolder", folder, name);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(E().Load<u32>(texture + 80), 0x11223304u);
  }
  EXPECT_EQ(Call("game::TextureLoadFromFolder", folder, PlantText("")), 0u);
}

}  // namespace
}  // namespace qv::game::texture_effect_stream_test
