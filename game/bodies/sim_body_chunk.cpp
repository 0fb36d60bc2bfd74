/*
 * Saves and restores bodies as one counted chunk followed by their textures. Writing goes over the
 * list three times, first to total the size the chunk header needs, then for ids and bodies, then
 * for textures, so the list must not change between passes. Reading makes a node, fills a zeroed
 * record, builds its model and only then ties the two together; textures are matched to nodes
 * purely by order. The field order in the writer and in the two nested readers is one format and
 * has to change together, along with the fixed byte count.
 */
#include "game/bodies/sim_body_chunk.h"

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/memory_functions.h"
#include "game/bodies/body_list.h"
#include "game/bodies/sim_body.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr u32 kChunkVersion = 0x33002;
constexpr u32 kChunkBuild = 0xFFFF;
constexpr u32 kModelChunk = 16;
constexpr u32 kTextureChunk = 6;
constexpr u32 kStoredSettings = 148;
// Per body: id 4, settings 148, matrix 64, then modes 4 + 4 + 1 + 4 + 4 = 17, which gives 233. A
// field added to the written record must be added here too, or the size in the chunk header no
// longer matches the data.
constexpr u32 kFixedBytes = 233;  // the id, the settings, the matrix and the modes
constexpr u32 kModeVersion = 0x1006;
constexpr u32 kBillboardVersion = 0x100B;
constexpr u32 kBlendVersion = 0x1013;

// Goes through the engine's own memory function table; callers take 0 as a refused block.
u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

bool Write(Env& g, u32 stream, u32 buffer, u32 size) {
  return g.Call(sym::game::StreamWrite, stream, buffer, size) != 0;
}

}  // namespace

bool BodyStreamRead(Env& g, u32 stream, u32 buffer, u32 size) {
  return g.Call(sym::game::StreamRead, stream, buffer, size) != 0;
}

void BodyWordsFromLittleEndian(Env& g, u32 at, u32 count) {
  g.Call(sym::game::MemFromLittleEndian32, at, 4 * count);
}

bool BodyStreamReadWords(Env& g, u32 stream, u32 at, u32 count) {
  if (!BodyStreamRead(g, stream, at, 4 * count)) return false;
  BodyWordsFromLittleEndian(g, at, count);
  return true;
}

// Reads in stages, hanging each block on the body as soon as it exists, so that a caller can tear
// down a half-read body after false. The settings end at +148, just before the element pointer, so
// the raw read cannot overwrite that pointer.
bool SimBodyReadStored(Env& g, u32 stream, u32 body, u32 timing_words, u32 limit) {
  const SimBody b = g[Guest<SimBody>{body}];
  if (!BodyStreamRead(g, stream, body, kStoredSettings)) return false;
  // The conversions go in runs because bytes and words are mixed: the colour count at +36, the
  // fade rate at +80 and the emitting flag at +120 are single bytes and must not be swapped as
  // words. The table word at +40 is also passed over, since it is replaced below.
  BodyWordsFromLittleEndian(g, body, 9);                   // startWidth .. elementCount
  BodyWordsFromLittleEndian(g, body + 44, 9);              // emitCount .. origin
  BodyWordsFromLittleEndian(g, body + 84, 9);              // emitCursor .. volume
  BodyWordsFromLittleEndian(g, body + 124, timing_words);  // burstTime onwards
  // The stored table word is no block of ours.
  b.colour_table() = 0;
  const u32 colours = u32{b.colour_count()} * 4;
  const u32 table = Allocate(g, colours);
  if (table == 0) return false;
  b.colour_table() = table;
  if (!BodyStreamRead(g, stream, table, colours)) return false;
  // With a limit of 6000 bytes, 100 elements of 60 bytes pass and 101 (6060) fail. The 64-byte
  // matrix product is tested first and fails from 0x4000000 elements on. Both products are taken
  // in 64 bits so that they cannot wrap before the comparison.
  const u32 count = b.element_count();
  // The element matrices the model build sizes are the largest array over the elements:
  // a count that wraps it in 32 bits fails as a refused allocation would.
  if (u64{count} * Matrix::kSize > 0xFFFFFFFFu) return false;
  // Nor is a block asked for whose elements the data cannot hold.
  if (u64{count} * SimBodyElement::kSize > limit) return false;
  const u32 elements = g.Call(sym::game::SimBodyAllocElements, count);
  if (elements == 0) return false;
  b.elements() = Guest<SimBodyElement>{elements};
  if (!BodyStreamRead(g, stream, elements, count * SimBodyElement::kSize)) return false;
  for (u32 i = 0; i < count; ++i) {
    const u32 e = elements + SimBodyElement::kSize * i;
    // Twelve words cover +0 to +47. The five bytes from +48 need no conversion, the alpha at +54
    // is a 16-bit value, and the alive word follows at +56.
    BodyWordsFromLittleEndian(g, e, 12);
    g.Call(sym::game::MemFromLittleEndian16, e + 54, u32{2});
    BodyWordsFromLittleEndian(g, e + 56, 1);
  }
  return BodyStreamReadWords(g, stream, b.world_matrix().address, 16);
}

