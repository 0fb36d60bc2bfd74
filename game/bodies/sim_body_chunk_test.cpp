// The level's body chunk written into and read back from engine memory streams: its
// layout and size, the body record of each level data version, the list words the read
// leaves, and reads that fail part way. The model build, the frame matrix and the
// texture streams are fakes; the rest is the bodies' and the engine's own.

#include "game/bodies/sim_body_chunk.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "game/bodies/testing/body_list_fixture.h"
#include "game/testing/stream_bytes.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"

namespace qv::game::sim_body_chunk_test {
namespace {

using qv::testing::ChunkBytes;
using testing::BodyListFixture;
using testing::kBody;
using testing::kBodyChunkTypeValue;
using testing::kFixedFirst;
using testing::kListWorld;
using testing::kSerialFirst;

// The input bytes sit above the three small areas below, which lie at least 0x100 bytes apart. A
// chunk copied here grows upward, away from the stream descriptor, the result of a close and the
// scratch word.
constexpr u32 kStreamBytes = kBody + 0x40000;
constexpr u32 kStreamData = kBody + 0x3F000;
constexpr u32 kClosed = kBody + 0x3F100;
constexpr u32 kWordAt = kBody + 0x3F200;
// The guest word the record read looks at to decide which trailing fields are present. SetUp puts
// 0x1013 there, and a test of older data stores its own version over it.
constexpr u32 kLevelVersion = 0x2D308C;

// Lets the engine's own streams run over guest memory while the model and texture work is faked
// and logged, so a test can compare bytes, call arguments and block counts.
class BodyChunk : public BodyListFixture {
 protected:
  void SetUp() override {
    BodyListFixture::SetUp();
    PlantImageData(qv::testing::StreamImageData());
    // The streams opened by the helpers below come from this module, so it has to open before the
    // first StreamOpen and close after the last stream.
    ASSERT_EQ(CallCdecl<u32>(sym::game::StreamModuleOpen.address, kEngineGlobals,
                             qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    env().Store<u32>(kLevelVersion, 0x1013);
    // The fake writes a real chunk of type 6 with the texture word as payload, so each texture
    // takes 12 + 4 = 16 bytes in the output. It returns 0 when the header is refused and otherwise
    // the result of the payload write, so a refused write reaches the caller.
    Add<u32(u32, u32)>("game::TextureStreamWrite", [this](Env& e, u32 texture, u32 stream) {
      Log("TextureStreamWrite", {texture});
      e.Store<u32>(kWordAt, texture);
      if (e.Call(sym::game::StreamWriteChunkHeader, stream, 6u, 4u, 0x33002u, 0xFFFFu) == 0) {
        return 0u;
      }
      return e.Call(sym::game::StreamWrite, stream, kWordAt, 4u);
    });
    // Reads only the payload word, so the chunk header must already be consumed. The scratch word
    // is zeroed first, so that a read that gets nothing returns 0 and not the word of an earlier
    // call.
    Add<u32(u32)>("game::TextureStreamRead", [](Env& e, u32 stream) {
      e.Store<u32>(kWordAt, 0);
      e.Call(sym::game::StreamRead, stream, kWordAt, 4u);
      return e.Load<u32>(kWordAt);
    });
    // The count goes up before the comparison, so refuse_build = 2 fails the second build, and 0
    // matches no build because the first one is already number 1.
    Add<u32(u32, u32)>("game::SimBodyBuildModel", [this](u32 world, u32 body) {
      Log("BuildModel", {world, body});
      return ++builds == refuse_build ? 0u : body;
    });
    Add<void(u32, u32)>("game::SimBodySetFrameMatrix", [this](u32 body, u32 matrix) {
      Log("SetFrameMatrix", {body, matrix});
    });
    // The texture is read from the body at the time of the call, so the log also shows that it was
    // assigned before being applied.
    Add<void(u32)>("game::SimBodyApplyTexture", [this](Env& e, u32 body) {
      Log("ApplyTexture", {body, u32{e[Guest<SimBody>{body}].texture()}});
    });
  }
  void TearDown() override {
    // The module is closed while the guest environment still stands, since the base TearDown runs
    // after it.
    CallCdecl<u32>(sym::game::StreamModuleClose.address, kEngineGlobals,
                   qv::testing::kStreamModuleBlockOffset, 4u);
    BodyListFixture::TearDown();
  }

  // Opens a read stream described by an address and a length. The bytes are placed at the same
  // address on each call, so a second open overwrites the input of the first; finish with one
  // stream before opening the next. The caller closes the stream.
  u32 OpenRead(const std::vector<u8>& bytes) {
    std::memcpy(mem + kStreamBytes, bytes.data(), bytes.size());
    env().Store<u32>(kStreamData, kStreamBytes);
    env().Store<u32>(kStreamData + 4, static_cast<u32>(bytes.size()));
    return CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory}, u32{kStreamRead},
                          kStreamData);
  }
  // The 0 means that no descriptor is wanted back, unlike the close in WriteChunk, which needs the
  // address and length of the written buffer.
  void Close(u32 stream) { CallCdecl<u32>(sym::game::StreamClose.address, stream, 0u); }

