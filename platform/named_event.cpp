#include "platform/named_event.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

namespace qv::platform {

std::string HostEventName(const std::string& name) {
  constexpr char kSessionPrefix[] = "Local\\";
  std::string bare = name.rfind(kSessionPrefix, 0) == 0 ? name.substr(6) : name;
  for (char& c : bare) {
    if (c == '/') c = '_';
  }
  return "/" + bare;
}

NamedEvent OpenNamedEvent(const std::string& name) {
  sem_t* sem = ::sem_open(HostEventName(name).c_str(), 0);
  return sem == SEM_FAILED ? nullptr : sem;
}

NamedEvent CreateNamedEvent(const std::string& name) {
  const std::string host = HostEventName(name);
  ::sem_unlink(host.c_str());
  sem_t* sem = ::sem_open(host.c_str(), O_CREAT | O_EXCL, 0600, 0);
  return sem == SEM_FAILED ? nullptr : sem;
}

void SetNamedEvent(NamedEvent event) {
  if (event != nullptr) ::sem_post(static_cast<sem_t*>(event));
}

bool WaitNamedEvent(NamedEvent event, uint32_t timeout_ms) {
  if (event == nullptr) return false;
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  long long ns = until.tv_nsec + static_cast<long long>(timeout_ms) * 1'000'000;
  until.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
  until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  int result;
  do {
    result = ::sem_timedwait(static_cast<sem_t*>(event), &until);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void CloseNamedEvent(NamedEvent event) {
  if (event != nullptr) ::sem_close(static_cast<sem_t*>(event));
}

void UnlinkNamedEvent(const std::string& name) {
  ::sem_unlink(HostEventName(name).c_str());
}

}  // namespace qv::platform
