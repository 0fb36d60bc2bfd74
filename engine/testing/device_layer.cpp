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

constexpr uint32_t kLibraryRenderStates = 0x21B420;
constexpr uint32_t kLibraryStageStates = 0x21B220;
constexpr uint32_t kLibraryDirty = 0x21B21C;
constexpr uint8_t kModeFormats[] = {0x12, 0x1E, 0x11, 0x1C};

ImageDatum Table(uint32_t address, uint32_t count, uint32_t (*value)(uint32_t)) {
  ImageDatum d{address, {}};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = value(i);
    for (int b = 0; b < 4; ++b) d.bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return d;
}

}  // namespace

DeviceLayerFixture* DeviceLayerFixture::current_ = nullptr;

DeviceLayerFixture& DeviceLayerFixture::Current() {
  if (current_ == nullptr) std::abort();
  return *current_;
}

void DeviceLayerFixture::Line(const std::string& name, std::initializer_list<uint32_t> words) {
  std::string line = name;
  for (uint32_t w : words) {
    char text[16];
    std::snprintf(text, sizeof(text), " %x", w);
    line += text;
  }
  Current().log.push_back(line);
}

// The fakes, each a line of the log.
struct DeviceLayerFakes {
  static DeviceLayerFixture& Current() { return DeviceLayerFixture::Current(); }
  static void Line(const std::string& name, std::initializer_list<uint32_t> words) {
    DeviceLayerFixture::Line(name, words);
  }
  static u32 GpuRegister(u32 method, u32 value) {
    Line("gpu", {method, value});
    return 0;
  }
  template <uint32_t kState>
  static u32 Single(u32 value) {
    Line("rs" + std::to_string(kState), {value});
    return 0;
  }
  static u32 Stage22To27(u32 stage, u32 state, u32 value) {
    Line("tss", {stage, state, value});
    return 0;
  }
  template <uint32_t kState>
  static u32 Stage(u32 stage, u32 value) {
    Line("tss", {stage, kState, value});
    return 0;
  }
  static u32 SetTexture(u32 stage, u32 texture) {
    Line("texture", {stage, texture});
    return 0;
  }
  static u32 SetPalette(u32 stage, u32 palette) {
    Line("palette", {stage, palette});
    return 0;
  }
  static u32 SetStreamSource(u32 stream, u32 buffer, u32 stride) {
    Line("stream", {stream, buffer, stride});
    return 0;
  }
  static u32 VertexShader(u32 handle) {
    Line("vertex shader", {handle});
    return 0;
  }
  static u32 PixelShader(u32 handle) {
    Line("pixel shader", {handle});
    return 0;
  }
  static u32 DrawIndexed(u32 a, u32 b, u32 c) {
    Line("draw indexed", {a, b, c});
    return 0xD1;
  }
  static u32 DrawIndexedUP(u32 a, u32 b, u32 c, u32 d, u32 e) {
    Line("draw indexed up", {a, b, c, d, e});
    return 0xD2;
  }
  static u32 Draw(u32 a, u32 b, u32 c) {
    Line("draw", {a, b, c});
    return 0xD3;
  }
  static u32 DrawUP(u32 a, u32 b, u32 c, u32 d) {
    Line("draw up", {a, b, c, d});
    return 0xD4;
  }
  static u32 SetMaterial(u32 material) {
    Line("material", {material});
    return 0;
  }
  static u32 CreateDevice(Env& g, u32 adapter, u32 type, u32 window, u32 behaviour, u32 params,
                          u32 device_out) {
    Line("create device", {adapter, type, window, behaviour, params, device_out});
    if (Current().create_device_result == 0) g.Store<u32>(device_out, Current().created_device);
    return Current().create_device_result;
  }
  static u32 Reset(u32 params) {
    Line("reset", {params});
    return 0;
  }
  static u32 GetRenderTarget() {
    Line("get render target", {});
    return Current().render_target;
  }
  static u32 GetDepthStencil() {
    Line("get depth stencil", {});
    return Current().depth_stencil;
  }
  static u32 SetRenderTarget(u32 colour, u32 depth) {
    Line("render target", {colour, depth});
    return 0;
  }
  static u32 DeviceRelease() {
    Line("device release", {});
    return 1;
  }
  static u32 AdapterCount() { return Current().adapter_count; }
  static u32 AdapterModeCount(u32 adapter) {
    Line("mode count", {adapter});
    return Current().mode_entries;
  }
  static u32 EnumModes(Env& g, u32 adapter, u32 mode, u32 out) {
    Line("enum modes", {adapter, mode});
    const game::DisplayMode m = g[Guest<game::DisplayMode>{out}];
    m.width() = 640 + mode;
    m.height() = 480 + mode;
    m.refresh_rate() = 60;
    m.flags() = mode;
    m.format() = kModeFormats[mode % 4];
    return 0;
  }
  static u32 ResourceRelease(u32 resource) {
    Line("release", {resource});
    return 0;
  }
  static u32 CreateVertexBuffer(u32 size) {
    Line("create vertex buffer", {size});
    const uint32_t buffer = Current().next_vertex_buffer;
    if (buffer != 0) Current().next_vertex_buffer += 0x100;
    return buffer;
  }
  static u32 VertexBufferLock(u32 buffer, u32 flags) {
    Line("lock", {buffer, flags});
    return buffer + 0x10;
  }
  static u32 GetSurfaceLevel(u32 texture, u32 level) {
    Line("surface level", {texture, level});
    return Current().surface_level;
  }
  static u32 SetViewport(Env& g, u32 viewport) {
    std::vector<uint32_t> words(6);
    for (uint32_t i = 0; i < 6; ++i) words[i] = g.Load<u32>(viewport + 4 * i);
    Line("viewport", {words[0], words[1], words[2], words[3], words[4], words[5]});
    return 0;
  }
  static u32 SetTransform(Env& g, u32 state, u32 matrix) {
    std::string line = "transform " + std::to_string(state);
    for (uint32_t i = 0; i < 16; ++i) {
      char text[24];
      std::snprintf(text, sizeof(text), " %g", g.Load<f32>(matrix + 4 * i));
      line += text;
    }
    Current().log.push_back(line);
    return 0;
  }
  static u32 Clear(u32 count, u32 rects, u32 flags, u32 colour, f32 z, u32 stencil) {
    Line("clear", {count, rects, flags, colour, std::bit_cast<uint32_t>(z), stencil});
    return 0;
  }
  static u32 Swap(u32 flags) {
    Line("swap", {flags});
    return 0;
  }
  static u32 WorldMatrix(u32 frame) {
    Line("world matrix", {frame});
    return Current().world_matrix;
  }
  static u32 Invert(Env& g, u32 out, u32 in) {
    Line("invert", {g.Load<u32>(out + 12), in});
    for (uint32_t i = 0; i < 16; ++i) g.Store<f32>(out + 4 * i, Current().inverse[i]);
    return out;
  }
  static void BitSpreadFree(Env& g) {
    Line("bit spread free", {g.Load<u32>(game::kBitSpreadTable)});
    g.Store<u32>(game::kBitSpreadTable, 0);
  }
  static u32 RasterPlugin() {
    Line("raster plugin", {});
    return 1;
  }
};

