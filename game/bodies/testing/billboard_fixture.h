#pragma once
// The fixture of the billboards' tests: list A's words empty, the image's id base, size
// divisor and chunk type planted, and the engine's geometry, model, frame, part, world and
// camera routines as fakes that take their blocks from the fixture's guest heap (so that
// every path is checked for leaks) and log their calls. Geometries count their
// references; a model's destruction takes its parts and frames with it. Model chunks are
// a 4-byte marker in a chunk of type 16. Matrices and vectors are the engine's own.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bodies/billboard_objects.h"
#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::testing {

inline constexpr u32 kBillboardIdBase = 0x7000000;
inline constexpr f32 kBillboardDivisor = 4.0f;
inline constexpr u32 kBillboardChunkTypeValue = 0x0BB0C4A1;
// A model chunk whose marker is this cannot be read.
inline constexpr u32 kUnreadableModel = 0xBAD0BAD0;

struct BillboardCall {
  std::string name;
  std::vector<u32> words;
};

class BillboardFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A template record in the scratch area.
  Billboard Template(f32 width, f32 height, u32 colour, u32 mode = 0);
  u32 Create(const Billboard& t) {
    return CallCdecl<u32>(sym::game::BillboardCreate.address, 0x5000u, t.Address());
  }
  Billboard RecordOf(u32 node) { return env()[Guest<Billboard>{env().Load<u32>(node)}]; }
  LevelObjectNode NodeOf(u32 node) { return env()[Guest<LevelObjectNode>{node}]; }
  u32 Head() { return env().Load<u32>(kBillboardListHead); }
  u32 Count() { return env().Load<u32>(kBillboardCount); }
  u32 Counter() { return env().Load<u32>(kBillboardIdCounter); }
  std::vector<u32> ListIds();
  std::vector<u32> ListNodes();
  // Destroys every billboard and its model.
  void DestroyAll() { CallCdecl<void>(sym::game::BillboardDestroyAll.address, 0x5000u); }

  // The quad's geometry of a model, its first target's twelve coordinates and its four
  // prelit colours.
  u32 GeometryOf(u32 model);
  std::vector<f32> Corners(u32 model);
  std::vector<u32> Colours(u32 model);
  // A model's root frame and that frame's modelling matrix (16 floats, the flag word as
  // its bits).
  u32 FrameOf(u32 model) { return env().Load<u32>(model + 4); }
  std::vector<f32> Modelling(u32 model);

  std::vector<std::string> Names() const;
  std::vector<BillboardCall> CallsOf(const std::string& name) const;
  void ClearLog() { log.clear(); }

  // Memory streams over the engine's own stream routines.
  u32 OpenWrite();
  std::vector<u8> CloseWrite(u32 stream);
  u32 OpenRead(const std::vector<u8>& bytes);
  void CloseRead(u32 stream);

  std::vector<BillboardCall> log;
  bool fail_geometry = false;
  bool fail_model = false;
  bool fail_clone = false;
  bool fail_model_write = false;
  std::set<u32> culled;  // root frames whose sphere is outside the camera
  std::map<u32, u32> world_of;
  std::map<u32, std::vector<u32>> parts;
  std::map<u32, u32> marker_of;  // model -> its chunk marker
  u32 next_marker = 0x100;
  u32 camera = 0;

 private:
  template <class Sig, class F>
  void Add(const char* name, F body);
  template <class Sig, class F>
  void AddAt(u32 entry, F body);
  void Log(const char* name, std::vector<u32> words) { log.push_back({name, std::move(words)}); }
  u32 Alloc(Env& g, u32 size);
  void Free(Env& g, u32 block);
  u32 NewFrame(Env& g);
  void DestroyFrame(Env& g, u32 frame);
  void UnrefGeometry(Env& g, u32 geometry);
  u32 NewModel(Env& g);

  std::map<u32, std::vector<u32>> children_;
  std::map<u32, std::vector<u32>> geometry_blocks_;
  u32 stream_data_ = 0;
  u32 stream_bytes_ = 0;
  std::vector<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::game::testing
