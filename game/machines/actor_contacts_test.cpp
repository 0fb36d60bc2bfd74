// The actor's contact pass on a planted world: a child for each handler's cases, the walk
// going on from a removed child's saved link, the push-out that ends the pass, and the gate
// that makes no contact at all.

#include "game/machines/actor_contacts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/behaviour/stage_records.h"
#include "game/bodies/body_rings.h"
#include "game/commands/child_records.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/records/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"

namespace qv::game::testing::actor_contacts_test {
namespace {

using CallList = std::vector<SceneCall>;
// The convention given to Log sets how a fake takes its arguments. For a thiscall routine the
// object comes first, so the expected words of such a call start with it, as in {kRunner, node,
// on}.
constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr Convention kStd = Convention::kStdcall;
// All bits set stands for "none" in several roles here: a child without an object handle, a warp
// without a target, and a path probe that finds no node.
constexpr u32 kNone = 0xFFFFFFFF;

// Runs the contact pass with the routines it calls replaced by logging fakes. A test plants
// children with Add, sets what the fakes answer through the members at the end of the class, runs
// Pass and compares the log. The fakes read those members at call time, so a test can change an
// answer between passes without installing anything again.
class Contacts : public ActorFixture {
 protected:
  void SetUp() override {
    ActorFixture::SetUp();
    LogActionSwitch();
    WalkChildOrder();
    // Five entries, for the kinds 0 to 4 that have a handler of their own. The tests use kinds 5,
    // 7 and 9 for plain children, which lie past the table.
    PlantJumpTableAt(kContactKindTable, {0x1062EC, 0x1064C0, 0x106AD7, 0x106D21, 0x10734E});
    PlantJumpTableAt(kSwitchStyleTable, {0x106C0C, 0x106C1F, 0x106C54, 0x106C76});
    PlantF32At(kBoxSoundTimeFactor.address, 3.0f);  // pick-up radius
    PlantF32At(kPvsPercentScale.address, 10.0f);    // near radius
    // Taken off or added in x and z only, when the actor's box is widened for the solid box probe;
    // the push-out test traces it.
    PlantF32At(kGridPitchMargin.address, 2.0f);
    // A switch in action 0 goes on when animation time over length passes this ratio: 1.0 / 1.5 =
    // 0.67 does, 0.3 / 1.5 = 0.2 does not.
    PlantF64At(kSwitchExtentRatio.address, 0.5);
    PlantF32At(kPatchWeight5.address, 1.0f);   // least probe speed
    PlantF32At(kPatchWeight10.address, 4.0f);  // push-out distance
    // A level without the special ids that the tests below exercise; tests that need another level
    // store it themselves.
    env().Store<u32>(kCurrentLevelNumber, 2);
    World().action_runner() = Guest<ActionRunner>{kRunner};
    runner_ = kRunner;
    FakeBatch batch(*this);
    // The function under test is installed at its own guest address, so Pass enters it by the same
    // thiscall route as a guest caller.
    InstallFakeOver(sym::game::ProcessActorContacts.address, Thiscall<ProcessActorContacts>);
    // The answer serves as the child's number of boxes: with 3 planted, a landing child asks
    // ChildGetBox three times. A child not in the map has one box.
    Log<kThis, u32, u32, u32>(sym::game::HandleFindChildAction.address, [this](Env&, u32, u32 id) {
      return boxes.count(id) ? boxes[id] : 1u;
    });
    Log<kThis, u32, u32, u32, u32, u32>(
        sym::game::ChildGetBox.address, [this](Env& e, u32, u32 id, u32 box, u32) {
          // The upper corner (3, 1, 5) comes first, then the lower corner (1, -1, -3), so the
          // centre is (2, 0, 1).
          const f32 v[6] = {3, 1, 5, 1, -1, -3};
          const f32 shift = box_shift.count(id) ? box_shift[id] : 0;
          for (u32 k = 0; k < 6; ++k) {
            // Words 0 and 3 are the x of the two corners, so a shift moves the box without
            // changing its size: 30 puts it between x = 31 and 33.
            e.Store<f32>(box + 4 * k, v[k] + (k % 3 == 0 ? shift : 0));
          }
          return 1u;
        });
    Log<kThis, u32, u32, u32, u32, u32, u32, u32, f32>(
        sym::game::CollisionProbe.address,
        [this](Env& e, u32, u32, u32 matrix, u32 shape, u32, u32 out, f32 speed) {
          probe_speeds.push_back(speed);
          probe_shapes.push_back(Floats(shape, 6));
          // The push has length 5, which makes its unit vector (0.6, 0, 0.8) easy to trace. The
          // pointer is tested because a caller may pass 0 when it wants no push.
          if (out != 0) StoreVector(out, 3, 0, 4);
          // The matrix handed in lies 80 bytes into the child's node, and the node's first word is
          // its id. Stepping back lets the answers be planted by child.
          const u32 id = e.Load<u32>(matrix - 80);
          // The lookup creates an empty list for an unknown id, so a child with no planned hits is
          // missed.
          std::vector<u32>& h = hits[id];
          if (h.empty()) return 0u;
          const u32 r = h.front();
          // Answers are used up in order, but the last one stays. {0, 1, 0} misses, hits, then
          // misses from there on, while {1} hits at each probe, also in later passes.
          if (h.size() > 1) h.erase(h.begin());
          return r;
        });
    Log<kThis, u32, u32, u32, u32>(sym::game::SwitchChildElements.address,
                                   [](Env&, u32, u32, u32) { return 0u; });
    Log<kStd, u32, u32, u32>(sym::game::PointInBox1390E.address,
                             [this](Env&, u32, u32) { return in_box; });
    Log<kThis, void, u32, u32, u32>(sym::game::LevelObjectSetTransform.address,
                                    [](Env&, u32, u32, u32) {});
    Log<kThis, u32, u32, u32>(sym::game::ObjectTableRemove.address,
                              [](Env&, u32, u32) { return 1u; });
    // Takes the node out of the walk order but leaves its memory and next link untouched, so a
    // link read from it still leads to the following child.
    Log<kThis, u32, u32, u32>(sym::game::ChildListRemoveById.address, [this](Env& e, u32, u32 id) {
      order.erase(
          std::remove_if(order.begin(), order.end(), [&](u32 n) { return e.Load<u32>(n) == id; }),
          order.end());
      return 1u;
    });
    Log<kPlain, u8>(sym::game::ActionInTableSet.address, [this](Env&) { return in_set; });
    Log<kPlain, u8>(sym::game::ActionIs44To46.address, [this](Env&) { return is_44_to_46; });
    Log<kThis, u32, u32, u32>(sym::game::ActorMotionApplyAction.address,
                              [](Env&, u32, u32) { return 1u; });
    Log<kThis, void, u32>(sym::game::ComponentRefRelease.address, [](Env&, u32) {});
    // An arbitrary word that is easy to recognise: the switch test looks for it in the key block
    // to show that the old modes were saved there.
    Log<kThis, u32, u32, u32>(sym::game::HandleGetAnimationModes.address,
                              [](Env&, u32, u32) { return 0x77u; });
    Log<kThis, void, u32, u32>(sym::game::HandlePauseAnimation.address, [](Env&, u32, u32) {});
    Log<kPlain, void, u32, u32>(sym::game::PlayLevelSoundAt.address, [](Env&, u32, u32) {});
    Log<kPlain, void, u32, u32>(sym::game::BodyRingASpawn.address, [](Env&, u32, u32) {});
    Log<kThis, u32, u32, u32, u32>(sym::game::SetFlagGroup.address,
                                   [](Env&, u32, u32, u32) { return 0u; });
    Log<kPlain, void>(sym::game::PlayLevelCue.address, [](Env&) {});
    Log<kPlain, void, u32>(sym::game::SpinBodyStart.address, [](Env&, u32) {});
    Log<kThis, u32, u32, f32, f32, f32, f32, u32, u32, u32, u32>(
        sym::game::ProbePathNodes.address,
        [this](Env& e, u32, f32 x, f32 y, f32 z, f32, u32 out_k, u32, u32, u32) {
          // Keeps the point asked about, so a test can check where the pass looked for a node
          // apart from what it did with the answer.
          probed = {x, y, z};
          EXPECT_EQ(e.Load<u32>(out_k), kNone) << "k starts at -1";
          e.Store<u32>(out_k, probe_index);
          return probe_node;
        });
    Log<kThis, u32, u32, u32>(sym::game::LevelObjectRemoveById.address,
                              [](Env&, u32, u32) { return 1u; });
    Log<kPlain, f32, u32, u32>(sym::game::Vec3Normalize.address, [this](Env&, u32 out, u32 in) {
      // The input is read in full before the output is written, so both may be the same vector.
      // The length returned is the one before scaling.
      const std::vector<f32> v = Floats(in, 3);
      const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      StoreVector(out, v[0] / l, v[1] / l, v[2] / l);
      return l;
    });
    // With the actor at the origin, the x given to Add is also the child's distance from the
    // actor.
    StoreVector(Actor().position().Address(), 0, 0, 0);
  }

