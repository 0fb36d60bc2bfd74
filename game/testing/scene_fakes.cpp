/*
 * Builds a small scene in guest memory and puts fakes at the game routines that act on it. SetUp
 * plants the world root and its managers and points the globals at them; the Add methods then
 * create objects, children and level nodes and note them in host maps by handle or id. The fakes
 * look in those maps when called, so things added after SetUp are found. Commands change the
 * planted records, and logged calls go to one list in call order, which a test filters with
 * CallsOf.
 */
#include "game/testing/scene_fakes.h"

#include <utility>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

// One allocation of 176 bytes holds both parts. The frame starts at 16, and its world matrix, 80
// bytes into the frame, ends at 144 of the frame's 160.
constexpr u32 kModelBytes =
    16 + 160;  // the model, then its frame with modelling and world matrices
constexpr u32 kFrameOffset = 16;
constexpr u32 kBoxBytes = 24;

}  // namespace

// Words print in hex and the stream returns to decimal after each, so a call with 31 and 2 ends in
// (0x1f, 0x2) and later numbers in the message are unaffected.
std::ostream& operator<<(std::ostream& out, const SceneCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.words.size(); ++i) {
    out << (i == 0 ? "" : ", ") << "0x" << std::hex << call.words[i] << std::dec;
  }
  return out << ")";
}

// The logged name comes from RowLogName, so a name given to CallsOf must have that form. The call
// has to be in the log before the body runs, as the TransformThunk body extends the last entry.
template <Convention C, class R, class... A, class F>
void SceneFixture::Logged(u32 entry, F body) {
  AddLogged<C, R, A...>(fakes_, log, entry, RowLogName(entry), std::move(body));
}

// A call through such a fake leaves no trace in the log, so tests that compare the log need not
// count it. The shared pointer in fakes_ keeps the fake installed until TearDown.
template <Convention C, class R, class... A, class F>
void SceneFixture::Silent(u32 entry, F body) {
  fakes_.push_back(std::make_shared<Fake<R(A...), C>>(entry, std::move(body)));
}

// The base fixture comes first because the allocations need its guest memory, and the globals must
// hold their pointers before a routine under test reads them.
void SceneFixture::SetUp() {
  GameFixture::SetUp();
  Env g = env();
  world = PlantRecord<WorldRoot>().address;
  // Room for the handle table past the named fields.
  actor = Allocate(ActorRecord::kSize + 256);
  table = Allocate(ObjectTable::kSize);
  camera = Allocate(64);
  level_objects = Allocate(64);
  child_owner = Allocate(64);
  g.Store<u32>(kWorldRootPointer.address, world);
  g.Store<u32>(kActorPointer.address, actor);
  const WorldRoot w = World();
  w.object_table() = Guest<ObjectTable>{table};
  w.child_list_owner() = Guest<ChildListOwner>{child_owner};
  w.camera_holder() = Guest<CameraController>{camera};
  w.level_objects() = Guest<LevelObjectManager>{level_objects};
  FakeBatch batch(*this);
  InstallFakes();
}

// The fakes go before the base fixture is torn down, since they were installed while it was up.
void SceneFixture::TearDown() {
  fakes_.clear();
  GameFixture::TearDown();
}

// Adding a handle a second time redirects lookups to the new object; the earlier record stays in
// memory but is no longer found by handle.
u32 SceneFixture::AddObject(u32 handle, bool with_model) {
  const u32 object = PlantRecord<Object>().address;
  const Object o = env()[Guest<Object>{object}];
  o.handle() = handle;
  o.in_world() = 1;
  if (with_model) {
    const u32 model = Allocate(kModelBytes);
    // The frame lies in the model's own block: a model at 0x1000 has its frame at 0x1010.
    env()[Guest<Model>{model}].frame() = Guest<Frame>{model + kFrameOffset};
    o.model() = model;
  }
  objects_[handle] = object;
  return object;
}

// Gives 0 for an object without a model. The handle should belong to an added object; the fakes
// check that before they call this.
u32 SceneFixture::FrameOf(u32 handle) {
  const u32 model = ObjectOf(handle).model();
  return model == 0 ? 0 : u32{env()[Guest<Model>{model}].frame().Get().address};
}

