/*
 * Builds the world in which a global manager test starts: id and dispatch tables, constants, then
 * the items, stations and variants with their objects, and the fakes last. Each child made here is
 * also entered in the children map, which is what the faked ChildListFindById searches; a child
 * added without that entry would not be found.
 */
#include "game/machines/testing/manager_fixture.h"

namespace qv::game::manager_testing {

void ManagerFixture::SetUp() {
  SceneFixture::SetUp();
  FakeBatch batch(*this);
  Env g = env();
  for (u32 n = 0; n < 12; ++n) {
    g.Store<u32>(kManagerStationIds + 4 * n, StationChildId(n));
    g.Store<u32>(kManagerVariantIds + 4 * n, VariantChildId(n));
  }
  // The game's tables: choose, back A, back B, cut, turn-1, turn-0 for modes 0-5.
  for (u32 m = 0; m < 6; ++m) g.Store<u32>(kManagerModeTable + 4 * m, kModeBodies[m]);
  // Pairs 0-5 marked, 99 shows none; the rest plain.
  constexpr u32 kPairBlocks[] = {0x99DA9, 0x99DC2, 0x99DDB, 0x99DF6,
                                 0x99E0F, 0x99DF4, 0x99E28, 0x99E2D};
  for (u32 k = 0; k < 8; ++k) g.Store<u32>(kManagerPairTable + 4 * k, kPairBlocks[k]);
  // The two stores after this loop must follow it, or it would reset both bytes to 5. Pair 3 reads
  // 3 and reaches 0x99DF6, pair 40 reads 5 and reaches 0x99DF4, pair 5 reads 0 and shares 0x99DA9
  // with pair 0, and pair 99 reads 6 and reaches 0x99E28.
  for (u32 m = 0; m < 100; ++m) g.Store<u8>(kManagerPairIndex + m, m < 5 ? m : 5);
  g.Store<u8>(kManagerPairIndex + 5, 0);
  g.Store<u8>(kManagerPairIndex + 99, 6);
  constexpr u32 kSequence[] = {0x98CDC, 0x98BF7, 0x99089, 0x9955B};
  for (u32 u = 0; u < 4; ++u) g.Store<u32>(kManagerSequenceTable + 4 * u, kSequence[u]);
  // An index byte of 0 leads to this word and 1 to the next. Indexes count from place 67, so place
  // 70 is index 3, reads 1 and goes to 0x98D2C.
  g.Store<u32>(kManagerTriggerTable, 0x99082);
  g.Store<u32>(kManagerTriggerTable + 4, 0x98D2C);
  // Places 70 and 87 start the opening.
  for (u32 i = 0; i <= 20; ++i) g.Store<u8>(kManagerTriggerIndex + i, i == 3 || i == 20);
  PlantF64At(kManagerZoneX0.address, -10.0);
  PlantF64At(kEntryHighX.address, 10.0);
  PlantF64At(kManagerZoneZ0.address, -20.0);
  PlantF64At(kManagerZoneZ1.address, 20.0);
  PlantF64At(kAssemblySlotBack.address, 2.0);
  PlantF64At(kStageLandHeight.address, 3.0);
  PlantF32At(kCameraFrameDeltaCap.address, 4.0f);
  PlantF32At(kSplitBucketNumerator.address, 5.0f);
  PlantF64At(kManagerOpeningDrop.address, 7.0);
  PlantF64At(kCameraShakeAtCentre.address, 0.25);
  PlantF64At(kManagerAnchorDrop.address, 8.0);
  PlantF64At(kAssemblySteerTime.address, 0.75);
  PlantF64At(kManagerAnchorDropSpan.address, 0.5);
  PlantF32At(kPatchWeight90.address, 1.0f);
  PlantF32At(kAssemblyFollowPitch.address, 2.0f);
  PlantF32At(kStageCycleEndDistance.address, 3.0f);
  PlantF32At(kLevelDepthLimit.address, -50.0f);
  // The twelve triangles of a box over its corners (bit 0 x, bit 1 y, bit 2 z).
  constexpr u16 kTriangles[] = {0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5,
                                2, 3, 6, 3, 7, 6, 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};
  // Each three indexes make one triangle. The first two, 0 2 4 and 2 6 4, use only even corners,
  // whose x bit is clear, so together they cover the low x face.
  for (u32 t = 0; t < 36; ++t) g.Store<u16>(0x2D5638 + 2 * t, kTriangles[t]);
  PlantF64At(0x2BAEB0, 1.0);
  PlantF64At(0x2BB730, -100.0);
  PlantF64At(0x2BB1A0, 1.0);
  PlantF64At(0x2BB830, 0.25);
  PlantF64At(0x2BAF08, 1.0);
  PlantF32At(0x2B9B30, 0.0f);
  PlantF64At(0x2BB840, 2.0);
  PlantF32At(0x2B9B2C, 1.0f);
  PlantF64At(0x2BA7B0, 1.0);
  PlantF64At(0x2BB720, 5.0);
  PlantF64At(0x2BB710, 0.0);
  PlantF64At(0x2BB020, 0.01);
  PlantF32At(0x2BB84C, -450.0f);
  PlantF32At(0x2BB850, -70.0f);
  PlantF32At(0x2BB854, -360.0f);
  PlantF32At(0x2BB02C, 20.0f);
  constexpr u32 kLauncherASteps[] = {0x9B4FC, 0x9B50F, 0x9B67A, 0x9B70E};
  for (u32 k = 0; k < 4; ++k) g.Store<u32>(0x9B86C + 4 * k, kLauncherASteps[k]);
  for (u32 item = 0; item < 39; ++item) {
    AddObject(ItemHandle(item));
    children[ItemId(item)] = AddChild(ItemId(item), ItemHandle(item));
  }
  for (u32 n = 0; n < 12; ++n) {
    AddObject(StationHandle(n));
    children[StationChildId(n)] = AddChild(StationChildId(n), StationHandle(n));
    AddObject(VariantHandle(n));
    children[VariantChildId(n)] = AddChild(VariantChildId(n), VariantHandle(n));
  }
  // This child's object is made in the next line's loop, along with the three that have no child
  // here.
  children[0x4000134] = AddChild(0x4000134, 0x2000700);
  for (const u32 h : {kO1, kO2, kO3, 0x2000700u}) AddObject(h);
  // A call through the table's first word reaches GlobalManagerDelete at the address it has in
  // this build.
  g.Store<u32>(kManagerVtable, testing::SymbolNamed("game::GlobalManagerDelete"));
  InstallFakes();
}

}  // namespace qv::game::manager_testing
