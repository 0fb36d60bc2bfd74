/*
 * Brings the Direct3D 12 backend up from nothing to the point where it can record a frame. Start
 * runs the steps in the order they depend on each other: library, device, queue, swap chain,
 * heaps, views, root signature, frame slots, fence and recorder, then the ramp texture, the menu
 * and what the settings ask for. A step that the backend can't do without ends Start with false,
 * while extras such as upscaling, frame generation and HDR log a line and fall back.
 * CreateSwapChain and SetUpHdr settle the back buffer format between them before views are made.
 * Function pointers in seam_, where set, stand in for the system's calls.
 */
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include <d3d12sdklayers.h>
#include <d3dcommon.h>
#include <dxgi1_6.h>

#include "base/hooks/display.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/dred.h"
#include "gpu/d3d12/main_window.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/up/texture_pack.h"
#include "gpu/up/vendor_calls.h"
#include "platform/wide_text.h"

namespace qv::gpu {
namespace {

using CreateDeviceFn = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using GetDebugInterfaceFn = HRESULT(WINAPI*)(REFIID, void**);
using SerializeRootSignatureFn = HRESULT(WINAPI*)(const D3D12_ROOT_SIGNATURE_DESC*,
                                                  D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**,
                                                  ID3DBlob**);

// The library's entry points, loaded once per process.
struct D3D12Library {
  // Null means that Direct3D 12 can't be used; Start tests this one pointer.
  CreateDeviceFn create_device = nullptr;
  GetDebugInterfaceFn get_debug_interface = nullptr;
  SerializeRootSignatureFn serialize_root_signature = nullptr;
};

// A missing export comes back as null. The cast goes through void* because GetProcAddress returns
// an unrelated function type.
template <typename F>
F Entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The load happens once per process, so the name counts only in the first call; later calls get
// the same library, or the same failure, whatever name they pass. The module is never freed, which
// keeps the entry points valid.
const D3D12Library& LoadD3D12Library(const wchar_t* name) {
  static D3D12Library library;
  static std::once_flag once;
  std::call_once(once, [name] {
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr) {
      log::Write(log::Severity::kAlways,
                 "d3d12: d3d12.dll not found (error %lu), Direct3D 12 unavailable",
                 static_cast<unsigned long>(GetLastError()));
      return;
    }
    library.create_device = Entry<CreateDeviceFn>(module, "D3D12CreateDevice");
    library.get_debug_interface = Entry<GetDebugInterfaceFn>(module, "D3D12GetDebugInterface");
    library.serialize_root_signature =
        Entry<SerializeRootSignatureFn>(module, "D3D12SerializeRootSignature");
    // The debug interface may be missing, but these two may not. Clearing create_device lets the
    // caller's single test cover both.
    if (library.create_device == nullptr || library.serialize_root_signature == nullptr) {
      log::Write(log::Severity::kAlways,
                 "d3d12: d3d12.dll lacks D3D12CreateDevice or D3D12SerializeRootSignature, "
                 "Direct3D 12 unavailable");
      library.create_device = nullptr;
    }
  });
  return library;
}

// Only the presence of the variable counts: a value of 0 turns the option on just as 1 does.
bool EnvSet(const char* name) {
  return std::getenv(name) != nullptr;
}

// Read once, at the first start.
bool DebugLayerAsked() {
  static const bool asked = EnvSet("XBE_D3D12_DEBUG");
  return asked;
}
bool DredAsked() {
  static const bool asked = EnvSet("XBE_DRED");
  return asked;
}
bool HdrForced() {
  static const bool forced = EnvSet("XBE_HDR_FORCE");
  return forced;
}

// Lists adapters with the fastest first. False means that the factory is too old to sort them; an
// empty list is still a success.
bool FactoryAdapters(IDXGIFactory4* factory, std::vector<D3D12AdapterRecord>* out) {
  Com<IDXGIFactory6> factory6;
  factory->QueryInterface(__uuidof(IDXGIFactory6), factory6.PutVoid());
  if (!factory6) return false;
  for (UINT i = 0;; ++i) {
    D3D12AdapterRecord record;
    // A failure here is the normal end of the list, reached when the index passes the last
    // adapter.
    if (FAILED(factory6->EnumAdapterByGpuPreference(i, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                    __uuidof(IDXGIAdapter1),
                                                    record.adapter.PutVoid()))) {
      break;
    }
    DXGI_ADAPTER_DESC1 desc{};
    // An adapter without a readable description is left out, and the index still moves on.
    if (FAILED(record.adapter->GetDesc1(&desc))) continue;
    record.description = desc.Description;
    record.video_memory = desc.DedicatedVideoMemory;
    record.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    out->push_back(std::move(record));
  }
  return true;
}

float Clamp(int32_t value, float low, float high) {
  return std::clamp(static_cast<float>(value), low, high);
}

// A constant buffer bound straight by its GPU address, with no descriptor in a heap.
D3D12_ROOT_PARAMETER RootView(UINT reg) {
  D3D12_ROOT_PARAMETER parameter{};
  parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
  parameter.Descriptor.ShaderRegister = reg;
  parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
  return parameter;
}

// The parameter keeps the pointer, so the range has to live until the root signature has been
// serialized.
D3D12_ROOT_PARAMETER RootTable(const D3D12_DESCRIPTOR_RANGE* range) {
  D3D12_ROOT_PARAMETER parameter{};
  parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
  parameter.DescriptorTable.NumDescriptorRanges = 1;
  parameter.DescriptorTable.pDescriptorRanges = range;
  parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
  return parameter;
}

}  // namespace

