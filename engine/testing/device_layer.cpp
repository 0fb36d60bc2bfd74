/*
 * Runs the engine's device layer against a faked graphics library and keeps the library calls as
 * text lines in `log`. SetUp first plants the lookup tables that the engine's state code reads,
 * then installs the fakes: plain ones from a table, and written-out ones where a call has to store
 * something or give a result that the test picks through a field. A test then calls an engine
 * function, takes the log, and looks at the state tables through the small readers near the end.
 */
#include "engine/testing/device_layer.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "engine/testing/image_ledger.h"
#include "engine/utilities/texture_records.h"

namespace qv::testing {
namespace {

// The library's own copies lie next to each other in guest memory: the dirty word at 0x21B21C,
// four stage blocks of 128 bytes from 0x21B220, and the render states where those end, at
// 0x21B420.
constexpr uint32_t kLibraryRenderStates = 0x21B420;
constexpr uint32_t kLibraryStageStates = 0x21B220;
constexpr uint32_t kLibraryDirty = 0x21B21C;
// SdkEnumAdapterModes hands these out in turn by mode number, so neighbouring modes differ in
// format.
constexpr uint8_t kModeFormats[] = {0x12, 0x1E, 0x11, 0x1C};

// Stores each value low byte first, as the x86 guest reads it: 0x12345678 becomes 78 56 34 12.
// `value` is a plain function pointer, so a lambda passed here cannot capture anything.
ImageDatum Table(uint32_t address, uint32_t count, uint32_t (*value)(uint32_t)) {
  ImageDatum d{address, {}};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = value(i);
    for (int b = 0; b < 4; ++b) d.bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return d;
}

}  // namespace

// Words are written in lower-case hex without a prefix: "tss" with 1, 28 and 255 becomes "tss 1 1c
// ff". A call without words logs the bare name.
void DeviceLayerFixture::Line(const std::string& name, std::initializer_list<uint32_t> words) {
  std::string line = name;
  for (uint32_t w : words) {
    char text[16];
    std::snprintf(text, sizeof(text), " %x", w);
    line += text;
  }
  log.push_back(line);
}

namespace {

// Turns each index into the type u32, so a pack of three indexes spells a function of three u32
// parameters.
template <size_t>
using Word = u32;

// A fake of the library that only logs its words under `line` and gives `result`.
struct LoggedFake {
  const char* function;
  const char* line;
  // Has to match the number of arguments the real function takes: under stdcall the fake removes
  // them from the stack, and a wrong count would leave the caller's stack pointer off.
  uint32_t words;
  // The four draw functions give different values, 0xD1 to 0xD4, so a test can tell which one's
  // result came back through the engine.
  u32 result;
};
constexpr LoggedFake kLoggedFakes[] = {
    {"game::SdkDeviceSetTextureStageStates22To27", "tss", 3, 0},
    {"game::SdkDeviceSetTexture", "texture", 2, 0},
    {"game::SdkDeviceSetPalette", "palette", 2, 0},
    {"game::SdkDeviceSetStreamSource", "stream", 3, 0},
    {"game::SdkDeviceSetVertexShader", "vertex shader", 1, 0},
    {"game::SdkDeviceSetPixelShader", "pixel shader", 1, 0},
    {"game::SdkDeviceDrawIndexedVertices", "draw indexed", 3, 0xD1},
    {"game::SdkDeviceDrawIndexedVerticesUP", "draw indexed up", 5, 0xD2},
    {"game::SdkDeviceDrawVertices", "draw", 3, 0xD3},
    {"game::SdkDeviceDrawVerticesUP", "draw up", 4, 0xD4},
    {"game::SdkDeviceSetMaterial", "material", 1, 0},
    {"game::SdkDeviceReset", "reset", 1, 0},
    {"game::SdkDeviceSetRenderTarget", "render target", 2, 0},
    {"game::SdkDeviceRelease", "device release", 0, 1},
    {"game::SdkResourceRelease", "release", 1, 0},
    {"game::SdkDeviceSwap", "swap", 1, 0},
};

}  // namespace

// Builds a fake with as many parameters as the index sequence is long. The lambda keeps only the
// pointer to `line`, which is fine for the string literals of the table above; a temporary string
// would be gone by the time of the call.
template <size_t... I>
void DeviceLayerFixture::FakeLogged(const char* function, const char* line, u32 result,
                                    std::index_sequence<I...>) {
  FakeAt<u32(Word<I>...), Convention::kStdcall>(SymbolNamed(function),
                                                [this, line, result](Word<I>... words) {
                                                  Line(line, {words...});
                                                  return result;
                                                });
}

void DeviceLayerFixture::SetUp() {
  EngineFixture::SetUp();
  // Each table is made by calling a function for every index. The filter table's 45 words are 15
  // rows of three, so index 7 holds FilterValue(2, 1).
  const ImageDatum data[] = {
      Table(game::kShadeModeTable, 3, ShadeValue),
      Table(game::kFogTypeTable, 4, FogValue),
      Table(game::kAddressModeTable, 5, AddressValue),
      Table(game::kBlendTable, 12, BlendValue),
      Table(game::kFilterTable, 45, [](uint32_t i) { return FilterValue(i / 3, i % 3); }),
      Table(game::kCullModeTable, 4, CullValue),
      Table(game::kStencilOpTable, 9, StencilOpValue),
      Table(game::kStencilFuncTable, 9, StencilFuncValue),
      Table(0x2B94B0, 92, MethodOf),
      Table(game::kDeferredStateDirtyBits, 136, DeferredDirty),
      Table(game::kStageStateDirtyBits, 22, StageDirty),
      ImageWord(game::kRasterDeviceExtOffset, kRasterDeviceOffset),
  };
  PlantImageData(data);
  PlantImageData(LedgerData({game::kRenderStateHandlers, game::kDisplayFormatBitsTable}));
  FakeBatch batch(*this);
  for (const LoggedFake& fake : kLoggedFakes) {
    // The number of parameters is a template argument and must be known at compile time, so the
    // switch turns the table's count into one of six fixed sequences. A new row with more than
    // five words needs a case of its own, or set-up aborts.
    switch (fake.words) {
      case 0:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<0>{});
        break;
      case 1:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<1>{});
        break;
      case 2:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<2>{});
        break;
      case 3:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<3>{});
        break;
      case 4:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<4>{});
        break;
      case 5:
        FakeLogged(fake.function, fake.line, fake.result, std::make_index_sequence<5>{});
        break;
      default:
        std::abort();
    }
  }
  // Render states 136 to 165 each have a library function of their own, named by number except for
  // 149. The log does not show that exception: it too appears as "rs149".
  for (uint32_t state = 136; state <= 165; ++state) {
    const std::string function = state == 149
                                     ? "game::SdkDeviceSetRenderStateZBias"
                                     : "game::SdkDeviceSetRenderState" + std::to_string(state);
    // The state is captured by value because the loop variable changes. Its number is decimal in
    // the name while the value is hex, so state 142 set to 255 logs "rs142 ff".
    FakeAt<u32(u32), Convention::kStdcall>(SymbolNamed(function), [this, state](u32 value) {
      Line("rs" + std::to_string(state), {value});
      return 0u;
    });
  }
  // Here the state is part of the function's name and not an argument, so the fake adds it between
  // stage and value: state 28 on stage 1 set to 5 logs "tss 1 1c 5".
  for (uint32_t state = 28; state <= 30; ++state) {
    FakeAt<u32(u32, u32), Convention::kStdcall>(
        SymbolNamed("game::SdkDeviceSetTextureStageState" + std::to_string(state)),
        [this, state](u32 stage, u32 value) {
          Line("tss", {stage, state, value});
          return 0u;
        });
  }
  // Fastcall passes these two words in ecx and edx, so nothing is taken from the stack.
  FakeAt<u32(u32, u32), Convention::kFastcall>(SymbolNamed("game::SdkDeviceSetGpuRegister"),
                                               [this](u32 method, u32 value) {
                                                 Line("gpu", {method, value});
                                                 return 0u;
                                               });
  FakeAt<u32(u32, u32, u32, u32, u32, u32), Convention::kStdcall>(
      SymbolNamed("game::SdkDirect3DCreateDevice"),
      [this](Env& g, u32 adapter, u32 type, u32 window, u32 behaviour, u32 params, u32 device_out) {
        Line("create device", {adapter, type, window, behaviour, params, device_out});
        // The device is stored only when the chosen result is 0. After a failure the caller's word
        // keeps its old content, though the call has been logged.
        if (create_device_result == 0) g.Store<u32>(device_out, created_device);
        return create_device_result;
      });
  // The field is read when the call comes, not when the fake is installed, so a test can change it
  // at any time after SetUp. The same holds for the other fields used in these fakes.
  FakeAt<u32(), Convention::kStdcall>(SymbolNamed("game::SdkDeviceGetRenderTarget"), [this]() {
    Line("get render target", {});
    return render_target;
  });
  FakeAt<u32(), Convention::kStdcall>(SymbolNamed("game::SdkDeviceGetDepthStencilSurface"),
                                      [this]() {
                                        Line("get depth stencil", {});
                                        return depth_stencil;
                                      });
  // Gives the count without leaving a line in the log.
  FakeAt<u32(), Convention::kStdcall>(SymbolNamed("game::SdkGetAdapterCount"),
                                      [this]() { return adapter_count; });
  FakeAt<u32(u32), Convention::kStdcall>(SymbolNamed("game::SdkGetAdapterModeCount"),
                                         [this](u32 adapter) {
                                           Line("mode count", {adapter});
                                           return mode_entries;
                                         });
  // Builds each mode from its number, so a test can work out what to expect: mode 5 is 645 x 485
  // at 60 with flags 5 and the format at index 1, 0x1E. The adapter changes nothing but the log
  // line.
  FakeAt<u32(u32, u32, u32), Convention::kStdcall>(
      SymbolNamed("game::SdkEnumAdapterModes"), [this](Env& g, u32 adapter, u32 mode, u32 out) {
        Line("enum modes", {adapter, mode});
        const game::DisplayMode m = g[Guest<game::DisplayMode>{out}];
        m.width() = 640 + mode;
        m.height() = 480 + mode;
        m.refresh_rate() = 60;
        m.flags() = mode;
        m.format() = kModeFormats[mode % 4];
        return 0u;
      });
  FakeAt<u32(u32), Convention::kStdcall>(SymbolNamed("game::SdkCreateVertexBuffer"),
                                         [this](u32 size) {
                                           Line("create vertex buffer", {size});
                                           // Successive buffers are 0x100 apart. A start value of
                                           // 0 stands for failure and is not advanced, so every
                                           // later creation fails too until the test sets another
                                           // value.
                                           const uint32_t buffer = next_vertex_buffer;
                                           if (buffer != 0) next_vertex_buffer += 0x100;
                                           return buffer;
                                         });
  // The data address is simply the buffer plus 0x10, so 0x5000 locks to 0x5010. No memory is set
  // aside for it here; a test whose engine code writes there has to choose a buffer value that has
  // room behind it.
  FakeAt<u32(u32, u32), Convention::kStdcall>(SymbolNamed("game::SdkVertexBufferLock"),
                                              [this](u32 buffer, u32 flags) {
                                                Line("lock", {buffer, flags});
                                                return buffer + 0x10;
                                              });
  FakeAt<u32(u32, u32), Convention::kStdcall>(SymbolNamed("game::SdkTextureGetSurfaceLevel"),
                                              [this](u32 texture, u32 level) {
                                                Line("surface level", {texture, level});
                                                return surface_level;
                                              });
  // Logs the six words of the viewport and not its address, so a test can compare the contents
  // even when the record was built on the guest stack.
  FakeAt<u32(u32), Convention::kStdcall>(
      SymbolNamed("game::SdkDeviceSetViewport"), [this](Env& g, u32 viewport) {
        std::vector<uint32_t> words(6);
        for (uint32_t i = 0; i < 6; ++i) words[i] = g.Load<u32>(viewport + 4 * i);
        Line("viewport", {words[0], words[1], words[2], words[3], words[4], words[5]});
        return 0u;
      });
  // Builds its line without Line, since the state is written in decimal and the sixteen matrix
  // entries as floats with six significant digits.
  FakeAt<u32(u32, u32), Convention::kStdcall>(
      SymbolNamed("game::SdkDeviceSetTransform"), [this](Env& g, u32 state, u32 matrix) {
        std::string line = "transform " + std::to_string(state);
        for (uint32_t i = 0; i < 16; ++i) {
          char text[24];
          std::snprintf(text, sizeof(text), " %g", g.Load<f32>(matrix + 4 * i));
          line += text;
        }
        log.push_back(line);
        return 0u;
      });
  // The depth is logged as its bit pattern because Line takes only words: 1.0 appears as
  // "3f800000".
  FakeAt<u32(u32, u32, u32, u32, f32, u32), Convention::kStdcall>(
      SymbolNamed("game::SdkDeviceClear"),
      [this](u32 count, u32 rects, u32 flags, u32 colour, f32 z, u32 stencil) {
        Line("clear", {count, rects, flags, colour, std::bit_cast<uint32_t>(z), stencil});
        return 0u;
      });
  FakeAt<u32(u32)>(SymbolNamed("game::FrameGetWorldMatrix"), [this](u32 frame) {
    Line("world matrix", {frame});
    return world_matrix;
  });
  FakeAt<u32(u32, u32)>(SymbolNamed("game::MatrixInvert"), [this](Env& g, u32 out, u32 in) {
    // The word at offset 12 of the output is logged before the loop below overwrites it, so the
    // line shows what the caller had put there. The result is the test's `inverse`, whatever
    // matrix comes in.
    Line("invert", {g.Load<u32>(out + 12), in});
    for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, inverse[i]);
    return out;
  });
  FakeAt<void()>(SymbolNamed("game::BitSpreadTableFree"), [this](Env& g) {
    // Logs the table's address before clearing it; the other way round the line would always show
    // 0.
    Line("bit spread free", {g.Load<u32>(game::kBitSpreadTable)});
    g.Store<u32>(game::kBitSpreadTable, 0);
  });
  FakeAt<u32()>(SymbolNamed("game::DeviceRasterPluginRegister"), [this]() {
    Line("raster plugin", {});
    return 1u;
  });
}