  // An active child of the kind at (x, 0, 0) with its attribute words and point records.
  u32 Add(u32 id, u32 kind, f32 x, u32 type = 0, u32 count = 1, u32 word = 0, u32 points = 0,
          u32 handle = 0x2000011) {
    const u32 node = AddChild(id, handle, points);
    const ChildListNode c = env()[Guest<ChildListNode>{node}];
    c.motion_flag() = 1;
    c.motion_kind() = kind;
    c.position()[0] = x;
    // The three words mean different things by kind. A pick-up reads sub-kind and amount, a
    // landing box its number n in count, and a kind 3 box its sub-kind (4 warp, 5 checkpoint, 6
    // capture), with a warp's target id in count and point index in word.
    const ChildMotion m = env()[Guest<ChildMotion>{c.motion()}];
    m.type() = type;
    m.count() = count;
    m.word() = word;
    // Links the previous child to this one, as the pass needs the next link when it removes a
    // child. It must come before the push_back, or the node would be linked to itself.
    if (!order.empty()) env()[Guest<ChildListNode>{order.back()}].next() = node;
    order.push_back(node);
    return node;
  }
  u32 Pass() {
    // Each pass starts with an empty log, so expectations cover one pass. The actor, the children
    // and the planted answers carry over.
    log.clear();
    return CallThiscall<u32>(sym::game::ProcessActorContacts.address, actor);
  }
  // The calls of the routines named, in order.
  CallList Only(std::initializer_list<const char*> names) const {
    CallList out;
    for (const SceneCall& c : log) {
      // Names asked for but not expected count as well: listing a routine here and leaving it out
      // of the expected calls proves that it was not called.
      if (std::find(names.begin(), names.end(), c.name) != names.end()) out.push_back(c);
    }
    return out;
  }
  CallList ContactsOf() const { return Only({"SwitchChildElements"}); }
  // The report to the trigger record: the world's action runner, the child's node and the contact
  // word.
  SceneCall Contact(u32 node, u32 on) const { return {"SwitchChildElements", {kRunner, node, on}}; }