// Returns false at the first step that fails and leaves in the members whatever was made before
// it.
bool D3D12Backend::Start(uint32_t width, uint32_t height) {
  guest_width_ = width;
  guest_height_ = height;
  const D3D12Library& library = LoadD3D12Library(seam_.library);
  if (library.create_device == nullptr) return false;

  // Both switches have to be set before the device exists: they don't apply to a device made
  // earlier, and turning on the debug layer afterwards removes that device.
  if (library.get_debug_interface != nullptr) {
    if (DebugLayerAsked()) {
      Com<ID3D12Debug> debug;
      if (SUCCEEDED(library.get_debug_interface(__uuidof(ID3D12Debug), debug.PutVoid()))) {
        debug->EnableDebugLayer();
      }
    }
    if (DredAsked()) {
      Com<IDredSettings> dred;
      if (SUCCEEDED(library.get_debug_interface(kIidDredSettings, dred.PutVoid())) && dred) {
        dred->SetAutoBreadcrumbsEnablement(kDredForcedOn);
        dred->SetPageFaultEnablement(kDredForcedOn);
        log::Write(log::Severity::kAlways, "d3d12: Device Removed Extended Data on (XBE_DRED)");
      }
    }
  }

  if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory4), factory_.PutVoid()))) return false;

  if (!CreateDevice()) return false;

  // Needs the adapter and the device that CreateDevice has just set. A failure is only logged, and
  // Start goes on without DLSS.
  if (settings::Get().graphics_upscaler == 2) {
    std::string reason;
    if (up::StartStreamline(adapter_.Get(), &reason)) {
      log::Write(log::Severity::kAlways, "upscaler: NVIDIA Streamline started for DLSS");
      if (!up::SetStreamlineDevice(device_.Get())) {
        log::Write(log::Severity::kAlways, "upscaler: DLSS could not use the graphics device");
      }
    } else {
      log::Write(log::Severity::kAlways, "upscaler: DLSS is not available: %s", reason.c_str());
    }
  }

  D3D12_COMMAND_QUEUE_DESC queue_desc{};
  queue_desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
  queue_desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
  if (FAILED(device_->CreateCommandQueue(&queue_desc, __uuidof(ID3D12CommandQueue),
                                         queue_.PutVoid()))) {
    log::Write(log::Severity::kError, "d3d12: no command queue");
    queue_.Reset();
    return false;
  }

  // Asked before the swap chain is made, because CreateSwapChain puts the answer into its flags.
  // The call's success and the value it returns must both say yes.
  if (Com<IDXGIFactory5> factory5 = factory_.As<IDXGIFactory5>()) {
    BOOL allowed = FALSE;
    tearing_allowed_ = SUCCEEDED(factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING,
                                                               &allowed, sizeof(allowed))) &&
                       allowed;
  }

  int32_t client_width = 0, client_height = 0;
  const auto hwnd = static_cast<HWND>(MainWindowHandle(&client_width, &client_height));
  // A client area of 0, or a negative value that would wrap in the cast, becomes 1, so the sizes
  // used from here on are never zero.
  window_width_ = static_cast<uint32_t>(std::max(client_width, 1));
  window_height_ = static_cast<uint32_t>(std::max(client_height, 1));

  if (!CreateSwapChain(hwnd)) return false;
  // Has to run before MakeBackBufferViews: it may call ResizeBuffers, which fails while references
  // to the back buffers are held.
  if (hdr_output_) SetUpHdr();

  if (!CreateHeaps()) return false;
  free_rtv_slots_.clear();
  // Counts down, so that the lowest slot ends up at the back of the list: with three slots it
  // holds 2, 1, 0. The test comes before the decrement, so the unsigned counter ends the loop at 0
  // and never indexes past it.
  for (uint32_t i = kRtvFreeSlots; i-- > 0;) free_rtv_slots_.push_back(i);
  free_dsv_slots_.clear();
  for (uint32_t i = kDsvHeapDescriptors; i-- > 0;) free_dsv_slots_.push_back(i);
  MakeBackBufferViews();
  if (!CreateRootSignature()) return false;
  if (!CreateFrameSlots()) return false;

  if (FAILED(device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence),
                                  fence_.PutVoid()))) {
    return false;
  }
  // An auto-reset event, not signalled at first: one wait that succeeds clears it again.
  fence_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (fence_event_ == nullptr) return false;

  // The lambda captures nothing, so it can be passed as a plain function pointer, and the backend
  // travels beside it as the void pointer.
  recorder_.SetMakeRoom([](void* self) { static_cast<D3D12Backend*>(self)->Submit(true); }, this);
  // Takes the first frame slot's allocator, so CreateFrameSlots must have run.
  if (!recorder_.Start(device_.Get(), slots_[0].allocator.Get(), queue_.Get())) return false;
  const uint32_t workers = recorder_.WorkerCount();
  log::Write(log::Severity::kAlways, "d3d12: commands recorded on %u worker thread%s", workers,
             workers == 1 ? "" : "s");

  const D3D12_HEAP_PROPERTIES default_heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC ramp_desc = Texture2dDesc(256, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
  if (FAILED(device_->CreateCommittedResource(&default_heap, D3D12_HEAP_FLAG_NONE, &ramp_desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), ramp_texture_.PutVoid()))) {
    return false;
  }
  // Must match the state given at creation, since later transitions start from this value.
  ramp_texture_state_ = D3D12_RESOURCE_STATE_COPY_DEST;

  // The menu's renderer, in the place of Dear ImGui's Direct3D 12 back end.
  menu_init_ = D3D12MenuInit{};
  menu_init_.device = device_.Get();
  menu_init_.queue = queue_.Get();
  menu_init_.frames_in_flight = kFrameSlots;
  menu_init_.render_target_format = DXGI_FORMAT_B8G8R8A8_UNORM;
  menu_init_.depth_format = DXGI_FORMAT_UNKNOWN;
  menu_init_.user_data = this;
  // The menu gets a descriptor heap of its own, and its descriptors are handed out through the two
  // callbacks below.
  menu_init_.heap = menu_heap_.Get();
  menu_init_.alloc = &AllocMenuDescriptor;
  menu_init_.free = &FreeMenuDescriptor;
  menu_renderer_.Start(*this, &menu_init_);

  const settings::Settings& config = settings::Get();
  if (config.graphics_upscaler >= 1 && config.graphics_upscaler <= 3) {
    const float ratio =
        up::RenderScale(static_cast<uint32_t>(std::clamp(config.graphics_upscaler_quality, 0, 4)));
    // The upper 32 bits of the packed size are the height.
    const auto output_height = static_cast<uint32_t>(hooks::OutputSize.load()() >> 32);
    // The scale makes the guest's picture as high as the upscaler's input. With an output height
    // of 1440, a ratio of 1.5 and a guest height of 720 it is 1440 / 1.5 / 720 = 1.333. A guest
    // height of 0 gives 1, which avoids the division, and results under 0.1 are raised to it.
    render_scale_ = guest_height_ == 0 ? 1.0f
                                       : std::max(0.1f, static_cast<float>(output_height) / ratio /
                                                            static_cast<float>(guest_height_));
  } else {
    render_scale_ = hooks::RenderScale.load()(guest_height_);
  }
  if (std::atomic<int32_t>* look = D3D12Services().colour_look) {
    look->store(std::clamp(config.graphics_colour_look, 0, 3));
  }
  sample_count_ = ChooseSampleCount();
  const float brightness = config.graphics_brightness;
  // A brightness within 0.001 of 1 counts as unchanged, and the ramp is left alone.
  if (brightness < 0.999f || brightness > 1.001f) {
    // Without a ramp from the game there is nothing to brighten, so a straight one is filled in:
    // three channels of 256 entries, each entry equal to its index. Entry 5 of channel 1 is at 261
    // and holds 5. A ramp the game has set is kept.
    if (!game_set_ramp_) {
      for (uint32_t channel = 0; channel < 3; ++channel) {
        for (uint32_t i = 0; i < 256; ++i) ramp_[channel * 256 + i] = static_cast<uint8_t>(i);
      }
    }
    ramp_dirty_ = true;
  }

  BeginRecordingState();
  LoadPipelineList();
  LogStartScale();

  if (config.textures_replace) {
    ScanTexturePack(pack_index_, app::TexturesFolder(), "dump");
    if (!pack_index_.entries.empty()) {
      log::Write(log::Severity::kAlways, "texture pack: %zu replacement files under %s",
                 pack_index_.entries.size(),
                 platform::Utf8FromWide(app::TexturesFolder().wstring()).c_str());
    }
  }
  if (config.textures_dump) {
    log::Write(log::Severity::kAlways, "texture pack: dumping textures to %s",
               platform::Utf8FromWide((app::TexturesFolder() / "dump").wstring()).c_str());
  }
  return true;
}

