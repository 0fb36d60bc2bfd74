#pragma once
// The path payload workers the path list hands its entries to, typed at their table
// entries: the point-path and curve-path samplers, editors and accessors, and the payload
// set-up, copy and release.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game::path_workers {

// (entry, t, out)
using Sample = GuestFn<u32(u32, f32, u32)>;
inline constexpr Sample kPointPosition{SymbolAddress("game::PointPathGetPosition")};
inline constexpr Sample kPointFrame{SymbolAddress("game::PointPathGetFrame")};
inline constexpr Sample kCurvePosition{SymbolAddress("game::CurvePathGetPosition")};
inline constexpr Sample kCurveFrame{SymbolAddress("game::CurvePathGetFrame")};
// (entry, index, out)
using PointOut = GuestFn<u32(u32, s32, u32)>;
inline constexpr PointOut kPointPointPosition{SymbolAddress("game::PointPathGetPointPosition")};
inline constexpr PointOut kCurveControlPoint{SymbolAddress("game::CurvePathGetControlPoint")};
inline constexpr GuestFn<u32(u32)> kPointState{SymbolAddress("game::PointPathGetState")};
inline constexpr GuestFn<s32(u32)> kCurveSegmentCount{
    SymbolAddress("game::CurvePathGetSegmentCount")};
inline constexpr GuestFn<u32(u32)> kReparameterise{SymbolAddress("game::PointPathReparameterise")};
inline constexpr GuestFn<u32(u32, s32, f32, f32, f32, f32, f32)> kMovePoint{
    SymbolAddress("game::PointPathMovePoint")};
inline constexpr GuestFn<u32(u32, f32, f32, f32, f32, f32, u32)> kAppend{
    SymbolAddress("game::PointPathAppend")};
inline constexpr GuestFn<u32(u32, s32)> kDeletePoint{SymbolAddress("game::PointPathDeletePoint")};
inline constexpr GuestFn<u32(u32, s32, u32, u32)> kPointAngles{
    SymbolAddress("game::PointPathGetPointAngles")};

inline constexpr GuestFn<u32(u32)> kPointInit{SymbolAddress("game::PointPathInit")};
inline constexpr GuestFn<u32(u32, u32, u32)> kCurveInitFromFile{
    SymbolAddress("game::CurvePathInitFromFile")};
inline constexpr GuestFn<u32(u32, u32)> kCurveInit{SymbolAddress("game::CurvePathInit")};
inline constexpr GuestFn<void(u32)> kCurveMeasure{SymbolAddress("game::CurvePathMeasure")};
inline constexpr GuestFn<void(u32, u32, f32, f32, f32)> kCopy{SymbolAddress("game::PathEntryCopy")};
inline constexpr GuestFn<u32(u32)> kRelease{SymbolAddress("game::PathEntryRelease")};

}  // namespace qv::game::path_workers
