/*
 * Plays a movie from start to end inside PlayMovie, which opens the decoder, polls in a loop and
 * tears the playback down before it returns. A decode step leaves at most one new frame in the
 * decode texture and queues sound packets. The loop asks whether the waiting frame is due, copies
 * it to an overlay texture and then decodes the next, so a frame is copied out before the decoder
 * can overwrite it. The packet status words are shared with the sound stream and tell which buffer
 * slots are free. MoviePlayerInit has to supply the sound object and the packet buffer first, and
 * MoviePlayerShutdown expects decoder and stream to be closed.
 */
#include "game/shell/movie_player.h"

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/library_entries.h"
#include "game/records/pad_slot.h"
#include "game/records/shell.h"
#include "game/shell/console_wrappers.h"
#include "symbols/game/audio.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The pad manager's words are the controller table's.
constexpr u32 kSkipButtons = kPadStart | kPadA;

// Slots of the decoder's and the stream's virtual tables.
constexpr u32 kRelease = 1;
constexpr u32 kDecoderTimes = 7;
constexpr u32 kDecoderVideoFormat = 8;
constexpr u32 kDecoderSoundFormat = 9;
constexpr u32 kDecoderProcess = 11;
constexpr u32 kStreamSubmit = 4;
constexpr u32 kStreamEndOfData = 5;

constexpr u32 kPacketBufferSize = MoviePlayer::kPacketSlots * MoviePlayer::kPacketSize;
constexpr u32 kYuy2 = 0x24;
constexpr u32 kClearAll = 0xF3;
constexpr u32 kOverlayTop = 60;
constexpr u32 kOverlayRight = 640;
constexpr u32 kOverlayBottom = 420;

// Word n of the virtual table the interface's first word points to, the interface first.
template <class... A>
u32 Virtual(Env& g, u32 object, u32 slot, A... args) {
  // Slots are word indexes: slot 11 is read 44 bytes into the table.
  const u32 function = g.Load<u32>(g.Load<u32>(object) + 4 * slot);
  return g.Call(GuestFn<u32(u32, A...), Convention::kStdcall>{function}, object, args...);
}

void Check(Env& g, bool condition) {
  GuestAssert(g, condition, 0, 0, 0, 0);
}

// The decoder's and the stream's six-word packet record.
struct MediaPacket : GuestRecord<24> {
  auto buffer() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  auto produced() const { return Field<u32, 8>(); }
  auto status() const { return Field<u32, 12>(); }
  auto context() const { return Field<u32, 16>(); }
  auto timestamp() const { return Field<u32, 20>(); }
};

// The produced, status and timestamp words hold guest addresses to write results to, not the
// results; 0 is passed where no result is wanted.
void FillPacket(const MediaPacket& p, u32 buffer, u32 size, u32 produced, u32 status,
                u32 timestamp) {
  p.buffer() = buffer;
  p.size() = size;
  p.produced() = produced;
  p.status() = status;
  p.context() = 0;
  p.timestamp() = timestamp;
}

// The locals of a decode step, below the frame's object word.
struct DecodeLocals : GuestRecord<120> {
  auto sound() const { return Field<MediaPacket, 0>(); }
  auto video() const { return Field<MediaPacket, 24>(); }
  auto submitted() const { return Field<MediaPacket, 48>(); }
  auto sound_bytes() const { return Field<u32, 72>(); }
  auto sound_status() const { return Field<u32, 76>(); }
  auto sound_time() const { return Field<s64, 80>(); }
  auto video_bytes() const { return Field<u32, 88>(); }
  auto video_status() const { return Field<u32, 92>(); }
  auto video_time() const { return Field<s64, 96>(); }
  auto slot() const { return Field<u32, 104>(); }
};

struct PlayLocals : GuestRecord<104> {
  auto preroll() const { return Field<s64, 0>(); }
  auto locked() const { return Field<u32[2], 8>(); }  // pitch, pixels
  auto descriptor() const { return Field<u32[6], 16>(); }
  auto video_info() const { return Field<u32[5], 40>(); }
  auto source() const { return Field<u32[4], 60>(); }
  auto destination() const { return Field<u32[4], 76>(); }
};

template <class Locals>
Locals LocalsOf(Env& g, const GuestFrame& frame) {
  return g[Guest<Locals>{frame.Local(Locals::kSize + 4, Locals::kSize)}];
}

}  // namespace

