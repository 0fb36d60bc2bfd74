// The image values the way from the front end into play reads that no other part of the
// ledger holds: the values the level's sounds, its load and its first frames need, and those
// the traced reads of its frames found. The texts give the empty text, the lights' turn's pi
// and their unit axes; the clock's and the camera's constants are those the routines' formulas
// imply, or ours where they imply only a kind of number.

#include <algorithm>
#include <bit>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/common/image_data.h"
#include "game/testing/game_ledger_parts.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The ambient sound sources' areas: area n takes the routine's case n (the cases in the
// order it lists them), and the areas past its 24 filled cases the empty one.
Bytes AmbientAreaCases() {
  constexpr uint32_t kCases[] = {
      0x121A39, 0x121B2F, 0x121B9B, 0x121C4B, 0x121CD6, 0x121D04, 0x121D51, 0x121DD9, 0x121E86,
      0x121F9A, 0x122044, 0x122072, 0x122189, 0x1221F8, 0x122229, 0x12239D, 0x12242B, 0x12259C,
      0x122674, 0x12270B, 0x122822, 0x122853, 0x1228E4, 0x122912, 0x12299B,
  };
  constexpr uint32_t kAreas = 31;
  Bytes b(4 * kAreas);
  for (uint32_t area = 0; area < kAreas; ++area) {
    const uint32_t label = kCases[std::min<size_t>(area, std::size(kCases) - 1)];
    std::memcpy(b.data() + 4 * area, &label, 4);
  }
  return b;
}

Bytes F32(float value) {
  return Words({std::bit_cast<uint32_t>(value)});
}

// The unit axis along the coordinate `along` (0 for x, 1 for y, 2 for z).
Bytes UnitAxis(uint32_t along) {
  std::vector<uint32_t> words(3, std::bit_cast<uint32_t>(0.0f));
  words[along] = std::bit_cast<uint32_t>(1.0f);
  return Words(words);
}

Bytes F64(double value) {
  Bytes b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

}  // namespace

