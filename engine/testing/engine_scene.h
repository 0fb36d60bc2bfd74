#pragma once
// The engine brought up as the game brings it up, but on its own device layer over the real
// Direct3D replacements, which draw into the backend the fixture installs (a recording one
// unless a fixture above asks for another) on the calling thread; and the scene the engine
// writes, reads back and draws over it.

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/testing/booted_engine.h"
#include "engine/testing/library_resources.h"
#include "gpu/state/device_state.h"
#include "gpu/state/testing/recording_backend.h"
#include "symbols/table.h"

namespace qv::testing {

using gpu::testing::Slot;

// The display modes the faked adapter lists: 640 x 480 in the four frame-buffer formats.
constexpr uint32_t kModeFormats[] = {0x11, 0x12, 0x1C, 0x1E};
// The engine's depth function after the state reset, and the GPU method that carries it.
constexpr uint32_t kResetDepthFunction = 0x203;
constexpr uint32_t kDepthFunctionMethod = 0x354;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kScreenFormat = 0x144;  // position with 1 / w, colour, one texture pair
constexpr uint32_t kScreenStride = 28;
constexpr uint32_t kEngineTriangles = 3;  // the engine's code of triangle lists
// Billboards with positions, colours and sizes, each a quad of the set's texture rectangle.
constexpr uint32_t kBillboardFlags = 0x10080007;
constexpr uint32_t kBillboardStride = 24;  // position, colour, texture pair
constexpr float kNearScreenZ = 0.125f;
// A sector vertex: position, packed normal, prelight, one texture pair; a model vertex:
// position and packed normal.
constexpr uint32_t kSectorStride = 28;
constexpr uint32_t kModelStride = 16;
constexpr uint32_t kTexturedModelStride = 24;
// The immediate-mode vertex the device transforms: position, normal, colour, texture pair.
constexpr uint32_t kObjectFormat = 0x152;
constexpr uint32_t kObjectStride = 36;
// The fixed-function light types and the render state of the ambient colour.
constexpr uint32_t kDeviceDirectional = 3;
constexpr uint32_t kDevicePoint = 1;
constexpr uint32_t kAmbientRenderState = 115;

// What the backend was handed at a draw.
struct DrawSeen {
  uint32_t primitive = 0, count = 0;
  bool indexed = false;
  std::vector<uint16_t> indices;
  gpu::DeviceState state;
  std::vector<uint8_t> vertices;  // stream 0's, up to the largest vertex drawn
};

class EngineOnD3D : public BootedEngineFixture {
 protected:
  EngineOnD3D() { boot_in_setup = false; }

  // Every module runs its own code, 3-D immediate mode's open and close too.
  bool Faked(const game::Symbol& symbol) const override { return !symbol.built; }

  void SetUp() override;
  void TearDown() override;

  // Every value of the image the engine reads, as the ledger holds it: the device layer's
  // conversion and dirty-bit tables, the GPU methods of the simple render states (the depth
  // function's the console's own), the device record with the layer's entries, the vertex
  // nodes' bounds, routines and plane tables, the node definitions of the default pipelines
  // over one set of clusters with the names that connect the render pipelines, and the rest.
  void PlantDeviceImageData() { PlantImageData(testing::AllLedgerData()); }

  // The console library's entries as the image's import table would bind them: the
  // replacements where the library has one, the adapter queries answering one adapter of
  // the four modes, vertex buffers as resource headers whose data follows them (named in the
  // physical view; a lock waits on the buffer as the library's does), and the device record
  // where the engine asks for it. Entries whose
  // address is not known are reached only through this table.
  struct LibraryEntry {
    template <class Adapter>
    LibraryEntry(std::string_view entry_name, const Adapter&)
        : name(entry_name), function(&Adapter::Call), shape(Adapter::kShape) {}
    std::string_view name;
    HostFunction function;
    CallShape shape;  // held to the entry's row where it is bound
  };
  static std::span<const LibraryEntry> LibraryTable();
  void BindLibrary();
  // The console library's vertex buffers and textures, zero-filled, in a region of their
  // own, never given back: the device layer's ring of vertex buffers alone takes four
  // quarter megabytes.
  static constexpr uint32_t kResourcesStart = 0x20000000;
  static constexpr uint32_t kResourcesSize = 16u << 20;
  uint32_t Resource(uint32_t size);
  uint32_t resources_next_ = kResourcesStart;
  // A frame at the position, its matrix marked for the next synchronisation.
  uint32_t FrameAt(float x, float y, float z);
  uint32_t Zeroed(uint32_t size) {
    const uint32_t at = Allocate(size);
    std::memset(mem + at, 0, size);
    return at;
  }
  // The library's resources in the fixture's resource area (engine/testing/library_resources.h).
  u32 CreateBuffer(Env& g, u32 length);
  u32 CreateTexture(Env& g, u32 width, u32 height, u32, u32 levels, u32, u32 format, u32);