// Takes the first hardware adapter in the list that can run Direct3D 12, and the system's default
// adapter when there is none or when its device can't be made.
bool D3D12Backend::CreateDevice() {
  const D3D12Library& library = LoadD3D12Library(seam_.library);
  auto can_run = [&](const D3D12AdapterRecord& record) {
    if (seam_.can_run != nullptr) return seam_.can_run(record);
    // With a null device pointer the call only tests whether a device could be made, and creates
    // none.
    return SUCCEEDED(library.create_device(record.adapter.Get(), D3D_FEATURE_LEVEL_11_0,
                                           __uuidof(ID3D12Device), nullptr));
  };
  auto create = [&](IUnknown* adapter) {
    if (seam_.create_device != nullptr) return seam_.create_device(adapter, device_.Put());
    return library.create_device(adapter, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                 device_.PutVoid());
  };

  std::vector<D3D12AdapterRecord> adapters;
  const bool listed = seam_.adapters != nullptr ? seam_.adapters(factory_.Get(), &adapters)
                                                : FactoryAdapters(factory_.Get(), &adapters);
  // Points into the vector above, which therefore mustn't change while this is in use.
  const D3D12AdapterRecord* chosen = nullptr;
  if (listed) {
    for (const D3D12AdapterRecord& record : adapters) {
      if (record.software) continue;
      if (!can_run(record)) {
        log::Write(log::Severity::kAlways, "D3D12: %ls can't run Direct3D 12 (skipped)",
                   record.description.c_str());
        continue;
      }
      chosen = &record;
      break;
    }
  }

  // Forgetting the choice here sends the code on to the default adapter, and makes the log below
  // name that one.
  if (chosen != nullptr && FAILED(create(chosen->adapter.Get()))) {
    device_.Reset();
    chosen = nullptr;
  }
  // Reached without a device either because no adapter was chosen or because its creation failed.
  // A call that reports success but leaves the device null counts as a failure too.
  if (!device_ && (FAILED(create(nullptr)) || !device_)) {
    device_.Reset();
    log::Write(log::Severity::kError, "d3d12: no device");
    return false;
  }

  if (chosen != nullptr) {
    log::Write(log::Severity::kAlways, "D3D12 adapter: %ls, %llu MB video memory",
               chosen->description.c_str(),
               static_cast<unsigned long long>(chosen->video_memory / 1048576));
    // The records go away with this function, so the member takes its own reference.
    adapter_ = chosen->adapter;
    LARGE_INTEGER version{};
    if (adapter_ && SUCCEEDED(adapter_->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
      // The version is four 16-bit numbers in one 64-bit value: 0x001F000F000E0001 is written as
      // 31.15.14.1.
      const auto v = static_cast<uint64_t>(version.QuadPart);
      log::Write(log::Severity::kAlways, "D3D12 driver version %u.%u.%u.%u",
                 static_cast<unsigned>(v >> 48), static_cast<unsigned>((v >> 32) & 0xFFFF),
                 static_cast<unsigned>((v >> 16) & 0xFFFF), static_cast<unsigned>(v & 0xFFFF));
    }
  } else {
    log::Write(log::Severity::kAlways, "D3D12 adapter: %ls, %llu MB video memory", L"default",
               0ull);
    // A device made with a null adapter runs on the first one DXGI lists, so that one is stored.
    // It is needed by the calls that take the adapter later.
    factory_->EnumAdapters1(0, adapter_.Put());
  }
  return true;
}

// Decides the picture format first, then tries a swap chain with frame generation, and after that
// a plain one. Only the failure of the plain one ends in false.
bool D3D12Backend::CreateSwapChain(HWND hwnd) {
  const settings::Settings& config = settings::Get();
  hdr_setting_at_start_ = config.graphics_hdr;
  hdr_output_ = false;
  float peak = 0.0f;
  if (config.graphics_hdr) {
    const bool screen_hdr =
        seam_.screen_hdr != nullptr ? seam_.screen_hdr(hwnd, &peak) : ScreenHdrState(hwnd, &peak);
    // The forced switch works only while HDR is on in the settings. The peak then stays 0 if the
    // screen could not be asked.
    hdr_output_ = screen_hdr || HdrForced();
    if (!hdr_output_) {
      log::Write(log::Severity::kAlways,
                 "d3d12: HDR is on in the settings, but this screen has HDR off (or none): the "
                 "normal picture");
    }
  }
  screen_peak_ = peak;
  back_buffer_format_ = hdr_output_ ? kFormatRgba16f : kFormatBgra8;

  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = window_width_;
  desc.Height = window_height_;
  desc.Format = static_cast<DXGI_FORMAT>(back_buffer_format_);
  // Flip-model swap chains take no multisampled buffers.
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = kSwapChainBuffers;
  desc.Scaling = DXGI_SCALING_STRETCH;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
  // A frame can be presented with tearing only if the swap chain was made with this flag.
  desc.Flags = tearing_allowed_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;

  Com<IDXGISwapChain1> chain;
  std::string reason;
  const bool generated = up::StartFrameGeneration(hwnd, desc, factory_.Get(), device_.Get(),
                                                  queue_.Get(), chain.Put(), &reason);
  if (generated) {
    log::Write(log::Severity::kAlways,
               "frame generation: on (%s); made-up frames between the drawn ones in 3D scenes",
               up::FrameGenerationName());
  } else {
    // Drops anything the failed attempt may have left, so the plain creation starts with an empty
    // pointer.
    chain.Reset();
    // The reason "off" gets no line; other reasons are logged.
    if (reason != "off") {
      log::Write(log::Severity::kAlways, "frame generation: not available: %s", reason.c_str());
    }
    // Refers to the description itself and not to a copy, so the second call sees the flag taken
    // out in between.
    auto create = [&] {
      if (seam_.create_swap_chain != nullptr) {
        return seam_.create_swap_chain(factory_.Get(), queue_.Get(), hwnd, &desc, chain.Put());
      }
      // Without a window there is nothing to present to, so this counts as a failed creation.
      if (hwnd == nullptr) return E_INVALIDARG;
      return factory_->CreateSwapChainForHwnd(queue_.Get(), hwnd, &desc, nullptr, nullptr,
                                              chain.Put());
    };
    // The waitable form is tried first; if it is refused, the same chain is asked for once more
    // without it.
    desc.Flags |= DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    if (FAILED(create())) {
      desc.Flags &= ~DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
      if (FAILED(create())) {
        chain.Reset();
        log::Write(log::Severity::kError, "d3d12: no swap chain");
        return false;
      }
    }
  }
  // Kept because ResizeBuffers can neither add nor remove these flags and has to be given the same
  // ones.
  swap_chain_flags_ = desc.Flags;
  // Otherwise DXGI would answer Alt+Enter itself by switching to full screen.
  if (hwnd != nullptr) factory_->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
  if (!up::FrameGenerationOn()) {
    // The wrapper lets go of the pointer, so the call can put another swap chain in its place;
    // what comes back is wrapped again.
    IDXGISwapChain1* raw = chain.Detach();
    up::UpgradeSwapChain(&raw);
    chain = Com<IDXGISwapChain1>(raw);
  }
  // Null if the chain doesn't offer this interface, which is why the code that follows tests
  // swap_chain_ before using it.
  swap_chain_ = chain.As<IDXGISwapChain3>();

  // The latency limit and the waitable object exist only on a chain made with this flag.
  if ((swap_chain_flags_ & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) != 0) {
    if (!swap_chain_ || FAILED(swap_chain_->SetMaximumFrameLatency(2))) {
      log::Write(log::Severity::kWarn,
                 "d3d12: the frame queue limit could not be set; frames are queued as the driver "
                 "chooses");
    }
    if (swap_chain_) frame_latency_waitable_ = swap_chain_->GetFrameLatencyWaitableObject();
    if (frame_latency_waitable_ != nullptr) {
      log::Write(log::Severity::kAlways, "d3d12: at most 2 frames queued for the screen");
    }
  }
  return true;
}

// Called only when CreateSwapChain chose the HDR format. It either gets the colour space accepted
// or turns the chain back into the normal one.
void D3D12Backend::SetUpHdr() {
  // Linear values with the usual Rec. 709 primaries, the space that goes with a 16-bit float back
  // buffer.
  constexpr DXGI_COLOR_SPACE_TYPE kScRgb = DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
  bool taken = false;
  if (swap_chain_) {
    if (seam_.take_colour_space != nullptr) {
      taken = seam_.take_colour_space(swap_chain_.Get(), kScRgb);
    } else {
      UINT support = 0;
      // Support is a bit mask, so a successful call isn't enough: the bit for presenting must be
      // set before the space is chosen.
      taken = SUCCEEDED(swap_chain_->CheckColorSpaceSupport(kScRgb, &support)) &&
              (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT) != 0 &&
              SUCCEEDED(swap_chain_->SetColorSpace1(kScRgb));
    }
  }
  if (taken) {
    const settings::Settings& config = settings::Get();
    const float paper_white = Clamp(config.graphics_hdr_paper_white, 80, 500);
    // Highlights are never darker than paper white: a peak of 400 with a paper white of 500 gives
    // 500. Settings outside their range are pulled in first, so a paper white of 20 counts as 80.
    const float highlights = std::max(Clamp(config.graphics_hdr_peak, 400, 2000), paper_white);
    log::Write(log::Severity::kAlways,
               "d3d12: HDR on (the screen reports a peak of %.0f nits; highlights up to %.0f, "
               "paper white %.0f)",
               static_cast<double>(screen_peak_), static_cast<double>(highlights),
               static_cast<double>(paper_white));
    return;
  }
  log::Write(log::Severity::kAlways,
             "d3d12: HDR could not be set up on this screen: the normal picture");
  // Suspended before the buffers are resized underneath it.
  if (up::FrameGenerationOn()) up::SuspendFrameGeneration();
  const HRESULT resized =
      swap_chain_ ? swap_chain_->ResizeBuffers(kSwapChainBuffers, window_width_, window_height_,
                                               DXGI_FORMAT_B8G8R8A8_UNORM, swap_chain_flags_)
                  : E_FAIL;
  // The two members change only if the chain really did. After a failed resize, or without a
  // chain, they go on describing the HDR format, so they still match the buffers.
  if (SUCCEEDED(resized)) {
    hdr_output_ = false;
    back_buffer_format_ = kFormatBgra8;
  } else {
    log::Write(log::Severity::kWarn,
               "d3d12: the swap chain could not be changed back to the normal picture (%08lX); "
               "HDR output kept",
               static_cast<unsigned long>(resized));
  }
}

// Finds the output that shows the window's monitor and asks whether its HDR mode is on. False also
// covers a monitor that isn't found and an output too old to tell; in those cases the peak is left
// untouched.
bool D3D12Backend::ScreenHdrState(HWND window, float* peak) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  Com<IDXGIFactory1> factory = factory_.As<IDXGIFactory1>();
  if (!factory || monitor == nullptr) return false;
  for (UINT a = 0;; ++a) {
    Com<IDXGIAdapter1> adapter;
    // Running out of adapters ends the search; running out of outputs below only moves on to the
    // next adapter.
    if (FAILED(factory->EnumAdapters1(a, adapter.Put()))) return false;
    for (UINT o = 0;; ++o) {
      Com<IDXGIOutput> output;
      if (FAILED(adapter->EnumOutputs(o, output.Put()))) break;
      DXGI_OUTPUT_DESC desc{};
      if (FAILED(output->GetDesc(&desc)) || desc.Monitor != monitor) continue;
      Com<IDXGIOutput6> output6 = output.As<IDXGIOutput6>();
      DXGI_OUTPUT_DESC1 desc1{};
      if (!output6 || FAILED(output6->GetDesc1(&desc1))) return false;
      *peak = desc1.MaxLuminance;
      // HDR10's colour space, the PQ curve with Rec. 2020 primaries, is what an output reports
      // while HDR is on. The peak has been stored by now even when the answer is false.
      return desc1.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
    }
  }
}

