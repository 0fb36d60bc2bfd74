/*
 * Checks VoiceGains against hand-worked gains for routing, scaling, the 3D model and non-finite
 * input. MakeVoice and ThreeD build voice records directly, without guest memory or a started
 * mixer, and ExpectGains runs one voice and compares the result within 1e-6. The 3D tests also
 * depend on the global listener, so they put it back to its defaults at the start, and those that
 * move it do so again at the end.
 */
#include "audio/voice_gains.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace qv::dsound::voice_gains_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BinVolume {
  uint8_t bin;
  int32_t mb;
};

// Volume and headroom stay at the record's own defaults, which the cases below count on for a
// product of 1. A volume may be given for a bin that is not in the list: with an empty list the
// default routing still reads it, as the "-10000 mB" case shows.
Voice MakeVoice(uint16_t channels, std::vector<uint8_t> bins, std::vector<BinVolume> volumes = {}) {
  Voice v;
  v.channels = channels;
  v.bin_count = static_cast<uint8_t>(bins.size());
  for (size_t i = 0; i < bins.size(); ++i) v.bins[i] = bins[i];
  for (const BinVolume& b : volumes) v.bin_volume[b.bin] = b.mb;
  return v;
}

void ExpectGains(const Voice& v, bool surround, std::array<float, 4> front,
                 std::array<float, 8> around, const char* name) {
  std::array<float, 4> f{};
  std::array<float, 8> s{};
  // No case expects a gain of -1, so an entry that VoiceGains leaves unwritten fails the
  // comparison. Without surround, `around` is not looked at and the cases pass {}.
  s.fill(-1.0f);
  VoiceGains(v, f, surround ? &s : nullptr);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f[i], front[i], 1e-6) << name << " front " << i;
  if (!surround) {
    for (float x : s) EXPECT_EQ(x, -1.0f) << name;
    return;
  }
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(s[i], around[i], 1e-6) << name << " surround " << i;
}

TEST(VoiceGainsTest, Routing) {
  // About 1.0e-5, ten times the tolerance, so -9999 mB can still be told from the silence at
  // -10000 mB.
  const float g9999 = std::pow(10.0f, -9999.0f / 2000.0f);
  const float g600 = std::pow(10.0f, -600.0f / 2000.0f);
  struct Case {
    const char* name;
    Voice voice;
    bool surround;
    std::array<float, 4> front;
    std::array<float, 8> around;
  };
  // Bins are dealt to the channels in turn: in "stereo 0 1 6 7" channel 0 gets bins 0 and 6,
  // channel 1 gets 1 and 7. Two bins that reach the same output do not add up; the louder counts,
  // so -600 and -1200 mB give g600, about 0.501. A list of nothing but LFE or sends is heard as if
  // it were empty, but one ordinary bin beside them ends that fallback, and the other side goes
  // silent.
  const Case cases[] = {
      {"no bins, stereo", MakeVoice(2, {}), false, {1, 0, 0, 1}, {}},
      {"no bins, mono", MakeVoice(1, {}), false, {1, 1, 0, 0}, {}},
      {"-10000 mB", MakeVoice(1, {}, {{0, -10000}}), false, {0, 1, 0, 0}, {}},
      {"-9999 mB", MakeVoice(1, {}, {{0, -9999}}), false, {g9999, 1, 0, 0}, {}},
      {"centre, stereo out", MakeVoice(1, {2}), false, {0.707f, 0.707f, 0, 0}, {}},
      {"centre, surround out", MakeVoice(1, {2}), true, {0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"LFE alone", MakeVoice(1, {3}), false, {1, 1, 0, 0}, {}},
      {"LFE alone, surround out", MakeVoice(1, {3}), true, {1, 1, 0, 0}, {}},
      {"sends alone", MakeVoice(1, {10, 20}), false, {1, 1, 0, 0}, {}},
      {"LFE and bin 0", MakeVoice(1, {3, 0}), false, {1, 0, 0, 0}, {}},
      {"LFE and bin 0, surround out",
       MakeVoice(1, {3, 0}),
       true,
       {1, 0, 0, 0},
       {0, 1, 0, 0, 0, 0, 0, 0}},
      {"send and bin 0", MakeVoice(1, {10, 0}), false, {1, 0, 0, 0}, {}},
      {"stereo 0 1 6 7",
       MakeVoice(2, {0, 1, 6, 7}, {{0, -600}, {6, -1200}, {1, -1200}, {7, -600}}),
       false,
       {g600, 0, 0, g600},
       {}},
      {"surround pair", MakeVoice(2, {4, 5}), true, {0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 1}},
      {"surround pair, stereo out", MakeVoice(2, {4, 5}), false, {1, 0, 0, 1}, {}},
  };
  for (const Case& c : cases) ExpectGains(c.voice, c.surround, c.front, c.around, c.name);
}

// 1 x 0.5 x 0.5 = 0.25 on both sides.
TEST(VoiceGainsTest, VolumeAndHeadroomScaleEveryBin) {
  Voice v = MakeVoice(1, {});
  v.volume = 0.5f;
  v.headroom = 0.5f;
  ExpectGains(v, false, {0.25f, 0.25f, 0, 0}, {}, "scaled");
}

// A mono voice without bins has gain 1 on both sides before the 3D model, so the front gains show
// attenuation times pan directly.
Voice ThreeD(std::array<float, 3> at, float minimum = 1, float maximum = 10) {
  Voice v = MakeVoice(1, {});
  v.is_3d = 1;
  v.position_3d = at;
  v.min_distance = minimum;
  v.max_distance = maximum;
  return v;
}

TEST(VoiceGainsTest, ThreeD) {
  TheListener() = Listener{};
  Voice curve = ThreeD({0, 0, 5.5f});
  curve.rolloff_curve = {0.25f};
  Voice curve_far = ThreeD({0, 0, 100});
  curve_far.rolloff_curve = {0.25f};
  Voice head = ThreeD({3, 0, 0});
  head.mode_3d = 1;
  Voice off = ThreeD({0, 0, 5});
  off.mode_3d = 2;
  // The distance is held to the maximum last: 20 becomes 2, and 10 / 2 gives a gain of 5, above 1.
  Voice inverted = ThreeD({0, 0, 20}, 10, 2);
  struct Case {
    const char* name;
    Voice voice;
    std::array<float, 4> front;
  };
  // Without a curve the gain is minimum / distance, with the distance kept between minimum and
  // maximum: 1 / 5 = 0.2, and at 100 it stops at 1 / 10. A one-point curve runs in a line from 1
  // at the minimum to its point at the maximum: 5.5 lies half way from 1 to 10, so 1 - 0.5 x 0.75
  // = 0.625.
  const Case cases[] = {
      {"distance 5", ThreeD({0, 0, 5}), {0.2f, 0.2f, 0, 0}},
      {"distance 100", ThreeD({0, 0, 100}), {0.1f, 0.1f, 0, 0}},
      {"inside the minimum", ThreeD({0, 0, 0.5f}), {1, 1, 0, 0}},
      {"at the listener", ThreeD({0, 0, 0}, 0, 10), {1, 1, 0, 0}},
      {"at the right", ThreeD({2, 0, 0}), {0, 0.5f, 0, 0}},
      {"at the left", ThreeD({-2, 0, 0}), {0.5f, 0, 0, 0}},
      {"one-point curve, half way", curve, {0.625f, 0.625f, 0, 0}},
      {"one-point curve, past the maximum", curve_far, {0.25f, 0.25f, 0, 0}},
      {"head-relative", head, {0, 1.0f / 3, 0, 0}},
      {"3D off", off, {1, 1, 0, 0}},
      {"maximum below minimum", inverted, {5, 5, 0, 0}},
  };
  for (const Case& c : cases) ExpectGains(c.voice, false, c.front, {}, c.name);

  // Head-relative ignores a moved and turned listener; the normal mode follows it.
  TheListener().position = {50, 0, 0};
  // Facing +x with the top still +y puts +z on the left, so a source 2 away along z is heard at 1
  // / 2 in the left channel alone.
  TheListener().front = {1, 0, 0};
  ExpectGains(head, false, {0, 1.0f / 3, 0, 0}, {}, "head-relative, listener moved");
  ExpectGains(ThreeD({50, 0, 2}), false, {0.5f, 0, 0, 0}, {}, "listener turned");
  TheListener() = Listener{};
}

TEST(VoiceGainsTest, SurroundCrossfade) {
  TheListener() = Listener{};
  std::array<float, 4> f{};
  std::array<float, 8> s{};
  VoiceGains(ThreeD({0, 0, -2}), f, &s);  // straight behind: wholly in the surround pair
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f[i], 0.0f, 1e-6) << i;
  EXPECT_NEAR(s[2], 0.5f, 1e-6);
  EXPECT_NEAR(s[3], 0.5f, 1e-6);
  // The arrays still hold the gains of the first call, so the zero expected in s[2] also shows
  // that old surround values are overwritten.
  VoiceGains(ThreeD({0, 0, 2}), f, &s);  // straight ahead stays in front
  EXPECT_NEAR(f[0], 0.5f, 1e-6);
  EXPECT_NEAR(s[2], 0.0f, 1e-6);
}