  // The backend factory is a plain function: it reaches the fixture as the running one.
  static std::unique_ptr<gpu::Backend> MakeRecording();
  void Seen(const gpu::testing::Call& call);
  // The backend's calls of the frame's kinds, in order.
  std::vector<Slot> FrameSlots() const;

  static u32 Ignore(u32) { return 0; }
  static void NoReference(u32) {}
  static u32 AdapterCount() { return 1; }
  static u32 ModeCount(u32) { return static_cast<u32>(std::size(kModeFormats)); }
  static u32 EnumModes(Env& g, u32, u32 mode, u32 out);

  // A camera over a colour raster of the device's back buffer and a depth raster, on a frame
  // of its own at the origin, near 1 and far 100.
  void MakeCamera();
  void DestroyCamera();

  std::shared_ptr<gpu::testing::Recording> recording;
  std::vector<DrawSeen> draws;
  uint32_t colour = 0, depth = 0, camera = 0, frame = 0;
  uint32_t made_buffers = 0;
  // Registers further engine plugins between the start-up registrations and the open.
  virtual void AttachPlugins() {}
  // The backend the device creation makes: the recording one, whose draws land in `draws`.
  virtual void InstallBackend();

 private:
  // Kept reachable: the thread's function is never run.
  static inline void* kept_thread_argument = nullptr;
};

// The engine's and the game's rows that no issue has built, in table order (the image's own
// code and the console library run translated or replaced).
const std::vector<const game::Symbol*>& UnbuiltRows();

// The engine as the game runs it, the world, billboard and morph-sequence subsystems
// attached, over the replacements; a call into a row no issue has built fails the test with the
// row's name. Its world and models are written by the engine's own writers and read back by its
// readers from memory streams.
class EngineScene : public EngineOnD3D {
 protected:
  void AttachPlugins() override {
    ASSERT_EQ(CallNamed("game::WorldModuleAttach", {}), 1u);
    ASSERT_EQ(CallNamed("game::BillboardModuleAttach", {}), 1u);
    ASSERT_EQ(CallNamed("game::MorphSequenceModuleAttach", {}), 1u);
  }
  void SetUp() override;
  // Each unbuilt row a trap that knows its row by its index.
  template <size_t... I>
  void InstallUnbuiltTraps(std::index_sequence<I...>);