bool D3D12Backend::CreateHeaps() {
  struct HeapSpec {
    Com<ID3D12DescriptorHeap>* heap;
    uint32_t* increment;
    D3D12_DESCRIPTOR_HEAP_TYPE type;
    uint32_t count;
    // Allowed only for the view and sampler heaps; Direct3D 12 refuses it for render target and
    // depth heaps.
    bool shader_visible;
  };
  // This step isn't kept; it only gives the menu's row in the table somewhere to write.
  uint32_t menu_increment = 0;
  const HeapSpec specs[] = {
      {&main_heap_, &view_increment_, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kMainHeapDescriptors,
       true},
      {&sampler_heap_, &sampler_increment_, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
       kSamplerHeapDescriptors, true},
      {&rtv_heap_, &rtv_increment_, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kRtvHeapDescriptors, false},
      {&dsv_heap_, &dsv_increment_, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, kDsvHeapDescriptors, false},
      {&menu_heap_, &menu_increment, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kMenuHeapDescriptors,
       true},
  };
  for (const HeapSpec& spec : specs) {
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = spec.type;
    desc.NumDescriptors = spec.count;
    desc.Flags = spec.shader_visible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE
                                     : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    if (FAILED(device_->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap),
                                             spec.heap->PutVoid()))) {
      return false;
    }
    *spec.increment = device_->GetDescriptorHandleIncrementSize(spec.type);
  }
  // Only heaps that shaders can see have a GPU address, so just these two starts are stored here.
  main_heap_gpu_start_ = main_heap_->GetGPUDescriptorHandleForHeapStart();
  sampler_heap_gpu_start_ = sampler_heap_->GetGPUDescriptorHandleForHeapStart();
  return true;
}

