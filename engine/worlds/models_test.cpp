/*
 * These tests call the model functions by symbol name through the fixture and then check the guest
 * memory they leave behind, often by raw offset. Small plugins on models, parts and lights log
 * their destructor calls in a shared event list, which shows the order of destruction. A further
 * fake method serves as a walk callback that destroys what it visits. Raw offsets mirror the
 * record layout: list heads at 8, 16 and 24 of a model, and the link at 64 of a part.
 */
#include "engine/worlds/models.h"

#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/model_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::models_test {
namespace {

using testing::Word;

using Error = std::pair<uint32_t, uint32_t>;
using Sphere = std::array<float, 4>;

// Each fake method is a member function given a guest address by FakeMethod, so guest code can
// call it and it can record into the fields below.
class Models : public testing::ModelFixture {
 public:
  void RegisterPlugins() override {
    const uint32_t destruct = FakeMethod(&Models::ModelDestruct);
    const uint32_t copy = FakeMethod(&Models::ModelCopy);
    // The first plugin's data starts right where the base model record ends, so the offset
    // returned equals kModelBaseSize. The tests below read the plugin's word there.
    ASSERT_EQ(CallNamed("game::ModelRegisterPlugin", {4, 0x7E1, 0, destruct, copy}),
              testing::kModelBaseSize);
    // Registration returns an offset, or -1 on refusal, which reads as 0xFFFFFFFF in an unsigned
    // word.
    ASSERT_NE(CallNamed("game::ModelPartRegisterPlugin",
                        {4, 0x7E2, 0, FakeMethod(&Models::PartDestruct), 0}),
              0xFFFFFFFFu);
    ASSERT_NE(CallNamed("game::LightRegisterPlugin",
                        {4, 0x7E3, 0, FakeMethod(&Models::LightDestruct), 0}),
              0xFFFFFFFFu);
  }
  // The first word of the list names a link 64 bytes into the part. The result means something
  // only when the list isn't empty.
  uint32_t Head(uint32_t model) { return env().Load<u32>(model + 8) - 64; }
  // Lists the parts from the head, newest first, and stops when a next word leads back to the head
  // at model + 8.
  std::vector<uint32_t> Parts(uint32_t model) {
    std::vector<uint32_t> parts;
    for (uint32_t node = env().Load<u32>(model + 8); node != model + 8;
         node = env().Load<u32>(node)) {
      parts.push_back(node - 64);
    }
    return parts;
  }
  // Address of the membership record: the model word is at 0, and the link's next and previous
  // words at 4 and 8.
  uint32_t Membership(uint32_t object, uint32_t offset_word) {
    return object + env().Load<u32>(offset_word);
  }

  // Filled by the destructors below in the order they run.
  std::vector<std::string> events;
  uint32_t walk_model = 0;
  // Parts in the order in which DestroyingWalk met them.
  std::vector<uint32_t> walked;