namespace {

// The modes were added by level data version, so each threshold decides how many bytes are taken
// from the stream. Version 0x100B, for example, reads +152, +160 and +156 and gets the default
// blend pair. Modes that are not read keep what the record held before, which is 0 for a record
// from ReadRecord.
bool ReadBody(Env& g, u32 stream, const SimBody& b, u32 limit) {
  const u32 body = b.Address();
  if (!SimBodyReadStored(g, stream, body, 6, limit)) return false;
  const u32 version = g.Load<u32>(kLevelDataVersionWord);
  if (version >= kModeVersion && !BodyStreamReadWords(g, stream, body + 152, 1)) return false;
  if (version >= kBillboardVersion) {
    if (!BodyStreamReadWords(g, stream, body + 160, 1) || !BodyStreamRead(g, stream, body + 156, 1))
      return false;
  }
  if (version >= kBlendVersion) {
    if (!BodyStreamReadWords(g, stream, body + 168, 1) ||
        !BodyStreamReadWords(g, stream, body + 172, 1))
      return false;
  } else {
    b.src_blend() = SimBody::kUnstatedSourceBlend;
    b.dest_blend() = SimBody::kUnstatedDestBlend;
  }
  // The stored origin is dropped, so a body starts from zero whatever the data say.
  b.origin_x() = 0.0f;
  b.origin_y() = 0.0f;
  b.origin_z() = 0.0f;
  return true;
}

SimBody BodyOf(const Env& g, u32 node) {
  return g[Guest<SimBody>{g[Guest<LevelObjectNode>{node}].object()}];
}

}  // namespace

// The header count comes from the serial counter while the entries come from testing each id, so
// the counter must equal the number of serial nodes in the list.
u32 SimBodyLevelChunkWrite(Env& g, u32 stream) {
  GuestFrame frame(g, 0, 4);
  const u32 count = frame.Local(8, 4);
  const u32 n = g.Load<u32>(kBodyListSerialCount);
  u32 size = 4 + kFixedBytes * n;
  for (u32 node = LevelObjectListB(g); node != 0; node = g[Guest<LevelObjectNode>{node}].next()) {
    if (!IsSerialBodyId(g, g[Guest<LevelObjectNode>{node}].id())) continue;
    const SimBody b = BodyOf(g, node);
    size += 4 * u32{b.colour_count()} + SimBodyElement::kSize * b.element_count();
  }
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, u32{g[kBodyChunkType]}, size, kChunkVersion,
             kChunkBuild) == 0) {
    return 0;
  }
  g.Store<u32>(count, n);
  if (!Write(g, stream, count, 4)) return 0;
  for (u32 node = LevelObjectListB(g); node != 0; node = g[Guest<LevelObjectNode>{node}].next()) {
    const LevelObjectNode n_view = g[Guest<LevelObjectNode>{node}];
    if (!IsSerialBodyId(g, n_view.id())) continue;
    if (!Write(g, stream, node + 4, 4)) return 0;
    if (SimBodyWrite(g, n_view.object(), stream) == 0) return 0;
  }
  for (u32 node = LevelObjectListB(g); node != 0; node = g[Guest<LevelObjectNode>{node}].next()) {
    if (!IsSerialBodyId(g, g[Guest<LevelObjectNode>{node}].id())) continue;
    if (TextureChunkWrite(g, BodyOf(g, node).texture(), stream) == 0) return 0;
  }
  return 1;
}

// Clears the origin in the live body as well as in the data written. A body with 3 colours and 10
// elements gives 148 + 12 + 600 + 64 + 17 = 841 bytes, or 845 with the id its caller writes first.
u32 SimBodyWrite(Env& g, u32 body, u32 stream) {
  const SimBody b = g[Guest<SimBody>{body}];
  b.origin_x() = 0.0f;
  b.origin_y() = 0.0f;
  b.origin_z() = 0.0f;
  const struct {
    u32 at;
    u32 size;
  } fields[] = {
      {body, kStoredSettings},
      {b.colour_table(), 4 * u32{b.colour_count()}},
      {b.elements().Get().address, SimBodyElement::kSize * b.element_count()},
      {b.world_matrix().address, Matrix::kSize},
      {body + 152, 4},
      {body + 160, 4},
      {body + 156, 1},
      {body + 168, 4},
      {body + 172, 4},
  };
  for (const auto& f : fields) {
    if (!Write(g, stream, f.at, f.size)) return 0;
  }
  return 1;
}

namespace {

// A body record whose data lies within `limit` bytes of the stream.
u32 ReadRecord(Env& g, u32 stream, u32 limit) {
  const u32 body = Allocate(g, SimBody::kSize);
  if (body == 0) return 0;
  // Cleared first so that after a failed read the teardown finds 0, not leftover memory, in every
  // pointer not yet set.
  GuestMemset(g, body, 0, SimBody::kSize);
  if (!ReadBody(g, stream, g[Guest<SimBody>{body}], limit)) {
    g.Call(sym::game::SimBodyDestroy, u32{0}, body);
    return 0;
  }
  return body;
}

}  // namespace

