/*
 * Implements the 2D object that shows one string. Its record owns a string buffer and a paint, and
 * holds a font reference looked up by name; setters change those in place, and rendering reads
 * them anew each time. The string is always a copy, so the caller's text may go away after the
 * call, and a missing string or font makes the object draw nothing without being an error.
 */
#include "engine/fonts/text_objects.h"

#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/font.h"
#include "engine/fonts/object_calls_2d.h"
#include "engine/pictures/textures.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

u32 Length(Env& g, u32 string) {
  return g.Call(EngineStrings(g).length(), string);
}

// A new buffer holding the string, stored with its capacity; string 0 and capacity 0
// when none can be had.
void TakeBuffer(Env& g, Guest<Object2D> text, u32 string, u32 length) {
  const Object2D o = g[text];
  // The sum is made in 64 bits so that the largest length cannot wrap to a block of 0 bytes.
  // Capacity leaves out the NUL: five characters take 6 bytes and give capacity 5.
  const u32 buffer = Allocate2D(g, u64{length} + 1);
  o.string() = buffer;
  o.capacity() = buffer ? static_cast<s32>(length) : 0;
  if (buffer) g.Call(EngineStrings(g).copy(), buffer, string);
}

}  // namespace

Guest<Object2D> TextObjectCreate(Env& g, u32 string, u32 font_name) {
  const Guest<Object2D> text = Object2DAllocRecord(g);
  if (!text) return {};
  Object2DInit(g, text, kObjectText);
  // Only a refused record makes creation fail; a refused string buffer or an unknown font still
  // yields an object.
  return TextObjectInit(g, text, string, font_name);
}

// The owned fields are overwritten without being released, so the record must not hold a string or
// paint yet.
Guest<Object2D> TextObjectInit(Env& g, Guest<Object2D> text, u32 string, u32 font_name) {
  const Object2D o = g[text];
  if (string) {
    TakeBuffer(g, text, string, Length(g, string));
  } else {
    o.string() = 0;
    o.capacity() = 0;
  }
  o.size() = 1.0f;
  o.font_ref() = g.Call(sym::game::FontFind, font_name);
  o.paint() = Guest<Paint>{g.Call(sym::game::PaintCreate)};
  return text;
}

Guest<Object2D> TextObjectSetString(Env& g, Guest<Object2D> text, u32 string) {
  if (!string) return text;
  const Object2D o = g[text];
  const u32 length = Length(g, string);
  // The second test matters for an empty string on an object without a buffer: its length 0 does
  // not exceed capacity 0, yet there is nowhere to copy to.
  if (static_cast<s32>(length) > s32{o.capacity()} || !o.string()) {
    // The old buffer goes before the new one is requested, so a refusal loses the old text as
    // well.
    Free2D(g, o.string());
    TakeBuffer(g, text, string, length);
    return text;
  }
  g.Call(EngineStrings(g).copy(), u32{o.string()}, string);
  return text;
}

u32 TextObjectGetString(Env& g, Guest<Object2D> text) {
  return g[text].string();
}

Guest<Object2D> TextObjectSetFont(Env& g, Guest<Object2D> text, u32 font_name) {
  const u32 ref = g.Call(sym::game::FontFind, font_name);
  // Stored even when it is 0: an unknown name drops the previous font, and the object draws
  // nothing until a known one is set.
  g[text].font_ref() = ref;
  return ref ? text : Guest<Object2D>{};
}

u32 TextObjectGetFontName(Env& g, Guest<Object2D> text) {
  const u32 ref = g[text].font_ref();
  return ref ? u32{g[Guest<FontRef>{ref}].name()} : 0;
}

Guest<Object2D> TextObjectSetPaint(Env& g, Guest<Object2D> text, Guest<Paint> paint) {
  const Guest<Paint> own = g[text].paint();
  const u32 texture = g[paint].texture();
  if (texture) {
    const Texture t = g[Guest<Texture>{texture}];
    // Counted before the release below, in case both paints share the texture: a count of 1 goes
    // to 2 and back to 1 instead of touching 0. The unsigned sum keeps overflow defined.
    t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) + 1);
  }
  const u32 old = g[own].texture();
  if (old) g.Call(sym::game::TextureRelease, old);
  // Overwrites the texture address too, which is why the old one had to be released first. The
  // paint keeps its own address, and the source remains the caller's.
  CopyGuest(g, own.address, paint.address, Paint::kSize);
  return text;
}

Guest<Paint> TextObjectGetPaint(Env& g, Guest<Object2D> text) {
  return g[text].paint();
}

Guest<Object2D> TextObjectSetSize(Env& g, Guest<Object2D> text, f32 size) {
  g[text].size() = size;
  return text;
}

f32 TextObjectGetSize(Env& g, Guest<Object2D> text) {
  return g[text].size();
}

Guest<Object2D> TextObjectRender(Env& g, Guest<Object2D> text) {
  const Object2D o = g[text];
  if (!(o.flags() & kObjectVisible)) return text;
  const ObjectTransform step = PushObjectTransform(g, text);
  const u32 ref = o.font_ref();
  const u32 font = ref ? g[Guest<FontRef>{ref}].font().Get().address : 0;
  const u32 string = o.string();
  if (font && string) {
    const Guest<Paint> paint = o.paint();
    WithObjectColours(g, text, paint, [&] {
      // The pen stays at 0, 0 because the pushed transform already places the object.
      StackLocal position(g, 8);
      g.Store<f32>(position.Address(), 0.0f);
      g.Store<f32>(position.Address() + 4, 0.0f);
      g.Call(sym::game::FontDrawString, font, string, f32{o.size()}, position.Address(),
             paint.address);
      position.Release();
    });
  }
  // Reached whether or not anything was drawn, so each push has its pop.
  PopObjectTransform(g, step);
  return text;
}

u32 TextObjectDestroy(Env& g, Guest<Object2D> text) {
  if (!text) return 0;
  const Object2D o = g[text];
  // String and paint are found through the record, so they go before it.
  Free2D(g, o.string());
  g.Call(sym::game::PaintDestroy, o.paint().Get().address);
  Object2DFreeRecord(g, text);
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextObjectCreate),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectInit),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectSetString),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectGetString),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectSetFont),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectGetFontName),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectSetPaint),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectGetPaint),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectSetSize),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectGetSize),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectRender),
    QV_SYMBOL_ROW(Cdecl, game::TextObjectDestroy),
};

}  // namespace
}  // namespace qv::game
