#pragma once
// Cameras looking at worlds: the camera's world record (plugin 0x509) that wraps its
// frame-sync, begin-update and end-update functions, keeps the list of leaf sectors inside
// the view volume near to far or far to near, and hands the game the visible sectors and
// the models seen in them.

#include "engine/transforms/cameras.h"
#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

u32 CameraSetWorldParameter(Env& g, u32 world, u32 camera);
u32 CameraFreeVisibleSectors(Env& g, u32 world, u32 camera);
u32 CameraGetWorld(Env& g, u32 camera);
u32 CameraUpdateVisibleSectors(Env& g, u32 world, u32 camera);
u32 CameraWorldSync(Env& g, u32 camera);
GuestFn<u32(u32)> CameraWorldBeginUpdate(Env& g, u32 camera);
GuestFn<u32(u32)> CameraWorldEndUpdate(Env& g, u32 camera);
u32 CameraForAllVisibleSectors(Env& g, u32 camera, GuestFn<u32(u32, u32)> callback, u32 data);
u32 CameraForAllVisibleModels(Env& g, u32 camera, u32 data);
u32 CameraForNextModels(Env& g, u32 camera, u32 steps, u32 data);
u32 VisibleSectorsFree(Env& g, u32 record);
u32 VisibleSectorsGrow(Env& g, u32 record, u32 entries);
u32 CameraWorldDataConstruct(Env& g, u32 camera, u32 offset, u32 size);
u32 CameraWorldDataDestruct(Env& g, u32 camera, u32 offset, u32 size);
u32 CameraWorldDataCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);

}  // namespace qv::game