  u32 ModelDestruct(u32 model, u32, u32) {
    events.push_back("model");
    return model;
  }
  // Adds 1 so that a word carried over by this function differs from one copied plainly: 40 in the
  // source must become 41 in the copy.
  u32 ModelCopy(Env& g, u32 to, u32 from, u32 offset, u32) {
    g.Store<u32>(to + offset, g.Load<u32>(from + offset) + 1);
    return to;
  }
  u32 PartDestruct(u32 part, u32, u32) {
    events.push_back("part " + std::to_string(part));
    return part;
  }
  // Logs the model word as it stands during destruction, which shows whether the light had been
  // unlinked by then.
  u32 LightDestruct(Env& g, u32 light, u32, u32) {
    const u32 member = light + g.Load<u32>(game::kLightModelMembershipOffset);
    events.push_back("light in model " + std::to_string(g.Load<u32>(member)));
    return light;
  }
  // The data word carries the model. The part is unlinked before it is destroyed, and its address,
  // now just a nonzero number, is returned to keep the walk going.
  u32 DestroyingWalk(Env& g, u32 part, u32 model) {
    walked.push_back(part);
    game::ModelRemovePart(g, model, part);
    game::ModelPartDestroy(g, part);
    return part;
  }
};

TEST_F(Models, ModelCreateSetsTheFieldsWithEmptyLists) {
  const uint32_t model = NewModel();
  ASSERT_NE(model, 0u);
  const game::Model m = ModelAt(model);
  EXPECT_EQ(u8{m.type()}, 2u);
  // Joined with OR, the bytes give 0 only if each one is 0.
  EXPECT_EQ(u8{m.sub_type()} | u8{m.object_flags()} | u8{m.private_flags()}, 0u);
  EXPECT_EQ(m.frame().Get().address, 0u);
  // Heads of the part, light and camera lists: in an empty list both next and previous hold the
  // head's own address.
  for (const uint32_t list : {8u, 16u, 24u}) {
    EXPECT_EQ(env().Load<u32>(model + list), model + list);
    EXPECT_EQ(env().Load<u32>(model + list + 4), model + list);
  }
  // The world link is a node in no list, so its words are null and not its own address.
  EXPECT_EQ(env().Load<u32>(model + 32) | env().Load<u32>(model + 36), 0u);
  EXPECT_EQ(m.callback().Get().address, sym::game::ModelDefaultCallback.address);
  EXPECT_EQ(CallNamed("game::ModelCountParts", {model}), 0u);
  EXPECT_EQ(CallNamed("game::ModelDestroy", {model}), 1u);
}

TEST_F(Models, ModelDestroyRunsPluginsThenPartsThenLightsThenCamerasThenTheFrames) {
  const uint32_t model = NewModel();
  const uint32_t root = NewFrame();
  ModelAt(model).frame() = Guest<game::Frame>{root};
  const uint32_t geometry = NewGeometry();
  const uint32_t first = AddPart(model, root, geometry);
  const uint32_t second = AddPart(model, root, geometry);
  // Gives up the test's own reference; the two parts keep the geometry alive until the model is
  // destroyed.
  CallNamed("game::GeometryRelease", {geometry});
  const uint32_t light = CallNamed("game::LightCreate", {0x80});
  CallNamed("game::ModelAddLight", {model, light});
  const uint32_t camera = CallNamed("game::CameraCreate", {});
  CallNamed("game::ModelAddCamera", {model, camera});
  EXPECT_EQ(CallNamed("game::ModelCountParts", {model}), 2u);
  EXPECT_EQ(CallNamed("game::ModelCountLights", {model}), 1u);
  EXPECT_EQ(CallNamed("game::ModelCountCameras", {model}), 1u);
  EXPECT_EQ(CallNamed("game::LightGetModel", {light}), model);
  EXPECT_EQ(CallNamed("game::CameraGetModel", {camera}), model);
  EXPECT_EQ(CallNamed("game::ModelDestroy", {model}), 1u);
  // The second part comes first because parts are linked at the front. "In model 0" proves that
  // the light was taken out of the list before its destructors ran.
  EXPECT_EQ(events,
            (std::vector<std::string>{"model", "part " + std::to_string(second),
                                      "part " + std::to_string(first), "light in model 0"}));
  // The hook fixture finds the frames, camera and light slots back at the end.
}

TEST_F(Models, ModelAddAndRemoveKeepTheListsAndMembership) {
  const uint32_t model = NewModel();
  const uint32_t part = NewPart();
  EXPECT_EQ(CallNamed("game::ModelAddPart", {model, part}), model);
  EXPECT_EQ(PartAt(part).model(), model);
  EXPECT_EQ(Head(model), part);
  EXPECT_EQ(CallNamed("game::ModelRemovePart", {model, part}), model);
  EXPECT_EQ(PartAt(part).model(), 0u);
  // With its only part gone, the head points at itself again.
  EXPECT_EQ(env().Load<u32>(model + 8), model + 8);
  // The link words keep their old values; a second removal is refused.
  EXPECT_EQ(env().Load<u32>(part + 64), model + 8);
  EXPECT_EQ(CallNamed("game::ModelRemovePart", {model, part}), model);
  EXPECT_EQ(env().Load<u32>(model + 8), model + 8);
  const uint32_t light = CallNamed("game::LightCreate", {1});
  const uint32_t camera = CallNamed("game::CameraCreate", {});
  // Lights and cameras go through the same steps; only the offset word, the list head and the
  // three function names differ.
  for (const auto& [object, offset, list, add, remove, get] :
       {std::tuple{light, game::kLightModelMembershipOffset, 16u, "game::ModelAddLight",
                   "game::ModelRemoveLight", "game::LightGetModel"},
        std::tuple{camera, game::kCameraModelMembershipOffset, 24u, "game::ModelAddCamera",
                   "game::ModelRemoveCamera", "game::CameraGetModel"}}) {
    const uint32_t member = Membership(object, offset);
    EXPECT_EQ(CallNamed(get, {object}), 0u) << add;
    EXPECT_EQ(CallNamed(add, {model, object}), model);
    EXPECT_EQ(CallNamed(get, {object}), model);
    // The list holds the address of the link, 4 bytes into the record, and not that of the record
    // itself.
    EXPECT_EQ(env().Load<u32>(model + list), member + 4);
    EXPECT_EQ(CallNamed(remove, {model, object}), model);
    // Unlike a part, a light or camera has its link words cleared on removal along with the model
    // word.
    EXPECT_EQ(env().Load<u32>(member) | env().Load<u32>(member + 4) | env().Load<u32>(member + 8),
              0u);
    EXPECT_EQ(env().Load<u32>(model + list), model + list);
    // The links are null by now, so this second removal has to return before it follows them.
    EXPECT_EQ(CallNamed(remove, {model, object}), model);
  }
  // None of these is in the model any more, so ModelDestroy would not free them.
  CallNamed("game::LightDestroy", {light});
  CallNamed("game::CameraDestroy", {camera});
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelRenderDrawsFlaggedPartsAndReportsAFailureAfterTheWalk) {
  const uint32_t model = NewModel();
  // With no parts nothing can fail, so the model itself comes back as the success value.
  EXPECT_EQ(CallNamed("game::ModelRender", {model}), model);
  const uint32_t root = NewFrame();
  // The hidden part hangs on a hierarchy of its own, which only its own walk would bring
  // up to date.
  const uint32_t hidden_frame = NewFrame();
  ModelAt(model).frame() = Guest<game::Frame>{root};
  const uint32_t geometry = NewGeometry();
  const uint32_t c = AddPart(model, root, geometry);
  const uint32_t hidden = AddPart(model, hidden_frame, geometry);
  const uint32_t b = AddPart(model, root, geometry);
  // This part has no frame: it must be missing from the rendered list without counting as a
  // failure.
  AddPart(model, 0, geometry);
  const uint32_t a = AddPart(model, root, geometry);
  CallNamed("game::GeometryRelease", {geometry});
  // The new value leaves out kPartDrawn, so the part is passed over before its frame is looked at.
  PartAt(hidden).object_flags() = 0x01;
  // The failure is placed in the middle of the walk, so that c, drawn after b, shows that the walk
  // went on.
  failing_renders = {b};
  EXPECT_EQ(CallNamed("game::ModelRender", {model}), 0u);
  EXPECT_EQ(rendered, (std::vector<uint32_t>{a, b, c}));
  // Bit 0 of a root's private flags: its hierarchy's world matrices are out of date.
  EXPECT_EQ(env().Load<u8>(root + 3) & 1, 0);
  // Still out of date, which shows that the world matrix of a hidden part's frame was never asked
  // for.
  EXPECT_EQ(env().Load<u8>(hidden_frame + 3) & 1, 1);
  CallNamed("game::ModelDestroy", {model});
  // This frame isn't below the model's root, so destroying the model leaves it to the test.
  CallNamed("game::FrameDestroy", {hidden_frame});
}

TEST_F(Models, ModelForAllPartsVisitsEachPartOnceWhileTheCallbackDestroysIt) {
  const uint32_t model = NewModel();
  const uint32_t geometry = NewGeometry();
  std::vector<uint32_t> parts;
  // Frame 0 is enough here, since walking and destroying the parts needs no hierarchy.
  for (int i = 0; i < 3; ++i) parts.push_back(AddPart(model, 0, geometry));
  CallNamed("game::GeometryRelease", {geometry});
  const uint32_t walk = FakeMethod(&Models::DestroyingWalk);
  // The model is passed twice: as the one to walk, and as the data word that DestroyingWalk needs
  // for the removal.
  EXPECT_EQ(CallNamed("game::ModelForAllParts", {model, walk, model}), model);
  // Newest first, each exactly once, although each part was already destroyed when the walk moved
  // on.
  EXPECT_EQ(walked, (std::vector<uint32_t>{parts[2], parts[1], parts[0]}));
  EXPECT_EQ(env().Load<u32>(model + 8), model + 8);
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelSetCallbackWithNullInstallsTheDefaultThatGetCallbackHides) {
  const uint32_t model = NewModel();
  EXPECT_EQ(CallNamed("game::ModelGetCallback", {model}), 0u);
  // Any nonzero number will do as an address, because the callback is stored and read back but not
  // called.
  EXPECT_EQ(CallNamed("game::ModelSetCallback", {model, 0x1357}), model);
  EXPECT_EQ(CallNamed("game::ModelGetCallback", {model}), 0x1357u);
  CallNamed("game::ModelSetCallback", {model, 0});
  EXPECT_EQ(CallNamed("game::ModelGetCallback", {model}), 0u);
  // The getter said 0, yet the record itself holds the default's address.
  EXPECT_EQ(ModelAt(model).callback().Get().address, sym::game::ModelDefaultCallback.address);
  EXPECT_EQ(CallNamed("game::ModelDefaultCallback", {model, 7}), model);
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelCloneReversesThePartsOnTheCopiedFramesAndRestoresTheRoots) {
  const uint32_t model = NewModel();
  const uint32_t root = NewFrame();
  const uint32_t child = NewFrame();
  CallNamed("game::FrameAddChild", {root, child});
  ModelAt(model).frame() = Guest<game::Frame>{root};
  // Gives the source's plugin word a known value, for the check on the copy function at the end.
  env().Store<u32>(model + testing::kModelBaseSize, 40);
  CallNamed("game::ModelSetCallback", {model, 0x2468});
  const uint32_t geometry = NewGeometry();
  // The two parts hang on different frames, so a part placed on the wrong copied frame would show.
  const uint32_t a = AddPart(model, root, geometry);
  const uint32_t b = AddPart(model, child, geometry);
  CallNamed("game::GeometryRelease", {geometry});
  const uint32_t light = CallNamed("game::LightCreate", {1});
  CallNamed("game::ModelAddLight", {model, light});
  const uint32_t copy = CallNamed("game::ModelClone", {model});
  ASSERT_NE(copy, 0u);
  const uint32_t copy_root = ModelAt(copy).frame().Get().address;
  EXPECT_NE(copy_root, root);
  const std::vector<uint32_t> copies = Parts(copy);
  ASSERT_EQ(copies.size(), 2u);
  // The source lists B, A from its head; the copy A', B'.
  EXPECT_EQ(Parts(model), (std::vector<uint32_t>{b, a}));
  // The first copy is A', which must hang on the copied root because A hung on the source's root.
  EXPECT_EQ(PartAt(copies[0]).frame().Get().address, copy_root);
  // The word at 152 of a frame leads to its child, here the copy of the only child.
  const uint32_t copy_child = env().Load<u32>(copy_root + 152);
  EXPECT_NE(copy_child, child);
  EXPECT_EQ(PartAt(copies[1]).frame().Get().address, copy_child);
  for (const uint32_t p : copies) {
    EXPECT_EQ(PartAt(p).model(), copy);
    // Bit 0 marks the sphere as stale, so it is worked out again for the copied frame.
    EXPECT_EQ(u8{PartAt(p).private_flags()} & 1, 1);
  }
  // The word at 160 of a frame names its root. Cloning borrows it in the source frames to find
  // their copies, so afterwards both must name the source's root again.
  EXPECT_EQ(env().Load<u32>(root + 160), root);
  EXPECT_EQ(env().Load<u32>(child + 160), root);
  EXPECT_EQ(env().Load<u32>(copy_child + 160), copy_root);
  EXPECT_EQ(CallNamed("game::ModelGetCallback", {copy}), 0x2468u);
  // 40 + 1: the plugin's copy function ran, and ran once.
  EXPECT_EQ(env().Load<u32>(copy + testing::kModelBaseSize), 41u);
  // Lights are not copied.
  EXPECT_EQ(CallNamed("game::ModelCountLights", {copy}), 0u);
  CallNamed("game::ModelDestroy", {copy});
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelCloneFailsWithoutARootOrWithAFramelessPart) {
  const uint32_t model = NewModel();
  // Without a frame the clone is refused before anything is allocated.
  EXPECT_EQ(CallNamed("game::ModelClone", {model}), 0u);
  const uint32_t root = NewFrame();
  ModelAt(model).frame() = Guest<game::Frame>{root};
  const uint32_t geometry = NewGeometry();
  // Added first, the part without a frame ends up last in the list. The other part is therefore
  // copied and linked before the failure, so a partly filled copy has to be destroyed.
  AddPart(model, 0, geometry);
  AddPart(model, root, geometry);
  CallNamed("game::GeometryRelease", {geometry});
  // Takes any earlier error away, so the next one read must come from the clone.
  TakeError();
  EXPECT_EQ(CallNamed("game::ModelClone", {model}), 0u);
  // The pair is the module and the code: kWorldModule and kErrorPartWithoutFrame.
  EXPECT_EQ(TakeError(), (Error{2, 5}));
  // The root word is restored on the failing path too, so the source model stays usable.
  EXPECT_EQ(env().Load<u32>(root + 160), root);
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelCreateWithSphereHangsOneSpherePartOnAPlacedFrame) {
  const uint32_t position = PlantVec({1, 2, 3});
  const uint32_t model = CallNamed("game::ModelCreateWithSphere", {position, Word(4.0f)});
  ASSERT_NE(model, 0u);
  const std::vector<uint32_t> parts = Parts(model);
  ASSERT_EQ(parts.size(), 1u);
  const uint32_t part = parts[0];
  EXPECT_EQ(PartAt(part).model(), model);
  EXPECT_EQ(PartAt(part).frame().Get().address, ModelAt(model).frame().Get().address);
  // Only the part's reference is left; the one from creation was released.
  EXPECT_EQ(References(PartAt(part).geometry()), 1);
  // The part's own sphere is centred on its frame's origin; the position is held by the frame
  // alone.
  EXPECT_EQ(SphereAt(part + 28), (Sphere{0, 0, 0, 4}));
  const uint32_t sphere = CallNamed("game::ModelPartGetWorldSphere", {part});
  // The frame's translation moves the centre from 0, 0, 0 to 1, 2, 3, and the radius stays 4.
  EXPECT_EQ(SphereAt(sphere), (Sphere{1, 2, 3, 4}));
  CallNamed("game::ModelDestroy", {model});
}

TEST_F(Models, ModelCreateWithSphereFreesWhatItMadeWhenAnAllocationFails) {
  const uint32_t position = PlantVec({1, 2, 3});
  // The pools take their first blocks, which they keep.
  CallNamed("game::ModelDestroy",
            {CallNamed("game::ModelCreateWithSphere", {position, Word(4.0f)})});
  const uint32_t before = LiveBlocks();
  // Round n makes the nth allocation fail, so successive rounds fail at later steps of the
  // creation. The loop ends at the first n beyond the last allocation, where the call succeeds.
  for (uint32_t n = 1;; ++n) {
    FailAllocation(n);
    const uint32_t model = CallNamed("game::ModelCreateWithSphere", {position, Word(4.0f)});
    // Switches the failure off again, so it can't strike in the calls that follow.
    FailAllocation(0);
    if (model != 0) {
      CallNamed("game::ModelDestroy", {model});
      EXPECT_EQ(LiveBlocks(), before);
      break;
    }
    // A failed round must leave as many live blocks as before; the message gives the n that
    // leaked.
    EXPECT_EQ(LiveBlocks(), before) << n;
  }
}

TEST_F(Models, ModelMembershipRegisterIsRefusedWhileAnEngineIsOpen) {
  // Saved because the refused call below overwrites this word with -1.
  const uint32_t camera_offset = env().Load<u32>(game::kCameraModelMembershipOffset);
  EXPECT_NE(camera_offset, 0xFFFFFFFFu);
  // The camera registration is tried first and refused, so the function returns before it reaches
  // the light's offset.
  EXPECT_EQ(CallNamed("game::ModelMembershipRegister", {}), 0u);
  EXPECT_EQ(env().Load<u32>(game::kCameraModelMembershipOffset), 0xFFFFFFFFu);
  // Put back because ModelDestroy and the camera functions find membership records through this
  // word.
  env().Store<u32>(game::kCameraModelMembershipOffset, camera_offset);
}

TEST_F(Models, ModelMembershipConstructClearsTheRecord) {
  // Five words with the record laid over the middle three: the outer 1 and 5 show whether the
  // clearing strays outside it.
  const uint32_t block = PlantWords({1, 2, 3, 4, 5});
  EXPECT_EQ(CallNamed("game::ModelMembershipConstruct", {block, 4, 12}), block);
  // Guest words are little-endian, so the untouched 1 and 5 each appear as their value followed by
  // three zero bytes.
  EXPECT_EQ(GuestBytes(block, 20),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(CallNamed("game::ModelMembershipDestruct", {block, 4, 12}), block);
}

}  // namespace
}  // namespace qv::models_test
