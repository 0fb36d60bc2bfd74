/*
 * Holds two separate computations on byte vectors of four-channel pixels. HostResample averages
 * the source area under each output pixel, first along rows and then down them. HostPaletteTree
 * gathers pixels into leaves by the top five bits of each channel, and Build either gives each
 * leaf a palette entry or cuts the colour space into boxes, one an entry. Build writes the entry's
 * number into the leaves and Lookup reads it there, so the order is all Adds, then Build, then
 * Lookups, as HostPalettise runs them.
 */
#pragma once
// The resampler's area-averaging filter on host arrays, step for step in single precision
// and kept scalar like the guest code: the tests' oracle and the benchmark's baseline.

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::testing {

// channel brings bytes to 0..1 and out_scale takes them back; fixed_to_float and float_to_fixed
// must stay reciprocal, or weights and pixel boundaries disagree.
struct ResampleScales {
  float channel = 1.0f / 255.0f;
  float fixed_to_float = 1.0f / 65536.0f;
  float float_to_fixed = 65536.0f;
  float numerator = 1.0f;
  float out_scale = 255.0f;
  float out_bias = 0.5f;
};

// 32-bit pixels, rows of width x 4 bytes.
namespace host_pictures_detail {

using Sample = std::array<float, 4>;

inline int32_t Trunc(float v) {
  return std::isfinite(v) && std::fabs(v) < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MIN;
}

inline float Length(int32_t from, int32_t to, const ResampleScales& s) {
  return static_cast<float>(
             static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from))) *
         s.fixed_to_float;
}

// Gives the mean of one row between x0 and x1: part of the first pixel, the whole ones between,
// part of the last, divided by the length.
inline Sample Row(const uint8_t* row, int32_t x0, int32_t x1, const ResampleScales& s) {
  const int32_t p0 = x0 >> 16, p1 = x1 >> 16;
  const float length = Length(x0, x1, s);
  Sample out{};
  if (p0 == p1) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(row[4 * p0 + k]) * s.channel * length;
  } else {
    // The first pixel boundary after x0: x0 = 0x8000 gives 0x10000, so the first pixel weighs 0.5.
    int32_t x = Trunc(static_cast<float>(p0 + 1) * s.float_to_fixed);
    const float first = Length(x0, x, s);
    for (int k = 0; k < 4; ++k)
      out[k] = out[k] + static_cast<float>(row[4 * p0 + k]) * s.channel * first;
    for (; (x >> 16) != p1; x += 0x10000) {
      for (int k = 0; k < 4; ++k)
        out[k] = out[k] + static_cast<float>(row[4 * (x >> 16) + k]) * s.channel;
    }
    const float last = Length(x, x1, s);
    for (int k = 0; k < 4; ++k)
      out[k] = out[k] + static_cast<float>(row[4 * p1 + k]) * s.channel * last;
  }
  const float norm = s.numerator / length;
  for (float& v : out) v = v * norm;
  return out;
}

}  // namespace host_pictures_detail

inline std::vector<uint8_t> HostResample(const std::vector<uint8_t>& source, int width, int height,
                                         int out_width, int out_height, const ResampleScales& s) {
  using namespace host_pictures_detail;
  std::vector<uint8_t> out(static_cast<size_t>(out_width) * out_height * 4);
  // The step is the source width of one output pixel: 4 pixels to 2 give 0x20000. Positions are
  // signed with 16 whole bits, so a source side of 32768 or more does not fit.
  const int32_t step_x =
      Trunc(static_cast<float>(width) / static_cast<float>(out_width) * s.float_to_fixed);
  const int32_t step_y =
      Trunc(static_cast<float>(height) / static_cast<float>(out_height) * s.float_to_fixed);
  const auto row_at = [&](int32_t y) {
    return source.data() + static_cast<size_t>(y >> 16) * width * 4;
  };
  int32_t y0 = 0;
  for (int j = 0; j < out_height; ++j, y0 += step_y) {
    int32_t x0 = 0;
    for (int i = 0; i < out_width; ++i, x0 += step_x) {
      const int32_t x1 = x0 + step_x - 1, y1 = y0 + step_y - 1;
      const float h = Length(y0, y1, s);
      Sample acc{};
      const auto add = [&](const Sample& r, float w) {
        for (int k = 0; k < 4; ++k) acc[k] = acc[k] + r[k] * w;
      };
      if ((y0 >> 16) == (y1 >> 16)) {
        add(Row(row_at(y0), x0, x1, s), h);
      } else {
        int32_t y = Trunc(static_cast<float>((y0 >> 16) + 1) * s.float_to_fixed);
        // Row has already divided by the width, so the height is the one weight still to apply
        // here.
        add(Row(row_at(y0), x0, x1, s), Length(y0, y, s));
        for (; (y >> 16) != (y1 >> 16); y += 0x10000) {
          const Sample r = Row(row_at(y), x0, x1, s);
          for (int k = 0; k < 4; ++k) acc[k] = acc[k] + r[k];
        }
        add(Row(row_at(y), x0, x1, s), Length(y, y1, s));
      }
      const float norm = s.numerator / h;
      for (int k = 0; k < 4; ++k) {
        const float v = acc[k] * norm * s.out_scale + s.out_bias;
        out[(static_cast<size_t>(j) * out_width + i) * 4 + k] = static_cast<uint8_t>(Trunc(v));
      }
    }
  }
  return out;
}