// A buffer that can't be fetched leaves its entry null and gets no view, while the others are
// still made.
void D3D12Backend::MakeBackBufferViews() {
  for (uint32_t i = 0; i < kSwapChainBuffers; ++i) {
    back_buffers_[i].Reset();
    if (!swap_chain_ ||
        FAILED(swap_chain_->GetBuffer(i, __uuidof(ID3D12Resource), back_buffers_[i].PutVoid()))) {
      continue;
    }
    device_->CreateRenderTargetView(back_buffers_[i].Get(), nullptr,
                                    RtvHandle(kBackBufferRtvSlot + i));
  }
}

// The place in the array is the index used when binding: 0 and 1 are constant buffers b0 and b1, 2
// the four textures t0 to t3, 3 the four samplers s0 to s3, and 4 constant buffer b2. Reordering
// them would break each bind call.
bool D3D12Backend::CreateRootSignature() {
  D3D12_DESCRIPTOR_RANGE views{};
  views.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
  views.NumDescriptors = 4;
  D3D12_DESCRIPTOR_RANGE samplers{};
  samplers.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
  samplers.NumDescriptors = 4;
  const D3D12_ROOT_PARAMETER parameters[] = {RootView(0), RootView(1), RootTable(&views),
                                             RootTable(&samplers), RootView(2)};
  D3D12_ROOT_SIGNATURE_DESC desc{};
  // Has to equal the number of entries in the array above.
  desc.NumParameters = 5;
  desc.pParameters = parameters;
  // Without this flag no pipeline that has a vertex input layout could use the signature.
  desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
  return MakeRootSignature(desc, &root_signature_);
}

