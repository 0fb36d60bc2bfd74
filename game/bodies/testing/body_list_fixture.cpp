/*
 * Sets up list tests for bodies: level globals and a camera are planted in guest memory, and the
 * routines around the list code are replaced by logging fakes. The creation fakes copy the source
 * body into separately allocated blocks, the append fake links nodes, and the list helpers walk
 * the result from the head word at 0x333488. Tests steer the fakes through shared members such as
 * refuse_creation, visible and on_update.
 */
#include "game/bodies/testing/body_list_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/image_data.h"
#include "symbols/table.h"

namespace qv::game::testing {
namespace {

constexpr u32 kGameRoot = kBody + 0x20500;
constexpr u32 kRootWorld = kBody + 0x20600;

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

// A copy of the source without a model: its own colour table and element array.
u32 CopyBody(Env& g, u32 source) {
  const u32 body = Allocate(g, SimBody::kSize);
  if (body == 0) return 0;
  // The raw copy brings the source's pointers along, so they are zeroed before new blocks are
  // allocated. Otherwise the copy and its source would share tables, and destroying one would
  // affect the other.
  std::memcpy(g.mem + body, g.mem + source, SimBody::kSize);
  const SimBody b = g[Guest<SimBody>{body}];
  const SimBody s = g[Guest<SimBody>{source}];
  b.colour_table() = 0;
  b.elements() = Guest<SimBodyElement>{0};
  b.element_matrices() = 0;
  b.impacts() = Guest<SimBodyImpact>{0};
  b.part() = 0;
  b.model() = kBodyModel;
  // Four bytes per colour, so 3 colours take 12 bytes. With a count of zero nothing is allocated
  // and the pointer stays 0.
  const u32 colours = 4 * u32{b.colour_count()};
  if (colours != 0) {
    b.colour_table() = Allocate(g, colours);
    std::memcpy(g.mem + b.colour_table(), g.mem + s.colour_table(), colours);
  }
  const u32 elements = SimBodyElement::kSize * b.element_count();
  if (elements != 0) {
    b.elements() = Guest<SimBodyElement>{Allocate(g, elements)};
    std::memcpy(g.mem + b.elements().Get().address, g.mem + s.elements().Get().address, elements);
  }
  return body;
}

}  // namespace

void BodyListFixture::SetUp() {
  SimBodyFixture::SetUp();
  const GameDatum data[] = {
      DatumWords(0x2BAD80, {kInvalidId}, "invalid body id"),
      DatumWords(0x2BAD8C, {kSerialFirst}, "first serial body id"),
      DatumWords(0x2BAD90, {kSerialLast}, "last serial body id"),
      DatumWords(0x2BAD94, {kFixedFirst}, "first fixed body id"),
      DatumWords(0x2BAD98, {kFixedLast}, "last fixed body id"),
      DatumF32(0x2BACB8, kCueTimerLimit, "sound cue timer limit"),
      DatumWords(0x2BADA4, {kBodyChunkTypeValue}, "body chunk type"),
  };
  PlantGameData(data);
  Env g = env();
  // Clears four words, 0x333488 to 0x333494, the first of which is the list head.
  for (u32 w = 0x333488; w < 0x333498; w += 4) g.Store<u32>(w, 0);
  // Builds the chain that leads to the list's world: root pointer to game root, offset 20 to the
  // root world, offset 4 to kListWorld.
  g.Store<u32>(kWorldRootPointer.address, kGameRoot);
  g.Store<u32>(kGameRoot + 20, kRootWorld);
  g.Store<u32>(kRootWorld + 4, kListWorld);
  g.Store<u32>(0x3331E4, kCamera);
  g.Store<u32>(kCamera + 4, kCameraFrame);
  g.Store<u32>(kBodyModel + 4, kBodyFrame);
  std::memset(mem + kFrameWorldMatrix, 0, 64);
  // The fakes go into the dispatcher together, once.
  FakeBatch batch(*this);
  Add<u32(u32, u32)>("game::SimBodyCreate", [this](Env& e, u32 world, u32 source) {
    Log("Create", {world, source});
    // With refuse_creation at 3, two creations succeed and the third and all later ones return 0.
    // Both creation fakes share the counter, which does not advance while refuse_creation is 0.
    if (refuse_creation != 0 && ++creations >= refuse_creation) return 0u;
    return CopyBody(e, source);
  });
  Add<u32(u32, u32)>("game::SimBodyCreateOneShot", [this](Env& e, u32 world, u32 source) {
    Log("CreateOneShot", {world, source});
    if (refuse_creation != 0 && ++creations >= refuse_creation) return 0u;
    const u32 body = CopyBody(e, source);
    if (body != 0) {
      const SimBody b = e[Guest<SimBody>{body}];
      b.one_shot() = 1;
      b.emitting() = 1;
      b.looping() = 0;
    }
    return body;
  });
  Add<void(u32, u32)>("game::LevelObjectListAppend", [this](Env& e, u32 head, u32 node) {
    Log("Append", {head, node});
    // The head is treated as a node whose next word is at offset 8, so an empty list needs no
    // special case and the first node's back link is the head itself.
    u32 tail = head;
    while (e.Load<u32>(tail + 8) != 0) tail = e.Load<u32>(tail + 8);
    e.Store<u32>(tail + 8, node);
    e.Store<u32>(node + 12, tail);
    e.Store<u32>(node + 8, 0);
  });
  Add<u32(u32)>("game::SimBodyUpdateAndDraw", [this](u32 body) {
    Log("UpdateAndDraw", {body});
    // Runs after the call is logged and lets a test act in the middle of an update pass.
    if (on_update) on_update(body);
    return 1u;
  });
  Add<void(u32, u32)>("game::BodySoundCue", [this](u32 id, u32 position) {
    Log("SoundCue", {id, position});
  });
  Add<u32(u32)>("game::FrameGetWorldMatrix", [this](u32 frame) {
    Log("FrameGetWorldMatrix", {frame});
    return kFrameWorldMatrix;
  });
  Add<u32(u32, u32)>("game::CameraTestSphere", [this](Env& e, u32 camera, u32 sphere) {
    std::vector<u32> args{camera};
    // The sphere's four words are logged as raw bits, since the log holds only integers.
    for (u32 i = 0; i < 4; ++i) args.push_back(e.Load<u32>(sphere + 4 * i));
    Log("TestSphere", args);
    return visible ? 1u : 0u;
  });
  Add<u32(u32)>("game::TextureRelease", [this](u32 texture) {
    Log("TextureRelease", {texture});
    return 1u;
  });
}

void BodyListFixture::TearDown() {
  fakes.clear();
  SimBodyFixture::TearDown();
}

SimBody BodyListFixture::PlantTemplate(u32 count, u8 colours) {
  std::memset(mem + kTemplate, 0, SimBody::kSize);
  const SimBody t = env()[Guest<SimBody>{kTemplate}];
  t.element_count() = count;
  t.elements() = Guest<SimBodyElement>{kTemplateElements};
  t.colour_count() = colours;
  t.colour_table() = kTemplateColours;
  // Gives the table distinct bytes, 1 to 8 for two colours, so a shifted or partial copy shows up.
  for (u32 i = 0; i < 4u * colours; ++i) mem[kTemplateColours + i] = static_cast<u8>(i + 1);
  std::memset(mem + kTemplateElements, 0, SimBodyElement::kSize * count);
  for (u32 i = 0; i < count; ++i) {
    const SimBodyElement e = env()[Guest<SimBodyElement>{kTemplateElements + 60 * i}];
    // Elements are 60 bytes apart and get x = 1, 2, 3 and so on, which makes their order visible
    // after a copy.
    e.position_x() = 1.0f + static_cast<f32>(i);
    e.alive() = 1;
  }
  t.start_width() = 2.0f;
  t.box_height() = 1.0f;
  t.emitting() = 1;
  t.looping() = 1;
  t.timer() = 1.0f;
  return t;
}

// Reads the head again on each round, so it ends only because Destroy unlinks the node it is
// given.
void BodyListFixture::DestroyAll() {
  while (Word(0x333488) != 0) Destroy(Word(0x333488));
}

std::vector<u32> BodyListFixture::ListNodes() {
  std::vector<u32> nodes;
  // Follows the next links from the head until 0, so the result is in list order.
  for (u32 n = Word(0x333488); n != 0; n = Node(n).next()) nodes.push_back(n);
  return nodes;
}

std::vector<u32> BodyListFixture::ListIds() {
  std::vector<u32> ids;
  for (u32 n : ListNodes()) ids.push_back(Node(n).id());
  return ids;
}

std::vector<std::vector<u32>> BodyListFixture::CallsOf(const std::string& name) const {
  std::vector<std::vector<u32>> calls;
  for (const auto& [n, a] : log) {
    if (n == name) calls.push_back(a);
  }
  return calls;
}

}  // namespace qv::game::testing
