#pragma once
// The booted engine with the 2-D library's core opened on a camera of its own: the image
// values of the library planted (0, 1 and 0.5 where the tests fix them, placeholders for
// the view corner and the curve factors), a perspective camera on a frame at the world origin with
// a 640 x 480 raster and a recording end-update function, and paths read back as host vertices.

#include <cstdint>
#include <vector>

#include "engine/fonts/module_2d.h"
#include "engine/fonts/path.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/host_paths.h"

namespace qv::testing {

class TwoDFixture : public BootedEngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The camera's view window (x, y); projection 1 or 2.
  void SetCamera(float window_x, float window_y, uint32_t projection = 1);
  // The library's path layer and matrix stack opened and the camera set, as the library's
  // open leaves them (fonts and the paint and object pools aside).
  void Open();
  void Close();

  uint32_t Call(std::string_view name, const std::vector<uint32_t>& words) {
    return CallNamed(name, words);
  }
  float CallFloat(std::string_view name, const std::vector<uint32_t>& words) {
    return static_cast<float>(CallSymbol(SymbolNamed(name), words).st0);
  }
  uint32_t NewPath() { return Call("game::PathCreate", {}); }
  void DestroyPath(uint32_t path) { EXPECT_EQ(Call("game::PathDestroy", {path}), 1u); }

  game::Module2D Block() { return game::Module2DBlock(env()); }
  game::Path Node(uint32_t node) { return env()[Guest<game::Path>{node}]; }
  std::vector<HostVertex> VerticesOf(uint32_t node);
  std::vector<uint32_t> Chain(uint32_t path);
  // Every sub-path's vertices, in chain order.
  std::vector<std::vector<HostVertex>> SubPaths(uint32_t path);
  uint32_t PlantPath(const std::vector<std::vector<HostVertex>>& sub_paths);
  std::vector<float> Floats(uint32_t at, uint32_t count);

  uint32_t camera = 0;
  uint32_t raster = 0;
  uint32_t frame = 0;
  uint32_t end_update = 0;
  uint32_t end_updates = 0;
  HostPathConstants constants;
  bool opened = false;

 private:
  u32 EndUpdate(u32 camera);
};

}  // namespace qv::testing