  // Serves as an identity to compare in the log; the fake that receives it does not read through
  // it.
  static constexpr u32 kRunner = 0x5EC0;
  u32 runner_ = 0;
  std::map<u32, u32> boxes;
  std::map<u32, f32> box_shift;  // along x
  // Probe answers by child id, used up from the front until one is left.
  std::map<u32, std::vector<u32>> hits;
  std::vector<f32> probe_speeds;
  std::vector<std::vector<f32>> probe_shapes;
  std::vector<f32> probed;
  u32 in_box = 0;
  u8 in_set = 0;
  u8 is_44_to_46 = 0;
  u32 probe_node = kNone;
  u32 probe_index = 0;
};

TEST_F(Contacts, ProcessActorContactsGateMakesNoContactAtAll) {
  const u32 child = Add(0x4000100, 7, 1.0f);
  hits[0x4000100] = {1};
  struct Case {
    const char* name;
    s32 action;
    u32 class_word;
    u8 is_44_to_46;
    CallList want;
  };
  // The class word 0x14 is not equal to 4, so the case also holds the gate to reading a part of
  // the word. The first two cases expect an empty log, which means they are decided before
  // ActionIs44To46 is asked.
  const Case cases[] = {
      {"class 4", 10, 0x14, 0, {}},
      {"action 52", 52, 0, 0, {}},
      {"actions 44 to 46", 44, 0, 1, {{"ActionIs44To46", {}}}},
      {"otherwise the child reports", 10, 0, 0, {Contact(child, 1)}},
  };
  for (const Case& c : cases) {
    Actor().index() = c.action;
    SetClass(static_cast<u32>(c.action), c.class_word);
    is_44_to_46 = c.is_44_to_46;
    EXPECT_EQ(Pass(), 1u) << c.name;
    // A closed gate is compared with the whole log, so one stray call fails the case. The open
    // gate compares the contacts alone, since the walk itself makes other calls.
    if (c.want.empty() || c.want[0].name != "SwitchChildElements") {
      EXPECT_EQ(log, c.want) << c.name;
    } else {
      EXPECT_EQ(ContactsOf(), c.want) << c.name;
    }
    SetClass(static_cast<u32>(c.action), 0);
  }
}

TEST_F(Contacts, ProcessActorContactsReportsPlainAndInactiveChildren) {
  const u32 near = Add(0x4000100, 5, 1.0f);
  // At 11 it lies just outside the near radius of 10, so it must stay out of the contacts
  // altogether rather than report 0.
  const u32 far = Add(0x4000101, 9, 11.0f);
  // At 50 it is far outside the near radius, yet it reports once it is inactive with elements:
  // that path does not go by distance.
  const u32 waiting = Add(0x4000102, 5, 50.0f);
  const u32 silent = Add(0x4000103, 5, 1.0f);
  for (const u32 n : {waiting, silent}) env()[Guest<ChildListNode>{n}].motion_flag() = 0;
  env()[Guest<ChildListNode>{waiting}].has_elements() = 1;
  // A word other than 1 shows that the probe's result is passed on as it is, not reduced to yes or
  // no.
  hits[0x4000100] = {7};
  in_box = 1;
  Pass();
  // The near one reports the probe's word, the far one nothing, the inactive one with
  // elements its box test, the inactive one without nothing.
  EXPECT_EQ(ContactsOf(), (CallList{Contact(near, 7), Contact(waiting, 1)}));
  (void)far;
  in_box = 0;
  env().Store<u32>(kCurrentLevelNumber, 13);
  env()[Guest<ChildListNode>{waiting}].id() = 0x4000088;
  hits[0x4000088] = {0};
  // The box test would answer 1 and the probe answers 0, so the 0 expected below can come only
  // from the probe.
  in_box = 1;
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(near, 7), Contact(waiting, 0)}))
      << "level 13's two ids report the probe only";
}

