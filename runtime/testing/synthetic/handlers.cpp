// The synthetic image's exception handlers, bound by rows to their guest addresses.

#include "runtime/testing/synthetic/handlers.h"

#include "runtime/guest.h"

namespace qv::synthetic {
namespace {

// Appends one entry to the guest log. Both handlers call it before they answer, so a test can read
// which registrations were visited and in what order.
void Note(Env& g, u32 record, u32 registration, u32 context, u32 dispatcher_context) {
  const HandlerLog log = HandlerCalls(g.mem);
  const u32 n = log.count();
  // A full log drops further calls, yet the handler still answers as usual.
  if (n >= kHandlerLogCapacity) return;
  const HandlerCall call = log.calls()[n];
  call.registration() = registration;
  // The exception record starts with its code, followed by the flags at offset 4.
  call.code() = g.Load<u32>(record);
  call.flags() = g.Load<u32>(record + 4);
  call.context() = context;
  call.dispatcher_context() = dispatcher_context;
  // The count goes up once the entry is filled in.
  log.count() = n + 1;
}

u32 HandlerContinue(Env& g, u32 record, u32 registration, u32 context, u32 dispatcher_context) {
  Note(g, record, registration, context, dispatcher_context);
  return 0;
}

u32 HandlerSearch(Env& g, u32 record, u32 registration, u32 context, u32 dispatcher_context) {
  Note(g, record, registration, context, dispatcher_context);
  return 1;
}

const dispatch::RegisterRows kRows{
    QV_ROW(kHandlerContinue, Cdecl, synthetic::HandlerContinue),
    QV_ROW(kHandlerSearch, Cdecl, synthetic::HandlerSearch),
};

}  // namespace
}  // namespace qv::synthetic
