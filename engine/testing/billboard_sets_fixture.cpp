/*
 * Swaps the guest's device, texture and render-state functions for methods of the fixture's one
 * Device, then puts a small camera record behind the engine globals. The fakes hold a pointer to
 * that Device, so set-up resets its fields in place. TearDown destroys the parts while the fake
 * camera is still there, then puts the saved camera word back before the base class ends.
 */
#include "engine/testing/billboard_sets_fixture.h"

namespace qv::billboard_testing {

void Billboards::SetUp() {
  ModelFixture::SetUp();
  PlantImageData(testing::LedgerData(
      {game::kBillboardDefaultHooks, game::kFloatHalf.address, game::kNegatingFactor.address}));
  env().Store<u32>(game::kRasterDeviceExtOffset, kRasterOffset);
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::ModelPartApplyLights.address, &device, &Device::Lights);
    // The convention has to match the guest's call: under stdcall the called function removes its
    // arguments from the stack, so a mismatch would leave the stack pointer off.
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceSetTransform.address, &device,
                                       &Device::Transform);
    FakeMethodAt(sym::game::DynamicVertexBufferAcquire.address, &device, &Device::Acquire);
    FakeMethodAt(sym::game::DynamicVertexBufferBind.address, &device, &Device::Bind);
    FakeMethodAt(sym::game::DeviceDrawIndexedVertices.address, &device, &Device::DrawIndexed);
    FakeMethodAt(sym::game::DeviceDrawVertices.address, &device, &Device::Draw);
    FakeMethodAt(sym::game::DeviceSetPixelShaderCached.address, &device, &Device::PixelShader);
    FakeMethodAt(sym::game::DeviceSetVertexShaderCached.address, &device, &Device::VertexShader);
    FakeMethodAt(sym::game::TextureSetForStage.address, &device, &Device::Texture);
    FakeMethodAt(sym::game::DeviceMaterialApply.address, &device, &Device::Material);
    FakeMethodAt(sym::game::EngineSetRenderState.address, &device, &Device::EngineSet);
    FakeMethodAt(sym::game::EngineGetRenderState.address, &device, &Device::EngineGet);
    FakeMethodAt(sym::game::FrameGetWorldMatrix.address, &device, &Device::WorldMatrix);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkCreateVertexBuffer.address, &device,
                                       &Device::VertexBuffer);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkResourceRelease.address, &device,
                                       &Device::Release);
  }
  device.log.clear();
  device.engine_states = {{10, 5}, {11, 6}, {12, 0}};
  device.matrices.clear();
  device.identity = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0);
  device.buffer = Allocate(0x10000);
  // The camera looks down +z with its right along +x and its up along +y.
  camera_frame = Allocate(16);
  // Has to follow both the clearing of the map and the making of the identity matrix, or the entry
  // would be lost or hold a stale address.
  device.matrices[camera_frame] = device.identity;
  const uint32_t camera = Allocate(16);
  env().Store<u32>(camera + 4, camera_frame);
  // Read before the next line overwrites the word, so that TearDown can restore it.
  saved_camera = env().Load<u32>(game::kEngineGlobals);
  env().Store<u32>(game::kEngineGlobals, camera);
  ctx.fpu_control = 0x27F;
}

void Billboards::TearDown() {
  for (const uint32_t part : parts) CallNamed("game::ModelPartDestroy", {part});
  env().Store<u32>(game::kEngineGlobals, saved_camera);
  ModelFixture::TearDown();
}

}  // namespace qv::billboard_testing
