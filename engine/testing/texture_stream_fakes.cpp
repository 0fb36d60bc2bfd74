#include "engine/testing/texture_stream_fakes.h"

#include "engine/fonts/object_calls_2d.h"

namespace qv::testing {

TextureStreamFakes* TextureStreamFakes::current_ = nullptr;

std::vector<std::pair<uint32_t, HostFunction>> TextureStreamFakes::Fakes() {
  return {
      {game::SymbolAddress("game::TextureStreamSize"), Cdecl<TextureSize>},
      {game::SymbolAddress("game::TextureStreamWrite"), Cdecl<TextureWrite>},
      {game::SymbolAddress("game::TextureStreamRead"), Cdecl<TextureRead>},
      {game::SymbolAddress("game::TexDictStreamSize"), Cdecl<DictionarySize>},
      {game::SymbolAddress("game::TexDictStreamWrite"), Cdecl<DictionaryWrite>},
      {game::SymbolAddress("game::TexDictStreamRead"), Cdecl<DictionaryRead>},
      {game::SymbolAddress("game::TexDictFindTexture"), Cdecl<FindTexture>},
  };
}

namespace {

u32 WriteChunk(Env& g, u32 type, u32 record, u32 stream) {
  if (!g.Call(game::kStreamWriteChunkHeader, stream, type, 4u, 0x33002u, 0xFFFFu)) return 0;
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