TEST_F(Contacts, ProcessActorContactsPicksUpAndGoesOnFromTheSavedLink) {
  struct Case {
    const char* name;
    u32 type, amount;
    u16 before;
    f32 x;
    u32 hit;
    u16 after;
    u32 cue;  // 0 none
    bool removed;
  };
  // The total is held at 999: 998 + 5 would be 1003. An amount of 1 plays cue 9 and the larger
  // amounts play cue 10. The child at x = 4 is outside the pick-up radius of 3.
  const Case cases[] = {
      {"one", 0, 1, 5, 1.0f, 1, 6, 9, true},
      {"two", 0, 2, 5, 1.0f, 1, 7, 10, true},
      {"capped at 999", 0, 5, 998, 1.0f, 1, 999, 10, true},
      {"another sub-kind only touches", 1, 5, 5, 1.0f, 1, 5, 0, false},
      {"missed", 0, 1, 5, 1.0f, 0, 5, 0, false},
      {"out of reach", 0, 1, 5, 4.0f, 1, 5, 0, false},
  };
  for (const Case& c : cases) {
    order.clear();
    const u32 pick = Add(0x4000200, 0, c.x, c.type, c.amount);
    const u32 after = Add(0x4000201, 5, 1.0f);
    hits[0x4000200] = {c.hit};
    hits[0x4000201] = {1};
    Actor().collected() = c.before;
    Pass();
    EXPECT_EQ(u32{Actor().collected()}, u32{c.after}) << c.name;
    const CallList cues = Only({"PlaySoundCue"});
    EXPECT_EQ(cues.size(), c.cue == 0 ? 0u : 1u) << c.name;
    if (c.cue != 0 && !cues.empty()) {
      EXPECT_EQ(cues[0].words, (std::vector<u32>{c.cue, 0})) << c.name;
    }
    EXPECT_EQ(Only({"ObjectTableRemove", "ChildListRemoveById"}).size(), c.removed ? 2u : 0u)
        << c.name;
    if (c.removed) {
      EXPECT_EQ(Only({"LevelObjectCloneById"}),
                (CallList{{"LevelObjectCloneById", {level_objects, 0x7F00000}}}));
      // The walk asks for a successor once, from the second child. For the picked child it must
      // use the link read before the removal, as the list no longer holds that node.
      EXPECT_EQ(Only({"ChildListNext"}), (CallList{{"ChildListNext", {child_owner, after}}}))
          << "the saved link, not the list: " << c.name;
      EXPECT_EQ(Only({"ChildListRemoveById"}),
                (CallList{{"ChildListRemoveById", {child_owner, 0x4000200}}}))
          << c.name;
    }
    // The next child is reached either way.
    const CallList contacts = ContactsOf();
    ASSERT_FALSE(contacts.empty()) << c.name;
    EXPECT_EQ(contacts.back(), Contact(after, 1)) << c.name;
    // Within reach the pick-up reports even a miss, with contact 0; at x = 4 it reports nothing,
    // and the first contact is already the next child's.
    if (c.x < 3.0f) {
      EXPECT_EQ(contacts.front(), Contact(pick, c.hit)) << c.name;
    }
    // A picked child is gone: the next pass meets only the one after it.
    if (c.removed) {
      Pass();
      EXPECT_EQ(ContactsOf(), (CallList{Contact(after, 1)})) << c.name;
    }
  }
  // Level data: a pick-up without its attribute record is touched and stays.
  order.clear();
  const u32 bare = Add(0x4000202, 0, 1.0f);
  // Without the record there is no sub-kind or amount to read, so the touch is reported and the
  // counting, the cue and the removal are all skipped.
  env()[Guest<ChildListNode>{bare}].motion() = 0;
  hits[0x4000202] = {1};
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(bare, 1)}));
  EXPECT_TRUE(Only({"ChildListRemoveById", "PlaySoundCue"}).empty());
}

TEST_F(Contacts, ProcessActorContactsLandsOnABoxOrReportsOnceAfterTheLast) {
  const u32 pad = Add(0x4000300, 1, 1.0f, 0, 4);
  boxes[0x4000300] = 3;
  // All three boxes miss: contact 0 once, after the last.
  Pass();
  // A miss is reported once for the child, not once per box; otherwise later boxes would overwrite
  // a landing on an earlier one with 0.
  EXPECT_EQ(ContactsOf(), (CallList{Contact(pad, 0)}));
  EXPECT_EQ(Only({"ChildGetBox"}).size(), 3u);

  // The second lands with action n + 19; the third misses, reporting nothing.
  hits[0x4000300] = {0, 1, 0};
  StoreVector(Actor().position().Address(), 0.5f, 0, 0);
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(pad, 1)}));
  // The child's count is 4, so the action is 4 + 19 = 23.
  EXPECT_EQ(Only({"ApplyObjectAction"}), (CallList{{"ApplyObjectAction", {actor, 23}}}));
  EXPECT_EQ(Floats(Actor().position_b().Address()), (std::vector<f32>{0.5f, 0, 0}));
  EXPECT_EQ(Floats(Actor().position_a().Address()), (std::vector<f32>{0.5f, 0, 0}));
  // Of the two bits masked, the landing sets bit 0 and clears bit 2; a warp leaves them the other
  // way round, with flags at 4.
  EXPECT_EQ(Actor().flags() & 5u, 1u);

  // In the set of actions the motion record settles instead.
  hits[0x4000300] = {1, 0, 0};
  in_set = 1;
  Pass();
  // ApplyObjectAction is among the names but not expected: here action 46 goes to the motion
  // record inside the actor, and the usual landing action must not follow.
  EXPECT_EQ(Only({"ActorMotionApplyAction", "ComponentRefRelease", "ApplyObjectAction"}),
            (CallList{{"ActorMotionApplyAction", {actor + 944, 46}},
                      {"ComponentRefRelease", {actor + 1040}}}));
  in_set = 0;

  // A current action of class 6 takes 39 for n = 3, else 40.
  for (const auto& [n, want] : {std::pair{3u, 39u}, std::pair{4u, 40u}}) {
    // Class 6 replaces the n + 19 rule, which would give 22 and 23 for these two counts.
    env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{pad}].motion()}].count() = n;
    Actor().index() = 10;
    SetClass(10, 6);
    hits[0x4000300] = {1, 0, 0};
    Pass();
    EXPECT_EQ(Only({"ApplyObjectAction"}), (CallList{{"ApplyObjectAction", {actor, want}}})) << n;
  }
  SetClass(10, 0);

  // The switch word 2 turns the landings off.
  env()[CurrentShell(env())].mode() = 2;
  // Each box would hit, so the empty result comes from the mode. The boxes are not even fetched.
  hits[0x4000300] = {1, 1, 1};
  Pass();
  EXPECT_TRUE(ContactsOf().empty());
  EXPECT_TRUE(Only({"ChildGetBox"}).empty());
}

