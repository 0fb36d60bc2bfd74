/*
 * Turns a voice's bins, volumes and 3D placement into linear gains per source channel, for the
 * front pair and, when asked for, four further outputs. VoiceGains first gathers the bins, keeping
 * the loudest for each output, then Apply3d scales the result by distance and pans it. Nothing
 * here takes a lock, though the entries change the listener and the voices under StateMutex, so a
 * caller running beside them must hold it.
 */
#include "audio/voice_gains.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace qv::dsound {
namespace {

constexpr f32 kCentreShare = 0.707f;
constexpr f32 kHalfPi = 1.5707963f;
constexpr f32 kNearListener = 0.001f;
constexpr u8 kDefaultBins[] = {0, 1};

using Vec = std::array<f32, 3>;

f32 Dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

f32 FiniteOr0(f32 v) {
  return std::isfinite(v) ? v : 0.0f;
}

bool IsSpeakerBin(u8 bin) {
  return bin < kReverbSendBin && bin != 3;
}

f32 Attenuation(const Voice& v, f32 d) {
  const f32 minimum = v.min_distance;
  const f32 maximum = v.max_distance;
  if (!(d > minimum)) return 1.0f;
  if (v.rolloff_curve.empty()) return minimum / std::min(maximum, d);
  if (!(maximum > minimum)) return 1.0f;
  const size_t n = v.rolloff_curve.size();
  const f32 t = (std::min(maximum, d) - minimum) / (maximum - minimum);
  const f32 x = t * static_cast<f32>(n);
  // At the maximum distance x equals n; holding k at n - 1 then gives exactly the last point.
  const size_t k = std::min(n - 1, static_cast<size_t>(std::max(x, 0.0f)));
  const f32 b = v.rolloff_curve[k];
  const f32 a = k == 0 ? 1.0f : v.rolloff_curve[k - 1];
  return a + (b - a) * (x - static_cast<f32>(k));
}

Vec FromListener(const Voice& v) {
  Vec r = v.position_3d;
  if (v.mode_3d != 1) {
    for (int i = 0; i < 3; ++i) r[i] -= TheListener().position[i];
  }
  return r;
}

void Apply3d(const Voice& v, std::array<f32, 4>& front, std::array<f32, 8>* surround) {
  const Listener& l = TheListener();
  const bool head = v.mode_3d == 1;
  const Vec r = FromListener(v);
  const f32 d = std::sqrt(Dot(r, r));
  const bool finite_d = std::isfinite(d);
  f32 a = finite_d ? Attenuation(v, d) : 1.0f;
  if (!std::isfinite(a)) a = 1.0f;
  // Top cross front points to the right: (0, 1, 0) and (0, 0, 1) give (1, 0, 0).
  const f32 p = head ? r[0] : Dot(r, Cross(l.top, l.front));
  f32 j = d > kNearListener ? p / d : 0.0f;
  if (!finite_d || !std::isfinite(j)) j = 0.0f;
  const f32 left = std::min(1.0f - j, 1.0f) * a;
  const f32 right = std::min(1.0f + j, 1.0f) * a;
  front[0] *= left;
  front[2] *= left;
  front[1] *= right;
  front[3] *= right;
  if (surround == nullptr) return;
  const f32 q = head ? r[2] : Dot(r, l.front);
  f32 angle = 0.0f;
  if (d > kNearListener) {
    // u is positive only behind the listener. Straight behind gives a quarter turn, which moves
    // everything from front to surround; a u of 0.5 gives each a factor of 0.707.
    const f32 u = -q / d;
    angle = u > 1.0f ? kHalfPi : std::max(u, 0.0f) * kHalfPi;
  }
  if (!finite_d || !std::isfinite(angle)) angle = 0.0f;
  const f32 c = std::cos(angle);
  const f32 s = std::sin(angle);
  auto& sg = *surround;
  for (int ch = 0; ch < 2; ++ch) {
    f32* g = &sg[static_cast<size_t>(4 * ch)];
    g[0] *= a;
    g[1] *= a;
    // Has to run before the front is scaled by c below. The front already carries the distance
    // gain, so a is not applied to it again.
    g[2] = g[2] * a + front[static_cast<size_t>(2 * ch)] * s;
    g[3] = g[3] * a + front[static_cast<size_t>(2 * ch + 1)] * s;
    front[static_cast<size_t>(2 * ch)] *= c;
    front[static_cast<size_t>(2 * ch + 1)] *= c;
  }
}

}  // namespace