  // Writes the chunk of the list as it is into a memory stream and gives its bytes.
  std::vector<u8> WriteChunk(u32 expected_result = 1) {
    // With address and length both 0 the stream starts without a buffer and makes its own, whose
    // place and size are known only after the close.
    env().Store<u32>(kStreamData, 0);
    env().Store<u32>(kStreamData + 4, 0);
    const u32 stream = CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory},
                                      u32{kStreamWrite}, kStreamData);
    EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyLevelChunkWrite.address, stream), expected_result);
    CallCdecl<u32>(sym::game::StreamClose.address, stream, kClosed);
    // The close has stored the buffer's address at kClosed and its length in the next word. The
    // bytes are copied out before the buffer is released, because the block belongs to the caller
    // from here on.
    const u32 buffer = Word(kClosed);
    std::vector<u8> bytes(mem + buffer, mem + buffer + Word(kClosed + 4));
    env().Call(GuestFn<void(u32)>{Word(kMemoryFunctions + 4)}, buffer);
    return bytes;
  }

  // The bytes must start at the chunk header, since the routine under test finds the chunk itself.
  // The stream is closed on failure as well as on success.
  u32 ReadChunk(const std::vector<u8>& bytes) {
    const u32 stream = OpenRead(bytes);
    const u32 result = CallCdecl<u32>(sym::game::SimBodiesStreamRead.address, stream, kListWorld);
    Close(stream);
    return result;
  }

  // Both are used by the SimBodyBuildModel fake. A test that runs several reads has to reset
  // builds before each one, or the number to refuse no longer matches.
  u32 builds = 0;
  u32 refuse_build = 0;
};

