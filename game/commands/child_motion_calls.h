#pragma once
// The routines of other changes the children in motion reach, at their table entries, and
// the small float helpers they share.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game::motion {

template <class F>
using Method = GuestFn<F, Convention::kThiscall>;

inline constexpr Method<u32(u32)> kChildListFirst{SymbolAddress("game::ChildListFirst")};
inline constexpr Method<u32(u32, u32)> kChildListNext{SymbolAddress("game::ChildListNext")};
inline constexpr Method<u32(u32, u32)> kChildListFindById{SymbolAddress("game::ChildListFindById")};
inline constexpr Method<u32(u32)> kGetMember48{SymbolAddress("game::GetMember48")};

inline constexpr Method<f64(u32, u32)> kPathEntryGetLength{
    SymbolAddress("game::PathEntryGetLength")};
inline constexpr Method<u32(u32, u32, f32, u32)> kPathEntryGetFrame{
    SymbolAddress("game::PathEntryGetFrame")};
inline constexpr Method<f64(u32, u32)> kEntryGetFloats{SymbolAddress("game::EntryGetFloats")};
inline constexpr Method<u32(u32, u32, f32, u32)> kEntryOperationA{
    SymbolAddress("game::EntryOperationA")};

inline constexpr GuestFn<u32(u32, u32)> kCameraTestSphere{SymbolAddress("game::CameraTestSphere")};
inline constexpr GuestFn<u32(u32, u32, f32, u32)> kMatrixRotate{
    SymbolAddress("game::MatrixRotate")};
inline constexpr GuestFn<u32(u32)> kMatrixMarkChanged{SymbolAddress("game::MatrixMarkChanged")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixTranslate{
    SymbolAddress("game::MatrixTranslate")};
inline constexpr GuestFn<u32(u32, u32, u32)> kMatrixMultiply{SymbolAddress("game::MatrixMultiply")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kVec3TransformPoints{
    SymbolAddress("game::Vec3TransformPoints")};
inline constexpr GuestFn<f64(u32)> kVec3Length{SymbolAddress("game::Vec3Length")};
inline constexpr GuestFn<u32(u32, u32, u32)> kBoxFromPoints{SymbolAddress("game::BoxFromPoints")};
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32, u32)> kBoxContactTest{
    SymbolAddress("game::SegmentTriangleTest")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kSegmentBoxTest{
    SymbolAddress("game::TriangleBoxTest")};

inline constexpr Method<f64(u32, u32)> kHandleGetAnimationTime{
    SymbolAddress("game::HandleGetAnimationTime")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimationModes{
    SymbolAddress("game::HandleSetAnimationModes")};
inline constexpr Method<void(u32, u32)> kHandleStopAnimation{
    SymbolAddress("game::HandleStopAnimation")};
inline constexpr Method<void(u32, u32)> kHandlePauseAnimation{
    SymbolAddress("game::HandlePauseAnimation")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetAnimation{
    SymbolAddress("game::HandleSetAnimation")};
inline constexpr Method<void(u32, u32, u32)> kHandleResumeAnimation{
    SymbolAddress("game::HandleResumeAnimation")};
inline constexpr Method<u32(u32, u32, u32, u32)> kHandleSetInWorld{
    SymbolAddress("game::HandleSetInWorld")};
inline constexpr Method<u32(u32, u32)> kHandleGetMatrix{SymbolAddress("game::HandleGetMatrix")};
inline constexpr Method<u32(u32, u32, u32)> kHandleSetMatrix{
    SymbolAddress("game::HandleSetMatrix")};
inline constexpr Method<u32(u32, u32, u32, u32, u32)> kHandleUpdateTransform{
    SymbolAddress("game::HandleUpdateTransform")};
inline constexpr Method<u32(u32, u32, u32, u32, u32, u32)> kHandleRefreshNode{
    SymbolAddress("game::HandleRefreshNode")};
inline constexpr Method<u32(u32, u32)> kHandleGetMember1{SymbolAddress("game::HandleGetMember1")};

inline constexpr Method<u32(u32, u32)> kLevelObjectFindById{
    SymbolAddress("game::LevelObjectFindById")};
inline constexpr Method<u32(u32, u32)> kLevelObjectGetPosition{
    SymbolAddress("game::LevelObjectGetPosition")};
inline constexpr Method<void(u32, u32, u32)> kLevelObjectMove{
    SymbolAddress("game::LevelObjectMove")};
inline constexpr Method<void(u32, u32, u32)> kLevelObjectSetTransform{
    SymbolAddress("game::LevelObjectSetTransform")};
inline constexpr Method<u32(u32, u32, u32)> kLevelObjectGetBounds{
    SymbolAddress("game::LevelObjectGetBounds")};
inline constexpr GuestFn<u32(u32)> kSimBodyZeroVectorThunk{
    SymbolAddress("game::SimBodyZeroVectorThunk")};

inline constexpr GuestFn<u32(u32, u32)> kUpdateSoundSource{
    SymbolAddress("game::UpdateSoundSource")};
inline constexpr GuestFn<u32(u32, u32)> kStopSoundHandle{SymbolAddress("game::StopSoundHandle")};
inline constexpr GuestFn<void(u32, u32)> kPlaySoundCue{SymbolAddress("game::PlaySoundCue")};
inline constexpr GuestFn<void(u32, u32)> kPlayLevelSoundAt{SymbolAddress("game::PlayLevelSoundAt")};
inline constexpr GuestFn<void(u32, u32, u32)> kStartRumble{SymbolAddress("game::StartRumble")};
inline constexpr GuestFn<void()> kStopAllRumble{SymbolAddress("game::StopAllRumble")};

// One x87 step rounded as the precision field says.
inline f64 Round(const Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}
inline f32 Store(const Env& g, f64 value) {
  return static_cast<f32>(Round(g, value));
}
inline void CopyBytes(Env& g, u32 to, u32 from, u32 size) {
  for (u32 i = 0; i < size; i += 4) g.Store<u32>(to + i, g.Load<u32>(from + i));
}

// The frame step in the clock's units, unsigned.
inline u32 ClockStep(u32 now, u32 before) {
  return now - before;
}

}  // namespace qv::game::motion
