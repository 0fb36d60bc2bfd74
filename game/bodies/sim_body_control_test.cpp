// Bodies made from templates with their model part, the control switches, and teardown and the
// destruction of the body list.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/sim_body_control_fixture.h"

namespace qv::game::sim_body_testing::sim_body_control_test {
namespace {

// Follows one body from creation to teardown, for a version below the blend-pair threshold and for
// one at it, and compares the live blocks before and after.
TEST_F(SimBodyControl, CreationFromATemplateBuildsTheInstancedPart) {
  for (const u32 version : {0x1012u, 0x1013u}) {
    log.clear();
    env().Store<u32>(0x2D308C, version);
    PlantTemplate(4);
    const u32 baseline = LiveBlocks();
    const u32 body = Create();
    ASSERT_NE(body, 0u);
    const SimBody b = env()[Guest<SimBody>{body}];
    EXPECT_EQ(f32{b.start_height()}, 3.0f);
    EXPECT_EQ(f32{b.gravity()}, -9.5f);
    EXPECT_EQ(u32{b.fade_rate()}, 17u);
    EXPECT_EQ(u32{b.emitting()}, 1u);
    EXPECT_EQ(u32{b.emit_per_frame()}, 0u) << "not part of the settings copy";
    EXPECT_EQ(u32{b.emit_cursor()}, 5u);
    EXPECT_EQ(u32{b.pattern()}, 3u);
    EXPECT_EQ(u32{b.setting164()}, 1u);
    EXPECT_NE(u32{b.colour_table()}, kTemplateColours);
    EXPECT_EQ(env().Load<u32>(b.colour_table() + 4), env().Load<u32>(kTemplateColours + 4));
    // The element block is four records of 60 bytes, and creation must hand it over zeroed; the
    // template's elements are not copied.
    for (u32 i = 0; i < 4 * 60; i += 4)
      EXPECT_EQ(env().Load<u32>(b.elements().Get().address + i), 0u);
    // Indices 0 to 3 are the element matrices and 4 stands for the spawn matrix. Offsets 0, 20 and
    // 40 are the diagonal and 48 is the x translation.
    for (u32 i = 0; i <= 4; ++i) {
      const u32 m = i < 4 ? b.ElementMatrix(i).address : b.spawn_matrix().address;
      EXPECT_EQ(env().Load<f32>(m), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 20), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 40), 1.0f);
      EXPECT_EQ(env().Load<f32>(m + 48), 0.0f);
      EXPECT_EQ(env().Load<u32>(m + 12), 0x20003u);
    }
    const u32 part = b.part();
    // The part is made with one vertex per element, four here.
    EXPECT_EQ(ArgsOf("CreatePart"), (std::vector<u32>{4, 0x1008000A, 0}));
    const u32 x = env().Load<u32>(part + kExtensionOffset);
    EXPECT_EQ(env().Load<u32>(x + 64), 0x880000u);
    EXPECT_EQ(env().Load<u32>(x + 4), 7u);
    EXPECT_EQ(env().Load<u32>(x + 180), 1u);
    // The template's pair 2 and 9 reaches the part's extension only from version 0x1013 on; older
    // data gives 5 and 6. The registration checked below receives 2 and 9 in both cases.
    const std::vector<u32> pair =
        version >= 0x1013 ? std::vector<u32>{2, 9} : std::vector<u32>{5, 6};
    EXPECT_EQ(env().Load<u32>(x + 172), pair[0]) << std::hex << version;
    EXPECT_EQ(env().Load<u32>(x + 176), pair[1]);
    EXPECT_EQ(env().Load<f32>(x + 232), 1.0f);
    EXPECT_EQ(ArgsOf("Register"), (std::vector<u32>{part, 2, 9}));
    EXPECT_EQ(ArgsOf("Deferred"), (std::vector<u32>{part}));
    EXPECT_NE(env().Load<u32>(b.model() + 4), 0u);
    EXPECT_NE(env().Load<u32>(part + 4), env().Load<u32>(b.model() + 4)) << "two frames";
    EXPECT_EQ(parts[b.model()], (std::vector<u32>{part}));