// Copies the word instead of casting the pointer, because some offsets are unaligned: the blend
// words of a record follow a single pattern byte. The caller must keep at + 4 within the vector.
u32 WordOf(const std::vector<u8>& b, size_t at) {
  u32 w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

// A stored body record: `colours` colours, `elements` elements, the fields of the version.
std::vector<u8> StoredRecord(u32 colours, u32 elements, u32 version) {
  // The fixed part is 148 bytes, with the element count at 32, the colour count at 36 and the
  // table word at 40. Then come 4 bytes per colour, 60 per element, a 64-byte matrix and 0, 4, 9
  // or 17 bytes of mode fields, depending on the version.
  testing::Bytes b;
  b.F(1.5f).F(2.5f);
  b.Fill(6, 0x100);  // box, growth
  b.U(elements);
  b.B(static_cast<u8>(colours)).B(0).B(0).B(0);
  // An address from the time of writing means nothing to the reader, so the value is one that
  // cannot pass for the table that was read.
  b.U(0xDEADBEEF);  // the stored table word
  b.Fill(6, 0x200);
  // The origin is not zero here so that a test can see the reader clear it.
  b.F(3.0f).F(-4.0f).F(5.0f);  // origin
  b.B(9).B(0).B(0).B(0);
  b.Fill(9, 0x300);
  b.B(1).B(0).B(0).B(0);
  b.Fill(6, 0x400);
  for (u32 i = 0; i < colours; ++i) b.U(0x01020304 + i);
  for (u32 e = 0; e < elements; ++e) {
    b.Fill(9, 0x500);
    // The x position differs per element: element 2 has 3.0, which shows that the elements are
    // read in order and at the right stride.
    b.F(1.0f + e).F(2.0f).F(3.0f);
    b.B(1).B(2).B(3).B(4).B(5).B(0).H(200).U(1);
  }
  // Indices 0, 5, 10 and 15 are 1, which makes the identity matrix; byte offset 20 is index 5.
  for (u32 i = 0; i < 16; ++i) b.F(i % 5 == 0 ? 1.0f : 0.0f);
  // Each version adds to the fields of the one before: 4 bytes from 0x1006, 5 more from 0x100B and
  // 8 more from 0x1013.
  if (version >= 0x1006) b.U(1);
  if (version >= 0x100B) b.U(2).B(3);
  if (version >= 0x1013) b.U(7).U(8);
  return b.b;
}

// A fixed body is spawned between two serial ones, so the writer has to step over it both in the
// count and in the records. The two templates differ in element and colour counts, which makes a
// wrong stride visible.
TEST_F(BodyChunk, TheChunkHoldsTheSerialBodiesThenTheirTextures) {
  PlantTemplate(2, 3);
  const u32 first = Spawn();
  SpawnFixed();
  PlantTemplate(1, 1);
  const u32 second = Spawn();
  BodyOf(first).texture() = 0x7E01;
  BodyOf(second).texture() = 0x7E02;
  // A non-zero origin on both bodies shows that the writer clears it in the live body. The
  // comparison with guest memory further down holds only if the clearing comes before the bytes go
  // out.
  for (u32 n : {first, second}) BodyOf(n).origin_x() = 6.0f;
  BodyOf(first).pattern() = 4;
  BodyOf(first).src_blend() = 2;
  const std::vector<u8> bytes = WriteChunk();

  // 233 is the id (4), the fixed record (148), the matrix (64) and the mode fields (17). With the
  // count word the size is 4 + 466 + 132 + 64 = 666.
  const u32 size = 4 + 233 * 2 + (4 * 3 + 60 * 2) + (4 * 1 + 60 * 1);
  EXPECT_EQ(WordOf(bytes, 0), kBodyChunkTypeValue);
  EXPECT_EQ(WordOf(bytes, 4), size);
  EXPECT_EQ(WordOf(bytes, 8), qv::testing::PackedVersion(0x33002, 0xFFFF));
  EXPECT_EQ(WordOf(bytes, 12), 2u);
  // The texture chunks follow the body chunk and are not part of its declared size: 12 + 666 + 2 *
  // 16 = 710 bytes in all.
  ASSERT_EQ(bytes.size(), 12 + size + 2 * (12 + 4));
  EXPECT_EQ(f32{BodyOf(first).origin_x()}, 0.0f) << "zeroed in the body";
  size_t at = 16;
  for (u32 node : {first, second}) {
    const SimBody b = BodyOf(node);
    EXPECT_EQ(WordOf(bytes, at), u32{Node(node).id()});
    EXPECT_EQ(std::memcmp(bytes.data() + at + 4, mem + b.Address(), 148), 0);
    at += 4 + 148;
    const u32 colours = 4 * u32{b.colour_count()};
    EXPECT_EQ(std::memcmp(bytes.data() + at, mem + b.colour_table(), colours), 0);
    at += colours;
    const u32 elements = 60 * b.element_count();
    EXPECT_EQ(std::memcmp(bytes.data() + at, mem + b.elements().Get().address, elements), 0);
    at += elements;
    EXPECT_EQ(std::memcmp(bytes.data() + at, mem + b.world_matrix().address, 64), 0);
    at += 64;
    // The 17 mode bytes are the instance and billboard words, the pattern byte at 8, and the
    // source and destination blend words at 9 and 13.
    EXPECT_EQ(u32{bytes[at + 8]}, u32{b.pattern()});
    EXPECT_EQ(WordOf(bytes, at + 9), u32{b.src_blend()});
    at += 17;
  }
  // After the last record comes the first texture chunk, with its payload 12 bytes in. The second
  // chunk starts at 16, so its payload is at 28.
  EXPECT_EQ(WordOf(bytes, at), 6u);
  EXPECT_EQ(WordOf(bytes, at + 12), 0x7E01u);
  EXPECT_EQ(WordOf(bytes, at + 28), 0x7E02u);
  EXPECT_EQ(CallsOf("TextureStreamWrite"), (std::vector<std::vector<u32>>{{0x7E01}, {0x7E02}}));
  DestroyAll();
}

// A callback stream stands in for the memory stream, so that each single write can be counted and
// refused.
TEST_F(BodyChunk, TheWriterStopsAtTheFirstRefusedWrite) {
  PlantTemplate(2);
  Spawn();
  u32 writes = 0;
  u32 refuse = 0;  // the write refused, 0 for none
  // Both counters are captured by reference, so the loop below steers the fake simply by changing
  // refuse. A return of 0 is the refusal.
  testing::Fake<u32(u32, u32, u32)> write(
      [&](u32, u32, u32) { return ++writes == refuse ? 0u : 1u; });
  env().Store<u32>(kStreamData, 0);
  env().Store<u32>(kStreamData + 4, 0);
  // Only the write slot of the callback descriptor is filled; the slots beside it stay 0, as this
  // stream is only written to and closed.
  env().Store<u32>(kStreamData + 8, write.address());
  env().Store<u32>(kStreamData + 12, 0);
  env().Store<u32>(kStreamData + 16, 0);
  const u32 stream = CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamCallbacks},
                                    u32{kStreamWrite}, kStreamData);
  ASSERT_NE(stream, 0u);
  const u32 chunk_write = sym::game::SimBodyLevelChunkWrite.address;
  // The first run refuses nothing and finds out how many writes a full chunk takes, which sets the
  // range of the loop.
  ASSERT_EQ(CallCdecl<u32>(chunk_write, stream), 1u);
  const u32 all = writes;
  EXPECT_GE(all, 12u) << "header, count, id, nine fields, texture";
  // Refuses write 1, then 2, and so on to the last. Each time the routine must return 0 with
  // exactly that many writes made, so the count restarts for each round.
  for (refuse = 1; refuse <= all; ++refuse) {
    writes = 0;
    EXPECT_EQ(CallCdecl<u32>(chunk_write, stream), 0u) << refuse;
    EXPECT_EQ(writes, refuse) << "nothing written after the refusal";
  }
  Close(stream);
  DestroyAll();
}