// Serializes the description and makes the signature from the resulting bytes, which are needed
// only during the call.
bool D3D12Backend::MakeRootSignature(const D3D12_ROOT_SIGNATURE_DESC& desc,
                                     Com<ID3D12RootSignature>* made) {
  Com<ID3DBlob> blob;
  Com<ID3DBlob> errors;
  const D3D12Library& library = LoadD3D12Library(seam_.library);
  if (library.serialize_root_signature == nullptr ||
      FAILED(library.serialize_root_signature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, blob.Put(),
                                              errors.Put()))) {
    return false;
  }
  return SUCCEEDED(device_->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                __uuidof(ID3D12RootSignature), made->PutVoid()));
}

// Gives each frame slot its own command allocator and upload buffer, since neither may be reused
// while the GPU still works on that slot's frame.
bool D3D12Backend::CreateFrameSlots() {
  const D3D12_HEAP_PROPERTIES upload_heap = HeapOfType(D3D12_HEAP_TYPE_UPLOAD);
  const D3D12_RESOURCE_DESC desc = BufferDesc(kUploadRingSize);
  for (FrameSlot& slot : slots_) {
    if (FAILED(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                               __uuidof(ID3D12CommandAllocator),
                                               slot.allocator.PutVoid())) ||
        FAILED(device_->CreateCommittedResource(
            &upload_heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
            __uuidof(ID3D12Resource), slot.upload_buffer.PutVoid()))) {
      return false;
    }
    void* mapped = nullptr;
    // An empty range tells the driver that the CPU won't read through this mapping.
    const D3D12_RANGE nothing_read{0, 0};
    if (FAILED(slot.upload_buffer->Map(0, &nothing_read, &mapped))) return false;
    // The buffer stays mapped, which Direct3D 12 allows while the GPU reads from it, so later
    // writes need no Map call.
    slot.mapped = static_cast<uint8_t*>(mapped);
    slot.gpu_address = slot.upload_buffer->GetGPUVirtualAddress();
  }
  return true;
}

// Runs once the render scale is settled. The same scale is written twice, with three places and
// with two: 1.3333 gives 1.333 and 1.33.
void D3D12Backend::LogStartScale() {
  log::Write(log::Severity::kInfo,
             "d3d12: %ux%u guest, %ux%u window, render scale %.3f (%.2f across)", guest_width_,
             guest_height_, window_width_, window_height_, static_cast<double>(render_scale_),
             static_cast<double>(render_scale_));
}

}  // namespace qv::gpu
