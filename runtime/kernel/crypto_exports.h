#pragma once
// The kernel's Xc cryptography exports: SHA-1, HMAC-SHA1 and RC4 on records in guest
// memory, and the other registered Xc exports, which answer without any cryptography.

#include <cstdint>

#include "runtime/calling.h"
#include "runtime/guest_view.h"

namespace qv::kernel {

// The SHA-1 context: the first 96 bytes of the buffer the game passes.
struct Sha1Context : GuestRecord<96> {
  auto chaining() const { return Field<u32[5], 0>(); }
  auto reserved() const { return Field<u32, 20>(); }
  auto byte_count() const { return Field<u64, 24>(); }
  auto block() const { return Field<u8[64], 32>(); }
};

// The RC4 state: the permutation, then the byte indices i and j.
struct Rc4Context : GuestRecord<258> {
  auto permutation() const { return Field<u8[256], 0>(); }
  auto i() const { return Field<u8, 256>(); }
  auto j() const { return Field<u8, 257>(); }
};

u32 kimpl_XcSHAInit(Env& g, Guest<Sha1Context> context);
u32 kimpl_XcSHAUpdate(Env& g, Guest<Sha1Context> context, u32 data, u32 length);
u32 kimpl_XcSHAFinal(Env& g, Guest<Sha1Context> context, u32 digest);
u32 kimpl_XcRC4Key(Env& g, Guest<Rc4Context> state, u32 key_length, u32 key);
u32 kimpl_XcRC4Crypt(Env& g, Guest<Rc4Context> state, u32 length, u32 data);
u32 kimpl_XcHMAC(Env& g, u32 key, u32 key_length, u32 data1, u32 length1, u32 data2, u32 length2,
                 u32 digest);
u32 kimpl_XcVerifyPKCS1Signature(u32 signature, u32 public_key, u32 digest);
u32 kimpl_XcModExp(u32 a, u32 b, u32 c, u32 d, u32 e);
u32 kimpl_XcDESKeyParity(u32 key, u32 length);
u32 kimpl_XcKeyTable(u32 cipher, u32 key_table, u32 key);
u32 kimpl_XcBlockCryptCBC(Env& g, u32 cipher, u32 length, u32 output, u32 input, u32 key_table,
                          u32 operation, u32 feedback);

}  // namespace qv::kernel
