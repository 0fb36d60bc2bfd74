#pragma once
// The fixture of the path tests: the camera's constants with a measurement step and an up
// limit of the paths planted, the engine's matrix and spline modules open (real pool
// matrices and splines), path entries made through their rows and released at the end, and
// the host oracle of the paths at the running precision.

#include <vector>

#include "game/camera/testing/camera_fixture.h"
#include "game/camera/testing/path_oracle.h"

namespace qv::game::testing {

class PathFixture : public CameraFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  static constexpr f32 kStep = 0.01f;
  static constexpr f32 kUpLowest = 0.25f;

  PathOracle Oracle();
  // A 24-byte entry from the scratch heap, released through its row at the end.
  u32 NewEntry();
  // A point path entry with the points appended through the row, then each given
  // parameter and frame stored.
  u32 PointPathEntry(const std::vector<HostPoint>& points);
  u32 Payload(u32 entry);
  // The entry no longer needs releasing at the end.
  void Forget(u32 entry);

  u32 PlantRows(const OracleRows& rows);
  OracleRows ReadRows(u32 matrix);
  OracleVec ReadVec(u32 at) { return LoadVec(at); }
  // A spline through the points, destroyed at the end unless forgotten.
  u32 MakeCurve(const std::vector<OracleVec>& points, u32 kind = 1);
  void ForgetCurve(u32 curve);

  std::vector<u8> Bytes(u32 at, u32 size) const { return {mem + at, mem + at + size}; }

 private:
  std::vector<u32> entries_;
  std::vector<u32> curves_;
  u32 matrix_block_ = 0;
};

}  // namespace qv::game::testing
