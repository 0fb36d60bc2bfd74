/*
 * Puts fakes over the texture and dictionary stream functions that send a record's guest address
 * through the stream in place of its contents. A write emits a chunk header and that one word, and
 * a read takes the word back as the record, so the record must still exist at the same address
 * when it is used.
 */
#include "engine/testing/texture_stream_fakes.h"

#include "engine/fonts/object_calls_2d.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"

namespace qv::testing {

void TextureStreamFakes::InstallFakes() {
  using F = TextureStreamFakes;
  fakes_.MethodAt(sym::game::TextureStreamSize.address, this, &F::TextureSize);
  fakes_.MethodAt(sym::game::TextureStreamWrite.address, this, &F::TextureWrite);
  fakes_.MethodAt(sym::game::TextureStreamRead.address, this, &F::TextureRead);
  fakes_.MethodAt(sym::game::TexDictStreamSize.address, this, &F::DictionarySize);
  fakes_.MethodAt(sym::game::TexDictStreamWrite.address, this, &F::DictionaryWrite);
  fakes_.MethodAt(sym::game::TexDictStreamRead.address, this, &F::DictionaryRead);
  fakes_.MethodAt(sym::game::TexDictFindTexture.address, this, &F::FindTexture);
}

namespace {

u32 WriteChunk(Env& g, u32 type, u32 record, u32 stream) {
  // The length 4 is the one word that follows and agrees with the size fakes. A failure of either
  // write gives 0.
  if (!g.Call(sym::game::StreamWriteChunkHeader, stream, type, 4u, 0x33002u, 0xFFFFu)) return 0;
  return game::WriteWord2D(g, stream, record) ? record : 0;
}

u32 ReadChunk(Env& g, u32 stream) {
  u32 record = 0;
  // Only the payload word is read, so the chunk header must already have been consumed.
  return game::ReadWord2D(g, stream, record) ? record : 0;
}

}  // namespace

u32 TextureStreamFakes::TextureSize(u32) {
  return 4;
}
u32 TextureStreamFakes::TextureWrite(Env& g, u32 texture, u32 stream) {
  return WriteChunk(g, game::kChunkTextureNative, texture, stream);
}
u32 TextureStreamFakes::TextureRead(Env& g, u32 stream) {
  return ReadChunk(g, stream);
}
u32 TextureStreamFakes::DictionarySize(u32) {
  return 4;
}
u32 TextureStreamFakes::DictionaryWrite(Env& g, u32 dictionary, u32 stream) {
  return WriteChunk(g, game::kChunkTexDictionary, dictionary, stream);
}
u32 TextureStreamFakes::DictionaryRead(Env& g, u32 stream) {
  return ReadChunk(g, stream);
}
u32 TextureStreamFakes::FindTexture(Env& g, u32, u32 name) {
  // The second byte must end the name: "a" is looked up under 0x61, while "ab" is never found.
  if (g.Load<u8>(name + 1) != 0) return 0;
  const auto it = textures.find(g.Load<u8>(name));
  return it == textures.end() ? 0 : it->second;
}

}  // namespace qv::testing