TEST_F(Contacts, ProcessActorContactsLandingsInEffectMode2AndTheSpecialIds) {
  struct Case {
    const char* name;
    u32 level, id, handle;
    bool lands;
  };
  // In effect mode 2 a child with an object is passed over unless its level names it as an
  // exception; a child without an object lands unless its level excludes it. Id 0x4000070 shows
  // the second rule: it lands in level 3 and not in level 12. 0x4000164 + 60 is 0x40001A0, inside
  // level 22's range.
  const Case cases[] = {
      {"an object child is left", 3, 0x4000300, 0x2000011, false},
      {"level 26 keeps its id", 26, 0x4000092, 0x2000011, true},
      {"level 20 keeps its id", 20, 0x400006E, 0x2000011, true},
      {"level 22 keeps its range", 22, 0x4000164 + 60, 0x2000011, true},
      {"a child without object lands", 3, 0x4000070, kNone, true},
      {"level 12 leaves its range", 12, 0x4000070, kNone, false},
      {"level 11 leaves its ids", 11, 0x40002F4, kNone, false},
  };
  for (const Case& c : cases) {
    order.clear();
    Add(c.id, 1, 1.0f, 0, 2, 0, 0, c.handle);
    hits[c.id] = {1};
    Actor().effect_mode() = 2;
    Actor().index() = 10;
    env().Store<u32>(kCurrentLevelNumber, c.level);
    Pass();
    EXPECT_EQ(Only({"ApplyObjectAction"}).size(), c.lands ? 1u : 0u) << c.name;
    // A child that is left is turned away before the collision probe, so its planted hit plays no
    // part.
    EXPECT_EQ(Only({"CollisionProbe"}).size(), c.lands ? 1u : 0u) << c.name;
  }
  // Level 4's id lands by the box test when the probe misses.
  Actor().effect_mode() = 0;
  env().Store<u32>(kCurrentLevelNumber, 4);
  order.clear();
  const u32 special = Add(0x4000050, 1, 1.0f, 0, 2);
  hits[0x4000050] = {0};
  for (const u32 inside : {0u, 1u}) {
    in_box = inside;
    Pass();
    // When both tests fail this id reports nothing at all, unlike the ordinary landing box, which
    // reports contact 0 after its last box.
    EXPECT_EQ(ContactsOf(), inside ? CallList{Contact(special, 1)} : CallList{}) << inside;
  }
}

TEST_F(Contacts, ProcessActorContactsSwitchFiresOnce) {
  const u32 lever = Add(0x4000400, 2, 1.0f, 0, 1);
  const u32 header = Allocate(ChildKeyBlock::kSize);
  env()[Guest<ChildMotion>{env()[Guest<ChildListNode>{lever}].motion()}].data() = header;
  env().Store<u8>(header + 4, 1);
  env().Store<u32>(header + 8, 1);
  const ChildKeyBlock h = env()[Guest<ChildKeyBlock>{header}];
  // Not the actor's node: contact 0.
  Actor().id() = 0x4000999;
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(lever, 0)}));

  Actor().id() = 0x4000400;
  Actor().index() = 0;
  animation_time = 1.0;  // over the value 1.5: 0.67, above 0.5
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(lever, 1)}));
  // The word in the key block is the switch's state: 0 ready, 1 set off. It lives in the child's
  // data, so it outlasts the pass and stops the next one from starting the animation again.
  EXPECT_EQ(u32{h.animation_word40()}, 1u);
  EXPECT_EQ(u32{h.animation_modes()}, 0x77u);
  EXPECT_EQ(Only({"HandleSetAnimationModes", "HandlePauseAnimation", "PlayLevelSoundAt"}),
            (CallList{{"HandleSetAnimationModes", {table, 0x2000011, 1}},
                      {"HandlePauseAnimation", {table, 0x2000011}},
                      {"PlayLevelSoundAt", {actor + 192, 1}}}));
  Pass();
  EXPECT_TRUE(Only({"HandleSetAnimationModes", "ApplyObjectAction"}).empty()) << "once";
  // State 2 is planted by hand. In it the switch no longer starts its animation but gives the
  // actor action 22.
  h.animation_word40() = 2;
  Pass();
  EXPECT_EQ(Only({"ApplyObjectAction"}), (CallList{{"ApplyObjectAction", {actor, 22}}}));

  // Below the ratio in action 0 nothing goes on; in action 10 the ratio does not matter.
  h.animation_word40() = 0;
  animation_time = 0.3;
  Pass();
  EXPECT_TRUE(ContactsOf().empty());
  Actor().index() = 10;
  Pass();
  EXPECT_EQ(ContactsOf(), (CallList{Contact(lever, 1)}));
}

