// The Xc exports: each copies the guest record into the host algorithm's state, runs it
// over guest bytes (ranges cut at the top of the space) and writes the state back.

#include "runtime/kernel/crypto_exports.h"

#include <algorithm>
#include <cstring>

#include "runtime/crypto/hmac_sha1.h"
#include "runtime/crypto/rc4.h"
#include "runtime/crypto/sha1.h"
#include "runtime/exports.h"
#include "runtime/guest.h"
#include "runtime/kernel/rtl_text.h"

namespace qv::kernel {
namespace {

crypto::Sha1 LoadSha1(Env& g, Guest<Sha1Context> context) {
  auto c = g[context];
  crypto::Sha1 sha;
  for (u32 i = 0; i < 5; ++i) sha.state[i] = c.chaining()[i];
  sha.length = c.byte_count();
  std::memcpy(sha.block, g.mem + c.block().Address(), sizeof sha.block);
  return sha;
}

void StoreSha1(Env& g, Guest<Sha1Context> context, const crypto::Sha1& sha) {
  auto c = g[context];
  for (u32 i = 0; i < 5; ++i) c.chaining()[i] = sha.state[i];
  c.byte_count() = sha.length;
  std::memcpy(g.mem + c.block().Address(), sha.block, sizeof sha.block);
}

crypto::Rc4State LoadRc4(Env& g, Guest<Rc4Context> state) {
  auto s = g[state];
  crypto::Rc4State rc4;
  std::memcpy(rc4.permutation, g.mem + s.permutation().Address(), sizeof rc4.permutation);
  rc4.i = s.i();
  rc4.j = s.j();
  return rc4;
}

void StoreRc4(Env& g, Guest<Rc4Context> state, const crypto::Rc4State& rc4) {
  auto s = g[state];
  std::memcpy(g.mem + s.permutation().Address(), rc4.permutation, sizeof rc4.permutation);
  s.i() = rc4.i;
  s.j() = rc4.j;
}

// A guest piece of data as the host algorithms take it: null for address 0.
const u8* Piece(Env& g, u32 address) {
  return address == 0 ? nullptr : g.mem + address;
}

}  // namespace

u32 kimpl_XcSHAInit(Env& g, Guest<Sha1Context> context) {
  std::memset(g.mem + context.address, 0, Sha1Context::kSize);
  crypto::Sha1 sha;
  crypto::Sha1Init(sha);
  StoreSha1(g, context, sha);
  return 0;
}

u32 kimpl_XcSHAUpdate(Env& g, Guest<Sha1Context> context, u32 data, u32 length) {
  crypto::Sha1 sha = LoadSha1(g, context);
  crypto::Sha1Update(sha, g.mem + data, Room(data, length));
  StoreSha1(g, context, sha);
  return 0;
}

u32 kimpl_XcSHAFinal(Env& g, Guest<Sha1Context> context, u32 digest) {
  crypto::Sha1 sha = LoadSha1(g, context);
  const crypto::Sha1Digest result = crypto::Sha1Final(sha);
  StoreSha1(g, context, sha);
  std::memcpy(g.mem + digest, result.data(), result.size());
  return 0;
}

u32 kimpl_XcRC4Key(Env& g, Guest<Rc4Context> state, u32 key_length, u32 key) {
  crypto::Rc4State rc4;
  crypto::Rc4Key(rc4, g.mem + key, Room(key, key_length));
  StoreRc4(g, state, rc4);
  return 0;
}

u32 kimpl_XcRC4Crypt(Env& g, Guest<Rc4Context> state, u32 length, u32 data) {
  crypto::Rc4State rc4 = LoadRc4(g, state);
  crypto::Rc4Crypt(rc4, g.mem + data, Room(data, length));
  StoreRc4(g, state, rc4);
  return 0;
}

u32 kimpl_XcHMAC(Env& g, u32 key, u32 key_length, u32 data1, u32 length1, u32 data2, u32 length2,
                 u32 digest) {
  const crypto::Sha1Digest result =
      crypto::HmacSha1(g.mem + key, Room(key, key_length), Piece(g, data1), Room(data1, length1),
                       Piece(g, data2), Room(data2, length2));
  std::memcpy(g.mem + digest, result.data(), result.size());
  return 0;
}

u32 kimpl_XcVerifyPKCS1Signature(u32 /*signature*/, u32 /*public_key*/, u32 /*digest*/) {
  return 1;
}

u32 kimpl_XcModExp(u32, u32, u32, u32, u32) {
  return 0;
}

u32 kimpl_XcDESKeyParity(u32 /*key*/, u32 /*length*/) {
  return 0;
}

u32 kimpl_XcKeyTable(u32 /*cipher*/, u32 /*key_table*/, u32 /*key*/) {
  return 0;
}

u32 kimpl_XcBlockCryptCBC(Env& g, u32 /*cipher*/, u32 length, u32 output, u32 input,
                          u32 /*key_table*/, u32 /*operation*/, u32 /*feedback*/) {
  if (output != input) {
    const u32 n = std::min(Room(output, length), Room(input, length));
    std::memmove(g.mem + output, g.mem + input, n);
  }
  return 0;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, XcSHAInit),
    QV_EXPORT(Stdcall, XcSHAUpdate),
    QV_EXPORT(Stdcall, XcSHAFinal),
    QV_EXPORT(Stdcall, XcRC4Key),
    QV_EXPORT(Stdcall, XcRC4Crypt),
    QV_EXPORT(Stdcall, XcHMAC),
    QV_EXPORT(Stdcall, XcVerifyPKCS1Signature),
    QV_EXPORT(Stdcall, XcModExp),
    QV_EXPORT(Stdcall, XcDESKeyParity),
    QV_EXPORT(Stdcall, XcKeyTable),
    QV_EXPORT(Stdcall, XcBlockCryptCBC),
};

}  // namespace
}  // namespace qv::kernel
