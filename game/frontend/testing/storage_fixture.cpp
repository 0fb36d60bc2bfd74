/*
 * Adds to the front end's fixture what save and storage code reads from the image: names, formats,
 * two string functions and a signature routine. SetUp runs the base first, then plants texts and
 * stores the addresses of the string fakes in the engine's function table. Tests can compare a
 * written signature with SignatureOf, which the signature fake uses too.
 */
#include "game/frontend/testing/storage_fixture.h"

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/records/shell.h"
#include "runtime/guest_strings.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/game/frontend.h"

namespace qv::game::testing {

void StorageFixture::SetUp() {
  FrontEndFixture::SetUp();
  storage = std::make_unique<FakeStorage>();
  // The explicit length 4 keeps the literal's terminator as a character of the string.
  PlantTextAt(kDriveTemplate.address, std::string("X:\\", 4));
  PlantTextAt(kEmptyPathText, kDiskName);
  // Names lie 12 bytes apart; "SAVE1.DAT" needs 10 with its terminator.
  for (u32 k = 0; k < 5; ++k) PlantTextAt(kSaveFileNames + 12 * k, SaveFileName(k));
  PlantTextAt(kSaveGameNameFormat, "%s %d-%d %dx");
  PlantTextAt(kSaveFileSuffix, "*");
  PlantTextAt(kSlotNameFormat, "EMPTY%d");
  PlantTextAt(env()[CurrentShell(env())].state().text().Address(), "QUILL");
  storage_fakes.push_back(std::make_shared<Fake<s32(u32, u32)>>([](Env& g, u32 buffer, u32 format) {
    std::string text;
    // The variable arguments start at esp + 12, past the return address, the buffer and the
    // format, four bytes each.
    kernel::FormatGuestText(g.mem, text, format, g.ctx.esp + 12, false);
    WriteGuestCString(g, buffer, text);
    return static_cast<s32>(text.size());
  }));
  // The list holds untyped pointers, so the cast must name exactly the type just pushed.
  env().Store<u32>(kStringFunctions,
                   static_cast<Fake<s32(u32, u32)>*>(storage_fakes.back().get())->address());
  storage_fakes.push_back(std::make_shared<Fake<s32(u32, u32)>>([this](u32 a, u32 b) {
    const std::string x = Text(a), y = Text(b);
    return x < y ? -1 : x == y ? 0 : 1;
  }));
  env().Store<u32>(kStringFunctions + 0x24,
                   static_cast<Fake<s32(u32, u32)>*>(storage_fakes.back().get())->address());
  storage_fakes.push_back(std::make_shared<Fake<u8(u32, u32, u32)>>(
      sym::game::ComputeSaveSignature.address, [this](Env& g, u32 data, u32 size, u32 out) {
        const std::vector<u8> signature = SignatureOf(Bytes(data, size));
        for (u32 i = 0; i < signature.size(); ++i) g.Store<u8>(out + i, signature[i]);
        return u8{1};
      }));
}

void StorageFixture::TearDown() {
  storage_fakes.clear();
  storage.reset();
  FrontEndFixture::TearDown();
}

// Spreads the bytes over 20 running values modulo 256. The added 1 makes zero bytes count: 21
// zeros give 32 in the first place (1 * 31 + 0 + 1) and 1 in the others. An empty record gives 20
// zeros.
std::vector<u8> StorageFixture::SignatureOf(const std::vector<u8>& record) {
  std::vector<u8> signature(20);
  for (u32 i = 0; i < record.size(); ++i) {
    signature[i % 20] = static_cast<u8>(signature[i % 20] * 31 + record[i] + 1);
  }
  return signature;
}

std::vector<u8> StorageFixture::Bytes(u32 address, u32 count) {
  std::vector<u8> bytes(count);
  for (u32 i = 0; i < count; ++i) bytes[i] = env().Load<u8>(address + i);
  return bytes;
}

std::string StorageFixture::Text(u32 address) {
  return ReadGuestCString(mem, address, 4096);
}

}  // namespace qv::game::testing