TEST_F(Contacts, ProcessActorContactsCapturesInLevels1And2) {
  // Level 2 runs first and leaves the ring active; the flag is cleared in each round so that level
  // 1's expected 0 means it was not set there.
  for (const u32 level : {2u, 1u}) {
    order.clear();
    const u32 trap = Add(0x4000500, 3, 1.0f, 6);
    boxes[0x4000500] = 2;
    hits[0x4000500] = {1};
    env().Store<u32>(kCurrentLevelNumber, level);
    env().Store<u32>(kRingAActive, 0);
    Actor().no_shadow() = 1;
    Actor().tumble() = 0;
    // The bits of 1.0f, so that the reset to 0 can be seen.
    Actor().tumble_time() = 0x3F800000;
    Pass();
    // The centre of the box (3, 1, 5)-(1, -1, -3) over 2 in x and z, its lower y.
    EXPECT_EQ(Floats(Actor().position_b().Address()), (std::vector<f32>{2, -1, 1})) << level;
    EXPECT_EQ(u32{Actor().tumble()}, 1u);
    EXPECT_EQ(u32{Actor().tumble_time()}, 0u);
    EXPECT_EQ(u32{env()[Guest<ChildListNode>{trap}].motion_flag()}, 0u) << "deactivated";
    EXPECT_EQ(Only({"SetFlagGroup"}),
              (CallList{{"SetFlagGroup", {actor, 0, 1}}, {"SetFlagGroup", {actor, 0, 1}}}));
    // Level 1 captures the actor in the same way but leaves out the ring, the cue and the bodies.
    // In level 2 the child has two boxes and a hit that repeats, and cue and body each appear
    // twice.
    EXPECT_EQ(env().Load<u32>(kRingAActive), level == 1 ? 0u : 1u) << level;
    EXPECT_EQ(Only({"PlaySoundCue"}).size(), level == 1 ? 0u : 2u) << level;
    EXPECT_EQ(Only({"BodyRingASpawn"}).size(), level == 1 ? 0u : 2u) << level;
    EXPECT_TRUE(ContactsOf().empty());
  }
  // Out of reach the box loop ends after the effect.
  order.clear();
  Add(0x4000501, 3, 1.0f, 6);
  boxes[0x4000501] = 2;
  box_shift[0x4000501] = 30.0f;
  env().Store<u32>(kCurrentLevelNumber, 2);
  Pass();
  // The child has two boxes, but the first is already out of reach, so the second is not fetched
  // and nothing is probed.
  EXPECT_EQ(Only({"ChildGetBox"}).size(), 1u);
  EXPECT_TRUE(Only({"CollisionProbe"}).empty());
}

TEST_F(Contacts, ProcessActorContactsWarpsValidAndInvalid) {
  // Three points, so index 2 is the last valid one. Each case clears the walk order, which leaves
  // this child to be found by its id alone.
  const u32 target = AddMovedChild(0x4000610, 3);
  StoreVector(PointOf(target, 2) + 64, 1, 2, 3);
  struct Case {
    const char* name;
    u32 to, index;
    bool placed;
    u32 boxes_examined;
  };
  // The second box misses, as the hits are 1 then 0. A warp that lands goes on to it, as does one
  // without a target, so two boxes are examined; a target or point that cannot be resolved ends
  // the loop after the first.
  const Case cases[] = {
      {"to point 2", 0x4000610, 2, true, 2},
      {"past the count", 0x4000610, 3, false, 1},
      {"a missing target", 0x4000699, 0, false, 1},
      {"no target", kNone, 0, false, 2},
  };
  for (const Case& c : cases) {
    order.clear();
    const u32 warp = Add(0x4000600, 3, 1.0f, 4, c.to, c.index);
    boxes[0x4000600] = 2;
    hits[0x4000600] = {1, 0};
    Actor().id() = 0x4000001;
    Actor().spot() = 7;
    Actor().index() = 0;
    // The cases before leave the actor moved, on another node and with flags set, so its state is
    // put back each time.
    Actor().flags() = 0;
    StoreVector(Actor().position().Address(), 0, 0, 0);
    Pass();
    EXPECT_EQ(Only({"ChildGetBox"}).size(), c.boxes_examined) << c.name;
    EXPECT_EQ(ContactsOf().front(), Contact(warp, 1)) << c.name;
    if (c.to == kNone) {
      EXPECT_EQ(u32{Actor().id()}, 0x4000001u) << c.name;
      continue;
    }
    // These hold for the failed warps too: the old node and spot are saved and the new ones and
    // the pending action are written before the target is resolved. Only the position, the cue and
    // the action wait for a valid point.
    EXPECT_EQ(u32{Actor().previous_id()}, 0x4000001u) << c.name;
    EXPECT_EQ(u32{Actor().previous_spot()}, 7u) << c.name;
    EXPECT_EQ(u32{Actor().id()}, c.to) << c.name;
    EXPECT_EQ(u32{Actor().spot()}, c.index) << c.name;
    EXPECT_EQ(Actor().pending_action(), 10u) << c.name;
    EXPECT_EQ(Only({"PlayLevelCue"}).size(), c.placed ? 1u : 0u) << c.name;
    if (c.placed) {
      // The point was planted at (1, 2, 3); the rest, (10, 20, 30), comes from the moved child.
      // All three positions must agree after a warp.
      EXPECT_EQ(Floats(Actor().position().Address()), (std::vector<f32>{11, 22, 33}));
      EXPECT_EQ(Floats(Actor().position_b().Address()), (std::vector<f32>{11, 22, 33}));
      EXPECT_EQ(Floats(Actor().position_a().Address()), (std::vector<f32>{11, 22, 33}));
      EXPECT_EQ(Actor().flags(), 4u);
      EXPECT_EQ(s32{Actor().index()}, 10);
    } else {
      EXPECT_EQ(Floats(Actor().position().Address()), (std::vector<f32>{0, 0, 0})) << c.name;
      EXPECT_EQ(s32{Actor().index()}, 0) << c.name;
    }
  }
}

