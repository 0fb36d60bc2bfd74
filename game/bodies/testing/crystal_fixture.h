#pragma once
// The fixture of the crystals' tests: the image's values of the crystals and their ring
// planted, a game root with its world record and level-object manager, and fakes of the
// engine's geometry, material, model, part, frame, world and light routines that take
// their blocks from the guest heap (frames apply the engine's own matrix routines to their
// modelling matrix, which is also their world matrix), of the level-object copies and
// look-ups by id, of the body list's spawn and removal, and of the node thunks, which log
// what they were handed.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transforms/engine_float.h"
#include "game/bodies/crystal.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "game/testing/draw_fakes.h"

namespace qv::game::testing {

inline constexpr f32 kAngleScale = 3.14159265f;
inline constexpr f32 kBottomApex = 1.5f;
inline constexpr f32 kPhaseSpacing = 90.0f;
inline constexpr f32 kPhasePeriod = 180.0f;
inline constexpr f32 kTimeStep = 1.0f;  // planted by the bodies' fixture
inline constexpr f32 kSpinLimit = 30.0f;

inline constexpr u32 kRoot = 0x10900000;
inline constexpr u32 kWorldRecord = kRoot + 0x100;
inline constexpr u32 kWorld = kRoot + 0x200;
inline constexpr u32 kManager = kRoot + 0x300;

struct LoggedCall {
  std::string name;
  std::vector<u32> args;
  std::vector<f32> vector;  // the three floats a vector argument pointed to, when it has one
};

class CrystalFixture : public SimBodyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Level objects by id that the look-up finds and the copy copies; every copy is a new
  // node with a body of its own, freed by the fixture.
  void AddLevelObject(u32 id);
  void RemoveLevelObject(u32 id);
  u32 NodeOf(u32 id) const;
  std::vector<u32> CopiesOf(u32 id) const;
  // The nth spawn from now (1: the next) fails.
  void FailSpawn(u32 n) { fail_spawn_ = n; }
  // The nth engine creation of the named kind from now fails ("GeometryCreate",
  // "MaterialCreate", "ModelCreate", "FrameCreate", "ModelPartCreate", "LightCreate").
  void FailCreate(const std::string& kind, u32 n) { fail_create_[kind] = n; }

  std::vector<std::string> Names() const;
  std::vector<LoggedCall> CallsOf(const std::string& name) const;
  void ClearLog() { log_.clear(); }

  // A crystal record constructed in guest memory, and one built in the world.
  u32 ConstructCrystal(u32 at);
  u32 MakeCrystal(u32 at, u32 colour, f32 size);
  void DeleteCrystal(u32 crystal);
  Crystal CrystalView(u32 crystal) { return env()[Guest<Crystal>{crystal}]; }
  CrystalRing RingView(u32 ring) { return env()[Guest<CrystalRing>{ring}]; }
  u32 FrameOf(u32 crystal) { return qv::Load<u32>(mem, CrystalView(crystal).model() + 4); }
  f32 PositionOf(u32 crystal, u32 axis) {
    return qv::Load<f32>(mem, FrameOf(crystal) + 64 + 4 * axis);
  }

  // The models built, their parts, and the material colours of a geometry.
  std::map<u32, std::vector<u32>> parts;
  std::map<u32, u32> model_world;
  std::set<u32> lights;
  std::vector<u32> spawned;  // the live spawned nodes
  // The colour word each spawn found behind its template's colour table.
  std::vector<u32> spawn_colours;

 private:
  template <class Sig, Convention C = Convention::kCdecl, class F>
  void Add(const char* name, F body);
  void Log(std::string name, std::vector<u32> args, u32 vector = 0);
  bool Refuse(const std::string& kind);
  u32 Alloc(u32 size);
  void Free(u32 block);
  u32 NewNode(u32 id);
  void FreeNode(u32 node);
  void DestroyModel(u32 model);
  void ReleaseGeometry(u32 geometry);

  std::vector<std::shared_ptr<void>> fakes_;
  std::vector<LoggedCall> log_;
  std::map<u32, u32> objects_;              // id -> node
  std::map<u32, std::vector<u32>> copies_;  // id -> copies
  std::map<u32, u32> geometry_refs_;
  std::map<u32, std::vector<u32>> children_;
  std::map<std::string, u32> fail_create_;
  u32 fail_spawn_ = 0;
  u32 next_id_ = 0x7000000;
};

}  // namespace qv::game::testing