// The fixed body adds neither a record nor a texture, leaving the 12-byte header and a count of 0.
TEST_F(BodyChunk, WithoutSerialBodiesTheChunkHoldsOnlyTheCount) {
  PlantTemplate(2);
  SpawnFixed();
  const std::vector<u8> bytes = WriteChunk();
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(WordOf(bytes, 4), 4u);
  EXPECT_EQ(WordOf(bytes, 12), 0u);
  EXPECT_TRUE(CallsOf("TextureStreamWrite").empty());
  DestroyAll();
}

TEST_F(BodyChunk, TheRecordReadTakesTheFieldsOfTheLevelDataVersion) {
  struct Case {
    u32 version;
    u32 modes;  // bytes of fields 5 to 9
    u32 instance, billboard, pattern, src, dest;
  };
  // Fields that a version lacks take defaults: 0 for the instance mode, billboard mode and
  // pattern, and 5 and 6 for the blend pair, which is stored only from 0x1013 on.
  const Case cases[] = {
      {0x1005, 0, 0, 0, 0, 5, 6},
      {0x1006, 4, 1, 0, 0, 5, 6},
      {0x100B, 9, 1, 2, 3, 5, 6},
      {0x1013, 17, 1, 2, 3, 7, 8},
  };
  for (const Case& c : cases) {
    env().Store<u32>(kLevelVersion, c.version);
    std::vector<u8> bytes = StoredRecord(2, 3, c.version);
    ASSERT_EQ(bytes.size(), 148 + 4 * 2 + 60 * 3 + 64 + c.modes);
    // A word placed right after the record must be the next thing the stream gives. A reader that
    // takes too few or too many bytes for the version would return something else.
    testing::Bytes sentinel;
    sentinel.U(0x5E5E5E5E);
    bytes.insert(bytes.end(), sentinel.b.begin(), sentinel.b.end());
    const u32 stream = OpenRead(bytes);
    // The stream pool keeps its block until the module closes.
    const u32 baseline = LiveBlocks();
    const u32 body = CallCdecl<u32>(sym::game::SimBodyReadRecord.address, stream);
    ASSERT_NE(body, 0u);
    EXPECT_EQ(CallCdecl<u32>(sym::game::StreamRead.address, stream, kWordAt, 4u), 4u);
    EXPECT_EQ(Word(kWordAt), 0x5E5E5E5Eu) << std::hex << c.version << ": every byte read";
    Close(stream);
    const SimBody b = env()[Guest<SimBody>{body}];
    EXPECT_EQ(f32{b.start_height()}, 2.5f);
    // The last word of the fixed part, sixth in a run that starts at 0x400, so the whole 148 bytes
    // landed in place.
    EXPECT_EQ(u32{b.colour_fade()}, 0x405u);
    EXPECT_EQ(f32{b.origin_y()}, 0.0f);
    EXPECT_EQ(u32{b.fade_rate()}, 9u);
    EXPECT_EQ(u32{b.emitting()}, 1u);
    // The second colour, read through the body's table word: it proves that the stored word was
    // replaced by the address of a real block.
    EXPECT_EQ(env().Load<u32>(b.colour_table() + 4), 0x01020305u);
    EXPECT_EQ(f32{b.Element(env(), 2).position_x()}, 3.0f);
    EXPECT_EQ(s32{b.Element(env(), 2).alpha()}, 200);
    EXPECT_EQ(env().Load<f32>(b.world_matrix().address + 20), 1.0f);
    EXPECT_EQ(u32{b.instance_mode()}, c.instance);
    EXPECT_EQ(u32{b.billboard_mode()}, c.billboard);
    EXPECT_EQ(u32{b.pattern()}, c.pattern);
    EXPECT_EQ(u32{b.src_blend()}, c.src);
    EXPECT_EQ(u32{b.dest_blend()}, c.dest);
    // The body owns the blocks its read made, so destroying it must bring the count back to the
    // one taken before the read.
    CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, body);
    EXPECT_EQ(LiveBlocks(), baseline);
  }
}