TEST_F(Contacts, ProcessActorContactsCheckpointSetsTheRestartAndGoesOn) {
  const u32 flag = Add(0x4000700, 3, 1.0f, 5);
  const u32 after = Add(0x4000701, 5, 1.0f);
  boxes[0x4000700] = 3;
  hits[0x4000700] = {1};
  hits[0x4000701] = {1};
  const ChildListNode c = env()[Guest<ChildListNode>{flag}];
  c.position()[1] = 6.0f;
  // Together with the first word of the key table's first entry, this names a linked child,
  // 0x7000123, whose level object goes when the checkpoint is taken.
  c.keys_followed() = 1;
  const u32 keys = Allocate(ChildKeyTable::kSize);
  c.key_table() = keys;
  const u32 entry = Allocate(16);
  env().Store<u32>(entry, 0x7000123);
  env()[Guest<ChildKeyTable>{keys}].entries() = entry;
  probe_node = 0x4000720;
  probe_index = 4;
  Pass();
  // The order matters to the expectation: the transform is copied and the linked object removed
  // before the checkpoint's own object and node go, and the cue comes last.
  EXPECT_EQ(
      Only({"SpinBodyStart", "CameraControllerUpdate", "CopyTransformState",
            "LevelObjectRemoveById", "ObjectTableRemove", "ChildListRemoveById", "PlaySoundCue"}),
      (CallList{{"SpinBodyStart", {actor + 192}},
                {"CameraControllerUpdate", {camera}},
                {"CopyTransformState", {actor, 0}},
                {"LevelObjectRemoveById", {level_objects, 0x7000123}},
                {"ObjectTableRemove", {table, 0x2000011}},
                {"ChildListRemoveById", {child_owner, 0x4000700}},
                {"PlaySoundCue", {0x1000011, 0}}}));
  EXPECT_EQ(probed, (std::vector<f32>{1, 6, 0}));
  // The restart is kept in three places, each a node id followed by a point index, and all three
  // must be written alike.
  for (const u32 at : {336u, 448u, 736u}) {
    EXPECT_EQ(env().Load<u32>(actor + at), 0x4000720u) << at;
    EXPECT_EQ(env().Load<u32>(actor + at + 4), 4u) << at;
  }
  EXPECT_EQ(Only({"ChildGetBox"}).size(), 2u) << "its other boxes left, the next child's one";
  EXPECT_EQ(ContactsOf(), (CallList{Contact(flag, 1), Contact(after, 1)}));

  // No node found keeps the restart; a link of 0 names no linked child.
  order.clear();
  const u32 second = Add(0x4000702, 3, 1.0f, 5);
  hits[0x4000702] = {1};
  env()[Guest<ChildListNode>{second}].keys_followed() = 1;
  env()[Guest<ChildListNode>{second}].key_table() = keys;
  env()[Guest<ChildKeyTable>{keys}].entries() = 0;
  probe_node = kNone;
  Pass();
  // The value from the first checkpoint survives: a failed path probe must not overwrite the
  // restart with "none". The checkpoint itself is still removed.
  EXPECT_EQ(env().Load<u32>(actor + 336), 0x4000720u);
  EXPECT_TRUE(Only({"LevelObjectRemoveById"}).empty());
  EXPECT_EQ(Only({"ChildListRemoveById"}).size(), 1u);
}