void DeviceLayerFixture::TearDown() {
  EngineFixture::TearDown();
}

// Empties the log as it returns it, so each call gives the lines since the one before.
std::vector<std::string> DeviceLayerFixture::TakeLog() {
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

// This reader and those after it load straight from guest memory. They make no guest call, so
// checking a state adds nothing to the log.
uint32_t DeviceLayerFixture::Wanted(uint32_t state) {
  return env().Load<u32>(game::WantedRenderState(state));
}
uint32_t DeviceLayerFixture::Current(uint32_t state) {
  return env().Load<u32>(game::CurrentRenderState(state));
}
uint32_t DeviceLayerFixture::WantedStage(uint32_t stage, uint32_t state) {
  return env().Load<u32>(game::WantedStageState(stage, state));
}
uint32_t DeviceLayerFixture::CurrentStage(uint32_t stage, uint32_t state) {
  return env().Load<u32>(game::CurrentStageState(stage, state));
}
uint32_t DeviceLayerFixture::LibraryRender(uint32_t state) {
  return env().Load<u32>(kLibraryRenderStates + 4 * state);
}
// A stage takes 128 bytes, or 32 words: stage 1, state 2 is read at 0x21B220 + 128 + 8 = 0x21B2A8.
uint32_t DeviceLayerFixture::LibraryStage(uint32_t stage, uint32_t state) {
  return env().Load<u32>(kLibraryStageStates + 128 * stage + 4 * state);
}
uint32_t DeviceLayerFixture::Dirty() {
  return env().Load<u32>(kLibraryDirty);
}

// The device's extension lies in the same block, at the offset that SetUp planted for the engine
// to read, so both sides find it in the same place. The raster is made its own parent, so code
// that follows the parent link ends at this raster. The sample count may be negative and is stored
// as a byte: -1 becomes 0xFF.
uint32_t DeviceLayerFixture::NewRaster(uint32_t texture, uint32_t palette, uint8_t alpha,
                                       int8_t samples) {
  const uint32_t raster = Allocate(kRasterDeviceOffset + game::RasterDeviceExt::kSize);
  env()[Guest<game::Raster>{raster}].parent() = raster;
  const game::RasterDeviceExt x = game::RasterDeviceExtOf(env(), raster);
  x.resource() = texture;
  x.palette() = palette;
  x.has_alpha() = alpha;
  x.sample_levels() = static_cast<uint8_t>(samples);
  return raster;
}

// Only the raster's address is stored; the raster may be shared by several textures.
uint32_t DeviceLayerFixture::NewTexture(uint32_t raster, uint32_t modes) {
  const Guest<game::Texture> texture = PlantRecord<game::Texture>();
  env()[texture].raster() = raster;
  env()[texture].modes() = modes;
  return texture.address;
}

// For functions that take arguments in registers as well as on the stack. Registers not listed
// keep what earlier calls left in them, so a test should name each one the function reads. If a
// register is listed twice the later value holds, and one outside the six handled here aborts.
uint32_t DeviceLayerFixture::CallRegisters(const char* name,
                                           std::initializer_list<std::pair<Reg, uint32_t>> regs,
                                           const std::vector<uint32_t>& stack_words) {
  for (const auto& [reg, value] : regs) {
    switch (reg) {
      case Reg::kEax:
        ctx.eax = value;
        break;
      case Reg::kEcx:
        ctx.ecx = value;
        break;
      case Reg::kEdx:
        ctx.edx = value;
        break;
      case Reg::kEbx:
        ctx.ebx = value;
        break;
      case Reg::kEsi:
        ctx.esi = value;
        break;
      case Reg::kEdi:
        ctx.edi = value;
        break;
      default:
        std::abort();
    }
  }
  return CallSymbol(SymbolNamed(name), stack_words).eax;
}

}  // namespace qv::testing
