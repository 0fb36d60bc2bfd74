#include "base/hooks/online_session.h"

namespace qv::hooks {
namespace {

const OnlineSession kIdle = {
    [] {}, [] { return std::filesystem::path(); }, [] { return std::filesystem::path(); }, [] {},
    [] {},
};

std::atomic<const OnlineSession*>& Slot() {
  static std::atomic<const OnlineSession*> slot{&kIdle};
  return slot;
}

}  // namespace

void SetOnlineSession(const OnlineSession& session) {
  // Never freed: a thread may still hold the previous table.
  Slot().store(new OnlineSession(session));
}

const OnlineSession& GetOnlineSession() {
  return *Slot().load();
}

}  // namespace qv::hooks