u32 MoviePlayerInit(Env& g, Guest<MoviePlayer> self, u32 device) {
  const MoviePlayer p = g[self];
  Check(g, device != 0);
  p.device() = device;
  DeviceAddRef(g);
  if (g.Call(sym::game::SdkDirectSoundCreate, 0, p.sound().Address(), 0) < 0) return kMovieFailed;
  Check(g, p.sound() != 0);
  SoundAddRef(g, p.sound());
  p.packet_buffer() = g.Call(sym::game::CrtOperatorNew, kPacketBufferSize);
  Check(g, p.packet_buffer() != 0);
  // Any status other than kPending counts as free, so 0 opens every slot.
  for (u32 i = 0; i < MoviePlayer::kPacketSlots; ++i) p.packet_status()[i] = 0;
  return 0;
}

u32 PlayMovie(Env& g, Guest<MoviePlayer> self, u32 path) {
  const MoviePlayer p = g[self];
  GuestFrame frame(g, self.address, PlayLocals::kSize);
  const PlayLocals l = LocalsOf<PlayLocals>(g, frame);

  const s32 created =
      g.Call(sym::game::SdkMovieDecoderCreate, path, 0, 1, 0, p.decoder().Address());
  if (created < 0) return static_cast<u32>(created);
  Virtual(g, p.decoder(), kDecoderVideoFormat, p.video_format().Address());
  Virtual(g, p.decoder(), kDecoderSoundFormat, p.sound_format().Address());
  Virtual(g, p.decoder(), kDecoderTimes, p.duration().Address(), l.preroll().Address());
  // Subtracted unsigned so that an overflow wraps instead of being undefined; 0x100000000 less a
  // preroll of 1 gives 0xFFFFFFFF.
  p.duration() =
      static_cast<s64>(static_cast<u64>(s64{p.duration()}) - static_cast<u64>(s64{l.preroll()}));
  g.Call(sym::game::AudioMovieStart);

  DeviceCreateTexture(g, p.width(), p.height(), 0, 0, kYuy2, 0, p.decode_texture().Address());
  TextureLockRect(g, p.decode_texture(), 0, l.locked().Address(), 0, 0);
  // The address is used beyond the lock: decode steps write frames there and MovieShowFrame copies
  // from it for the whole playback.
  p.decode_pixels() = l.locked()[1];
  TextureUnlockRect(g, p.decode_texture(), 0);
  p.frame_time() = 0;

  const auto d = l.descriptor();
  d[0] = 0;
  d[1] = MoviePlayer::kPacketSlots;
  d[2] = p.sound_format().Address();
  d[3] = 0;
  d[4] = 0;
  d[5] = 0;
  g.Call(sym::game::SdkDirectSoundCreateStream, d.Address(), p.stream().Address());
  // Paused before the first decode step, so sound queued by that step waits until MovieShowFrame
  // resumes the stream with the first picture.
  StreamPause(g, p.stream(), 1);
  p.first_frame() = 1;
  // Stays 0 until the first frame is shown, so up to then MovieFrameDue measures from the clock's
  // zero.
  p.start_time() = 0;

  MovieDecodeStep(g, self);

  MoviePlayerGetVideoInfo(g, self, l.video_info().Address());
  for (u32 i = 0; i < 2; ++i) {
    DeviceCreateTexture(g, l.video_info()[0], l.video_info()[1], 1, 0, kYuy2, 0,
                        p.overlay_textures()[i].Address());
    TextureGetSurfaceLevel(g, p.overlay_textures()[i], 0, p.overlay_surfaces()[i].Address());
  }
  p.overlay_index() = 0;
  const auto source = l.source();
  source[0] = 0;
  source[1] = 0;
  source[2] = l.video_info()[0];
  source[3] = l.video_info()[1];
  const auto destination = l.destination();
  destination[0] = 0;
  destination[1] = kOverlayTop;
  destination[2] = kOverlayRight;
  destination[3] = kOverlayBottom;

  DeviceClear(g, 0, 0, kClearAll, 0, 1.0f, 0);
  DevicePresent(g, 0, 0, 0, 0);
  DeviceOverlaySwitch(g, 1);

  for (;;) {
    if (MovieFrameDue(g, self) != 0) {
      const u32 index = p.overlay_index();
      MovieShowFrame(g, self, p.overlay_textures()[index]);
      DeviceUpdateOverlay(g, p.overlay_surfaces()[index], source.Address(), destination.Address(),
                          0, 0);
      // The step writes over the decode texture, so it has to follow the copy. A 1 ends playback;
      // a 0 without a new frame leaves frame_time as it was, and the same picture is due again.
      if (MovieDecodeStep(g, self) == 1) break;
      p.overlay_index() = p.overlay_index() ^ 1;
    }
    const u32 manager = g[CurrentShell(g)].pad_manager().Get().address;
    if (manager != 0 && p.skip_lock() == 0) {
      g.Call(sym::game::PadManagerPoll, manager);
      const u32 buttons = g.Call(sym::game::PadManagerHeldButtons, manager);
      g[CurrentShell(g)].held_buttons() = buttons;
      if ((buttons & kSkipButtons) != 0) break;
    }
  }

  // The overlay is switched off before its surfaces are released, and each surface goes before its
  // texture.
  DeviceWaitVerticalBlank(g);
  DeviceOverlaySwitch(g, 0);
  for (u32 i = 0; i < 2; ++i) {
    ResourceRelease(g, p.overlay_surfaces()[i]);
    ResourceRelease(g, p.overlay_textures()[i]);
  }
  MoviePlayerClose(g, self);
  return 0;
}

