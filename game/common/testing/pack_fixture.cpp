#include "game/common/testing/pack_fixture.h"

#include "engine/core/string_functions.h"
#include "game/common/image_data.h"
#include "game/common/pack_archive.h"
#include "runtime/guest_strings.h"
#include "runtime/memory.h"

namespace qv::game::testing {
namespace {

u32 FindLast(Env& g, u32 text, u32 c) {
  u32 found = 0;
  for (u32 at = text;; ++at) {
    const u8 byte = g.Load<u8>(at);
    if (byte == static_cast<u8>(c)) found = at;
    if (byte == 0) return found;
  }
}

}  // namespace

void PackFixture::SetUp() {
  EngineFixture::SetUp();
  ASSERT_TRUE(memory::Commit(kPackHandlePages, kPackHandleRange));
  EngineStrings(env()).find_last() = InstallFake(Cdecl<FindLast>);
  Env g = env();
  // Placeholders of the image's texts: the data-folder prefix names get in front, the tail
  // of a derived prefix and the archive's open mode.
  WriteGuestCString(g, kDataFolderPrefix, "\\");
  WriteGuestCString(g, kPackPrefixTail, "/");
  WriteGuestCString(g, kPackOpenMode, "rb");
}

void PackFixture::TearDown() {
  if (env().Load<u32>(kPackState) != 0) {
    EXPECT_EQ(CallNamed("game::PackUnmount", {}), 1u);
  }
  EngineFixture::TearDown();
}

}  // namespace qv::game::testing