    log.clear();
    // The older version is destroyed outside a world and the newer one inside, so the two rounds
    // cover both paths of the teardown.
    in_world = version >= 0x1013;
    EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0x5000u, body), 0u);
    std::vector<std::string> order{"Forget", "RemovePart", "PartDestroy", "ModelDestroy",
                                   "FrameDestroy"};
    if (in_world) {
      // The removal from the world comes right after the part is forgotten and before it leaves
      // its model, so nothing is destroyed while the world still holds it.
      order.insert(order.begin() + 1, "WorldRemove");
      EXPECT_EQ(ArgsOf("WorldRemove"), (std::vector<u32>{0x5000, part}));
    }
    EXPECT_EQ(Names(), order);
    EXPECT_EQ(ArgsOf("FrameDestroy").size(), 1u);
    EXPECT_EQ(LiveBlocks(), baseline);
  }
}

// Runs both creation routines once per block they allocate, refusing that one block. Each block
// taken before the refusal must be freed again, or the live count would differ.
TEST_F(SimBodyControl, EachRefusedBlockOfACreationLeavesNothingBehind) {
  PlantTemplate(3);
  const u32 baseline = LiveBlocks();
  // record, colour table, elements, part, part frame, model, model frame, matrices
  constexpr u32 kColourTable = 2;
  for (const u32 entry :
       {sym::game::SimBodyCreate.address, sym::game::SimBodyCreateOneShot.address}) {
    for (u32 n = 1; n <= 8; ++n) {
      // The count starts at the next allocation, so n = 3 refuses the elements after the record
      // and the colour table were granted. It is switched off before the teardown.
      FailAllocation(n);
      const u32 body = Create(entry);
      FailAllocation(0);
      // The colour table is the one block a body can do without: creation goes on, the table word
      // stays 0, and the body has to be destroyed here to get back to the baseline.
      if (n == kColourTable) {
        // A body without its colour table takes the default colour.
        ASSERT_NE(body, 0u);
        EXPECT_EQ(u32{env()[Guest<SimBody>{body}].colour_table()}, 0u);
        CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, body);
      } else {
        EXPECT_EQ(body, 0u) << n;
      }
      EXPECT_EQ(LiveBlocks(), baseline) << n;
    }
  }
}

TEST_F(SimBodyControl, OneShotCreationCopiesTheTemplateTextureAndStartsAtTheFirstElement) {
  PlantTemplate(2);
  // A texture is reached through a chain of words: part + 24 gives the geometry, geometry + 32 the
  // material list with its length at + 36, and the first word of the material is the texture.
  const u32 geometry = kBody + 0x3000, materials = kBody + 0x3100, material = kBody + 0x3200;
  env().Store<u32>(geometry + 32, materials);
  env().Store<u32>(geometry + 36, 1);
  env().Store<u32>(materials, material);
  env().Store<u32>(material, 0x7E57);
  const u32 template_model = kBody + 0x3300, template_part = kBody + 0x3400;
  env().Store<u32>(template_part + 24, geometry);
  // The fixture's map stands in for the engine's walk over a model's parts, so the template's
  // model needs an entry here to be found at all.
  parts[template_model] = {template_part};
  env()[Guest<SimBody>{kTemplate}].model() = template_model;
  const u32 body = Create(sym::game::SimBodyCreateOneShot.address);
  ASSERT_NE(body, 0u);
  const SimBody b = env()[Guest<SimBody>{body}];
  // The lookup leaves its result in the template itself, from where the texture copy takes it.
  EXPECT_EQ(u32{env()[Guest<SimBody>{kTemplate}].first_material()}, 0x7E57u);
  EXPECT_EQ(u32{b.one_shot()}, 1u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  // Ordinary creation takes the cursor 5 from the template, while a one-shot body starts at 0.
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  // The new part has no materials of its own here: the texture reaches no material.
  env().Store<u32>(b.part() + 24, geometry);
  // Clears the log of the creation, so the SetTexture call checked next can only come from the
  // copy made after the part got a geometry.
  log.clear();
  CallCdecl<void>(sym::game::SimBodyCopyTexture.address, kTemplate, body);
  EXPECT_EQ(ArgsOf("SetTexture"), (std::vector<u32>{material, 0x7E57}));
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, body);
}

