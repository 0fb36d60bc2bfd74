/*
 * Sets up a scene for the shuttle code in which the outcome of each call it makes is known
 * beforehand. SetUp plants id tables and thresholds, adds an object and a child for every bind,
 * station and mover, and then installs the fakes. Fakes with a fixed answer come from a table,
 * while the others consult the fixture's maps and fields at the time of the call, so a test can
 * change them between calls. The `children` map ties the halves together: SetUp fills it and the
 * lookup fake answers from it.
 */
#include "game/machines/testing/shuttle_fixture.h"

#include <cstdint>

namespace qv::game::shuttle_testing {
namespace {

using qv::testing::Gives;
using qv::testing::Word;
using qv::testing::WordsAnswer;
using Answering = qv::testing::AnsweringFake;
using WordList = std::vector<u32>;

constexpr Gives kNothing = Gives::kNothing;
constexpr Gives kWord = Gives::kWord;
constexpr Gives kDouble = Gives::kDouble;

// Each row gives the name, convention, number of words, kind of result and answer. The number of
// words counts `this`, so a method with no arguments has 1.
constexpr Answering kAnswering[] = {
    {"ComponentShakeClear", kThis, 1, kNothing, {}},
    {"ComponentShakeUpdate", kThis, 1, kNothing, {}},
    {"ComponentShakeSetTimer", kThis, 2, kNothing, {}},
    {"ComponentShakeSetMode", kThis, 2, kNothing, {}},
    {"SetMember1", kThis, 2, kWord, {0}},
    {"SetMember4", kThis, 2, kWord, {0}},
    {"ComponentRefCreate", kThis, 3, kNothing, {}},
    {"ComponentRefCreateAtXyz", kThis, 5, kNothing, {}},
    {"ComponentRefSetPositionXyz", kThis, 5, kNothing, {}},
    {"ComponentRefReset", kThis, 2, kNothing, {}},
    {"ComponentRefDetach", kThis, 1, kNothing, {}},
    {"HandleSetFlag4", kThis, 3, kNothing, {}},
    {"HandleSetLinkedValue", kThis, 4, kNothing, {}},
    {"HandleSetTimedMode", kThis, 5, kWord, {0}},
    {"HandleApplyEffectTexture", kThis, 3, kWord, {1}},
    {"ModelRender", kPlain, 1, kWord, {1}},
    {"ComputeMotionVectorsC", kPlain, 4, kWord, {0}},
    {"LauncherBStep", kThis, 1, kNothing, {}},
    {"LauncherBPlaceTrail", kThis, 2, kNothing, {}},
};

// The fakes that keep the point at one of their words.
struct Placing {
  const char* name;
  uint32_t words;
  // Index of the word holding the point's address, with `this` as word 0. HandleSetModelPosition
  // has a handle in between, hence 2 instead of 1.
  uint32_t point;
};
constexpr Placing kPlacing[] = {
    {"ComponentRefCreateAt", 3, 1},
    {"ComponentRefSetPosition", 3, 1},
    {"ComponentRefBodyToPoint", 2, 1},
    {"HandleSetModelPosition", 3, 2},
};

}  // namespace

void ShuttleFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  Env g = env();
  // The ids in these two tables must match those given to AddChild below, or lookups by planted id
  // find nothing.
  for (u32 n = 0; n < 6; ++n) g.Store<u32>(kShuttleStationIds + 4 * n, StationChildId(n));
  for (u32 i = 0; i < 48; ++i) g.Store<u32>(kShuttleMoverIds + 4 * i, MoverChildId(i));
  g.Store<u32>(kShuttleStationSpots, 401);
  g.Store<u32>(kShuttleStationSpots + 4, 421);
  // Thirty-six 16-bit indices make twelve triangles, two for each face of a box.
  for (u32 t = 0; t < 36; ++t) g.Store<u16>(kShuttleBoxTriangles + 2 * t, kTriangles[t]);
  PlantF64At(kShuttleTriggerX1.address, -10.0);
  PlantF64At(kShuttleTriggerX2.address, 10.0);
  PlantF64At(kShuttleTriggerZ1.address, -10.0);
  PlantF64At(kShuttleTriggerZ2.address, 10.0);
  PlantF64At(kEntryHighY.address, 5.0);
  PlantF64At(kPvsSignThreshold.address, 0.0);
  PlantF64At(kShuttleTurnBehind.address, -5.0);
  PlantF32At(kCameraOffsetDivisor.address, 2.0f);
  PlantF32At(kPatchFactorThree.address, 3.0f);
  PlantF64At(kWaveRiseDivisor.address, 1.0);
  PlantF64At(kHitSpeedStep.address, 2.0);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF64At(kShuttleTop.address, 10.0);
  PlantF64At(kCameraNearJump.address, 1.0);
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF64At(kTargetWindowHalfWidth.address, 0.01);
  PlantF32At(kPatchWeight10.address, 10.0f);
  PlantF32At(kCameraOrbitRootBias.As<f32>().address, 2.0f);
  PlantF64At(kEntryHighX.address, 20.0);
  // The names do not give the values: kPatchWeight5 is 1 and kPatchWeight4 is 5 in this scene.
  PlantF32At(kPatchWeight5.address, 1.0f);
  PlantF32At(kPatchWeight4.address, 5.0f);
  for (u32 index = 0; index < 18; ++index) {
    AddObject(BindHandle(index));
    children[BindId(index)] = AddChild(BindId(index), BindHandle(index));
  }
  for (u32 n = 0; n < 6; ++n) {
    AddObject(StationHandle(n));
    children[StationChildId(n)] = AddChild(StationChildId(n), StationHandle(n));
  }
  for (u32 i = 0; i < 48; ++i) {
    AddObject(MoverHandle(i));
    children[MoverChildId(i)] = AddChild(MoverChildId(i), MoverHandle(i));
    // x is the mover's own index, so no two share a place, and z climbs by 10 and starts over
    // after eight. Mover 11 stands at (11, 0, 30).
    SetPosition(MoverHandle(i), {static_cast<f32>(i), 0.0f, 10.0f * static_cast<f32>(i % 8)});
  }
  SetPosition(BindHandle(0), {1.0f, 2.0f, -400.0f});
  InstallFakes();
}