Listener& TheListener() {
  static auto* listener = new Listener();
  return *listener;
}

f32 BinGain(s32 millibels) {
  if (millibels < -9999) return 0.0f;
  // Millibels are hundredths of a decibel, so -600 gives about 0.501. A result too large for a
  // float becomes 0.
  auto gain = [](s32 mb) { return FiniteOr0(std::pow(10.0f, static_cast<f32>(mb) / 2000.0f)); };
  // The mixer asks for every voice's bins every block: the usual attenuations looked up.
  static const auto* kAttenuations = [&gain] {
    auto* table = new std::array<f32, 10000>();
    for (s32 mb = -9999; mb <= 0; ++mb) (*table)[static_cast<size_t>(mb + 9999)] = gain(mb);
    return table;
  }();
  if (millibels <= 0) return (*kAttenuations)[static_cast<size_t>(millibels + 9999)];
  return gain(millibels);
}

void VoiceGains(const Voice& v, std::array<f32, 4>& front, std::array<f32, 8>* surround) {
  front.fill(0.0f);
  if (surround != nullptr) surround->fill(0.0f);
  const std::span<const u8> bins =
      v.bin_count == 0 ? std::span<const u8>(kDefaultBins)
                       : std::span<const u8>(v.bins.data(), std::min<u32>(v.bin_count, kMaxBins));
  const bool speaker = std::any_of(bins.begin(), bins.end(), IsSpeakerBin);
  const bool use_surround = surround != nullptr && speaker;
  const f32 level = FiniteOr0(v.volume) * FiniteOr0(v.headroom);

  const u32 c = std::max<u32>(v.channels, 1);
  // Bins are shared out over channel pairs: 6 channels with 6 bins give k = 2, so only the first
  // two bins are read, while 2 channels use all 6.
  const u32 per = (c + 1) / 2;
  const u32 n = static_cast<u32>(bins.size());
  u32 k = n / per;
  if (k < 3) k = 2;
  const u32 limit = std::min(k, n);
  // Mono feeds its one channel from every bin within the limit; otherwise channel 0 takes the even
  // places in the list and channel 1 the odd ones.
  const u32 stride = v.channels == 1 ? 1 : 2;
  for (u32 s = 0; s < 2; ++s) {
    if (s >= v.channels || s >= limit) continue;
    for (u32 i = s; i < limit; i += stride) {
      const u8 b = bins[i];
      const f32 g = FiniteOr0(BinGain(v.bin_volume[b % kBinNumbers]) * level);
      if (use_surround && (b == 2 || b == 3 || b == 4 || b == 5 || b == 8 || b == 9)) {
        const size_t slot = b == 2 ? 0 : b == 3 ? 1 : (b == 4 || b == 8) ? 2 : 3;
        f32& out = (*surround)[4 * s + slot];
        out = std::max(out, g);
        continue;
      }
      // Without a speaker bin nothing is skipped here, and the voice's bins go equally to both
      // sides below.
      if (speaker && (b == 3 || b >= kReverbSendBin)) continue;
      const f32 gp = b == 2 ? g * kCentreShare : g;
      f32& left = front[2 * s];
      f32& right = front[2 * s + 1];
      if (speaker && b != 2) {
        f32& out = (b % 2 == 1) ? right : left;
        out = std::max(out, gp);
      } else {
        left = std::max(left, gp);
        right = std::max(right, gp);
      }
    }
  }
  if (v.is_3d != 0 && v.mode_3d != 2) Apply3d(v, front, surround);
}

f32 ListenerDistance(const Voice& v) {
  const Vec r = FromListener(v);
  return std::sqrt(Dot(r, r));
}

}  // namespace qv::dsound