TEST_F(SimBodyControl, TheSettingsCopyKeepsATableTheDestinationOwns) {
  PlantTemplate(2);
  const SimBody d = Body();
  // The destination already has a table at another address and with other contents, so both an
  // exchanged address and overwritten colours would show.
  const u32 own = kBody + 0x2000;
  env().Store<u32>(own, 0xAABBCCDD);
  d.colour_table() = own;
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyCopyParams.address, kBody, kTemplate), 1u);
  EXPECT_EQ(u32{d.colour_table()}, own);
  EXPECT_EQ(env().Load<u32>(own), 0xAABBCCDDu);
  EXPECT_EQ(f32{d.angle_z()}, 45.0f);
  EXPECT_EQ(f32{d.pause_time()}, 1.25f);
  // Without a table of its own the destination needs a new block, and refusing that makes the copy
  // return 0. Creation goes on after such a refusal, as the test of refused blocks shows.
  d.colour_table() = 0;
  FailAllocation(1);
  EXPECT_EQ(CallCdecl<u32>(sym::game::SimBodyCopyParams.address, kBody, kTemplate), 0u);
}

TEST_F(SimBodyControl, ControlSwitches) {
  PlantBody(3);
  const SimBody b = Body();
  // Brings the body into a state in which a clear is visible: the cursor is in the middle, nothing
  // runs and one element is alive.
  const auto dirty = [&] {
    b.emit_cursor() = 2;
    b.looping() = 0;
    b.emitting() = 0;
    Element(1).alive() = 1;
  };
  dirty();
  // Flag 0 on a body that does not loop changes neither the cursor nor the element.
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 2u);
  EXPECT_EQ(u32{Element(1).alive()}, 1u);
  b.looping() = 1;
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 0u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  // A non-zero flag is stored as it is, so looping becomes 7 and not 1. The body is also cleared
  // and starts emitting from the first element.
  CallCdecl<void>(sym::game::SimBodyClearIfRunning.address, kBody, 7u);
  EXPECT_EQ(u32{b.looping()}, 7u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);

  // The thunks take a list node, whose first word is the body, so one word is all the node needs
  // here.
  const u32 node = kBody + 0x2000;
  env().Store<u32>(node, kBody);
  dirty();
  // Only the low byte of the flag counts: 0x100 switches off and 0x101 switches on. Switching off
  // moves the cursor to the element count, 3, and lets living elements be; switching on clears
  // them and starts again at 0.
  CallCdecl<u32>(sym::game::SimBodySetEmittingThunk.address, node, 0x100u);
  EXPECT_EQ(u32{b.emitting()}, 0u);
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  EXPECT_EQ(u32{Element(1).alive()}, 1u);
  CallCdecl<u32>(sym::game::SimBodySetEmittingThunk.address, node, 0x101u);
  EXPECT_EQ(u32{b.emitting()}, 1u);
  EXPECT_EQ(u32{b.looping()}, 1u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);

  dirty();
  b.looping() = 1;
  // Despite its name, the routine ends the looping and puts the cursor at the element count, so no
  // new element starts.
  CallCdecl<u32>(sym::game::SimBodyRestartThunk.address, node);
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  // Kills the elements and rewinds the cursor, but leaves emitting at 0, so it does not start the
  // body.
  CallCdecl<u32>(sym::game::SimBodyClearElementsThunk.address, node);
  EXPECT_EQ(u32{Element(1).alive()}, 0u);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
  EXPECT_EQ(u32{b.emitting()}, 0u);
}

TEST_F(SimBodyControl, MotionTurnsTheVectorByTheNegatedAngles) {
  PlantBody(1);
  const SimBody b = Body();
  b.origin_x() = 1.0f;
  const u32 v = kBody + 0x2000;
  // The vector has to be written again before each use, because the call changes it in place.
  const auto set = [&](f32 x, f32 y, f32 z) {
    env().Store<f32>(v, x);
    env().Store<f32>(v + 4, y);
    env().Store<f32>(v + 8, z);
  };
  set(0.5f, 2.0f, -3.0f);
  // With the angles at 0 the vector is added as it is: 1.0 + 0.5 = 1.5 in x.
  CallCdecl<void>(sym::game::SimBodyApplyMotion.address, kBody, v);
  EXPECT_EQ(f32{b.origin_x()}, 1.5f);
  EXPECT_EQ(f32{b.origin_y()}, 2.0f);
  EXPECT_EQ(f32{b.origin_z()}, -3.0f);
  b.angle_z() = 90.0f;
  set(1.0f, 0.0f, 0.0f);
  const u32 node = kBody + 0x2100;
  env().Store<u32>(node, kBody);
  CallCdecl<u32>(sym::game::SimBodyApplyMotionThunk.address, node, v);
  // x turned by -90 degrees about z points along -y
  EXPECT_NEAR(f32{b.origin_x()}, 1.5f, 1e-5);
  // The turned vector is (0, -1, 0), so y goes from 2.0 to 1.0 while x stays at 1.5.
  EXPECT_NEAR(f32{b.origin_y()}, 1.0f, 1e-5);
  EXPECT_NEAR(env().Load<f32>(v + 4), -1.0f, 1e-5) << "the caller's vector is left turned";
}