namespace {
using Fakes = DeviceLayerFakes;
}  // namespace

void DeviceLayerFixture::SetUp() {
  EngineFixture::SetUp();
  current_ = this;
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
  const auto at = [](const char* name) { return SymbolNamed(name); };
  FakeBatch batch(*this);
  InstallFakeOver(at("game::SdkDeviceSetGpuRegister"), Fastcall<Fakes::GpuRegister>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState136"), Stdcall<Fakes::Single<136>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState137"), Stdcall<Fakes::Single<137>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState138"), Stdcall<Fakes::Single<138>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState139"), Stdcall<Fakes::Single<139>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState140"), Stdcall<Fakes::Single<140>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState141"), Stdcall<Fakes::Single<141>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState142"), Stdcall<Fakes::Single<142>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState143"), Stdcall<Fakes::Single<143>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState144"), Stdcall<Fakes::Single<144>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState145"), Stdcall<Fakes::Single<145>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState146"), Stdcall<Fakes::Single<146>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState147"), Stdcall<Fakes::Single<147>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState148"), Stdcall<Fakes::Single<148>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderStateZBias"), Stdcall<Fakes::Single<149>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState150"), Stdcall<Fakes::Single<150>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState151"), Stdcall<Fakes::Single<151>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState152"), Stdcall<Fakes::Single<152>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState153"), Stdcall<Fakes::Single<153>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState154"), Stdcall<Fakes::Single<154>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState155"), Stdcall<Fakes::Single<155>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState156"), Stdcall<Fakes::Single<156>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState157"), Stdcall<Fakes::Single<157>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState158"), Stdcall<Fakes::Single<158>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState159"), Stdcall<Fakes::Single<159>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState160"), Stdcall<Fakes::Single<160>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState161"), Stdcall<Fakes::Single<161>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState162"), Stdcall<Fakes::Single<162>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState163"), Stdcall<Fakes::Single<163>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState164"), Stdcall<Fakes::Single<164>>);
  InstallFakeOver(at("game::SdkDeviceSetRenderState165"), Stdcall<Fakes::Single<165>>);
  InstallFakeOver(at("game::SdkDeviceSetTextureStageStates22To27"), Stdcall<Fakes::Stage22To27>);
  InstallFakeOver(at("game::SdkDeviceSetTextureStageState28"), Stdcall<Fakes::Stage<28>>);
  InstallFakeOver(at("game::SdkDeviceSetTextureStageState29"), Stdcall<Fakes::Stage<29>>);
  InstallFakeOver(at("game::SdkDeviceSetTextureStageState30"), Stdcall<Fakes::Stage<30>>);
  InstallFakeOver(at("game::SdkDeviceSetTexture"), Stdcall<Fakes::SetTexture>);
  InstallFakeOver(at("game::SdkDeviceSetPalette"), Stdcall<Fakes::SetPalette>);
  InstallFakeOver(at("game::SdkDeviceSetStreamSource"), Stdcall<Fakes::SetStreamSource>);
  InstallFakeOver(at("game::SdkDeviceSetVertexShader"), Stdcall<Fakes::VertexShader>);
  InstallFakeOver(at("game::SdkDeviceSetPixelShader"), Stdcall<Fakes::PixelShader>);
  InstallFakeOver(at("game::SdkDeviceDrawIndexedVertices"), Stdcall<Fakes::DrawIndexed>);
  InstallFakeOver(at("game::SdkDeviceDrawIndexedVerticesUP"), Stdcall<Fakes::DrawIndexedUP>);
  InstallFakeOver(at("game::SdkDeviceDrawVertices"), Stdcall<Fakes::Draw>);
  InstallFakeOver(at("game::SdkDeviceDrawVerticesUP"), Stdcall<Fakes::DrawUP>);
  InstallFakeOver(at("game::SdkDeviceSetMaterial"), Stdcall<Fakes::SetMaterial>);
  InstallFakeOver(at("game::SdkDirect3DCreateDevice"), Stdcall<Fakes::CreateDevice>);
  InstallFakeOver(at("game::SdkDeviceReset"), Stdcall<Fakes::Reset>);
  InstallFakeOver(at("game::SdkDeviceGetRenderTarget"), Stdcall<Fakes::GetRenderTarget>);
  InstallFakeOver(at("game::SdkDeviceGetDepthStencilSurface"), Stdcall<Fakes::GetDepthStencil>);
  InstallFakeOver(at("game::SdkDeviceSetRenderTarget"), Stdcall<Fakes::SetRenderTarget>);
  InstallFakeOver(at("game::SdkDeviceRelease"), Stdcall<Fakes::DeviceRelease>);
  InstallFakeOver(at("game::SdkGetAdapterCount"), Stdcall<Fakes::AdapterCount>);
  InstallFakeOver(at("game::SdkGetAdapterModeCount"), Stdcall<Fakes::AdapterModeCount>);
  InstallFakeOver(at("game::SdkEnumAdapterModes"), Stdcall<Fakes::EnumModes>);
  InstallFakeOver(at("game::SdkResourceRelease"), Stdcall<Fakes::ResourceRelease>);
  InstallFakeOver(at("game::SdkCreateVertexBuffer"), Stdcall<Fakes::CreateVertexBuffer>);
  InstallFakeOver(at("game::SdkVertexBufferLock"), Stdcall<Fakes::VertexBufferLock>);
  InstallFakeOver(at("game::SdkTextureGetSurfaceLevel"), Stdcall<Fakes::GetSurfaceLevel>);
  InstallFakeOver(at("game::SdkDeviceSetViewport"), Stdcall<Fakes::SetViewport>);
  InstallFakeOver(at("game::SdkDeviceSetTransform"), Stdcall<Fakes::SetTransform>);
  InstallFakeOver(at("game::SdkDeviceClear"), Stdcall<Fakes::Clear>);
  InstallFakeOver(at("game::SdkDeviceSwap"), Stdcall<Fakes::Swap>);
  InstallFakeOver(at("game::FrameGetWorldMatrix"), Cdecl<Fakes::WorldMatrix>);
  InstallFakeOver(at("game::MatrixInvert"), Cdecl<Fakes::Invert>);
  InstallFakeOver(at("game::BitSpreadTableFree"), Cdecl<Fakes::BitSpreadFree>);
  InstallFakeOver(at("game::DeviceRasterPluginRegister"), Cdecl<Fakes::RasterPlugin>);
}

void DeviceLayerFixture::TearDown() {
  EngineFixture::TearDown();
  current_ = nullptr;
}

std::vector<std::string> DeviceLayerFixture::TakeLog() {
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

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
uint32_t DeviceLayerFixture::LibraryStage(uint32_t stage, uint32_t state) {
  return env().Load<u32>(kLibraryStageStates + 128 * stage + 4 * state);
}
uint32_t DeviceLayerFixture::Dirty() {
  return env().Load<u32>(kLibraryDirty);
}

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

uint32_t DeviceLayerFixture::NewTexture(uint32_t raster, uint32_t modes) {
  const Guest<game::Texture> texture = PlantRecord<game::Texture>();
  env()[texture].raster() = raster;
  env()[texture].modes() = modes;
  return texture.address;
}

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
