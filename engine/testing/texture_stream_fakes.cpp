#include "engine/testing/texture_stream_fakes.h"

#include "engine/fonts/object_calls_2d.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"

namespace qv::testing {

TextureStreamFakes* TextureStreamFakes::current_ = nullptr;

std::vector<std::pair<uint32_t, HostFunction>> TextureStreamFakes::Fakes() {
  return {
      {sym::game::TextureStreamSize.address, Cdecl<TextureSize>},
      {sym::game::TextureStreamWrite.address, Cdecl<TextureWrite>},
      {sym::game::TextureStreamRead.address, Cdecl<TextureRead>},
      {sym::game::TexDictStreamSize.address, Cdecl<DictionarySize>},
      {sym::game::TexDictStreamWrite.address, Cdecl<DictionaryWrite>},
      {sym::game::TexDictStreamRead.address, Cdecl<DictionaryRead>},
      {sym::game::TexDictFindTexture.address, Cdecl<FindTexture>},
  };
}

namespace {

u32 WriteChunk(Env& g, u32 type, u32 record, u32 stream) {
  if (!g.Call(sym::game::StreamWriteChunkHeader, stream, type, 4u, 0x33002u, 0xFFFFu)) return 0;
  return game::WriteWord2D(g, stream, record) ? record : 0;
}

u32 ReadChunk(Env& g, u32 stream) {
  u32 record = 0;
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
  if (g.Load<u8>(name + 1) != 0) return 0;
  const auto it = current_->textures.find(g.Load<u8>(name));
  return it == current_->textures.end() ? 0 : it->second;
}

}  // namespace qv::testing