// The points argument is a count, not an address. The point data is only allocated here, so a test
// that needs coordinates writes them itself.
u32 SceneFixture::AddChild(u32 id, u32 handle, u32 points) {
  const u32 node = PlantRecord<SceneChild>().address;
  const SceneChild child = env()[Guest<SceneChild>{node}];
  child.id() = id;
  child.handle() = handle;
  child.entry() = Allocate(32);
  const u32 list = PlantRecord<ScenePointList>().address;
  const ScenePointList l = env()[Guest<ScenePointList>{list}];
  l.count() = points;
  // The list's first field leads to a cell that holds the array's address, so a reader follows two
  // pointers to reach a point. An empty list still gets 4 bytes, which gives the cell an address
  // to hold.
  const u32 holder = Plant<u32>(Allocate(points == 0 ? 4 : points * kScenePointSize)).address;
  l.first() = holder;
  child.points() = list;
  children_[id] = node;
  return node;
}

// The node's first word is the body's address and its second the id, the layout a routine sees
// when it follows the node that a find returns.
u32 SceneFixture::AddLevelObject(u32 id) {
  const u32 node = Allocate(16);
  const u32 body = Allocate(512);
  Env g = env();
  g.Store<u32>(node, body);
  g.Store<u32>(node + 4, id);
  level_nodes_[id] = node;
  return node;
}

// The old time must be saved before it is overwritten: SetTime(100) and then SetTime(116) leave a
// previous time of 100 and a step of 16. The GetTimeMs fake answers with the same value, so both
// clocks agree.
void SceneFixture::SetTime(u32 ms) {
  const WorldRoot w = World();
  w.previous_time() = u32{w.time()};
  w.time() = ms;
  time_ms = ms;
}

// Matches the whole name and returns copies in call order, which stay valid when the log grows.
std::vector<SceneCall> SceneFixture::CallsOf(std::string_view name) const {
  std::vector<SceneCall> calls;
  for (const SceneCall& call : log) {
    if (call.name == name) calls.push_back(call);
  }
  return calls;
}

// Nudges add up per channel, so 0.5 followed by 0.25 leaves 0.75; the separate values are in the
// log.
u32 SceneFixture::Camera(Env&, u32 channel, f32 value) {
  camera_moved[channel] += value;
  return 0;
}

