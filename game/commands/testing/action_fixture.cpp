/*
 * Builds the guest world for tests of elements, items and queued actions on top of the motion
 * fixture's root, owner and object table. SetUp plants constants and jump tables, adds a runner
 * and a controlled object, and replaces the routines the actions reach with fakes that mostly just
 * write to log. A test links its input with AddElement and AddItem, calls a routine through Run,
 * which passes runner as the object, and then compares log and Queue. The base SetUp has to run
 * first, because the fakes check against addresses it makes.
 */
#include "game/commands/testing/action_fixture.h"

#include <bit>
#include <cstring>

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

}  // namespace

// Lets a float stand in a payload list, which takes words: 1.0f becomes 0x3F800000, not 1.
u32 ActionFixture::Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

void ActionFixture::SetUp() {
  MotionFixture::SetUp();
  PlantGameData(std::vector<GameDatum>{
      DatumF32(0x2BADF0, kFallMargin, "the fall's margin"),
      DatumF32(0x2BADF4, kUndoRise, "the undo's rise"),
  });
  // Entries are in kind order, 0 to 9, so a label's place matters more than its value. Kinds 5 and
  // 9 (kRequest and kFall) share the label 0x52ABA here, while the three tables that follow give
  // them separate ones.
  PlantJumpTableAt(kActionCopySizes, {0x52A15, 0x52A4C, 0x52A83, 0x52B5C, 0x52AF1, 0x52ABA, 0x52B90,
                                      0x52B28, 0x52BC2, 0x52ABA});
  PlantJumpTableAt(kActionStarts, {0x5129F, 0x512CE, 0x512FD, 0x51325, 0x513F9, 0x513B5, 0x51446,
                                   0x513D7, 0x5138D, 0x5141D});
  PlantJumpTableAt(kActionPolls, {0x5152F, 0x51539, 0x51543, 0x5154D, 0x51577, 0x51581, 0x51614,
                                  0x5158B, 0x51592, 0x51599});
  PlantJumpTableAt(kActionFrees, {0x52F09, 0x52F24, 0x52F3F, 0x52F5A, 0x52F72, 0x52F8A, 0x52FA2,
                                  0x52FBA, 0x52FE8, 0x52FD2});
  // These bytes stay within 0 to 4, the valid indices of the five-entry table planted next, so the
  // two have to change together.
  PlantByteTableAt(kActionUndoBytes, {0, 0, 4, 0, 2, 4, 4, 1, 4, 3});
  PlantJumpTableAt(kActionUndos, {0x531FC, 0x53217, 0x5331A, 0x533BF, 0x534B7});
  PlantJumpTableAt(kChildControls, {0x51CF4, 0x51D07, 0x51D65, 0x51D89, 0x51DAD, 0x51FB8});
  PlantJumpTableAt(kMoverActions, {0x52246, 0x523AB, 0x523BF, 0x52466});

  Env g = env();
  runner = PlantRecord<ActionRunner>().address;
  R().vtable() = kActionRunnerVtable;
  R().enabled() = 1;
  g[Guest<WorldRoot>{root}].action_runner() = Guest<ActionRunner>{runner};
  // A marker, not an allocated record: the ModelTreeForAllParts fake prints its first argument
  // without following it.
  g[Guest<WorldRoot>{root}].model_trees() = Guest<TextureEffectTable>{0x7700};
  // The SetFlagGroup fake reads and writes the word at offset 300, so the block needs at least 304
  // bytes.
  controlled = Allocate(320);
  g.Store<u32>(kActorPointer.address, controlled);
  g.Store<u32>(kRequestRecord, 0x5500);

  // The fakes outlive SetUp, so they copy this lambda; a reference to the local would dangle.
  auto add = [this](const std::string& line) { log.push_back(line); };
  auto keep = [this](auto* fake) { Keep(fake); };
  // The fake reads clip when it is called, so a test may change it at any time after SetUp.
  keep(new Fake<u32(u32, u32), kThis>(sym::game::HandleGetAnimation.address,
                                      [this, add](u32, u32 h) {
                                        add("Clip? " + HexWord(h));
                                        return clip;
                                      }));
  keep(new Fake<void(u32, u32, u32), kThis>(
      sym::game::HandleSetAnimationLoop.address,
      [add](u32, u32 h, u32 loop) { add("Loop " + HexWord(h) + " " + HexWord(loop)); }));
  // Answers 1 but leaves its last two arguments alone, so no box data comes from here. Whether
  // boxes meet is decided by boxes_touch in the CollisionProbe fake.
  keep(new Fake<u32(u32, u32, u32, u32), kThis>(sym::game::ChildGetBox.address,
                                                [this, add](u32 self, u32 id, u32, u32) {
                                                  EXPECT_EQ(self, owner);
                                                  add("Box " + HexWord(id));
                                                  return 1u;
                                                }));
  keep(new Fake<u32(u32, u32, u32, u32, u32, u32, f32), kThis>(
      sym::game::CollisionProbe.address, [this, add](u32, u32, u32, u32, u32, u32, f32 reach) {
        add("Probe " + FloatText(reach));
        return boxes_touch ? 1u : 0u;
      }));
  keep(new Fake<void(u32, u32), kPlain>(
      sym::game::PlayKindSoundAt.address,
      [this, add](u32 id, u32 at) { add("KindSound " + HexWord(id) + " " + At(Read(at))); }));
  keep(new Fake<void(u32), kPlain>(sym::game::PlayObjectEventCues.address,
                                   [add](u32 id) { add("SwitchSound " + HexWord(id)); }));
  keep(new Fake<u32(u32, u32, u32), kThis>(
      sym::game::SetFlagGroup.address, [this, add](Env& e, u32 self, u32 group, u32 on) {
        EXPECT_EQ(self, controlled);
        add("FlagGroup " + HexWord(group) + " " + HexWord(on));
        // Sets the low nine bits whatever group and on say, even for on 0; the two arguments show
        // up in the log line alone.
        e.Store<u32>(self + 300, e.Load<u32>(self + 300) | 0x1FF);
        return 1u;
      }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::SetPendingRequest.address, [add](u32 self, u32 v) {
    add("Request " + HexWord(self) + " " + HexWord(v));
    return 1u;
  }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::ChildListClone.address, [add](u32, u32 id) {
    add("Clone " + HexWord(id));
    return 0u;
  }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::ChildListRemoveById.address, [add](u32, u32 id) {
    add("RemoveChild " + HexWord(id));
    return 1u;
  }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::ObjectTableRemove.address,
                                      [this, add](u32 self, u32 h) {
                                        EXPECT_EQ(self, table);
                                        add("Destroy " + HexWord(h));
                                        return 1u;
                                      }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::LevelObjectRemoveById.address,
                                      [this, add](u32 self, u32 id) {
                                        EXPECT_EQ(self, levels);
                                        add("LevelRemove " + HexWord(id));
                                        return 0u;
                                      }));
  // One handle, 0x2000BAD, counts as gone; any other exists, planted or not.
  keep(new Fake<u32(u32, u32), kThis>(sym::game::HandleExists.address,
                                      [](u32, u32 h) { return h != 0x2000BAD ? 1u : 0u; }));
  // The added 0x10 here and 0x20 in the level-object fake show in the log where a model came from:
  // handle 0x2000001 gives model 2000011.
  keep(new Fake<u32(u32, u32), kThis>(sym::game::HandleGetModel.address,
                                      [](u32, u32 h) { return h + 0x10; }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::LevelObjectGetModel.address,
                                      [](u32, u32 o) { return o + 0x20; }));
  keep(new Fake<u32(u32, u32, u32), kThis>(
      sym::game::ModelTreeForAllParts.address, [add](u32 self, u32 model, u32 key) {
        add("Appearance " + HexWord(self) + " " + HexWord(model) + " " + HexWord(key));
        return 1u;
      }));
  keep(new Fake<u32(u32, u32), kThis>(sym::game::LevelObjectCloneById.address,
                                      [this, add](u32, u32 id) {
                                        add("LevelClone " + HexWord(id));
                                        return id == 0x7000005 ? level_object : 0u;
                                      }));
  keep(new Fake<u32(u32), kPlain>(sym::game::SimBodyClearThunk.address, [add](u32 o) {
    add("BodyClear " + HexWord(o));
    return 1u;
  }));
  keep(new Fake<u32(u32, u32), kPlain>(sym::game::SimBodyClearIfRunningThunk.address,
                                       [add](u32 o, u32 b) {
                                         add("BodyClearRunning " + HexWord(o) + " " + HexWord(b));
                                         return 1u;
                                       }));
  keep(new Fake<u32(u32), kPlain>(sym::game::SimBodyRestartThunk.address, [add](u32 o) {
    add("BodyRestart " + HexWord(o));
    return 1u;
  }));
  keep(new Fake<u32(u32, u32), kPlain>(sym::game::TransformThunk.address,
                                       [this, add](u32 o, u32 at) {
                                         add("Transform " + HexWord(o) + " " + At(Read(at)));
                                         return 1u;
                                       }));
  // Returns the address of the translation inside the matrix given by ObjectMatrix, not a copy, so
  // a later write to that matrix moves the object. An unknown handle gives 0.
  keep(new Fake<u32(u32, u32), kThis>(sym::game::HandleGetPosition.address, [this](u32, u32 h) {
    for (const auto& [handle, m] : object_matrices) {
      if (handle == h) return m + 48;
    }
    return 0u;
  }));
  // Ignores the six coordinates, so a test sets how far apart two points are without placing them.
  keep(new Fake<f64(f32, f32, f32, f32, f32, f32), kPlain>(
      sym::game::PointDistanceSse.address,
      [this](f32, f32, f32, f32, f32, f32) { return f64{distance}; }));
  keep(new Fake<u32(), kPlain>(sym::game::MatrixCreate.address, [this, add](Env& e) {
    const u32 m = Allocate(64);
    // Indices 0, 5, 10 and 15 are the multiples of 5, the diagonal, which makes this an identity
    // matrix.
    for (u32 i = 0; i < 16; ++i) e.Store<f32>(m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    add("MatrixCreate");
    return m;
  }));
  keep(new Fake<u32(u32), kPlain>(sym::game::MatrixDestroy.address, [add](u32) {
    add("MatrixDestroy");
    return 1u;
  }));
}

void ActionFixture::TearDown() {
  // Clearing runs guest code, so it has to come before the base TearDown, which destroys the fakes
  // that code may call.
  Run<void>("game::ClearActionQueue");
  MotionFixture::TearDown();
}

std::vector<u32> ActionFixture::Queue() {
  std::vector<u32> out;
  for (u32 q = R().head(); q != 0; q = Q(q).next()) out.push_back(q);
  return out;
}

// Returns a zero-padded block of the larger of min_bytes and the words' own size: three words at
// the default give 40 bytes with the last seven words zero, and twelve words give 48. Keep
// min_bytes a multiple of 4, since the zeroing goes word by word.
u32 ActionFixture::Words(std::initializer_list<u32> words, u32 min_bytes) {
  const u32 size = std::max<u32>(min_bytes, 4 * static_cast<u32>(words.size()));
  const u32 at = Allocate(size);
  Env g = env();
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(at + i, 0);
  u32 i = 0;
  for (const u32 w : words) g.Store<u32>(at + 4 * i++, w);
  return at;
}

// Appends at the tail, so elements stand in the order of the calls, and sets has_elements along
// with the link. The payload is at least 16 bytes, padded with zeros. The address returned is what
// AddItem takes.
u32 ActionFixture::AddElement(u32 child, u32 kind, u32 after_firing,
                              std::initializer_list<u32> payload) {
  const u32 e = PlantRecord<ChildElement>().address;
  const ChildElement v = E(e);
  v.kind() = kind;
  v.after_firing() = after_firing;
  v.payload() = Words(payload, 16);
  const ChildListNode c = N(child);
  c.has_elements() = 1;
  if (c.first_element() == 0) {
    c.first_element() = e;
  } else {
    u32 last = c.first_element();
    while (E(last).next() != 0) last = E(last).next();
    E(last).next() = e;
  }
  return e;
}

// Appends like AddElement. The new item's next is not written here, so the list's end rests on
// PlantRecord giving a zero link.
u32 ActionFixture::AddItem(u32 element, u32 kind, u32 delay, std::initializer_list<u32> payload) {
  const u32 t = PlantRecord<ChildItem>().address;
  const ChildItem v = env()[Guest<ChildItem>{t}];
  v.kind() = kind;
  v.delay() = delay;
  v.payload() = Words(payload);
  const ChildElement e = E(element);
  if (e.first_item() == 0) {
    e.first_item() = t;
  } else {
    u32 last = e.first_item();
    while (env()[Guest<ChildItem>{last}].next() != 0) last = env()[Guest<ChildItem>{last}].next();
    env()[Guest<ChildItem>{last}].next() = t;
  }
  // Keeps the count equal to the number of linked items; an item linked by hand has to raise it
  // too.
  e.item_count() = e.item_count() + 1;
  return t;
}

}  // namespace qv::game::testing
