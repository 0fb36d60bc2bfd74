#pragma once
// What level machine B's per-frame machines call beyond machine A's calls, the image's
// tables and values they read in place, and their shared helpers.

#include "engine/symbols.h"
#include "game/common/guest_calls.h"
#include "game/machines/image_data.h"
#include "game/machines/level_machine_a_calls.h"
#include "game/machines/level_machine_b.h"

namespace qv::game::level_b {

using level_a::Method;

inline constexpr GuestFn<u32(u32)> kUpdateAudioState{SymbolAddress("game::UpdateAudioState")};
inline constexpr GuestFn<void(u32, u32)> kPlaySoundCue{SymbolAddress("game::PlaySoundCue")};
inline constexpr GuestFn<void(u32, u32, u32)> kPostSoundPosition{
    SymbolAddress("game::PostSoundPosition")};
inline constexpr Method<void(u32, u32)> kHandleParkAnimation{
    SymbolAddress("game::HandleParkAnimation")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimation{
    SymbolAddress("game::HandleSetAnimation")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimationModes{
    SymbolAddress("game::HandleSetAnimationModes")};
inline constexpr Method<void(u32, u32, u32)> kHandleSetModelPosition{
    SymbolAddress("game::HandleSetModelPosition")};
inline constexpr Method<u32(u32)> kViewRecordB{SymbolAddress("game::ViewRecordB")};
inline constexpr Method<void(u32, u32)> kUpdateViewVectors{
    SymbolAddress("game::UpdateViewVectors")};
inline constexpr GuestFn<u32()> kFocusBusy{SymbolAddress("game::FocusIndexInRangeOrCleared")};
inline constexpr GuestFn<u32()> kRandom{SymbolAddress("game::Random")};
inline constexpr Method<u32(u32)> kGetMember1B{SymbolAddress("game::GetMember1B")};
inline constexpr Method<void(u32)> kComponentRefRelease{SymbolAddress("game::ComponentRefRelease")};
inline constexpr Method<void(u32)> kNoopB{SymbolAddress("game::NoopB")};
inline constexpr Method<void(u32, u32)> kNoopC{SymbolAddress("game::NoopC")};
inline constexpr Method<u32(u32, u32, f32, u32)> kEntryOperationB{
    SymbolAddress("game::EntryOperationB")};
inline constexpr GuestFn<void(u32, u32)> kChildPointMarker{SymbolAddress("game::ChildPointMarker")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformPoints{
    SymbolAddress("game::Vec3TransformPoints")};
inline constexpr GuestFn<f64(u32)> kVec3Length{SymbolAddress("game::Vec3Length")};
inline constexpr GuestFn<f64(u32, u32)> kVec3Normalize{SymbolAddress("game::Vec3Normalize")};
inline constexpr Method<u32(u32)> kCameraViewRecordList{
    SymbolAddress("game::CameraViewRecordList")};
inline constexpr Method<u32(u32)> kCameraProcess{SymbolAddress("game::CameraProcess")};
inline constexpr Method<u32(u32, u32)> kCopyTransformState{
    SymbolAddress("game::CopyTransformState")};
inline constexpr Method<u32(u32, u32, u32)> kComputeMotionVectorsB{
    SymbolAddress("game::ComputeMotionVectorsB")};
inline constexpr Method<u32(u32, u32, u32, u32)> kComputeMotionVectorsA{
    SymbolAddress("game::ComputeMotionVectorsA")};
inline constexpr GuestFn<void(u32, u32, u32, f32)> kComputeMotionVectorsC{
    SymbolAddress("game::ComputeMotionVectorsC")};
inline constexpr Method<u32(u32)> kGetTableEntryWithFallback{
    SymbolAddress("game::GetTableEntryWithFallback")};

// The carrier's first-call flag (bit 0) and its previous time in ms.
inline constexpr Guest<u32> kCarrierStartedB{0x334D88};
inline constexpr Guest<u32> kCarrierPreviousTimeB{0x334D80};
// 1 while zone 1 is active.
inline constexpr Guest<u8> kZoneFlag{0x334D90};
// 2 where the chaser leaves the view alone.
inline constexpr Guest<u32> kViewMode{0x32FE28};

inline constexpr u32 kSlotFree = 0;
inline constexpr u32 kSlotLaunched = 1;
inline constexpr u32 kSlotArmed = 2;
inline constexpr u32 kSlotVolley = 4;
inline constexpr u32 kNoPick = 9;
inline constexpr u32 kPairCodes = 10;
inline constexpr u32 kFreeMarker = 0;
inline constexpr u32 kHeldMarker = 0xFFFF;
inline constexpr u32 kChildHandle = 52;
inline constexpr u32 kNodeWord = 144;
inline constexpr u32 kNodePoints = 236;

inline LevelSlot SlotB(Env& g, Guest<LevelMachineB> self, u32 i) {
  return g[Guest<LevelSlot>{self.address + LevelMachineB::kSlotBase + LevelSlot::kSize * i}];
}
inline BoundEntryB EntryB(Env& g, Guest<LevelMachineB> self, u32 e) {
  return g[Guest<BoundEntryB>{LevelMachineBEntry(self, e)}];
}
inline bool SlotFree(Env& g, Guest<LevelMachineB> self, u32 i) {
  return SlotB(g, self, i).state() == kSlotFree;
}
// The current state's object; the state indexes the handles as the image does.
inline u32 StateHandle(Env& g, Guest<LevelMachineB> self) {
  const LevelMachineB m = g[self];
  return g.Load<u32>(m.state_handles().Address() + 4 * u32(s32{m.state()}));
}
inline bool ShakeFree(Env& g, Guest<LevelMachineB> self) {
  return g.Call(kGetMember1B, self.address + LevelMachineB::kShake) == 0;
}
inline void PoseToState(Env& g, Guest<LevelMachineB> self) {
  g.Call(level_a::kMatrixMarkChanged, self.address + LevelMachineB::kPose);
  g.Call(level_a::kHandleSetMatrix, level_a::Table(g), StateHandle(g, self),
         self.address + LevelMachineB::kPose);
}
inline void Cue(Env& g, u32 cue) {
  g.Call(kPlaySoundCue, cue, 0u);
}

}  // namespace qv::game::level_b
