// The calling shape, the lock and the count of every setter entry: the rows at the
// library's addresses by name, the entries the image's table binds at synthetic ones.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d/entry.h"
#include "d3d/pixel_shaders.h"
#include "d3d/push_buffer.h"
#include "d3d/testing/setter_fixture.h"
#include "d3d/textures.h"
#include "d3d/transforms.h"
#include "d3d/vertex_shaders.h"
#include "runtime/kernel/thread_locals.h"

namespace qv::d3d::setter_entries_test {
namespace {

// Bit n stands for register n, so ecx (1) and edx (2) give 0b110, with eax's bit 0 clear.
constexpr uint8_t kEcxEdx = 0b110;  // register encoding order: eax, ecx, edx
constexpr uint8_t kNone = 0;

// What one entry must show: the shape it is registered with, and the marks one call leaves.
// `locks` is seen as one more pushed command run, `counts` as one more state change.
struct Expected {
  uint32_t address;
  const char* name;  // "" for the entries bound here
  uint32_t stack_words;
  uint8_t registers;
  bool locks;
  bool counts;
  // Stack words only, as many as stack_words says; Check itself loads ecx and edx.
  std::vector<uint32_t> args;  // harmless arguments
};

class SetterEntriesTest : public testing::SetterFixture {
 protected:
  // Calls the entry on a thread that has drawn and checks the prologue's two marks.
  void Check(const Expected& e, const CallShape& shape) {
    // The address is printed in decimal: a failure in the Clear row reads "at 2053248" for
    // 0x1F5480.
    SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(e.address));
    EXPECT_EQ(shape.entry, Entry::kRuntime);
    EXPECT_EQ(shape.stack_words, e.stack_words);
    EXPECT_EQ(shape.register_args, e.registers);
    // With no stack words there is nothing to pop, so such an entry passes under either
    // convention.
    EXPECT_TRUE(shape.CalleePops() || e.stack_words == 0);
    kernel::Locals().thread_draws = 1;
    // Both counters run on from call to call, so the test takes their values before the call and
    // compares differences; earlier rows then have no effect.
    const uint64_t count = stateChangeCount.load();
    const uint64_t flushes = PushedCommandRunsForTest();
    // Loaded before every call because this form of CallAt passes stack words alone. Entries with
    // kEcxEdx take them as arguments, here an index out of the constants' range and a zero.
    ctx.ecx = 192;  // past the vertex constants
    ctx.edx = 0;
    // All the entries, setters and creators alike, must return 0 in eax for these arguments.
    EXPECT_EQ(CallAt(e.address, e.args).eax, 0u);
    EXPECT_EQ(stateChangeCount.load() - count, e.counts ? 1u : 0u);
    EXPECT_EQ(PushedCommandRunsForTest() - flushes, e.locks ? 1u : 0u);
  }
};

// Compares the registered replacements with a table written out by hand, then calls each one. The
// entries listed by name both lock and count; the setters of a single render state count but push
// no command run.
TEST_F(SetterEntriesTest, TheRowsAtTheLibrarysAddresses) {
  std::vector<Expected> rows = {
      {0x1F5480, "hle_D3DDevice_Clear", 6, kNone, true, true, {0, 0, 0, 0, 0, 0}},
      {0x1F2B40, "hle_D3DDevice_CopyRects", 5, kNone, true, true, {0, 0, 0, 0, 0}},
      {0x1F17E0, "hle_D3DDevice_SetRenderTarget", 2, kNone, true, true, {0, 0}},
      {0x1F97E0, "hle_D3DDevice_SetRenderTargetEx", 3, kNone, true, true, {0, 0, 0}},
      {0x1F2E50, "hle_D3DDevice_SetViewport", 1, kNone, true, true, {0}},
      {0x1F3D20, "hle_D3DDevice_SetScissors", 3, kNone, true, true, {0, 0, 0}},
      {0x1F4040, "hle_D3DDevice_SetScreenSpaceOffset", 2, kNone, true, true, {0, 0}},
      {0x1F85D0, "hle_D3DDevice_SetGpuRegister", 0, kEcxEdx, true, true, {}},
      {0x1F8600, "hle_D3DDevice_SetRenderState", 2, kNone, true, true, {200, 0}},
      {0x1F92E0, "hle_D3DDevice_SetTextureStageState", 3, kNone, true, true, {0, 0, 0}},
      {0x1F90D0, "hle_D3DDevice_SetTextureStageState28", 2, kNone, true, true, {0, 0}},
      {0x1F91E0, "hle_D3DDevice_SetTextureStageStates22To27", 3, kNone, true, true, {0, 0, 0}},
      {0x1F9250, "hle_D3DDevice_SetTextureStageState29", 2, kNone, true, true, {0, 0}},
      {0x1F9290, "hle_D3DDevice_SetTextureStageState30", 2, kNone, true, true, {0, 0}},
  };
  // The single setters come as pairs of address and state number; number 150, for example, gives
  // the name hle_D3DDevice_SetRenderState150.
  const auto& singles = testing::kSingleRenderStateSetters;
  std::vector<std::string> names;
  for (const auto& [address, n] : singles) {
    names.push_back("hle_D3DDevice_SetRenderState" + std::to_string(n));
  }
  // A second loop, because Expected keeps a bare pointer into each string. Taken while `names` was
  // still growing, a pointer could dangle once push_back moved the strings.
  for (size_t i = 0; i < std::size(singles); ++i) {
    rows.push_back({singles[i].first, names[i].c_str(), 1, kNone, false, true, {0}});
  }

  const auto registered = dispatch::RegisteredRows();
  for (const Expected& e : rows) {
    // The kind is matched as well as the address, so a row of another kind at the same address is
    // not taken for the replacement.
    const auto row =
        std::find_if(registered.begin(), registered.end(), [&](const dispatch::Row& r) {
          return r.address == e.address && r.kind == dispatch::RowKind::kReplacement;
        });
    // Stops the whole test when a row is missing, as `row` is dereferenced right after; the rows
    // behind it then go unchecked.
    ASSERT_NE(row, registered.end()) << e.name;
    EXPECT_EQ(std::string(row->name), std::string("d3d::") + e.name);
    Check(e, row->shape);
  }
}

// Covers entries that have no fixed address here: each is bound at a synthetic one and then
// checked like the rows above.
TEST_F(SetterEntriesTest, TheEntriesTheImagesTableBinds) {
  uint32_t next = testing::kSyntheticEntries;
  // Guest memory for the entries that are given a real pointer: a material, the 60 words of a
  // pixel shader definition, and one word to receive a result.
  const uint32_t material = Allocate(68);
  const uint32_t definition = Allocate(240);
  const uint32_t out = Allocate(4);
  // Keeps the adapter's own shape apart from the expected numbers, so that Check compares two
  // independent sources.
  struct Bound {
    HostFunction function;
    CallShape shape;
    Expected expected;
  };
  // Builds one case from an adapter. The lock is expected every time; only the count varies, being
  // false for SetStreamSource and SetIndices.
  const auto bound = [&](const auto& adapter, uint32_t words, uint8_t registers, bool counts,
                         std::vector<uint32_t> args) {
    using A = std::remove_cvref_t<decltype(adapter)>;
    // `next` moves before it is used, so the first entry sits at kSyntheticEntries + 0x10 and the
    // last of the 23 at + 0x170, below the light entries' + 0x400.
    return Bound{
        &A::Call, A::kShape, {next += 16, "", words, registers, true, counts, std::move(args)}};
  };
  // A braced list is evaluated from left to right, so the synthetic addresses follow the order
  // written here.
  const Bound entries[] = {
      bound(Stdcall<hle_D3DDevice_SetTransform, Entry::kRuntime>, 2, kNone, true, {10, 0}),
      bound(Stdcall<hle_D3DDevice_SetMaterial, Entry::kRuntime>, 1, kNone, true, {material}),
      bound(Stdcall<hle_D3DDevice_SetTexture, Entry::kRuntime>, 2, kNone, true, {0, 0}),
      bound(Stdcall<hle_D3DDevice_SetPalette, Entry::kRuntime>, 2, kNone, true, {0, 0}),
      bound(Fastcall<hle_D3DDevice_SwitchTexture, Entry::kRuntime>, 1, kEcxEdx, true, {0}),
      bound(Stdcall<hle_D3DDevice_SetStreamSource, Entry::kRuntime>, 3, kNone, false, {0, 0, 0}),
      bound(Stdcall<hle_D3DDevice_SetIndices, Entry::kRuntime>, 2, kNone, false, {0, 0}),
      bound(Stdcall<hle_D3DDevice_CreateVertexShader, Entry::kRuntime>, 4, kNone, true,
            {0, 0, 0, 0}),
      bound(Stdcall<hle_D3DDevice_DeleteVertexShader, Entry::kRuntime>, 1, kNone, true, {0}),
      bound(Stdcall<hle_D3DDevice_GetVertexShaderFunction, Entry::kRuntime>, 3, kNone, true,
            {0, 0, out}),
      bound(Stdcall<hle_D3DDevice_SetVertexShader, Entry::kRuntime>, 1, kNone, true, {0}),
      bound(Fastcall<hle_D3DDevice_SetVertexShaderConstant1, Entry::kRuntime>, 0, kEcxEdx, true,
            {}),
      bound(Fastcall<hle_D3DDevice_SetVertexShaderConstant1Alt, Entry::kRuntime>, 0, kEcxEdx, true,
            {}),
      bound(Fastcall<hle_D3DDevice_SetVertexShaderConstant4, Entry::kRuntime>, 0, kEcxEdx, true,
            {}),
      bound(Fastcall<hle_D3DDevice_SetVertexShaderConstants, Entry::kRuntime>, 1, kEcxEdx, true,
            {0}),
      bound(Stdcall<hle_D3DDevice_LoadVertexShader, Entry::kRuntime>, 2, kNone, true, {0, 0}),
      bound(Stdcall<hle_D3DDevice_LoadVertexShaderProgram, Entry::kRuntime>, 2, kNone, true,
            {0, 0}),
      bound(Stdcall<hle_D3DDevice_SelectVertexShader, Entry::kRuntime>, 2, kNone, true, {0, 0}),
      bound(Stdcall<hle_D3DDevice_SetShaderConstantMode, Entry::kRuntime>, 1, kNone, true, {0}),
      bound(Stdcall<hle_D3DDevice_CreatePixelShader, Entry::kRuntime>, 2, kNone, true,
            {definition, out}),
      bound(Stdcall<hle_D3DDevice_DeletePixelShader, Entry::kRuntime>, 1, kNone, true, {0}),
      bound(Stdcall<hle_D3DDevice_SetPixelShader, Entry::kRuntime>, 1, kNone, true, {0}),
      bound(Stdcall<hle_D3DDevice_SetPixelShaderConstant, Entry::kRuntime>, 3, kNone, true,
            {20, 0, 0}),
  };
  // Binding comes first, since Check calls through the address.
  for (const Bound& b : entries) {
    Bind(b.expected.address, b.function, b.shape);
    Check(b.expected, b.shape);
  }
}

// SetLight and LightEnable take the lock only to change the record; they always count.
u32 GameLight(u32, u32) {
  // Stands in for the game's own light routine; its 0 satisfies Check's test of eax.
  return 0;
}

TEST_F(SetterEntriesTest, TheLightEntriesLockOnlyToChangeTheRecord) {
  constexpr uint32_t kSetLight = testing::kSyntheticEntries + 0x400;
  constexpr uint32_t kLightEnable = testing::kSyntheticEntries + 0x410;
  // Written out by hand, as these entries go through Prologue and not through an adapter that
  // carries a kShape: two stack words and no register arguments.
  constexpr CallShape kShape{Convention::kStdcall, Entry::kRuntime, ResultKind::kEax, 2, 0, true};
  // Each address gets two bindings, the game's routine as kTranslated and then the entry under
  // test. Prologue also takes the address as a template argument, which must equal the one bound.
  Bind(kSetLight, &Stdcall<GameLight>.Call, Stdcall<GameLight>.kShape,
       dispatch::RowKind::kTranslated);
  Bind(kSetLight, &Prologue<hle_D3DDevice_SetLight, Convention::kStdcall, kSetLight>.Call, kShape);
  Bind(kLightEnable, &Stdcall<GameLight>.Call, Stdcall<GameLight>.kShape,
       dispatch::RowKind::kTranslated);
  Bind(kLightEnable, &Prologue<hle_D3DDevice_LightEnable, Convention::kStdcall, kLightEnable>.Call,
       kShape);
  // 104 bytes are the 26 words of a light record.
  const uint32_t light = Allocate(104);
  Check({kSetLight, "SetLight", 2, kNone, true, true, {0, light}}, kShape);
  // Light 8 changes nothing in the record, so the call counts without locking. With LightEnable, 7
  // still locks and 8 does not, which tests both sides of the limit.
  Check({kSetLight, "SetLight", 2, kNone, false, true, {8, light}}, kShape);
  Check({kLightEnable, "LightEnable", 2, kNone, true, true, {7, 1}}, kShape);
  Check({kLightEnable, "LightEnable", 2, kNone, false, true, {8, 1}}, kShape);
}

}  // namespace
}  // namespace qv::d3d::setter_entries_test