void AddPlayEntries(std::vector<LedgerEntry>& l) {
  l.push_back({"kAmbientAreaJumpTable", game::kAmbientAreaJumpTable, "code[31]", AmbientAreaCases(),
               LedgerSource::kOurs});
  // "An empty text marks a row that is not in use."
  l.push_back(
      {"kEmptyPathText", game::kEmptyPathText, "text[1]", Bytes(1, 0), LedgerSource::kGiven});
  // The mode the shake resumes, 1 to 4, by the blocks of those modes' handlers in the same
  // order.
  l.push_back({"kCameraResumeTable", game::kCameraResumeTable, "code[4]",
               Words({0x62513, 0x6251A, 0x62521, 0x62528}), LedgerSource::kInferred});

  // The clock counts milliseconds, and the frame-time factor of the spinning pieces, the cap
  // times the clock step over the divisor, counts frames of thirty a second: the divisor is a
  // second's milliseconds and the cap 30.
  l.push_back(
      {"kClockDivisor", game::kClockDivisor.address, "f32", F32(1000.0f), LedgerSource::kInferred});
  l.push_back({"kCameraFrameDeltaCap", game::kCameraFrameDeltaCap.address, "f32", F32(30.0f),
               LedgerSource::kInferred});
  // At the cap the spot path's step, the speed over the divisor, meets the step below it, the
  // speed times the frame time over the clock divisor: 1000 / 30.
  l.push_back({"kCameraCappedDivisor", game::kCameraCappedDivisor.address, "f32",
               F32(1000.0f / 30.0f), LedgerSource::kInferred});
  // The look-at goal moves a tenth of its distance a frame and snaps within a hundredth of a
  // unit: an easing divisor above 1 and a small snap distance are all the texts say.
  l.push_back(
      {"kSpotEaseDivisor", game::kSpotEaseDivisor.address, "f32", F32(10.0f), LedgerSource::kOurs});
  l.push_back({"kTrackSnapDistance", game::kTrackSnapDistance.address, "f64", F64(0.01),
               LedgerSource::kOurs});
  // The angle routine turns the arc tangent's radians into degrees: over pi, times 180.
  l.push_back({"kCameraRadiansDivisor", game::kCameraRadiansDivisor.address, "f64",
               F64(std::numbers::pi), LedgerSource::kInferred});
  l.push_back({"kCameraDegreesFactor", game::kCameraDegreesFactor.address, "f64", F64(180.0),
               LedgerSource::kInferred});
  // The view window's smaller side is the factor times the rasters' ratio, its longer side
  // 0.75, and both are 0.75 for a square: the factor keeps the picture's shape at 0.75.
  l.push_back({"kCameraWindowFactor", game::kCameraWindowFactor.address, "f32", F32(0.75f),
               LedgerSource::kInferred});
  // The pads' poll turns each stick axis, a signed 16-bit value, into the stick event's value
  // by the scale, and reads a value under the dead-zone limit as centred: the scale makes the
  // full throw 1, and a quarter of the throw is taken as the dead zone.
  l.push_back(
      {"kStickScale", game::kStickScale, "f32", F32(1.0f / 32768.0f), LedgerSource::kInferred});
  l.push_back({"kStickDeadZone", game::kStickDeadZone, "f64", F64(0.25), LedgerSource::kOurs});

  // The lights' text turns degrees into radians as a value over kCameraHalfTurn times this
  // constant: it gives the ratio, not the value, and the half turn's 180 is ours, so pi is
  // inferred from it (radians per 180 degrees). The actor's arc lift takes the sine of it
  // times the move's progress, half a wave over the move, and the viewpoints turn by it too.
  l.push_back({"kLightRadiansPerHalfTurn", game::kLightRadiansPerHalfTurn.address, "f32",
               F32(std::numbers::pi_v<float>), LedgerSource::kInferred});
  // The lights' text names the three unit axes x, y and z that a light's rotation turns about,
  // each by its angle in turn.
  l.push_back({"kLightAxisX", game::kLightAxisX, "f32[3]", UnitAxis(0), LedgerSource::kGiven});
  l.push_back({"kLightAxisY", game::kLightAxisY, "f32[3]", UnitAxis(1), LedgerSource::kGiven});
  l.push_back({"kLightAxisZ", game::kLightAxisZ, "f32[3]", UnitAxis(2), LedgerSource::kGiven});
  // The arc's lift: the box rises by sine(pi x progress) times this, flat at 0. Its other
  // readers take it as a distance within which a walker is pushed off a blocked edge, a chaser
  // stops or a falling piece lands, and as a small offset of a placed body: any positive
  // distance below a quad's size will do; 1 lifts the box by a unit at the move's middle.
  l.push_back(
      {"kStageLandHeight", game::kStageLandHeight.address, "f64", F64(1.0), LedgerSource::kOurs});
  // The slot-count constant of the body ring B, whose 15 bodies stand at i x kBodyRingAngleUnit x 2
  // over it for i = 0 to 14: a count of the ring's slots, 15, which spreads them evenly over the
  // turn; 10, the value once entered, put slots 10 to 14 on 0 to 4. Inferred from the ring's 15
  // slots. Its other readers allow it: the view offset's easing divisor must lie above 1 for the
  // offset to ease (1 snaps it); the shadow's box lowers its top by it from 20 above the actor, its
  // bottom lying 50 below (20 and kCameraFrameDeltaCap's 30), so below 70 it stays a box; the
  // actions that raise the box by a constant and the jump's second lift, the dropping object's
  // lowering, the camera target's height and the shuttle's carrier's, the group runners' spread and
  // the ribbon's clamp step take any positive distance, and the hub's heading correction any
  // divisor above 1.
  l.push_back({"kCameraOffsetDivisor", game::kCameraOffsetDivisor.address, "f32", F32(15.0f),
               LedgerSource::kInferred});
  // Ring A's slot-count constant: its 20 bodies lie at i x kBodyRingAngleUnit x 2 / this, so 20
  // spaces them round the whole circle, as ring B's 15 by its own. Its other readers allow it:
  // the camera's pending turn and pitch drain by a twentieth a frame; the swept box test samples
  // moves of up to 20 units, a walk's step being shorter; the pieces within 20 of the point are
  // taken, and a walker's search takes a child point nearer than 20; the stage sink stops and the
  // markers stand 20 below their heights; the second step and the jump reach that far, and the
  // group's lift and the zone's cut take any positive length.
  l.push_back({"kCameraTurnDivisor", game::kCameraTurnDivisor.address, "f32", F32(20.0f),
               LedgerSource::kInferred});
}

}  // namespace qv::testing
