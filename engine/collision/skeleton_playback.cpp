/*
 * Plays keyframe animations on skeletons and combines the poses that result. A skeleton holds
 * three blocks of keyframes, one entry per node: the pose, the key before the current time and the
 * key after it. Moving forward replaces keys from the animation's array through the next_keyframe
 * cursor; moving back follows the keyframes' own links and clears the cursor, so that the next
 * step forward rebuilds the blocks from the start. The blend, add and copy functions work on the
 * pose block alone and leave time and cursor as they are.
 */
#include "engine/collision/skeleton_playback.h"

#include "engine/collision/rot_trans_keyframes.h"
#include "engine/core/guest_locals.h"
#include "engine/transforms/engine_float.h"
#include "symbols/engine/collision.h"

namespace qv::game {
namespace {

f32 TimeOf(const Env& g, u32 keyframe) {
  return g[Guest<Keyframe>{keyframe}].time();
}

// The pose entry i of a skeleton: block 0 with its own keyframe size.
u32 PoseOf(const Skeleton& s, u32 i) {
  return s.key_blocks() + i * static_cast<u32>(s32{s.keyframe_size()});
}

void RunCallbacks(Env& g, Guest<Skeleton> skeleton, bool time_due, bool looped) {
  const Skeleton s = g[skeleton];
  if (time_due && s.time_callback().Get()) {
    // A callback that returns 0 is removed and will not run again until it is set anew. The loop
    // callback is looked at after the time callback has returned.
    if (g.Call(s.time_callback().Get(), skeleton.address, s.time_callback_data().Get()) == 0) {
      s.time_callback() = SkeletonCallback{};
    }
  }
  if (looped && s.loop_callback().Get()) {
    if (g.Call(s.loop_callback().Get(), skeleton.address, s.loop_callback_data().Get()) == 0) {
      s.loop_callback() = SkeletonCallback{};
    }
  }
}

void Interpolate(Env& g, const Skeleton& s, f32 time) {
  const u32 n = static_cast<u32>(s32{s.node_count()});
  const KeyframeBlendFn interpolate = s.interpolate();
  for (u32 i = 0; i < n; ++i) {
    const u32 pose = KeyEntry(s, kPoseBlock, i);
    // A pose that already carries this time is kept, which saves the call when the time has not
    // moved.
    if (TimeOf(g, pose) != time) {
      g.Call(interpolate, pose, KeyEntry(s, kPreviousBlock, i), KeyEntry(s, kNextBlock, i), time);
    }
  }
}

// Passes every next key whose time lies strictly below the time, earliest first and the
// lowest node among equal times, taking the following keyframes from the array in order.
void Fetch(Env& g, const Skeleton& s, u32 size, f32 time) {
  const u32 n = static_cast<u32>(s32{s.node_count()});
  const Animation a = g[Guest<Animation>{s.animation()}];
  const u32 end = a.keyframes() + static_cast<u32>(s32{a.keyframe_count()}) * size;
  // Uses the caller's size while KeyEntry goes by the skeleton, so the two must agree or keys
  // would be read from the wrong place.
  const u32 next_block = s.key_blocks() + kNextBlock * n * size;
  for (;;) {
    f32 best_time = time;
    u32 best = n;
    for (u32 i = 0; i < n; ++i) {
      const f32 t = TimeOf(g, next_block + i * size);
      // Nothing in a fetched keyframe is checked against the node it goes to. The array must
      // therefore be sorted in the order of this choice, and a change to the tie rule would hand
      // keys to the wrong nodes.
      if (t < best_time) {
        best_time = t;
        best = i;
      }
    }
    const u32 fetch = s.next_keyframe();
    // A fetch past the array's end only follows invalid data; it stops there.
    if (best == n || fetch >= end) return;
    const u32 next = next_block + best * size;
    // The old next key must move to the previous block before the fetched one overwrites it.
    CopyGuest(g, KeyEntry(s, kPreviousBlock, best), next, size);
    CopyGuest(g, next, fetch, size);
    s.next_keyframe() = fetch + size;
  }
}

u32 Advance(Env& g, Guest<Skeleton> skeleton, f32 dt, u32 size) {
  const Skeleton s = g[skeleton];
  // A step of zero, below zero or NaN changes nothing and runs no callback.
  if (!(dt > 0.0f)) return 1;
  const f32 callback_time = s.callback_time();
  const Real before = Load(g, s.time());
  // Due when the step crosses the callback time from below: from 0.9 by 0.2 it passes 1.0. A step
  // that starts exactly on it does not count again.
  bool time_due = s.time() < callback_time && (before + Load(g, dt)).value() >= callback_time;
  bool looped = false;
  f32 time = (before + Load(g, dt)).Single();
  const Guest<Animation> animation{s.animation()};
  const f32 duration = g[animation].duration();
  // A time equal to the duration does not wrap. With a duration of 2, a step from 1.5 by 1 gives
  // 2.5, which wraps to 0.5.
  if (time > duration) {
    looped = true;
    // An animation of no length, or of one the time is too large to feel, never brings the
    // time down: it stays at the end instead of never leaving the wrap.
    do {
      const f32 wrapped = (Load(g, time) - Load(g, duration)).Single();
      time = wrapped < time ? wrapped : duration;
      // After a wrap the time has run up from the start again, so reaching the callback time
      // counts even if it lay behind the old time. Several wraps in one step still give one call.
      if (time >= callback_time) time_due = true;
    } while (time > duration);
    SkeletonSetAnimation(g, skeleton, animation);
  }
  // Must follow the wrap, because SkeletonSetAnimation sets the time back to 0.
  s.time() = time;
  // A cleared cursor means that the animation was rewound. SkeletonSetAnimation sets the cursor
  // again, so SkeletonSetTime plays forward from 0 and does not come back into this branch.
  if (s.next_keyframe() == 0) {
    SkeletonSetAnimation(g, skeleton, animation);
    SkeletonSetTime(g, skeleton, time);
  }
  // The keys must be brought around the new time before the poses are computed from them.
  Fetch(g, s, size, time);
  Interpolate(g, s, time);
  RunCallbacks(g, skeleton, time_due, looped);
  return 1;
}

}  // namespace

// Also the way back to the start on a loop, so it leaves the callbacks alone. The array begins
// with the first keyframes of the nodes, followed by their second ones, then the rest in the order
// of playback. For 3 nodes, entries 0 to 2 fill pose and previous, 3 to 5 fill next, and the
// cursor starts at entry 6.
u32 SkeletonSetAnimation(Env& g, Guest<Skeleton> skeleton, Guest<Animation> animation) {
  const Skeleton s = g[skeleton];
  const Animation a = g[animation];
  s.animation() = animation.address;
  s.time() = 0.0f;
  const KeyframeKind kind = g[a.kind().Get()];
  s.keyframe_size() = kind.keyframe_size().Get();
  s.to_matrix() = kind.to_matrix().Get();
  s.blend() = kind.blend().Get();
  s.interpolate() = kind.interpolate().Get();
  s.add() = kind.add().Get();
  // This n is a size in bytes, the length of one block, not the number of nodes.
  const u32 n = static_cast<u32>(s32{s.node_count()}) * static_cast<u32>(s32{kind.keyframe_size()});
  const u32 array = a.keyframes();
  CopyGuest(g, KeyEntry(s, kPoseBlock, 0), array, n);
  CopyGuest(g, KeyEntry(s, kPreviousBlock, 0), array, n);
  CopyGuest(g, KeyEntry(s, kNextBlock, 0), array + n, n);
  s.next_keyframe() = array + 2 * n;
  return 1;
}

u32 SkeletonAdvance(Env& g, Guest<Skeleton> skeleton, f32 dt) {
  return Advance(g, skeleton, dt, static_cast<u32>(s32{g[skeleton].keyframe_size()}));
}

u32 SkeletonAdvanceRotTrans(Env& g, Guest<Skeleton> skeleton, f32 dt) {
  // The fixed size is valid only for a skeleton whose keyframes have it, as Fetch steps through
  // the array by it.
  return Advance(g, skeleton, dt, kRotTransSize);
}

// Takes dt as a positive amount to go back.
u32 SkeletonRewind(Env& g, Guest<Skeleton> skeleton, f32 dt) {
  const Skeleton s = g[skeleton];
  const f32 callback_time = s.callback_time();
  const Real before = Load(g, s.time());
  // The mirror of the forward test: the start lies above the callback time and the end at or below
  // it.
  bool time_due = s.time() > callback_time && (before - Load(g, dt)).value() <= callback_time;
  bool looped = false;
  f32 time = (before - Load(g, dt)).Single();
  s.time() = time;
  const Guest<Animation> animation{s.animation()};
  if (time < 0.0f) {
    const f32 duration = g[animation].duration();
    // Nor back up: the time goes to the start.
    do {
      const f32 wrapped = (Load(g, time) + Load(g, duration)).Single();
      // With a duration of 2, a time of -0.5 becomes 1.5.
      time = wrapped > time ? wrapped : 0.0f;
    } while (time < 0.0f);
    SkeletonSetAnimation(g, skeleton, animation);
    // The blocks are rebuilt from the start and played up to the wrapped time, which leaves the
    // keys around it for the loop below.
    SkeletonAdvance(g, skeleton, time);
    // Going back past the start re-enters at the end, so a callback time above the new time was
    // passed: 1.8 is due when the time lands on 1.5.
    time_due = time_due || time < callback_time;
    looped = true;
  }
  const u32 n = static_cast<u32>(s32{s.node_count()});
  const u32 size = static_cast<u32>(s32{s.keyframe_size()});
  for (u32 i = 0; i < n; ++i) {
    const u32 previous = KeyEntry(s, kPreviousBlock, i);
    const u32 next = KeyEntry(s, kNextBlock, i);
    // A first keyframe has no previous one: its link is 0 or names itself, and the walk back
    // ends there, also when its time is above the time.
    u32 reached = 0;
    while (time < TimeOf(g, previous)) {
      const u32 link = g[Guest<Keyframe>{previous}].previous();
      if (link == 0 || link == reached) break;
      // Previous becomes next, then the linked keyframe becomes previous; the other order would
      // lose a key. With keys at 0, 1 and 2 and a time of 0.5, the pair (1, 2) becomes (0, 1).
      CopyGuest(g, next, previous, size);
      CopyGuest(g, previous, link, size);
      reached = link;
    }
    const u32 pose = KeyEntry(s, kPoseBlock, i);
    if (TimeOf(g, pose) != time) g.Call(s.interpolate().Get(), pose, previous, next, time);
  }
  // The cursor still points past keys that have just been undone, so it no longer fits the blocks;
  // 0 tells the next advance to rebuild them.
  s.next_keyframe() = 0;
  RunCallbacks(g, skeleton, time_due, looped);
  return 1;
}

// Goes through SkeletonAdvance or SkeletonRewind, so a jump can also run the callbacks it passes.
u32 SkeletonSetTime(Env& g, Guest<Skeleton> skeleton, f32 time) {
  const Skeleton s = g[skeleton];
  const Real d = Load(g, time) - Load(g, s.time());
  if (d.value() < 0.0) return SkeletonRewind(g, skeleton, (-d).Single());
  // With a usable cursor only the difference is played. Otherwise the animation restarts at 0 and
  // the whole time is the step.
  if (s.next_keyframe() != 0) return SkeletonAdvance(g, skeleton, d.Single());
  SkeletonSetAnimation(g, skeleton, Guest<Animation>{s.animation()});
  return SkeletonAdvance(g, skeleton, time);
}

Guest<Skeleton> SkeletonSetTimeCallback(Env& g, Guest<Skeleton> skeleton, SkeletonCallback fn,
                                        f32 time, u32 data) {
  const Skeleton s = g[skeleton];
  s.time_callback() = fn;
  s.callback_time() = time;
  s.time_callback_data() = data;
  return skeleton;
}

Guest<Skeleton> SkeletonSetLoopCallback(Env& g, Guest<Skeleton> skeleton, SkeletonCallback fn,
                                        u32 data) {
  const Skeleton s = g[skeleton];
  s.loop_callback() = fn;
  s.loop_callback_data() = data;
  return skeleton;
}

u32 SkeletonCopyPose(Env& g, Guest<Skeleton> destination, Guest<Skeleton> source) {
  const Skeleton d = g[destination];
  // The length comes from the destination, so the source needs at least as many pose bytes.
  const u32 bytes =
      static_cast<u32>(s32{d.node_count()}) * static_cast<u32>(s32{d.keyframe_size()});
  CopyGuest(g, d.key_blocks(), g[source].key_blocks(), bytes);
  return 1;
}

// The function of the output skeleton is used for the nodes, so the inputs must hold keyframes of
// the same kind.
u32 SkeletonBlend(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2,
                  f32 alpha) {
  const Skeleton o = g[out];
  const Skeleton a = g[in1];
  const Skeleton b = g[in2];
  const u32 n = static_cast<u32>(s32{o.node_count()});
  for (u32 i = 0; i < n; ++i)
    g.Call(o.blend().Get(), PoseOf(o, i), PoseOf(a, i), PoseOf(b, i), alpha);
  return 1;
}

u32 SkeletonAdd(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2) {
  const Skeleton o = g[out];
  const Skeleton a = g[in1];
  const Skeleton b = g[in2];
  const u32 n = static_cast<u32>(s32{o.node_count()});
  for (u32 i = 0; i < n; ++i) g.Call(o.add().Get(), PoseOf(o, i), PoseOf(a, i), PoseOf(b, i));
  return 1;
}

// Nodes are counted as in the full skeleton, and a sub-skeleton's entry is that number less its
// first node. An output that is a sub-skeleton needs both inputs to cover its range, since an
// index below an input's first node would wrap.
u32 SkeletonBlendPartial(Env& g, Guest<Skeleton> out, Guest<Skeleton> in1, Guest<Skeleton> in2,
                         f32 alpha) {
  const Skeleton o = g[out];
  const Skeleton a = g[in1];
  const Skeleton b = g[in2];
  const KeyframeBlendFn blend = o.blend();
  const u32 size = static_cast<u32>(s32{o.keyframe_size()});
  const auto first = [](const Skeleton& s) {
    return (s.flags() & kSkeletonSub) != 0 ? static_cast<u32>(s32{s.first_node()}) : 0u;
  };
  const auto count = [](const Skeleton& s) { return static_cast<u32>(s32{s.node_count()}); };
  if ((o.flags() & kSkeletonSub) != 0) {
    const u32 f = first(o);
    for (u32 k = f; k < f + count(o); ++k) {
      // With the output starting at node 4, a whole first input and a second one starting at 2, k
      // = 4 reads entries 4 and 2 and writes entry 0.
      g.Call(blend, PoseOf(o, k - f), PoseOf(a, k - first(a)), PoseOf(b, k - first(b)), alpha);
    }
    return 1;
  }
  // One input covers a range of the nodes: the other gives the rest as it is.
  const bool first_partial = (a.flags() & kSkeletonSub) != 0;
  const Skeleton& part = first_partial ? a : b;
  const Skeleton& whole = first_partial ? b : a;
  const u32 f = static_cast<u32>(s32{part.first_node()});
  const u32 end = f + count(part);
  for (u32 k = 0; k < count(o); ++k) {
    // For ten nodes and a part of 3 nodes from node 4, nodes 4 to 6 are blended and the others
    // copied.
    if (k < f || k >= end) {
      CopyGuest(g, PoseOf(o, k), PoseOf(whole, k), size);
    } else if (first_partial) {
      g.Call(blend, PoseOf(o, k), PoseOf(a, k - f), PoseOf(b, k), alpha);
    } else {
      // The inputs keep their order in both branches, so alpha means the same whichever of them is
      // the partial one.
      g.Call(blend, PoseOf(o, k), PoseOf(a, k), PoseOf(b, k - f), alpha);
    }
  }
  return 1;
}

u32 SkeletonAddPartial(Env& g, Guest<Skeleton> out, Guest<Skeleton> base, Guest<Skeleton> delta) {
  const Skeleton o = g[out];
  const Skeleton b = g[base];
  const Skeleton d = g[delta];
  const u32 f = static_cast<u32>(s32{d.first_node()});
  const bool sub = (o.flags() & kSkeletonSub) != 0;
  const u32 n = static_cast<u32>(s32{d.node_count()});
  for (u32 j = 0; j < n; ++j) {
    // The base is indexed as a full skeleton, and a whole output likewise; its nodes outside the
    // delta's range are not written.
    g.Call(o.add().Get(), PoseOf(o, sub ? j : f + j), PoseOf(b, f + j), PoseOf(d, j));
  }
  return 1;
}

// Gives the index, not the id; the first match wins if an id occurs twice, and -1 means none.
s32 SkeletonFindNode(Env& g, Guest<Skeleton> skeleton, s32 id) {
  const Skeleton s = g[skeleton];
  const s32 n = s.node_count();
  for (s32 i = 0; i < n; ++i) {
    if (g[Guest<SkeletonNode>{NodeAt(s, static_cast<u32>(i))}].id() == id) return i;
  }
  return -1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SkeletonSetAnimation),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAdvance),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAdvanceRotTrans),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonRewind),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonSetTime),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonSetTimeCallback),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonSetLoopCallback),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonCopyPose),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonBlend),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAdd),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonBlendPartial),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonAddPartial),
    QV_SYMBOL_ROW(Cdecl, game::SkeletonFindNode),
};

}  // namespace
}  // namespace qv::game