TEST_F(SimBodyControl, PartColoursDrawOneEntryPerByteAndRadiusPairsPartsWithElements) {
  PlantBody(2);
  const SimBody b = Body();
  const u32 table = kBody + 0x2000;
  // Three entries of four bytes. Each value occurs once, so a result byte tells which entry and
  // which channel it was taken from.
  const u8 colours[12] = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  std::memcpy(mem + table, colours, 12);
  b.colour_table() = table;
  b.colour_count() = 3;
  const u32 model = kBody + 0x2100, p0 = kBody + 0x2200, p1 = kBody + 0x2300;
  const u32 geometry = kBody + 0x2400, list = kBody + 0x2500, m0 = kBody + 0x2600,
            m1 = kBody + 0x2700;
  const u32 geometry1 = kBody + 0x2900;
  env().Store<u32>(p0 + 24, geometry);
  env().Store<u32>(p1 + 24, geometry1);
  env().Store<u32>(geometry + 32, list);
  env().Store<u32>(geometry + 36, 1);
  env().Store<u32>(list, m0);
  // Each part gets its own geometry and its own slot in the list, so the two materials can receive
  // different colours.
  env().Store<u32>(geometry1 + 32, list + 4);
  env().Store<u32>(geometry1 + 36, 1);
  env().Store<u32>(list + 4, m1);
  parts[model] = {p0, p1};
  b.model() = model;
  // The first four draws mod 3 give entries 2, 0, 1 and 1, so the bytes are 30, 11, 22 and 23,
  // which is 0x17160B1E as a word. The second part draws only zeros and gets entry 0 unchanged.
  randoms = {2, 0, 4, 1, 0, 0, 0, 0};
  CallCdecl<void>(sym::game::SimBodyColourParts.address, kBody);
  EXPECT_EQ(draws, 8u);
  // byte k of a part from entry rand() mod 3 of the k-th draw
  EXPECT_EQ(env().Load<u32>(m0 + 4), 0x17160B1Eu);
  EXPECT_EQ(env().Load<u32>(m1 + 4), 0x0D0C0B0Au);
  // An empty table makes no draw, since there is nothing to take a remainder by. The parts get the
  // default bytes 10, 20, 30 and 40.
  b.colour_count() = 0;
  CallCdecl<void>(sym::game::SimBodyColourParts.address, kBody);
  EXPECT_EQ(draws, 8u);
  EXPECT_EQ(env().Load<u32>(m1 + 4), 0x281E140Au);

  b.start_width() = 0.5f;
  // Element 0 lies 3 from the centre and element 1, at (3, 4), lies 5. The larger distance
  // decides, and with the body's own extent added the radius is 6. The cursor moves on by one
  // element per part.
  Element(0).position_x() = 3.0f;
  Element(1).position_y() = 4.0f;
  Element(1).position_x() = 3.0f;
  b.bound_radius() = 0.0f;
  CallCdecl<void>(sym::game::SimBodyRadiusFromParts.address, kBody);
  EXPECT_EQ(f32{b.bound_radius()}, 6.0f);
  EXPECT_EQ(u32{b.part_cursor()}, 2u);

  // A first part without materials leaves firstMaterial; later parts are not looked at.
  b.first_material() = 0x55;
  env().Store<u32>(p0 + 24, kNoMaterials);
  CallCdecl<u32>(sym::game::SimBodyGetTexture.address, kBody);
  EXPECT_EQ(u32{b.first_material()}, 0x55u);
}