TEST_F(Contacts, ProcessActorContactsPushesOutOfSolidBoxes) {
  const u32 node = AddMovedChild(0x4000810, 2);
  StoreVector(PointOf(node, 1) + 64, 1, 2, 3);
  struct Case {
    const char* name;
    u32 found, index;
    u32 result;
  };
  // The node has two points, so index 1 is valid and index 2 equals the count. That case is the
  // one where the pass returns 0; finding no node at all is an ordinary outcome and returns 1.
  const Case cases[] = {
      {"onto a point", 0x4000810, 1, 1},
      {"a point past the count ends the pass", 0x4000810, 2, 0},
      {"no node: a fall", kNone, 0, 1},
  };
  for (const Case& c : cases) {
    order.clear();
    Add(0x4000800, 4, 1.0f, 0, 1, 0, 0, kNone);
    const u32 after = Add(0x4000801, 5, 1.0f);
    hits[0x4000800] = {1};
    hits[0x4000801] = {1};
    // The widened box, the speed from the target point.
    for (u32 k = 0; k < 6; ++k) Actor().box()[k] = static_cast<f32>(k);
    Actor().flags() = 1;
    StoreVector(Actor().position().Address(), 0, 0, 0);
    StoreVector(Actor().position_b().Address(), 0, 3, 4);
    probe_node = c.found;
    probe_index = c.index;
    probe_speeds.clear();
    probe_shapes.clear();
    Actor().index() = 0;
    EXPECT_EQ(Pass(), c.result) << c.name;
    ASSERT_FALSE(probe_speeds.empty());
    // The distance from the position (0, 0, 0) to (0, 3, 4) is 5, above the least speed of 1, so
    // it is used as it is.
    EXPECT_EQ(probe_speeds[0], 5.0f) << c.name;
    EXPECT_EQ(probe_shapes[0], (std::vector<f32>{2, 1, 4, 1, 4, 3})) << c.name;
    // The push (3, 0, 4) made unit and scaled by 4 from the position.
    EXPECT_EQ(probed, (std::vector<f32>{2.4f, 0, 3.2f})) << c.name;
    // A successful push-out does not stop the walk: the pass still asks for the next child. It is
    // the missing point that ends it.
    EXPECT_EQ(Only({"ChildListNext"}).empty(), c.result == 0) << "the walk ends: " << c.name;
    if (c.found != kNone && c.result == 1) {
      EXPECT_EQ(Floats(Actor().position().Address()), (std::vector<f32>{11, 22, 33}));
      EXPECT_EQ(u32{Actor().id()}, c.found);
      EXPECT_EQ(u32{Actor().spot()}, c.index);
    }
    if (c.found == kNone) {
      EXPECT_EQ(Only({"ApplyObjectAction"}), (CallList{{"ApplyObjectAction", {actor, 22}}}));
      // With no node to stand on, the actor is left at the pushed-out point itself and starts
      // action 22.
      EXPECT_EQ(Floats(Actor().position().Address()), (std::vector<f32>{2.4f, 0, 3.2f}));
      EXPECT_EQ(Floats(Actor().position_a().Address()), (std::vector<f32>{2.4f, 0, 3.2f}));
    }
    (void)after;
  }
  // Too far from the centre of its box cache (no object): nothing.
  order.clear();
  const u32 far = Add(0x4000802, 4, 1.0f, 0, 1, 0, 0, kNone);
  for (u32 k = 0; k < 3; ++k) {
    // The centre is 21 on each axis, while the actor was left at (2.4, 0, 3.2) by the last case.
    // The child's own position is near, so the distance must be taken from the cached box.
    env()[Guest<ChildListNode>{far}].box_max()[k] = 40.0f;
    env()[Guest<ChildListNode>{far}].box_min()[k] = 2.0f;
  }
  Pass();
  EXPECT_TRUE(Only({"ChildGetBox"}).empty());
}

// Level data: a child of kinds 1 to 3 without its attribute record keeps what its handler
// did before the first read, and nothing after.
TEST_F(Contacts, ProcessActorContactsEndsAHandlerWithoutItsAttributeRecord) {
  struct Case {
    const char* name;
    u32 kind;
  };
  const u32 id = 0x4000900;
  for (const Case& c : {Case{"a landing lands, then takes no action", 1},
                        Case{"a switch reports", 2}, Case{"a box child", 3}}) {
    order.clear();
    const u32 node = Add(id, c.kind, 1.0f);
    env()[Guest<ChildListNode>{node}].motion() = 0;
    hits[id] = {1};
    // Standing on the child's own id makes the switch report a contact; action 10 keeps the time
    // ratio out of it.
    Actor().id() = id;
    Actor().index() = 10;
    EXPECT_EQ(Pass(), 1u) << c.name;
    const CallList seen = Only(
        {"SwitchChildElements", "ApplyObjectAction", "CollisionProbe", "HandleGetAnimationModes"});
    // A kind 3 box needs its sub-kind before it can do anything, so without the record not even
    // the collision probe runs.
    if (c.kind == 3) {
      EXPECT_TRUE(seen.empty()) << c.name;
    } else {
      ASSERT_FALSE(seen.empty()) << c.name;
      // The contact must be the last of the listed calls: the landing takes no action after it,
      // and the switch does not go on to read the animation modes.
      EXPECT_EQ(seen.back(), Contact(node, 1)) << c.name;
    }
    if (c.kind == 1) {
      EXPECT_EQ(Only({"MatrixMarkChanged"}).size(), 2u) << "the landing's writes stay";
    }
  }
}

}  // namespace
}  // namespace qv::game::testing::actor_contacts_test
