/*
 * Brings the 2-D layers up in a fixed sequence that ends with the camera, and takes them down in
 * the reverse sequence, so the matrix stack and the pools go before the path module that was
 * opened first.
 */
#include "engine/fonts/library_2d.h"

#include "engine/fonts/camera_2d.h"
#include "engine/fonts/ctm_stack.h"
#include "engine/fonts/font.h"
#include "engine/fonts/module_2d.h"
#include "engine/fonts/path.h"
#include "symbols/engine/fonts.h"

namespace qv::game {

u32 Open2D(Env& g, Guest<Camera> camera) {
  Module2DBlock(g).transform_flags() = 0;
  PathModuleOpen(g);
  PaintPoolOpen(g);
  FontModuleOpen(g);
  Object2DPoolOpen(g);
  CtmStackOpen(g);
  // A 0 from here undoes none of the opens above, so Close2D is still due.
  return Set2DCamera(g, camera);
}

u32 Close2D(Env& g) {
  CtmStackClose(g);
  Object2DPoolClose(g);
  FontModuleClose(g);
  PaintPoolClose(g);
  PathModuleClose(g);
  Module2DBlock(g).camera2d() = Guest<Camera>{};
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Open2D),
    QV_SYMBOL_ROW(Cdecl, game::Close2D),
};

}  // namespace
}  // namespace qv::game