TEST_F(BodyChunk, ARoundTripKeepsTheSerialBodiesAndACopyIsRetiredOnceItStopsEmitting) {
  const u32 templates[][2] = {{2, 1}, {3, 2}, {1, 3}};  // elements, colours
  std::vector<std::vector<u8>> records;
  std::vector<u32> ids;
  for (const auto& [elements, colours] : templates) {
    const SimBody t = PlantTemplate(elements, static_cast<u8>(colours));
    // The values depend on the element count, which differs per template, so bodies that came back
    // in the wrong order or with each other's data would not compare equal.
    t.gravity() = -1.0f * elements;
    const u32 node = Spawn();
    const SimBody b = BodyOf(node);
    b.texture() = 0x7E00 + elements;
    b.src_blend() = 2;
    b.dest_blend() = 9;
    b.billboard_mode() = 1;
    env().Store<f32>(b.world_matrix().address + 48, 10.0f * elements);
    b.Element(env(), 0).speed_h() = 0.5f * elements;
    ids.push_back(Node(node).id());
  }
  // Has a texture of its own, yet must be missing from the list after the read.
  const u32 fixed = SpawnFixed();
  BodyOf(fixed).texture() = 0x7EFF;
  const std::vector<u8> bytes = WriteChunk();
  // The snapshot is taken after the write, because writing clears the origin in the live bodies
  // and the read is compared with that state. It leaves out the colour table and the mode fields,
  // some of which are checked one by one below.
  for (u32 node : ListNodes()) {
    if (node == fixed) continue;
    const SimBody b = BodyOf(node);
    std::vector<u8> r(mem + b.Address(), mem + b.Address() + 148);
    r.insert(r.end(), mem + b.elements().Get().address,
             mem + b.elements().Get().address + 60 * b.element_count());
    r.insert(r.end(), mem + b.world_matrix().address, mem + b.world_matrix().address + 64);
    records.push_back(r);
  }
  DestroyAll();
  // Puts the list words back to their start, so the values checked after the read come from the
  // read alone.
  CallCdecl<void>(sym::game::SimBodyListReset.address);
  const u32 baseline = LiveBlocks();

  log.clear();
  ASSERT_EQ(ReadChunk(bytes), 1u);
  EXPECT_EQ(ListIds(), ids);
  // The number of serial bodies, then the offset of the next serial id; the third word stays 0, as
  // no fixed body was written.
  EXPECT_EQ(Word(0x33348C), 3u);
  EXPECT_EQ(Word(0x333490), 3u);
  EXPECT_EQ(Word(0x333494), 0u);
  const std::vector<u32> nodes = ListNodes();
  for (u32 i = 0; i < 3; ++i) {
    const SimBody b = BodyOf(nodes[i]);
    std::vector<u8> r(mem + b.Address(), mem + b.Address() + 148);
    r.insert(r.end(), mem + b.elements().Get().address,
             mem + b.elements().Get().address + 60 * b.element_count());
    r.insert(r.end(), mem + b.world_matrix().address, mem + b.world_matrix().address + 64);
    // The stored table word is replaced by the block read.
    std::memcpy(r.data() + 40, records[i].data() + 40, 4);
    EXPECT_EQ(r, records[i]) << i;
    EXPECT_EQ(u32{b.texture()}, 0x7E00 + templates[i][0]);
    EXPECT_EQ(u32{b.src_blend()}, 2u);
    EXPECT_EQ(u32{b.dest_blend()}, 9u);
    EXPECT_EQ(u32{b.billboard_mode()}, 1u);
    EXPECT_EQ(u32{b.never_cull()}, 0u);
    EXPECT_EQ(CallsOf("BuildModel")[i], (std::vector<u32>{kListWorld, b.Address()}));
    EXPECT_EQ(CallsOf("SetFrameMatrix")[i],
              (std::vector<u32>{b.Address(), b.world_matrix().address}));
    EXPECT_EQ(CallsOf("ApplyTexture")[i], (std::vector<u32>{b.Address(), u32{b.texture()}}));
  }

  // A one-shot copy runs until it stops emitting and is retired by the next pass.
  for (u32 node : nodes) BodyOf(node).never_cull() = 1;
  // The read left the serial counter at 3, so the copy gets kSerialFirst + 3 and cannot clash with
  // an id from the chunk.
  const u32 copy = CallThiscall<u32>(sym::game::LevelObjectCloneById.address, 0u, ids[1]);
  ASSERT_NE(copy, 0u);
  const u32 copy_body = Node(copy).object();
  EXPECT_EQ(u32{Node(copy).id()}, kSerialFirst + 3);
  // Stops only the copy, in the middle of a pass. That pass still keeps its node, so the list has
  // four entries after the first pass and three after the second.
  on_update = [&](u32 body) {
    if (body == copy_body) env()[Guest<SimBody>{body}].emitting() = 0;
  };
  Pass(16);
  EXPECT_EQ(ListIds().size(), 4u);
  Pass(16);
  EXPECT_EQ(ListIds(), ids);
  // The hook refers to locals of this test, so it is dropped before they go out of scope.
  on_update = nullptr;
  DestroyAll();
  EXPECT_EQ(LiveBlocks(), baseline) << "every block read is freed with its body";
}

