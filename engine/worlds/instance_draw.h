#pragma once
// Drawing a mesh instance on the device: the lighting set-up of the object drawn (whose
// state the other steps read), the device material from a mesh's material, the
// fixed-function texture stages and their restore, one indexed draw per mesh, and the
// whole instance as the render nodes' default render callback.

#include "engine/worlds/mesh_instances.h"
#include "runtime/guest.h"

namespace qv::game {

// Object kind of an object on a frame (a model part).
constexpr u32 kObjectOnFrame = 1;

void InstanceDraw(Env& g, Guest<InstanceHeader> inst, u32 object, u32 kind, u32 flags);
void LightingSetupForObject(Env& g, Guest<InstanceHeader> inst, u32 object, u32 kind, u32 flags);
u32 LightingTakeChangedFlag(Env& g);
bool MatrixHasScale(Env& g, u32 object);
void MaterialApplyColours(Env& g, Guest<InstanceMesh> mesh);
void MeshSetTextureStages(Env& g, Guest<InstanceMesh> mesh, u32 flags);
u32 MeshRestoreTextureStages(Env& g);
void MeshDraw(Env& g, Guest<InstanceHeader> inst, Guest<InstanceMesh> mesh, u32 flags);

}  // namespace qv::game