void MoviePlayerShutdown(Env& g, Guest<MoviePlayer> self) {
  const MoviePlayer p = g[self];
  // Both are 0 once MoviePlayerClose has run, which PlayMovie calls itself after playback.
  Check(g, p.decoder() == 0);
  Check(g, p.stream() == 0);
  if (p.sound() != 0) SoundRelease(g, p.sound());
  if (p.packet_buffer() != 0) g.Call(sym::game::CrtOperatorDelete, u32{p.packet_buffer()});
}

// Zeroes each handle after its release, so a second call finds nothing to do. The overlay textures
// are not covered here; PlayMovie releases them itself.
u32 MoviePlayerClose(Env& g, Guest<MoviePlayer> self) {
  const MoviePlayer p = g[self];
  if (p.decoder() != 0) {
    Virtual(g, p.decoder(), kRelease);
    p.decoder() = 0;
  }
  if (p.decode_texture() != 0) {
    ResourceRelease(g, p.decode_texture());
    p.decode_texture() = 0;
  }
  if (p.stream() != 0) {
    // A skip can come before the first frame is shown, with the stream still paused from
    // PlayMovie.
    StreamPause(g, p.stream(), 0);
    Virtual(g, p.stream(), kRelease);
    p.stream() = 0;
  }
  return 0;
}

void MoviePlayerGetVideoInfo(Env& g, Guest<MoviePlayer> self, u32 out) {
  const MoviePlayer p = g[self];
  Check(g, p.decoder() != 0);
  // Copies 20 bytes, so out needs that much room; the first two words are the width and height.
  GuestMemcpy(g, out, p.video_format().Address(), p.video_format().Size());
}

u32 MovieFrameDue(Env& g, Guest<MoviePlayer> self) {
  const MoviePlayer p = g[self];
  Check(g, p.decoder() != 0);
  g.Call(sym::game::SdkDirectSoundDoWork);
  GuestFrame frame(g, self.address, 8);
  const u32 now = frame.Local(12, 8);
  SoundGetTime(g, p.sound(), now);
  // Time since the start mark: with start_time 1000 and frame_time 2000, the frame is due from a
  // clock reading of 3000 on.
  const s64 elapsed = static_cast<s64>(g.Load<u64>(now) - static_cast<u64>(s64{p.start_time()}));
  return elapsed >= s64{p.frame_time()} ? 1 : 0;
}

u32 MovieShowFrame(Env& g, Guest<MoviePlayer> self, u32 texture) {
  const MoviePlayer p = g[self];
  Check(g, p.decoder() != 0);
  GuestFrame frame(g, self.address, 8);
  const u32 locked = frame.Local(12, 8);
  TextureLockRect(g, texture, 0, locked, 0, 0);
  // One block of pitch times height, e.g. 8 * 2 = 16 bytes. The pitch is the overlay texture's, so
  // the copy relies on the decode texture having the same.
  GuestMemmove(g, g.Load<u32>(locked + 4), p.decode_pixels(), g.Load<u32>(locked) * p.height());
  TextureUnlockRect(g, texture, 0);
  // Sound and clock start with the first picture: the stream is resumed and the current time
  // becomes the zero for later frame times.
  if (p.first_frame() != 0) {
    p.first_frame() = 0;
    StreamPause(g, p.stream(), 0);
    SoundGetTime(g, p.sound(), p.start_time().Address());
  }
  return 0;
}