TEST_F(SimBodyControl, TeardownOfABodyWithoutAPart) {
  const u32 baseline = LiveBlocks();
  // The record comes from the engine's allocator because the teardown frees it with the engine's
  // own routine; a body at a fixed test address could not be freed.
  const u32 b = env().Call(GuestFn<u32(u32)>{env().Load<u32>(0x352B70)}, u32{SimBody::kSize});
  // Zeroed words mean no model, part, colour table or matrices, and the teardown has to skip each
  // of them.
  std::memset(mem + b, 0, SimBody::kSize);
  const SimBody r = env()[Guest<SimBody>{b}];
  r.elements() = Guest<SimBodyElement>{CallCdecl<u32>(sym::game::SimBodyAllocElements.address, 2u)};
  r.texture() = 0x777;
  const u32 impact = env().Call(GuestFn<u32(u32)>{env().Load<u32>(0x352B70)}, 24u);
  // The block comes back with unknown contents, so the word at 20 is set to 0 before the teardown
  // walks the impacts.
  env().Store<u32>(impact + 20, 0);
  r.impacts() = Guest<SimBodyImpact>{impact};
  log.clear();
  CallCdecl<u32>(sym::game::SimBodyDestroy.address, 0u, b);
  EXPECT_EQ(Names(), (std::vector<std::string>{"TextureRelease"}));
  EXPECT_EQ(LiveBlocks(), baseline);
}

TEST_F(SimBodyControl, SpinStartCopiesTheSpinBodyOncePerLevel) {
  PlantBody(2);
  const u32 root = kBody + 0x2000, manager = 0x6000, node = kBody + 0x2100;
  // The routine finds the manager through this global and the word at 36 of the block it points
  // to; the clone call must receive exactly that manager.
  env().Store<u32>(0x32FE3C, root);
  env().Store<u32>(root + 36, manager);
  env().Store<u32>(node, kBody);
  const u32 model = kBody + 0x2200, frame = kBody + 0x2300;
  Body().model() = model;
  env().Store<u32>(model + 4, frame);
  // Returns the same prepared node on each call, so the number of calls is what tells a new clone
  // from a reused node.
  Fake<u32(u32, u32), Convention::kThiscall> clone{sym::game::LevelObjectCloneById.address,
                                                   [&](u32, u32) { return node; }};
  Fake<u32(u32, u32, u32)> translate{sym::game::FrameTranslate.address,
                                     [](u32 f, u32, u32) { return f; }};
  // No node is remembered yet, and the word after it is non-zero, which lets a spin start. The
  // start remembers the node and sets the second word to 0.
  env().Store<u32>(0x332FE4, 0);
  env().Store<u32>(0x2D2FF8, 1);
  // These are the opposite of what a started spin needs, so the start has to clear both.
  Body().one_shot() = 1;
  Body().origin_x() = 9.0f;
  const u32 pos = kBody + 0x2400;
  env().Store<f32>(pos, 4.0f);
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  ASSERT_EQ(clone.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(clone.calls()[0].args), manager);
  EXPECT_EQ(std::get<1>(clone.calls()[0].args), 0x7F0000Bu);
  EXPECT_EQ(env().Load<u32>(0x332FE4), node);
  EXPECT_EQ(env().Load<u32>(0x2D2FF8), 0u);
  EXPECT_EQ(u32{Body().one_shot()}, 0u);
  EXPECT_EQ(f32{Body().origin_x()}, 0.0f);
  EXPECT_EQ(u32{Body().looping()}, 1u);
  ASSERT_EQ(translate.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(translate.calls()[0].args), frame);
  // The word at 0x2D2FF8 is still 0 from the first start, so this call does nothing.
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  EXPECT_EQ(translate.calls().size(), 1u) << "a spin is running";
  // Once a start is allowed again the remembered node is used: the frame is moved a second time,
  // without another clone.
  env().Store<u32>(0x2D2FF8, 1);
  CallCdecl<void>(sym::game::SpinBodyStart.address, pos);
  EXPECT_EQ(clone.calls().size(), 1u) << "the node is reused";
  EXPECT_EQ(translate.calls().size(), 2u);
}

TEST_F(SimBodyControl, DestroyingAnEmptyListCallsNothingAndKeepsTheCounts) {
  // The counts deliberately disagree with the empty list. The routine goes by the nodes it finds
  // and leaves the list count at 4, so a caller that wants fresh counters has to reset them
  // separately.
  env().Store<u32>(kListCount, 4);
  env().Store<u32>(kFixedCount, 2);
  CallCdecl<void>(sym::game::SimBodiesDestroyAll.address, 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env().Load<u32>(kListHead), 0u);
  EXPECT_EQ(env().Load<u32>(kListCount), 4u);
}

}  // namespace
}  // namespace qv::game::sim_body_testing::sim_body_control_test
