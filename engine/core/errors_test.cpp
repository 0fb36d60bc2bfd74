/*
 * Drives the error functions through their guest addresses and checks the returned pointers, the
 * stored pair and the module's state words. Most cases open the module, raise errors from planted
 * records and read them back; each read also empties the pair, so the order of Raise and Get calls
 * matters.
 */
#include "engine/core/errors.h"

#include <utility>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/image_fixture.h"
#include "symbols/engine/core.h"

namespace qv::errors_test {
namespace {

constexpr u32 kErrorSet = sym::game::ErrorSet.address;
constexpr u32 kErrorGet = sym::game::ErrorGet.address;
constexpr u32 kPassThrough = sym::game::ErrorCodePassThrough.address;
constexpr u32 kOpen = sym::game::ErrorModuleOpen.address;
constexpr u32 kClose = sym::game::ErrorModuleClose.address;
constexpr u32 kOpenOffset = 0x1C0;  // where the module's block lies once it opens

class Errors : public testing::ImageFixture {
 protected:
  void Open() {
    EXPECT_EQ(CallSymbol(kOpen, {game::kEngineGlobals, kOpenOffset, 8}).eax, game::kEngineGlobals);
  }
  void Raise(u32 module, u32 code) {
    const Guest<game::EngineError> record = PlantRecord<game::EngineError>();
    env()[record].module() = module;
    env()[record].code() = code;
    EXPECT_EQ(CallSymbol(kErrorSet, {record.address}).eax, record.address);
  }
  std::pair<u32, u32> Get() {
    const Guest<game::EngineError> out = PlantRecord<game::EngineError>();
    EXPECT_EQ(CallSymbol(kErrorGet, {out.address}).eax, out.address);
    return {env()[out].module(), env()[out].code()};
  }
  // The empty pair as ErrorGet reports it: id 0 with only the top bit set in the code.
  const std::pair<u32, u32> kNone{0, 0x80000000};
};

using ErrorSet = Errors;
using ErrorGet = Errors;
using ErrorModuleOpen = Errors;
using ErrorCodePassThrough = Errors;
using RaiseError = Errors;

TEST_F(ErrorGet, AfterOpenGivesNoError) {
  Open();
  EXPECT_EQ(Get(), kNone);
}

TEST_F(ErrorSet, KeepsTheFirstErrorUntilItIsRead) {
  Open();
  Raise(1, 5);
  // Dropped, because {1, 5} is still pending; the second Get below then shows that the first one
  // emptied the pair.
  Raise(1, 0xE);
  EXPECT_EQ(Get(), std::make_pair(1u, 5u));
  EXPECT_EQ(Get(), kNone);
}

TEST_F(ErrorSet, StoresCoreCodesUnderIdZeroAndTheyBlockLaterErrors) {
  Open();
  Raise(1, 0x80000013);
  EXPECT_EQ(Get(), std::make_pair(0u, 0x80000013u));
  Raise(0, 0x80000004);
  // The pending id is 0 here, yet the slot counts as taken because its code is not kNoError.
  Raise(1, 5);
  EXPECT_EQ(Get(), std::make_pair(0u, 0x80000004u));
}

TEST_F(ErrorSet, BeforeTheModuleOpensGoesToTheSlotTheOffsetWordNames) {
  // With no Open yet, the offset word still holds the image's value, which this test expects to be
  // 0x154.
  Raise(2, 3);
  const game::EngineError slot = env()[Guest<game::EngineError>{game::kEngineGlobals + 0x154}];
  EXPECT_EQ(u32{slot.module()}, 2u);
  EXPECT_EQ(u32{slot.code()}, 3u);
  // Opening moves the module to its block and clears the pending error there.
  Open();
  EXPECT_EQ(Get(), kNone);
  // Open cleared only the block at 0x1C0, so the old slot keeps its code.
  EXPECT_EQ(u32{slot.code()}, 3u);
}

TEST_F(ErrorModuleOpen, CountsOpensAndCloseKeepsThePendingError) {
  Open();
  Open();
  EXPECT_EQ(env().Load<u32>(game::kErrorModuleOffset), kOpenOffset);
  EXPECT_EQ(env().Load<u32>(game::kErrorModuleOpenCount), 2u);
  Raise(1, 0x10);
  // Closing only lowers the count from 2 to 1; the offset word and the pending pair stay, so Get
  // still finds the error.
  EXPECT_EQ(CallSymbol(kClose, {game::kEngineGlobals, kOpenOffset, 8}).eax, game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kErrorModuleOpenCount), 1u);
  EXPECT_EQ(Get(), std::make_pair(1u, 0x10u));
}

TEST_F(ErrorCodePassThrough, GivesTheCodeAndLeavesItsParametersToTheCaller) {
  // The checked call expects esp past the return address only: the caller removes the
  // code and the parameters.
  EXPECT_EQ(CallSymbol(kPassThrough, {0x80000002}).eax, 0x80000002u);
}

TEST_F(RaiseError, RecordsThePairBelowTheCallersStack) {
  Open();
  const u32 esp = ctx.esp;
  Env g = env();
  game::RaiseError(g, game::kBaseModule, game::kErrorOutOfMemory, {40});
  EXPECT_EQ(ctx.esp, esp);
  // The record was written just below esp.
  EXPECT_EQ(env().Load<u32>(esp - 8), game::kBaseModule);
  // The record is 8 bytes, id at esp - 8 and code at esp - 4. It keeps id 1 as raised, while the
  // pending pair read next has id 0 because the code is a core code.
  EXPECT_EQ(env().Load<u32>(esp - 4), game::kErrorOutOfMemory);
  EXPECT_EQ(Get(), std::make_pair(0u, 0x80000013u));
}

}  // namespace
}  // namespace qv::errors_test