void SceneFixture::InstallFakes() {
  constexpr Convention kThis = Convention::kThiscall;
  constexpr Convention kPlain = Convention::kCdecl;
  // Objects by handle on the object table; the commands act on the object's model frame.
  Silent<kThis, u32, u32, u32>(sym::game::ObjectFromHandle.address, [this](Env&, u32, u32 h) {
    // Uses find rather than indexing, so asking for an unknown handle answers 0 and adds no entry
    // to the map.
    const auto found = objects_.find(h);
    return found == objects_.end() ? 0u : found->second;
  });
  // The fakes below capture this lambda and the next by value, because they are called long after
  // this function has returned.
  const auto object = [this](u32 h) {
    const auto found = objects_.find(h);
    return found == objects_.end() ? 0u : found->second;
  };
  // The object test comes first, so that FrameOf is not asked about an unknown handle.
  const auto frame = [this, object](u32 h) { return object(h) == 0 ? 0u : FrameOf(h); };
  Logged<kThis, u32, u32, u32, u32, u32>(
      sym::game::HandleSetInWorld.address, [object](Env& g, u32, u32 h, u32 attach, u32) {
        // An answer of 0 means either an unknown handle or a successful detach; the object's
        // in_world field tells them apart. A nonzero attach is stored as 1.
        if (object(h) == 0) return 0u;
        g[Guest<Object>{object(h)}].in_world() = attach != 0 ? 1 : 0;
        return attach != 0 ? 1u : 0u;
      });
  Logged<kThis, u32, u32, u32, u32>(
      sym::game::HandleSetMatrix.address, [frame](Env& g, u32, u32 h, u32 matrix) {
        const u32 f = frame(h);
        if (f == 0) return 0u;
        // Copies the 16 words bit for bit into the modelling matrix. The world matrix is left
        // alone, so a test that reads it must set it itself.
        for (u32 i = 0; i < 16; ++i) {
          g.Store<u32>(f + Frame::kModelling + 4 * i, g.Load<u32>(matrix + 4 * i));
        }
        return 1u;
      });
  // The answer is an address inside the frame, not a copy, so a caller that writes through it
  // moves the object.
  Logged<kThis, u32, u32, u32>(sym::game::HandleGetMatrix.address, [frame](Env&, u32, u32 h) {
    return frame(h) == 0 ? 0u : frame(h) + Frame::kModelling;
  });
  Logged<kThis, u32, u32, u32>(sym::game::HandleGetPosition.address, [frame](Env&, u32, u32 h) {
    return frame(h) == 0 ? 0u : frame(h) + Frame::kModelling + Matrix::kPosition;
  });
  // Answers from the fixture's field whatever the handle, so a test sets the time before it runs
  // the routine.
  Logged<kThis, f64, u32, u32>(sym::game::HandleGetAnimationTime.address,
                               [this](Env&, u32, u32) { return animation_time; });
  Logged<kThis, u32, u32, u32, u32>(sym::game::HandleSetAnimation.address,
                                    [object](Env&, u32, u32 h, u32) { return object(h) != 0; });
  Logged<kThis, u32, u32, u32, u32>(sym::game::HandleSetAnimationModes.address,
                                    [object](Env&, u32, u32 h, u32) { return object(h) != 0; });
  Logged<kThis, void, u32, u32, u32>(sym::game::HandleResumeAnimation.address,
                                     [](Env&, u32, u32, u32) {});
  Logged<kThis, void, u32, u32>(sym::game::HandleStopAnimation.address, [](Env&, u32, u32) {});
  Logged<kThis, u32, u32, u32, u32, u32, u32>(
      sym::game::HandleUpdateTransform.address, [this, object](Env&, u32, u32 h, u32, u32, u32) {
        // Each successful call returns a new 24-byte box, so two results never share memory. An
        // object without a model gets 0, like an unknown handle.
        return object(h) == 0 || ObjectOf(h).model() == 0 ? 0u : Allocate(kBoxBytes);
      });
  Logged<kThis, u32, u32, u32, u32, u32, u32, u32>(
      sym::game::HandleRefreshNode.address, [](Env&, u32, u32, u32, u32, u32, u32) { return 0u; });
  Logged<kThis, void, u32, u32>(sym::game::HandleApplyToModel.address, [](Env&, u32, u32) {});

  // The object methods the handle commands reach.
  Logged<kThis, void, u32, u32>(sym::game::ObjectSetScale.address, [](Env&, u32, u32) {});
  Logged<kThis, void, u32, u32, f32>(sym::game::ObjectRotateInPlace.address,
                                     [](Env&, u32, u32, f32) {});
  // The object must have a model here, as the answer is worked out from its frame: the world
  // matrix begins 80 bytes in.
  Logged<kThis, u32, u32>(sym::game::ObjectGetWorldMatrix.address, [](Env& g, u32 self) {
    const u32 model = g[Guest<Object>{self}].model();
    return g[Guest<Model>{model}].frame().Get().address + 80u;
  });
  Logged<kThis, u32, u32, f32>(sym::game::ObjectAnimationNearEnd.address,
                               [this](Env&, u32, f32) { return near_end_answer; });
  Logged<kThis, f64, u32, u32>(sym::game::ObjectSlotFloat.address,
                               [this](Env&, u32, u32) { return slot_float; });
  Logged<kThis, u32, u32, u32, u32, u32>(sym::game::ObjectSetClipRepeat.address,
                                         [](Env&, u32, u32, u32, u32) { return 1u; });
  Logged<kThis, void, u32>(sym::game::ObjectHoldAnimation.address, [](Env&, u32) {});
  // Only reports the flag that AddObject or HandleSetInWorld left, and changes nothing.
  Logged<kThis, u32, u32, u32>(sym::game::ObjectRefreshInWorld.address, [](Env& g, u32 self, u32) {
    return u32{g[Guest<Object>{self}].in_world()};
  });
  // Takes the model itself instead of a handle, and writes the three words that HandleGetPosition
  // points at, so a move made here shows there.
  Logged<kPlain, void, u32, u32>(sym::game::ModelSetPosition.address,
                                 [](Env& g, u32 model, u32 position) {
                                   const u32 f = g[Guest<Model>{model}].frame().Get().address;
                                   for (u32 i = 0; i < 3; ++i) {
                                     g.Store<u32>(f + Frame::kModelling + Matrix::kPosition + 4 * i,
                                                  g.Load<u32>(position + 4 * i));
                                   }
                                 });

  // Children by id on the child-list owner.
  Logged<kThis, u32, u32, u32>(sym::game::ChildListFindById.address, [this](Env&, u32, u32 id) {
    const auto found = children_.find(id);
    return found == children_.end() ? 0u : found->second;
  });

  // Level objects on the manager, and the thunks of their bodies.
  Logged<kThis, u32, u32, u32>(sym::game::LevelObjectFindById.address, [this](Env&, u32, u32 id) {
    const auto found = level_nodes_.find(id);
    return found == level_nodes_.end() ? 0u : found->second;
  });
  Logged<kThis, u32, u32, u32>(sym::game::LevelObjectCloneById.address, [this](Env&, u32, u32 id) {
    // A clone is a new node with its own body and the next free-running id, not a copy of the
    // source's contents. It enters the same map, so LevelObjectFindById finds it afterwards.
    if (level_nodes_.count(id) == 0) return 0u;
    return AddLevelObject(next_level_id_++);
  });
  for (const u32 entry :
       {sym::game::SimBodyRestartThunk.address, sym::game::SimBodyClearThunk.address,
        sym::game::SimBodyZeroVectorThunk.address, sym::game::SimBodyClearElementsThunk.address}) {
    Logged<kPlain, u32, u32>(entry, [](Env&, u32) { return 0u; });
  }
  Logged<kPlain, u32, u32, u32>(sym::game::SimBodyClearIfRunningThunk.address,
                                [](Env&, u32, u32) { return 0u; });
  Logged<kPlain, u32, u32, u32>(sym::game::SimBodySetFrameMatrixThunk.address,
                                [](Env&, u32, u32) { return 0u; });
  // The translation logs the point it is given after the node and its address.
  Logged<kPlain, u32, u32, u32>(sym::game::TransformThunk.address, [this](Env& g, u32, u32 v) {
    // Reading the point during the call keeps its value even if the caller reuses the memory. The
    // words are raw float bits, so 1.0 is logged as 0x3f800000.
    for (u32 i = 0; i < 3; ++i) {
      log.back().words.push_back(g.Load<u32>(v + 4 * i));
    }
    return 0u;
  });

  // The camera's nudges by channel, the rumble, the fade, the audio and the actor.
  Logged<kThis, u32, u32, f32>(sym::game::CameraControllerZoom.address,
                               [this](Env& g, u32, f32 v) { return Camera(g, 0, v); });
  // Channel 0 is the zoom, 1 is value B and 2 is value A; a test must index camera_moved in this
  // order.
  Logged<kThis, u32, u32, f32>(sym::game::CameraApplyValueB.address,
                               [this](Env& g, u32, f32 v) { return Camera(g, 1, v); });
  Logged<kThis, u32, u32, f32>(sym::game::CameraApplyValueA.address,
                               [this](Env& g, u32, f32 v) { return Camera(g, 2, v); });
  Logged<kPlain, void, u32, u32, u32>(sym::game::StartRumble.address, [](Env&, u32, u32, u32) {});
  Logged<kPlain, void>(sym::game::StopAllRumble.address, [](Env&) {});
  Logged<kPlain, void, u32, u32>(sym::game::ScreenFadeStartMode1.address, [](Env&, u32, u32) {});
  Logged<kPlain, void, u32, u32>(sym::game::PlaySoundCue.address, [](Env&, u32, u32) {});
  Logged<kPlain, u32, u32, u32>(sym::game::UpdateSoundSource.address,
                                [](Env&, u32, u32) { return 1u; });
  Logged<kThis, u32, u32, u32>(sym::game::ApplyObjectAction.address,
                               [](Env&, u32, u32) { return 0u; });
  Logged<kThis, u32, u32>(sym::game::GetTableEntryWithFallback.address, [](Env& g, u32 self) {
    // The index is read at call time, so a test can change it between calls. Index 2 reads the
    // word 8 bytes into the handles, and it must stay inside the room SetUp allocated.
    const s32 index = g[Guest<ActorRecord>{self}].index();
    return g.Load<u32>(self + ActorRecord::kHandles + 4 * static_cast<u32>(index));
  });

  // The clock and the generator.
  Silent<kPlain, u32>(sym::game::GetTimeMs.address, [this](Env&) { return time_ms; });
  // Plays the fixture's list in a loop: with 3 and 7 in it, successive calls give 3, 7, 3. The
  // list needs at least one value, as the position wraps by its size.
  Silent<kPlain, u32>(sym::game::Random.address, [this](Env&) {
    const u32 value = random_[random_next_];
    random_next_ = (random_next_ + 1) % random_.size();
    return value;
  });
}

}  // namespace qv::game::testing