// The colour tree and box cuts on host nodes: add with weight 1, choose count entries,
// map to one index a byte. Gives the palette (count x 4 bytes) and the indices.
struct PaletteScales {
  float channel = 1.0f;
  // One limit for four tests: the least variance worth cutting, the least weight that may be
  // divided by, the least score of a cut, and the factor that stands in for 1 / weight in an empty
  // box.
  float threshold = 1e-4f;
  float palette = 1.0f;
};

class HostPaletteTree {
 public:
  // Node 0 is the root and exists from the start, so the walks need no test for an empty tree.
  explicit HostPaletteTree(const PaletteScales& s) : s_(s) { nodes_.push_back({}); }

  // A leaf keeps the count w, the channel sums s and the sum of squares q, which is enough to get
  // the mean and the variance of any group of leaves by addition.
  void Add(const uint8_t* colour) {
    Leaf& leaf = leaves_[Descend(Key(colour))];
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = static_cast<float>(colour[k]) * s_.channel * 1.0f;
    leaf.w = leaf.w + 1.0f;
    for (int k = 0; k < 4; ++k) leaf.s[k] = leaf.s[k] + c[k];
    leaf.q = leaf.q + 1.0f * (((c[2] * c[2] + c[3] * c[3]) + c[1] * c[1]) + c[0] * c[0]);
  }
  uint8_t Lookup(const uint8_t* colour) const {
    uint32_t key = Key(colour), node = 0;
    // The colour must share a leaf with an added one: a missing child is 0, and 0 - 1 wraps to an
    // index far outside the vector.
    for (int level = 0; level < 4; ++level, key >>= 4) node = nodes_[node].child[key & 15] - 1;
    return leaves_[nodes_[node].child[key & 15] - 1].index;
  }
  std::vector<uint8_t> Build(uint32_t count) {
    // count may be at most 256, the size of boxes and the range of a byte index. Entries that get
    // no colour stay 0.
    std::vector<uint8_t> palette(count * 4, 0);
    // With enough entries for all leaves no cut is needed; each leaf gets its own, numbered in
    // tree order.
    if (count >= leaves_.size()) {
      uint32_t next = 0;
      Emit(0, 5, palette, next);
      return palette;
    }
    std::vector<Box> boxes(256);
    std::vector<float> variances(256, 0.0f);
    // Boxes are in units of the five-bit channel values, low included and high excluded, so the
    // first covers 0 to 31 in each channel.
    boxes[0] = {{0, 0, 0, 0}, {32, 32, 32, 32}};
    variances[0] = Variance(boxes[0]);
    uint32_t n = 1;
    while (count >= 2 && n < count) {
      int next = -1;
      for (uint32_t i = 0; i < n; ++i) {
        // Takes the box with the largest variance; on a tie the lower index stays.
        if (variances[i] > s_.threshold && (next < 0 || variances[i] > variances[next])) {
          next = static_cast<int>(i);
        }
      }
      if (next < 0) break;
      if (Cut(boxes[next], boxes[n])) {
        variances[next] = Variance(boxes[next]);
        variances[n] = Variance(boxes[n]);
        ++n;
      } else {
        // A box that cannot be cut is set to 0 so that it is not chosen again, which would loop
        // for ever.
        variances[next] = 0.0f;
      }
    }
    // Runs to count, not n: boxes never filled are all zero, hold no leaf and give a zero entry.
    for (uint32_t j = 0; j < count; ++j) {
      Visit(0, 5, {0, 0, 0, 0}, boxes[j],
            [&](Leaf& leaf) { leaf.index = static_cast<uint8_t>(j); });
      const Leaf sum = Sum(boxes[j]);
      const float f = sum.w > s_.threshold ? s_.palette / sum.w : s_.threshold;
      for (int k = 0; k < 4; ++k)
        palette[4 * j + k] = static_cast<uint8_t>(static_cast<int32_t>(sum.s[k] * f));
    }
    return palette;
  }

