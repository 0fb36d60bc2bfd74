#pragma once
// Fakes of the texture and dictionary streams at their table entries for the 2-D streams'
// tests: a texture's chunk is type 6 holding the texture's address, a dictionary's type 22
// holding its address; the reads give the record whose address they find (0 refused); a
// dictionary finds the textures planted for one-character names.

#include <cstdint>
#include <map>

#include "engine/testing/fake.h"
#include "runtime/guest.h"

namespace qv::testing {

class TextureStreamFakes {
 public:
  TextureStreamFakes() = default;
  TextureStreamFakes(const TextureStreamFakes&) = delete;
  TextureStreamFakes& operator=(const TextureStreamFakes&) = delete;

  // The fakes over their table entries, acting on this object while it lives.
  void InstallFakes();

  // Name byte -> texture record found in every dictionary.
  std::map<uint8_t, uint32_t> textures;

 private:
  u32 TextureSize(u32 texture);
  u32 TextureWrite(Env& g, u32 texture, u32 stream);
  u32 TextureRead(Env& g, u32 stream);
  u32 DictionarySize(u32 dictionary);
  u32 DictionaryWrite(Env& g, u32 dictionary, u32 stream);
  u32 DictionaryRead(Env& g, u32 stream);
  u32 FindTexture(Env& g, u32 dictionary, u32 name);
  FakeSet fakes_;
};

}  // namespace qv::testing