TEST_F(BodyChunk, IdsReadMoveTheSerialCounterAsTheyComeAndOthersCountNowhere) {
  ChunkBytes c;
  c.Open(kBodyChunkTypeValue).Word(4);
  // The serial ids come out of order, followed by a fixed id and one from neither counter. The
  // last serial id decides, not the highest: after + 5 and then + 2 the counter is 3, and the next
  // spawn gets + 3.
  for (const u32 id : {kSerialFirst + 5, kSerialFirst + 2, kFixedFirst, 0x7F00000u}) {
    c.Word(id).Bytes(StoredRecord(1, 1, 0x1013));
  }
  c.Close();
  // One texture chunk for each of the four records, in the place where the writer puts them.
  for (u32 t = 0; t < 4; ++t) c.Chunk(6, std::vector<u8>{1, 0, 0, 0});
  ASSERT_EQ(ReadChunk(c.bytes()), 1u);
  EXPECT_EQ(Word(0x33348C), 2u);
  EXPECT_EQ(Word(0x333490), 3u) << "one past the last serial id read";
  EXPECT_EQ(Word(0x333494), 0u);
  PlantTemplate(1);
  const u32 node = Spawn();
  EXPECT_EQ(u32{Node(node).id()}, kSerialFirst + 3);
  DestroyAll();
}