void ShuttleFixture::InstallFakes() {
  for (const Answering& row : kAnswering) {
    Words(row.name, row.convention, row.words, row.gives,
          [answer = row.answer](Env&, const WordList&) { return answer; });
  }
  for (const char* name : {"ComponentRefBaseCtor", "ComponentRefBaseDtor", "ComponentShakeCtor",
                           "ComponentShakeDtor"}) {
    // Constructors hand back `this` and callers may go on with that result, so word 0 is returned.
    // The object's memory is left as it was.
    Words(name, kThis, 1, kWord, [](Env&, const WordList& w) { return Word(w[0]); });
  }
  for (const Placing& row : kPlacing) {
    Words(row.name, kThis, row.words, kNothing,
          [this, point = row.point](Env& g, const WordList& w) {
            // The log would otherwise hold just an address, and the caller's vector may be gone or
            // reused by the time a test looks.
            AppendPoint(g, w[point]);
            return WordsAnswer{};
          });
  }
  Words("ChildListFindById", kThis, 2, kWord, [this](Env&, const WordList& w) {
    const auto found = children.find(w[1]);
    // `missing` wins over `children`, so a test can hide a child without taking its node out of
    // the scene. Unknown and hidden ids both answer 0.
    return Word(found == children.end() || missing.count(w[1]) != 0 ? 0u : found->second);
  });
  Words("HandleIsFlagSet", kThis, 2, kWord,
        [this](Env&, const WordList& w) { return Word(ended.count(w[1]) != 0 ? 1u : 0u); });
  Words("HandleGetFloatValue", kThis, 3, kDouble, [this](Env&, const WordList&) {
    // The second member carries the floating-point result; the leading 0 is the unused word.
    return WordsAnswer{0, clip_length};
  });
  // The handle serves as its own model, so a logged ModelRender shows which handle was drawn.
  Words("HandleGetModel", kThis, 2, kWord, [](Env&, const WordList& w) { return Word(w[1]); });
  // (this, id, box, part)
  Words("ChildGetBox", kThis, 4, kWord, [this](Env& g, const WordList& w) {
    // The part in w[3] is ignored. An id without an entry answers 0 and leaves the output
    // untouched; an entry must have six floats.
    const auto found = boxes.find(w[1]);
    if (found == boxes.end()) return Word(0);
    for (u32 k = 0; k < 6; ++k) g.Store<f32>(w[2] + 4 * k, found->second[k]);
    return Word(1);
  });
  Words("ComputeMotionVectorsE", kPlain, 2, kDouble, [this](Env&, const WordList&) {
    return WordsAnswer{0, cosine};
  });
  fakes.push_back(std::make_shared<Fake<void(u32, u32), Convention::kStdcall>>(
      testing::SymbolNamed("game::MatrixAimAt"), [this](Env&, u32 m, u32 p) {
        // Records the call only; the matrix keeps its contents.
        log.push_back({"MatrixAimAt", {m, p}});
      }));
  alloc = std::make_shared<Fake<u32(u32)>>([this](Env&, u32 bytes) {
    // Logged before the refusal is decided, so a failed request still shows its size.
    log.push_back({"Alloc", {bytes}});
    return refuse_block ? 0u : Allocate(bytes);
  });
  release = std::make_shared<Fake<void(u32)>>([this](Env&, u32 block) {
    log.push_back({"Release", {block}});
  });
  // The code under test allocates through this table of function pointers, so the fakes' addresses
  // go into its first two slots. `alloc` and `release` must outlive every such call.
  env().Store<u32>(kMemoryFunctions, alloc->address());
  env().Store<u32>(kMemoryFunctions + 4, release->address());
}

}  // namespace qv::game::shuttle_testing