TEST(VoiceGainsTest, NonFiniteInputsReplaceOnlyWhatIsNotFinite) {
  TheListener() = Listener{};
  Voice volume_nan = MakeVoice(1, {});
  volume_nan.volume = kNaN;
  // 10^50 does not fit a float; the infinite bin gain turns to 0 and the other side keeps its 1.
  Voice loud_bin = MakeVoice(1, {}, {{0, 100000}});
  Voice headroom_inf = MakeVoice(2, {});
  headroom_inf.headroom = kInf;
  Voice no_maximum = ThreeD({0, 0, 5}, 1, 0);  // 1 / 0: attenuation 1
  Voice nan_position = ThreeD({kNaN, 0, 5});   // distance: all three replaced
  Voice inf_position = ThreeD({kInf, 0, 0});
  Voice nan_curve = ThreeD({0, 0, 5.5f});
  nan_curve.rolloff_curve = {kNaN};
  struct Case {
    const char* name;
    Voice voice;
    std::array<float, 4> front;
  };
  const Case cases[] = {
      {"NaN volume", volume_nan, {0, 0, 0, 0}},
      {"+100000 mB", loud_bin, {0, 1, 0, 0}},
      {"infinite headroom", headroom_inf, {0, 0, 0, 0}},
      {"maximum 0", no_maximum, {1, 1, 0, 0}},
      {"NaN position", nan_position, {1, 1, 0, 0}},
      {"infinite position", inf_position, {1, 1, 0, 0}},
      {"NaN curve point", nan_curve, {1, 1, 0, 0}},
  };
  // Surround is asked for with all zeros expected, so a bad value must not leak into the surround
  // pair either.
  for (const Case& c : cases) ExpectGains(c.voice, true, c.front, {}, c.name);

  TheListener().front = {kNaN, 0, 0};  // the pan and the crossfade angle, not the attenuation
  ExpectGains(ThreeD({0, 0, 5}), true, {0.2f, 0.2f, 0, 0}, {}, "NaN front");
  TheListener() = Listener{};
}

}  // namespace
}  // namespace qv::dsound::voice_gains_test