 private:
  struct Node {
    std::array<uint32_t, 16> child{};  // 1 + the node or leaf index, 0 for none
  };
  struct Leaf {
    float w = 0, s[4] = {0, 0, 0, 0}, q = 0;
    uint8_t index = 255;
  };
  struct Box {
    std::array<int, 4> low, high;
  };

  // Reverses the five bits and spaces them four apart, so the top bit lands in the lowest group of
  // four: 16 gives 1, and 1 gives 0x10000.
  static uint32_t Spread(uint32_t v) {
    return (v >> 4 & 1) | (v >> 3 & 1) << 4 | (v >> 2 & 1) << 8 | (v >> 1 & 1) << 12 |
           (v & 1) << 16;
  }
  // Each group of four bits picks a child, channel 0 in its highest bit. {128, 0, 0, 0} gives the
  // key 8: child 8 at the root, then child 0 four times.
  static uint32_t Key(const uint8_t* c) {
    return Spread(c[0] >> 3) << 3 | Spread(c[1] >> 3) << 2 | Spread(c[2] >> 3) << 1 |
           Spread(c[3] >> 3);
  }
  uint32_t Descend(uint32_t key) {
    uint32_t node = 0;
    for (int level = 0; level < 4; ++level, key >>= 4) {
      // Indexes nodes_ again after each push_back, since a reference would not survive a
      // reallocation. The size after the push is the new index plus 1, the form child holds.
      if (nodes_[node].child[key & 15] == 0) {
        nodes_.push_back({});
        nodes_[node].child[key & 15] = static_cast<uint32_t>(nodes_.size());
      }
      node = nodes_[node].child[key & 15] - 1;
    }
    if (nodes_[node].child[key & 15] == 0) {
      leaves_.push_back({});
      nodes_[node].child[key & 15] = static_cast<uint32_t>(leaves_.size());
    }
    return nodes_[node].child[key & 15] - 1;
  }
  void Emit(uint32_t node, int levels, std::vector<uint8_t>& palette, uint32_t& next) {
    for (uint32_t r = 0; r < 16; ++r) {
      const uint32_t c = nodes_[node].child[r];
      if (c == 0) continue;
      // Above the last level children are nodes; at level 1 they are leaves.
      if (levels > 1) {
        Emit(c - 1, levels - 1, palette, next);
        continue;
      }
      Leaf& leaf = leaves_[c - 1];
      const float f = leaf.w > s_.threshold ? s_.palette / leaf.w : s_.threshold;
      for (int k = 0; k < 4; ++k)
        palette[4 * next + k] = static_cast<uint8_t>(static_cast<int32_t>(leaf.s[k] * f));
      leaf.index = static_cast<uint8_t>(next++);
    }
  }
  template <class Act>
  void Visit(uint32_t node, int level, std::array<int, 4> p, const Box& b, const Act& act) {
    // The cell starts at p and is 32 wide at the root, 1 at a leaf. At level 0 node is a leaf
    // index, and a cell of side 1 that overlaps the box is inside it, so nodes_ is not reached
    // with a leaf's number.
    const int side = 1 << level;
    bool inside = true;
    for (int k = 0; k < 4; ++k) {
      if (p[k] >= b.high[k] || b.low[k] >= p[k] + side) return;
      if (p[k] + side > b.high[k] || b.low[k] > p[k]) inside = false;
    }
    if (inside && level == 0) {
      act(leaves_[node]);
      return;
    }
    for (uint32_t r = 0; r < 16; ++r) {
      const uint32_t c = nodes_[node].child[r];
      if (c == 0) continue;
      std::array<int, 4> q = p;
      // Must match the channel order of Key: r = 8 at the root moves channel 0 to its upper half,
      // from 16.
      for (int k = 0; k < 4; ++k) q[k] += static_cast<int>(r >> (3 - k) & 1) << (level - 1);
      Visit(c - 1, level - 1, q, b, act);
    }
  }
  Leaf Sum(const Box& b) {
    Leaf sum;
    Visit(0, 5, {0, 0, 0, 0}, b, [&](Leaf& leaf) {
      sum.w = sum.w + leaf.w;
      for (int k = 0; k < 4; ++k) sum.s[k] = sum.s[k] + leaf.s[k];
      sum.q = sum.q + leaf.q;
    });
    return sum;
  }
  // The summed squared distance from the mean, not divided by the weight: 10 and 14 in one channel
  // give 296 - 576 / 2 = 8. The box must hold a leaf, as w is the divisor.
  float Variance(const Box& b) {
    const Leaf x = Sum(b);
    return x.q - (((x.s[3] * x.s[3] + x.s[2] * x.s[2]) + x.s[1] * x.s[1]) + x.s[0] * x.s[0]) / x.w;
  }
  static float Squared(const Leaf& x) {
    return ((x.s[2] * x.s[2] + x.s[3] * x.s[3]) + x.s[1] * x.s[1]) + x.s[0] * x.s[0];
  }
  // Tries cuts upwards along channel k. Since q is the same for any cut, the highest score leaves
  // the least variance in the two halves. For bytes 10, 10 and 200 (cells 1, 1 and 25) the cuts 2
  // to 25 all score 400 / 2 + 40000 / 1 = 40200, and the first, 2, is kept.
  float Maximize(const Box& b, int k, const Leaf& whole, int& cut) {
    cut = -1;
    float best = 0, previous = 0;
    for (int c = b.low[k]; c < b.high[k]; ++c) {
      Box half = b;
      half.high[k] = c;
      const Leaf h = Sum(half);
      Leaf o;
      o.w = whole.w - h.w;
      for (int j = 0; j < 4; ++j) o.s[j] = whole.s[j] - h.s[j];
      // Skips cuts with an empty side, which also keeps the division below from a zero weight.
      if (!(h.w > s_.threshold && o.w > s_.threshold)) continue;
      const float score = Squared(h) / h.w + Squared(o) / o.w;
      if (score > best) {
        best = score;
        cut = c;
        previous = score;
      } else if (score < previous) {
        // Stops at the first fall in score, so a higher peak further on is not looked for.
        break;
      } else {
        previous = score;
      }
    }
    return best;
  }
  bool Cut(Box& b, Box& second) {
    const Leaf whole = Sum(b);
    int cuts[4];
    float scores[4];
    for (int k = 0; k < 4; ++k) scores[k] = Maximize(b, k, whole, cuts[k]);
    int axis = -1;
    for (int k = 0; k < 4; ++k) {
      if (scores[k] > s_.threshold && (axis < 0 || scores[k] > scores[axis])) axis = k;
    }
    if (axis < 0 || cuts[axis] < 0) return false;
    // Copied before b is narrowed. Both halves share the cut value, and as high is excluded no
    // leaf falls in both. On failure neither box is touched.
    second = b;
    b.high[axis] = cuts[axis];
    second.low[axis] = cuts[axis];
    return true;
  }

  PaletteScales s_;
  std::vector<Node> nodes_;
  std::vector<Leaf> leaves_;
};

// A 32-bit picture of pixels x 4 bytes to count colours: the palette, then the indices.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> HostPalettise(
    const std::vector<uint8_t>& pixels, uint32_t count, const PaletteScales& s) {
  HostPaletteTree tree(s);
  // The size must be a multiple of 4, since Add reads four bytes from each start.
  for (size_t i = 0; i < pixels.size(); i += 4) tree.Add(&pixels[i]);
  std::vector<uint8_t> palette = tree.Build(count);
  std::vector<uint8_t> indices(pixels.size() / 4);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = tree.Lookup(&pixels[4 * i]);
  return {palette, indices};
}

}  // namespace qv::testing