// The first entry is sound in each case and only the second fails. The read must return 0, keep
// the first body and free whatever the second had taken.
TEST_F(BodyChunk, AnEntryThatCannotBeReadLeavesNoNodeBehind) {
  struct Case {
    const char* what;
    std::vector<u8> second;  // the second entry's bytes
    u32 refuse_build;
    u32 refuse_allocation;  // counted from the second entry's node
  };
  testing::Bytes id;
  id.U(kSerialFirst + 1);
  std::vector<u8> cut = id.b;
  std::vector<u8> record = StoredRecord(1, 2, 0x1013);
  // Ends 30 bytes into the first of two 60-byte elements, after the fixed part and the single
  // colour were read in full.
  cut.insert(cut.end(), record.begin(), record.begin() + 148 + 4 + 30);
  std::vector<u8> huge = id.b;
  std::vector<u8> huge_record = StoredRecord(1, 0, 0x1013);
  // At 60 bytes each this asks for 4,026,531,840 bytes, which still fits in 32 bits, so the
  // request is huge and not wrapped to a small one.
  const u32 count = 1u << 26;
  std::memcpy(huge_record.data() + 32, &count, 4);
  huge.insert(huge.end(), huge_record.begin(), huge_record.end());
  // Elements the chunk cannot hold are not asked for.
  std::vector<u8> past = id.b;
  // 125,829,120 bytes of elements, an amount an allocator might grant, so the check has to come
  // from the size of the chunk.
  const u32 past_count = 1u << 21;
  std::memcpy(huge_record.data() + 32, &past_count, 4);
  past.insert(past.end(), huge_record.begin(), huge_record.end());
  // A complete record, so in the last two cases nothing but the injected refusal can make the read
  // fail.
  std::vector<u8> good = id.b;
  good.insert(good.end(), record.begin(), record.end());
  const Case cases[] = {
      {"no id", {}, 0, 0},           {"body cut short", cut, 0, 0},
      {"2^26 elements", huge, 0, 0}, {"2^21 elements past the chunk", past, 0, 0},
      {"model refused", good, 2, 0}, {"node refused", good, 0, 1},
  };
  for (const Case& k : cases) {
    log.clear();
    builds = 0;
    refuse_build = k.refuse_build;
    ChunkBytes c;
    c.Open(kBodyChunkTypeValue).Word(2);
    c.Word(kSerialFirst).Bytes(StoredRecord(1, 1, 0x1013));
    c.Bytes(k.second);
    c.Close();
    const u32 stream = OpenRead(c.bytes());
    const u32 baseline = LiveBlocks();
    if (k.refuse_allocation != 0) {
      // The first entry's node, record, colour table and elements.
      FailAllocation(4 + k.refuse_allocation);
    }
    EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodiesStreamRead.address, stream, kListWorld), 0u)
        << k.what;
    // Switched off before the close and the teardown, so that the refusal touches only the read.
    FailAllocation(0);
    Close(stream);
    EXPECT_EQ(ListIds(), (std::vector<u32>{kSerialFirst})) << k.what;
    EXPECT_EQ(Word(0x33348C), 1u) << k.what;
    // The id of the failed entry does not move the serial counter, although the id itself was read
    // in most of the cases.
    EXPECT_EQ(Word(0x333490), 1u) << k.what;
    DestroyAll();
    EXPECT_EQ(LiveBlocks(), baseline) << k.what;
    // Without the reset the counters of this case would carry over into the next one, which again
    // expects 1.
    CallCdecl<void>(sym::game::SimBodyListReset.address);
  }
}

TEST_F(BodyChunk, TheModelAndTextureChunkRoutinesForward) {
  Add<u32(u32)>("game::ModelStreamRead", [](u32) { return 0x3D00u; });
  Add<u32(u32, u32)>("game::ModelStreamWrite", [this](u32 model, u32 stream) {
    Log("ModelStreamWrite", {model, stream});
    return 0x77u;
  });
  struct Case {
    const char* routine;
    u32 type;
    u32 found;
  };
  const Case cases[] = {{"game::ModelChunkRead", 16, 0x3D00},
                        {"game::TextureChunkRead", 6, 0x7E7E}};
  for (const Case& c : cases) {
    // The second type is one off the expected one, so no matching chunk is found and the routine
    // must return 0.
    for (const u32 type : {c.type, c.type + 1}) {
      ChunkBytes b;
      // Read as a little-endian word the payload is 0x7E7E, which the texture fake returns; the
      // model fake ignores the bytes and gives 0x3D00.
      b.Chunk(type, std::vector<u8>{0x7E, 0x7E, 0, 0});
      const u32 stream = OpenRead(b.bytes());
      EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed(c.routine), stream),
                type == c.type ? c.found : 0u)
          << c.routine << " " << type;
      Close(stream);
    }
  }
  // The 0x77 is arbitrary: it shows that the result comes back unchanged, as do both arguments in
  // the log.
  EXPECT_EQ(CallCdecl<u32>(sym::game::ModelChunkWrite.address, 0x3D00u, 0x5700u), 0x77u);
  EXPECT_EQ(CallsOf("ModelStreamWrite"), (std::vector<std::vector<u32>>{{0x3D00, 0x5700}}));
}

}  // namespace
}  // namespace qv::game::sim_body_chunk_test
