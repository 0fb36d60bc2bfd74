#pragma once
// The player of the game's full-screen movies: the SDK's decoder fills a decode texture and
// sound packets, a DirectSound stream plays the sound and is the clock, and each due frame
// is copied into one of two overlay textures and shown through the video overlay.

#include "runtime/guest.h"

namespace qv::game {

struct MoviePlayer : GuestRecord<1160> {
  static constexpr u32 kPacketSlots = 256;
  static constexpr u32 kPacketSize = 8192;
  auto device() const { return Field<u32, 0>(); }
  auto decoder() const { return Field<u32, 4>(); }  // 0: no movie open
  auto video_format() const { return Field<u8[20], 8>(); }
  auto width() const { return Field<u32, 8>(); }
  auto height() const { return Field<u32, 12>(); }
  auto bits_per_pixel() const { return Field<u32, 16>(); }
  auto sound_format() const { return Field<u8[20], 28>(); }
  auto duration() const { return Field<s64, 48>(); }  // less the preroll, 100 ns
  auto skip_lock() const { return Field<u32, 56>(); }
  auto start_time() const { return Field<s64, 64>(); }
  auto first_frame() const { return Field<u32, 72>(); }
  auto decode_texture() const { return Field<u32, 80>(); }
  auto frame_time() const { return Field<s64, 88>(); }  // of the frame waiting to be shown
  auto decode_pixels() const { return Field<u32, 96>(); }
  auto sound() const { return Field<u32, 104>(); }
  auto stream() const { return Field<u32, 108>(); }
  auto packet_status() const { return Field<u32[kPacketSlots], 112>(); }
  auto packet_buffer() const { return Field<u32, 1136>(); }
  auto overlay_textures() const { return Field<u32[2], 1140>(); }
  auto overlay_surfaces() const { return Field<u32[2], 1148>(); }
  auto overlay_index() const { return Field<u32, 1156>(); }
};

// The stream still holds the packet; also the decoder's "nothing more now".
inline constexpr u32 kPending = 0x8000000A;
inline constexpr u32 kMovieFailed = 0x80004005;

u32 MoviePlayerInit(Env& g, Guest<MoviePlayer> self, u32 device);
// 0 after playback, or the decoder's negative creation result.
u32 PlayMovie(Env& g, Guest<MoviePlayer> self, u32 path);
void MoviePlayerShutdown(Env& g, Guest<MoviePlayer> self);
u32 MoviePlayerClose(Env& g, Guest<MoviePlayer> self);
void MoviePlayerGetVideoInfo(Env& g, Guest<MoviePlayer> self, u32 out);
u32 MovieFrameDue(Env& g, Guest<MoviePlayer> self);
u32 MovieShowFrame(Env& g, Guest<MoviePlayer> self, u32 texture);
// 1 when the movie ended or failed.
u32 MovieDecodeStep(Env& g, Guest<MoviePlayer> self);
// 1 and the slot at `out`, or 0 when every slot is held by the stream.
u32 MovieFindFreePacket(Env& g, Guest<MoviePlayer> self, u32 out);

}  // namespace qv::game