  // A one-part model on a frame at (x, 0, z): a triangle facing the camera in the
  // material's colour; with a lift, a second morph target raised by it and a morph sequence
  // of one segment from the first target to the second over a second.
  uint32_t TriangleModel(float z, uint32_t rgba, float x = 0, float lift = 0, uint32_t texture = 0);
  // The object written by its writer to a memory stream and read back by its reader, which
  // takes the stream after the chunk header; the original is destroyed.
  uint32_t RoundTrip(uint32_t object, std::string_view writer, std::string_view reader,
                     std::string_view destroy);
  uint32_t WrittenAndReadBack(uint32_t model) {
    return RoundTrip(model, "game::ModelStreamWrite", "game::ModelStreamRead",
                     "game::ModelDestroy");
  }
  uint32_t EngineArray(const std::vector<uint32_t>& words);
  // A leaf holding a floor square at height -1 over [x0, x1] x [0, 20], facing up, two
  // triangles of material 0, white prelight and texture pairs at the corners.
  void FloorSector(uint32_t sector, float x0, float x1);
  uint32_t NewSector();
  // A lit world over [-10, 10] x [-2, 4] x [-10, 20] split on x at 0 into two floor sectors
  // of one grey material, of the texture if one is given.
  uint32_t FloorWorld(uint32_t texture = 0);
  uint32_t WrittenAndReadBackWorld(uint32_t world) {
    return RoundTrip(world, "game::WorldStreamWrite", "game::WorldStreamRead",
                     "game::WorldDestroy");
  }
  uint32_t BoxWorld();
  // A light of the type and colour on a frame at the position, in the world.
  uint32_t LightIn(uint32_t world, uint32_t type, const float (&rgba)[4], float x, float y, float z,
                   float radius);
  // A texture dictionary of one 8 x 8 texture of the name, every texel the colour.
  uint32_t OneTextureDictionary(const char* name, uint32_t argb);
  // The dictionary of the texture "checks", written by the dictionary writer to a memory
  // stream and read back by its reader, and made current.
  uint32_t CheckedDictionary();
  // A bitmap font whose two glyphs 'H' and 'i' lie side by side on the texture named "A" of
  // its own dictionary, written by the font writer to a memory stream and read back by its
  // reader; the 2-D library must be open, for the font pool.
  uint32_t StreamedFont();
  static constexpr float kGlyphAdvances[2] = {0.75f, 0.5f};
  // Where the device's world, view and projection transforms and the full-screen viewport
  // put a point, in pixels.
  static std::array<double, 2> OnScreen(const gpu::DeviceState& state, const float (&p)[3]);
  // Every texel of the raster's first level the colour, written through its lock.
  void FillRaster(uint32_t raster, uint32_t argb);
  static constexpr uint32_t kChecksColour = 0xFFC0C0C0;
  static constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
  // The console texture behind a texture's raster.
  uint32_t TextureResource(uint32_t texture);
  uint32_t RasterResource(uint32_t raster);
  // The scene of the frames: the floor world of two sectors on the checked texture, the red
  // model (its triangle rising by one over its morph sequence's second), the blue one
  // (textured from the dictionary, by name on reading) and the green one behind the camera,
  // all written and read back; ambient, directional and point lights; a billboard set of
  // three quads above the floor; a 2-D overlay band across the top of the screen; a line of
  // text in a bitmap font read back from its stream, in the 2-D library's pixels.
  struct Scene {
    uint32_t red = 0, blue = 0, behind = 0, dictionary = 0, checks = 0, world = 0;
    uint32_t lights[3] = {};
    uint32_t overlay = 0, billboards = 0, billboard_frame = 0, morphing = 0, step = 0;
    uint32_t font = 0, glyph_raster = 0, paint = 0, text = 0, pen = 0, clear_colour = 0;
  };
  // Red, green, blue and alpha: a dark blue sky.
  static constexpr uint8_t kClearColour[4] = {0x20, 0x30, 0x60, 0xFF};
  static constexpr float kAmbientColour[4] = {0.25f, 0.25f, 0.25f, 1};
  static constexpr float kSunColour[4] = {0.5f, 0.5f, 0.375f, 1};
  static constexpr float kLampColour[4] = {1, 0.75f, 0.5f, 1};
  static constexpr float kTextX = 40, kTextY = 420, kTextHeight = 32;
  static constexpr float kFrameTime = 0.25f;
  // Two triangles of screen vertices near the viewer; yellow.
  static constexpr float kOverlayCorners[6][7] = {
      {0, 0, 0, 1, 0, 0, 0}, {0, 40, 0, 1, 0, 0, 1},   {640, 40, 0, 1, 0, 1, 1},
      {0, 0, 0, 1, 0, 0, 0}, {640, 40, 0, 1, 0, 1, 1}, {640, 0, 0, 1, 0, 1, 0}};
  static constexpr uint32_t kOverlayColour = 0xFFFFFF00;
  static constexpr uint32_t kBillboardColour = 0xFF00FFFF;

  void BuildScene();
  // Frame f: the morph advanced by a frame's time, the camera moved back to z = -f / 2, the
  // world, the billboards, the overlay and the text drawn, `before_show` run, and the frame
  // shown.
  void DrawSceneFrame(uint32_t f, const std::function<void()>& before_show = {});
  void DestroyScene();
  Scene scene;

  uint32_t EmptyWorld();
};

}  // namespace qv::testing
