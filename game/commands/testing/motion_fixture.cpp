/*
 * Sets up the guest world in which children and their movers are stepped: a root with its
 * managers, constants planted in the image, and fakes around the motion code. A test adds children
 * with AddChild, gives them movers with AddMover and Segment, sets the time with Clock, runs the
 * code and reads the calls back through Lines. Fakes that answer a question take the answer from
 * members such as path_length, animation_time, in_view and voice_given, which a test may change
 * between calls. Records have to be planted before children are added, since AddChild links into
 * the owner made in SetUp.
 */
#include "game/commands/testing/motion_fixture.h"

#include <cstdio>

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;

}  // namespace

// No padding: 0x2000001 prints as 2000001 and zero as 0, unlike Hex of the child-list fixture.
std::string HexWord(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Prints six significant digits and drops trailing zeros, so 3.0f is 3 and 0.25f is 0.25. Small
// rounding differences vanish from the log, and so do real differences beyond the sixth digit.
std::string FloatText(f32 v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

std::string At(Point p) {
  return FloatText(p.x) + "," + FloatText(p.y) + "," + FloatText(p.z);
}

void MotionFixture::SetUp() {
  GameFixture::SetUp();
  PlantGameData(std::vector<GameDatum>{
      DatumF32(0x2BAD78, kClockDivisor, "the clock divisor"),
      DatumF32(0x2BAE60, kSoundFactor, "the sound's time factor"),
      DatumF32(0x2BAC90, kSoundWindow, "the trigger window"),
      DatumF32(0x2B9B28, kNoStop, "no stop phase"),
      DatumF32(0x2B9BD4, kRunOnce, "the stop phase of a loop run once"),
      DatumF32(0x2B9B30, kFloor, "the floor of a backward run"),
      DatumF32(0x2BA028, kBoxDivisor, "the box divisor"),
      DatumF32(0x2BAD7C, kMarginOffset, "the margin clamp's offset"),
      DatumF32(0x2B97BC, kCentreFactor, "the probe's centre factor"),
      DatumF32(0x2B9B2C, 2.0f, "the sweep step"),
      DatumF32(0x2BAC88, 3.0f, "the sweep's rise"),
      DatumWords(0x32FE30, {1}, "the level number"),
  });
  Env g = env();
  // A global byte of the image and not a field of a planted record, so it is given a known start
  // here.
  g.Store<u8>(kMoverPlacementCounter, 0);
  root = PlantRecord<WorldRoot>().address;
  // Publishes the root for code that looks it up through the global pointer; the root's own fields
  // are filled in further down, before any guest routine runs.
  g.Store<u32>(kWorldRootPointer.address, root);
  owner = PlantRecord<ChildListOwner>().address;
  table = Allocate(64);
  view = Allocate(256);
  // A marker with no memory behind it: GetMember48 hands it out and CameraTestSphere compares it,
  // and neither reads through it.
  camera = 0xCA0000;
  paths = Allocate(64);
  levels = Allocate(64);
  path_entry = Allocate(64);
  level_position = Allocate(16);
  const WorldRoot r = g[Guest<WorldRoot>{root}];
  r.object_table() = Guest<ObjectTable>{table};
  r.child_list_owner() = Guest<ChildListOwner>{owner};
  r.camera_holder() = Guest<CameraController>{view};
  r.path_list() = Guest<EntryList>{paths};
  r.level_objects() = Guest<LevelObjectManager>{levels};

  // Has to be a named object so that it lasts until SetUp returns and spans every Keep below; a
  // temporary would end on this line.
  const FakeBatch batch(*this);
  auto add = [this](const std::string& line) { log.push_back(line); };
  Keep(new Fake<u32(u32), kThis>(sym::game::ChildListFirst.address, [this](Env& e, u32 self) {
    return e[Guest<ChildListOwner>{self}].first_child();
  }));
  // Offset 240 is the link to the next child, read raw here and in the search below, so both
  // follow the chain that AddChild builds.
  Keep(new Fake<u32(u32, u32), kThis>(sym::game::ChildListNext.address,
                                      [](Env& e, u32, u32 c) { return e.Load<u32>(c + 240); }));
  // Compares the word at offset 0, the id, and gives 0 when the chain ends without a match. If two
  // children share an id, the one added first is found.
  Keep(new Fake<u32(u32, u32), kThis>(sym::game::ChildListFindById.address,
                                      [](Env& e, u32 self, u32 id) {
                                        u32 c = e[Guest<ChildListOwner>{self}].first_child();
                                        while (c != 0 && e.Load<u32>(c) != id) {
                                          c = e.Load<u32>(c + 240);
                                        }
                                        return c;
                                      }));
  Keep(new Fake<u32(u32), kThis>(sym::game::GetMember48.address, [this](u32 self) {
    EXPECT_EQ(self, view);
    return camera;
  }));
  // Expects the entry that AddMover stores in the mover, so a test that puts another entry there
  // fails here.
  Keep(new Fake<f64(u32, u32), kThis>(sym::game::PathEntryGetLength.address,
                                      [this](u32 self, u32 entry) {
                                        EXPECT_EQ(self, paths);
                                        EXPECT_EQ(entry, path_entry);
                                        return f64{path_length};
                                      }));
  Keep(new Fake<u32(u32, u32, f32, u32), kThis>(sym::game::PathEntryGetFrame.address,
                                                [this, add](Env& e, u32, u32, f32 phase, u32 out) {
                                                  // Logged before path_samples is looked at, so a
                                                  // refused sample still leaves its line.
                                                  add("Frame " + FloatText(phase));
                                                  // A refusal returns 0 and leaves the output matrix
                                                  // as the caller had it.
                                                  if (!path_samples) return 0u;
                                                  // Fills the output as an unrotated matrix: ones at
                                                  // byte offsets 0, 20 and 40, an integer word at 12,
                                                  // and the path's point for this phase at 48. The
                                                  // clearing has to come first, since the later stores
                                                  // cover just some of the words.
                                                  for (u32 i = 0; i < 16; ++i)
                                                    e.Store<f32>(out + 4 * i, 0.0f);
                                                  e.Store<f32>(out, 1.0f);
                                                  e.Store<u32>(out + 12, 0x20003);
                                                  e.Store<f32>(out + 20, 1.0f);
                                                  e.Store<f32>(out + 40, 1.0f);
                                                  Write(out + 48, PathPoint(phase));
                                                  return 1u;
                                                }));
  // Gives the same length as PathEntryGetLength, so code that asks by either route sees one path.
  Keep(new Fake<f64(u32, u32), kThis>(sym::game::EntryGetFloats.address,
                                      [this](u32, u32) { return f64{path_length}; }));
  // Returns the output address it was given, which lets the caller read the point through the
  // result.
  Keep(new Fake<u32(u32, u32, f32, u32), kThis>(sym::game::EntryOperationA.address,
                                                [this, add](u32, u32 id, f32 t, u32 out) {
                                                  add("Point " + HexWord(id) + " " + FloatText(t));
                                                  Write(out, PathPoint(t));
                                                  return out;
                                                }));
  // The sphere is three centre floats followed by the radius, which is expected to be 100 on each
  // call. The verdict comes from in_view, which is given the centre, so a test can make visibility
  // depend on position; the log shows x alone.
  Keep(new Fake<u32(u32, u32), kPlain>(sym::game::CameraTestSphere.address,
                                       [this](Env& e, u32 c, u32 sphere) {
                                         EXPECT_EQ(c, camera);
                                         EXPECT_EQ(e.Load<f32>(sphere + 12), 100.0f);
                                         const Point p = Read(sphere);
                                         log.push_back("View " + FloatText(p.x));
                                         return in_view(p);
                                       }));
  // The three axis parts are printed without a gap, so a turn of 90 about (0,1,0) with operation 1
  // logs as "Rotate 010 90 1". The matrix comes back unturned, so positions in later lines do not
  // reflect the rotation.
  Keep(new Fake<u32(u32, u32, f32, u32), kPlain>(
      sym::game::MatrixRotate.address, [add](Env& e, u32 m, u32 axis, f32 angle, u32 op) {
        add("Rotate " + FloatText(e.Load<f32>(axis)) + FloatText(e.Load<f32>(axis + 4)) +
            FloatText(e.Load<f32>(axis + 8)) + " " + FloatText(angle) + " " + HexWord(op));
        return m;
      }));
  Keep(new Fake<f64(u32, u32), kThis>(sym::game::HandleGetAnimationTime.address,
                                      [this](u32 self, u32) {
                                        EXPECT_EQ(self, table);
                                        return f64{animation_time};
                                      }));
  Keep(new Fake<u32(u32, u32, u32), kThis>(sym::game::HandleSetAnimationModes.address,
                                           [add](u32, u32 h, u32 modes) {
                                             add("Modes " + HexWord(h) + " " + HexWord(modes));
                                             return 1u;
                                           }));
  Keep(new Fake<void(u32, u32), kThis>(sym::game::HandleStopAnimation.address,
                                       [add](u32, u32 h) { add("Stop " + HexWord(h)); }));
  Keep(new Fake<void(u32, u32), kThis>(sym::game::HandlePauseAnimation.address,
                                       [add](u32, u32 h) { add("Pause " + HexWord(h)); }));
  Keep(new Fake<u32(u32, u32, u32), kThis>(sym::game::HandleSetAnimation.address,
                                           [add](u32, u32 h, u32 clip) {
                                             add("Clip " + HexWord(h) + " " + HexWord(clip));
                                             return 1u;
                                           }));
  Keep(new Fake<void(u32, u32, u32), kThis>(
      sym::game::HandleResumeAnimation.address,
      [add](u32, u32 h, u32 restart) { add("Resume " + HexWord(h) + " " + HexWord(restart)); }));
  Keep(new Fake<u32(u32, u32, u32, u32), kThis>(
      sym::game::HandleSetInWorld.address, [add](u32, u32 h, u32 in, u32 keep) {
        add("InWorld " + HexWord(h) + " " + HexWord(in) + " " + HexWord(keep));
        return 1u;
      }));
  // Knows the handles registered through ObjectMatrix and gives 0 for others. The matrix is handed
  // out by address, so what the code writes into it stays visible to the test.
  Keep(new Fake<u32(u32, u32), kThis>(sym::game::HandleGetMatrix.address, [this](u32, u32 h) {
    for (const auto& [handle, m] : object_matrices) {
      if (handle == h) return m;
    }
    return 0u;
  }));
  // Logs the position but does not copy the matrix, so HandleGetMatrix keeps answering with the
  // old one unless the test updates it.
  Keep(new Fake<u32(u32, u32, u32), kThis>(sym::game::HandleSetMatrix.address,
                                           [this, add](u32 self, u32 h, u32 m) {
                                             EXPECT_EQ(self, table);
                                             const Point p = Read(m + 48);
                                             add("SetMatrix " + HexWord(h) + " " + FloatText(p.x) +
                                                 "," + FloatText(p.y) + "," + FloatText(p.z));
                                             return 1u;
                                           }));
  // Two ids, 0x7000005 and 0x7000006, lead to the same level object, and any other id is not
  // found. The id in the log line is what tells the two apart.
  Keep(new Fake<u32(u32, u32), kThis>(
      sym::game::LevelObjectFindById.address, [this, add](u32 self, u32 id) {
        EXPECT_EQ(self, levels);
        add("LevelFind " + HexWord(id));
        return id == 0x7000005 || id == 0x7000006 ? level_object : 0u;
      }));
  // Hands out the fixture's own vector. The move and set fakes below log without changing it, so
  // the object stays where the test put it.
  Keep(
      new Fake<u32(u32, u32), kThis>(sym::game::LevelObjectGetPosition.address, [this](u32, u32 o) {
        EXPECT_EQ(o, level_object);
        return level_position;
      }));
  Keep(new Fake<void(u32, u32, u32), kThis>(sym::game::LevelObjectMove.address,
                                            [this, add](u32, u32 o, u32 v) {
                                              const Point p = Read(v);
                                              add("LevelMove " + HexWord(o) + " " + FloatText(p.x) +
                                                  "," + FloatText(p.y) + "," + FloatText(p.z));
                                            }));
  Keep(new Fake<void(u32, u32, u32), kThis>(sym::game::LevelObjectSetTransform.address,
                                            [this, add](u32, u32 o, u32 v) {
                                              const Point p = Read(v);
                                              add("LevelSet " + HexWord(o) + " " + FloatText(p.x) +
                                                  "," + FloatText(p.y) + "," + FloatText(p.z));
                                            }));
  Keep(new Fake<u32(u32), kPlain>(sym::game::SimBodyZeroVectorThunk.address, [add](u32 o) {
    add("ZeroVector " + HexWord(o));
    return o;
  }));
  // Logs the distance from the record to the position and not the two addresses, which can vary: a
  // position 0x30 bytes into its record gives "Sound 30".
  Keep(new Fake<u32(u32, u32), kPlain>(sym::game::UpdateSoundSource.address,
                                       [this, add](u32 record, u32 at) {
                                         add("Sound " + HexWord(at - record));
                                         return voice_given;
                                       }));
  // Answers with all ones, the same word AddChild puts in a child's voice.
  Keep(new Fake<u32(u32, u32), kPlain>(sym::game::StopSoundHandle.address, [add](u32, u32 cue) {
    add("StopSound " + HexWord(cue));
    return 0xFFFFFFFFu;
  }));
  Keep(new Fake<void(u32, u32), kPlain>(sym::game::PlaySoundCue.address, [add](u32 cue, u32 value) {
    add("Cue " + HexWord(cue) + " " + HexWord(value));
  }));
  Keep(new Fake<void(u32, u32), kPlain>(
      sym::game::PlayLevelSoundAt.address, [this, add](u32 at, u32 selector) {
        const Point p = Read(at);
        add("LevelSound " + FloatText(p.x) + " " + HexWord(selector));
      }));
  Keep(new Fake<void(u32, u32, u32), kPlain>(
      sym::game::StartRumble.address, [add](u32 a, u32 b, u32 count) {
        add("Rumble " + HexWord(a) + " " + HexWord(b) + " " + HexWord(count));
      }));
  Keep(new Fake<void(), kPlain>(sym::game::StopAllRumble.address, [add]() { add("StopRumble"); }));
}

void MotionFixture::TearDown() {
  // The fakes go before the base is torn down, so none outlives the world it was registered in.
  fakes_.clear();
  GameFixture::TearDown();
}

// Links the new child at the tail, so the code meets children in the order of the calls. Ids are
// not checked for repeats.
u32 MotionFixture::AddChild(u32 id, u32 target) {
  const u32 c = PlantRecord<ChildListNode>().address;
  const ChildListNode n = N(c);
  n.id() = id;
  n.target() = target;
  // These three fields start as all ones and not zero, because zero could be taken for a real
  // voice, time or cue.
  V(c).voice() = 0xFFFFFFFF;
  V(c).sound_start() = 0xFFFFFFFF;
  V(c).start_cue() = 0xFFFFFFFF;
  // last_child_ saves walking the list and must stay the true tail; a child that a test links
  // behind it by hand would be cut off by the next AddChild.
  if (last_child_ == 0) {
    env()[Guest<ChildListOwner>{owner}].first_child() = c;
  } else {
    N(last_child_).next() = c;
  }
  last_child_ = c;
  return c;
}

// Gives the child a mover that runs forward with no stop phase, so a test changes just what it is
// about. A second call for the same child replaces the mover in the child and leaves the first
// block unlinked.
u32 MotionFixture::AddMover(u32 child, u32 flags, u32 end_behaviour) {
  const u32 m = Allocate(ChildMover::kSize);
  const ChildListNode n = N(child);
  n.has_mover() = 1;
  n.mover() = m;
  const ChildMover v = env()[Guest<ChildMover>{m}];
  v.path_id() = 0x8000001;
  v.flags() = flags;
  v.end_behaviour() = end_behaviour;
  // The current and the initial direction start equal; a test of a mover under way in reverse has
  // to change them separately.
  v.direction() = 1;
  v.initial_direction() = 1;
  v.stop_phase() = kNoStop;
  v.path_entry() = path_entry;
  // Each of the three segments covers the whole run from 0 to 1 at speed 1, so whichever one is in
  // use gives the same motion until Segment alters it.
  for (u32 i = 0; i < 3; ++i) Segment(child, i, 0.0f, 1.0f, 1.0f, 0);
  return m;
}

// Needs AddMover first, because the segment is found through the child's mover. Indices 0 to 2 are
// the ones AddMover fills.
void MotionFixture::Segment(u32 child, u32 index, f32 start, f32 end, f32 speed, u32 mode) {
  const MoverSegment s = MoverSegmentAt(env(), N(child).mover(), index);
  s.start_phase() = start;
  s.end_phase() = end;
  s.speed() = speed;
  s.mode_index() = mode;
}

// The current time comes first: Clock(300, 100) makes a step of 200. The order is not checked, so
// swapped arguments would make time run backward.
void MotionFixture::Clock(u32 now, u32 before) {
  const WorldRoot r = env()[Guest<WorldRoot>{root}];
  r.time() = now;
  r.previous_time() = before;
}

// Registers 64 bytes, sixteen floats, for the handle and leaves filling them to the test. A second
// call for one handle adds another entry, but lookups stop at the first, so the new matrix would
// go unseen.
u32 MotionFixture::ObjectMatrix(u32 handle) {
  const u32 m = Allocate(64);
  object_matrices.emplace_back(handle, m);
  return m;
}

// Returns the matching lines in log order; an empty prefix returns the whole log.
std::vector<std::string> MotionFixture::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    // Searching backward from position 0 can match at the start alone, which makes this a prefix
    // test. End the prefix with a space where names overlap: "Stop" also picks up StopSound and
    // StopRumble lines, "Stop " does not.
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

}  // namespace qv::game::testing