// Repeats decoder calls until one answers non-zero or no packet slot is free. That gives at most
// one new frame, plus the sound the decoder hands out along with it.
u32 MovieDecodeStep(Env& g, Guest<MoviePlayer> self) {
  const MoviePlayer p = g[self];
  Check(g, p.decoder() != 0);
  GuestFrame frame(g, self.address, DecodeLocals::kSize);
  const DecodeLocals l = LocalsOf<DecodeLocals>(g, frame);
  bool video_done = false;
  for (;;) {
    // With no slot free nothing is decoded; the step has no result of its own then.
    if (MovieFindFreePacket(g, self, l.slot().Address()) == 0) {
      Virtual(g, p.stream(), kStreamEndOfData);
      return 0;
    }
    const u32 slot = l.slot();
    FillPacket(l.sound(), p.packet_buffer() + slot * MoviePlayer::kPacketSize,
               MoviePlayer::kPacketSize, l.sound_bytes().Address(), l.sound_status().Address(),
               l.sound_time().Address());
    l.sound_bytes() = 0;
    // Bits to bytes: 4 * 2 pixels of 16 bits are 128 >> 3 = 16 bytes.
    FillPacket(l.video(), p.decode_pixels(), (p.width() * p.height() * p.bits_per_pixel()) >> 3,
               l.video_bytes().Address(), l.video_status().Address(), l.video_time().Address());
    l.video_bytes() = 0;
    // Once a frame has arrived the video packet is withheld, or a second frame could overwrite the
    // first in decode_pixels before it was shown.
    const u32 result = Virtual(g, p.decoder(), kDecoderProcess,
                               video_done ? 0u : l.video().Address(), l.sound().Address());
    if (result == 1) Virtual(g, p.stream(), kStreamEndOfData);
    if (l.sound_bytes() != 0) {
      // Same buffer, but sized to the bytes produced. The status address is the slot's own word,
      // which reads kPending while the stream holds the packet and so keeps MovieFindFreePacket
      // off it.
      FillPacket(l.submitted(), p.packet_buffer() + slot * MoviePlayer::kPacketSize,
                 l.sound_bytes(), 0, p.packet_status()[slot].Address(), 0);
      Virtual(g, p.stream(), kStreamSubmit, l.submitted().Address(), 0u);
    }
    if (l.video_bytes() != 0) {
      p.frame_time() = s64{l.video_time()};
      video_done = true;
    }
    // A call yields sound or video, not both, and a non-zero result comes with neither, so
    // returning below drops no data.
    Check(g, l.sound_bytes() == 0 || l.video_bytes() == 0);
    Check(g, result == 0 || (l.sound_bytes() == 0 && l.video_bytes() == 0));
    // kPending gives 0, carry on later; 1 and error codes such as 0x80004005 give 1, the movie is
    // over.
    if (result != 0) return result != kPending ? 1 : 0;
  }
}

u32 MovieFindFreePacket(Env& g, Guest<MoviePlayer> self, u32 out) {
  const MoviePlayer p = g[self];
  for (u32 i = 0; i < MoviePlayer::kPacketSlots; ++i) {
    // The lowest free slot wins, and out is left untouched when there is none. A packet that
    // finished with an error also counts as free.
    if (p.packet_status()[i] != kPending) {
      g.Store<u32>(out, i);
      return 1;
    }
  }
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerInit),
    QV_SYMBOL_ROW(Thiscall, game::PlayMovie),
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerShutdown),
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerClose),
    QV_SYMBOL_ROW(Thiscall, game::MoviePlayerGetVideoInfo),
    QV_SYMBOL_ROW(Thiscall, game::MovieFrameDue),
    QV_SYMBOL_ROW(Thiscall, game::MovieShowFrame),
    QV_SYMBOL_ROW(Thiscall, game::MovieDecodeStep),
    QV_SYMBOL_ROW(Thiscall, game::MovieFindFreePacket),
};

}  // namespace
}  // namespace qv::game
