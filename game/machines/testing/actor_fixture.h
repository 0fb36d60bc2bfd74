#pragma once
// The actor in a scene: the real action switching, its fallback and the rumble at their
// entries (the scene fakes them for the level controllers), the image's action tables
// planted with each jump table's selector i naming its i-th label and one stray word, the
// pad manager and the follower record, and every other routine the actor core calls faked
// into the scene's ordered log; the vector transforms compute as the engine's do.

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "game/machines/actor.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::testing {

// A float's bits, as the call log holds them.
inline u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

class ActorFixture : public SceneFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fake at the row's entry whose calls join the scene's log under the row's name.
  template <Convention C, class R, class... A, class F>
  void Log(u32 entry, F body);

  // The handle and key the actor gets for an action it has an object for.
  static constexpr u32 HandleFor(u32 action) { return 0x2000100 + 2 * action; }
  static constexpr u32 KeyFor(u32 action) { return 0x300 + action; }
  // An object of its own (and a key) for the action; a key only with handle -1.
  void GiveAction(u32 action, bool with_object = true);
  void SetClass(u32 action, u32 word);
  // The control masks in a layout of the tests: right 1, left 2, down 4, up 8, action 16's
  // 0x10, action 2's 0x20, the launch 0x40, action 33's 0x100 and action 34's 0x200.
  void PlantControlMasks();
  // A fake of the action switch that logs and only sets the action, in place of the built
  // one.
  void LogActionSwitch();
  // Fakes of the path probe, answering probe_found with probe_index and probe_parameter
  // written to its outs, and of the curve entry's point at t, (t, 2t, 3t).
  void LogProbeAndEntryPoint();
  ActorRecord Actor() { return env()[Guest<ActorRecord>{actor}]; }
  // A child with `points` point records whose matrix is the identity moved by (10, 20, 30),
  // or, `turned`, a quarter turn about up (x to -z, z to x) moved so, under which a point
  // (x, y, z) of the child lies at (10 + z, 20 + y, 30 - x); the address of its point record i.
  u32 AddMovedChild(u32 id, u32 points, bool turned = false);
  u32 PointOf(u32 node, u32 i);
  void StoreVector(u32 at, f32 x, f32 y, f32 z);
  std::vector<f32> Floats(u32 at, u32 count = 3);
  // The names of the logged calls, in order.
  std::vector<std::string> Names() const;
  // Fakes of the child list's walk over `order`, first to last.
  void WalkChildOrder();
  u32 Stray() const { return stray_->address(); }

  u32 pads = 0;
  u32 follower = 0;
  // The children the faked walk visits.
  std::vector<u32> order;
  u32 holder = 0;
  // What the faked queries answer.
  f64 float_value = 1.5;
  u32 created_handle_base = 0x2000800;
  std::vector<u32> failing_objects;  // actions whose object is not created
  u32 direction = 0;                 // the direction GetMoveDirection gives
  u32 probe_found = 0xFFFFFFFF;
  u32 probe_index = 0xFFFFFFFF;
  f32 probe_parameter = 0.25f;
  u32 stray_calls = 0;
  // What the stray word's code leaves in eax.
  static constexpr u32 kStrayResult = 0x5757;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
  std::unique_ptr<Fake<u32()>> stray_;
};

template <Convention C, class R, class... A, class F>
void ActorFixture::Log(u32 entry, F body) {
  const Symbol* symbol = FindSymbol(entry);
  std::string name = symbol == nullptr ? "?" : std::string(symbol->name);
  if (name.starts_with("game::")) name.erase(0, 6);
  fakes_.push_back(
      std::make_shared<Fake<R(A...), C>>(entry, [this, name, body](Env& g, A... args) -> R {
        log.push_back({name, {qv::detail::ToWord(args)...}});
        return body(g, args...);
      }));
}

}  // namespace qv::game::testing