// With no payload size known, only the 32-bit matrix test bounds the element count.
u32 SimBodyReadRecord(Env& g, u32 stream) {
  return ReadRecord(g, stream, kUnknownLimit);
}

u32 ModelChunkWrite(Env& g, u32 model, u32 stream) {
  return g.Call(sym::game::ModelStreamWrite, model, stream);
}

u32 TextureChunkWrite(Env& g, u32 texture, u32 stream) {
  return g.Call(sym::game::TextureStreamWrite, texture, stream);
}

// Moves the stream to the next chunk of the wanted type before the reader runs; 0 means that no
// such chunk was found or that the read failed.
u32 ModelChunkRead(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamFindChunk, stream, kModelChunk, u32{0}, u32{0}) == 0) return 0;
  return g.Call(sym::game::ModelStreamRead, stream);
}

u32 TextureChunkRead(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamFindChunk, stream, kTextureChunk, u32{0}, u32{0}) == 0) return 0;
  return g.Call(sym::game::TextureStreamRead, stream);
}

// Entries finished before a failure stay in the list with their bodies, so a result of 0 does not
// mean that the list is unchanged.
u32 SimBodiesStreamRead(Env& g, u32 stream, u32 world) {
  GuestFrame frame(g, 0, 8);
  const u32 count = frame.Local(8, 4);
  const u32 size_word = frame.Local(12, 4);
  if (g.Call(sym::game::StreamFindChunk, stream, u32{g[kBodyChunkType]}, size_word, u32{0}) == 0)
    return 0;
  const u32 payload = g.Load<u32>(size_word);
  // The result of the count's read is not tested; the zero stored beforehand makes a read that
  // gives nothing mean no bodies.
  g.Store<u32>(count, 0);
  g.Call(sym::game::StreamRead, stream, count, u32{4});
  BodyWordsFromLittleEndian(g, count, 1);
  const u32 n = g.Load<u32>(count);
  for (u32 i = 0; i < n; ++i) {
    // Nothing of an entry that cannot be read stays in the list.
    const u32 node = SimBodyNodeAlloc(g);
    if (node == 0) return 0;
    const LevelObjectNode n_view = g[Guest<LevelObjectNode>{node}];
    if (!BodyStreamReadWords(g, stream, node + 4, 1)) {
      BodyListDropNode(g, node);
      return 0;
    }
    // The limit is the payload of the whole chunk, not what is left of it, so it is an upper bound
    // for each body. ReadRecord destroys its own failed body, which leaves only the node to drop
    // here.
    const u32 body = ReadRecord(g, stream, payload);
    if (body == 0) {
      BodyListDropNode(g, node);
      return 0;
    }
    // From here the body is complete but not yet tied to the node, so a failed build has to
    // release both separately.
    if (g.Call(sym::game::SimBodyBuildModel, world, body) == 0) {
      g.Call(sym::game::SimBodyDestroy, u32{0}, body);
      BodyListDropNode(g, node);
      return 0;
    }
    n_view.object() = body;
    const u32 id = n_view.id();
    if (IsSerialBodyId(g, id)) {
      // The serial follows the id just read: with a first id of 1000, id 1004 stores 5. Each
      // serial entry overwrites it, so the last one read decides.
      g.Store<u32>(kBodyListSerial, id - u32{g[kBodySerialFirst]} + 1);
      g.Store<u32>(kBodyListSerialCount, g.Load<u32>(kBodyListSerialCount) + 1);
    }
    g.Call(sym::game::SetMember106, body, u32{0});
    g.Call(sym::game::SimBodySetFrameMatrix, body, g[Guest<SimBody>{body}].world_matrix().address);
  }
  // Runs only after all bodies are read, because the texture chunks follow the body chunk in the
  // stream. The first texture that cannot be read ends the loop with 0, leaving later bodies
  // without one.
  for (u32 node = LevelObjectListB(g); node != 0; node = g[Guest<LevelObjectNode>{node}].next()) {
    const SimBody b = BodyOf(g, node);
    b.texture() = TextureChunkRead(g, stream);
    if (b.texture() == 0) return 0;
    g.Call(sym::game::SimBodyApplyTexture, b.Address());
  }
  return 1;
}

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SimBodyLevelChunkWrite),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyWrite),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyReadRecord),
    QV_SYMBOL_ROW(Cdecl, game::ModelChunkWrite),
    QV_SYMBOL_ROW(Cdecl, game::TextureChunkWrite),
    QV_SYMBOL_ROW(Cdecl, game::ModelChunkRead),
    QV_SYMBOL_ROW(Cdecl, game::TextureChunkRead),
    QV_SYMBOL_ROW(Cdecl, game::SimBodiesStreamRead),
};

}  // namespace qv::game
