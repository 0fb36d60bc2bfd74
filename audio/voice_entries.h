#pragma once
// What the voice entries without an effect of their own share: the lookup (and, for
// buffers, the call count), and for streams the delivery of the thread's deferred
// completions that ends every stream entry.

#include "runtime/guest.h"

namespace qv::dsound {

// 0 for a known voice, status::kFail for an unknown handle; counted under the method's name.
u32 LookUpBuffer(const char* method, u32 self);
// 0 or status::kFail, then the calling thread's deferred completions delivered.
u32 LookUpStream(Env& g, u32 self);

}  // namespace qv::dsound
