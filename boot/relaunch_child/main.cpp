// A successor program for the relaunch tests. With "signal" (and "--relaunched" as
// the relaunch gives it, "--launcher" left out) it sets its hand-over event and
// stays a moment so that its parent sees it running; with "exit5" it ends at once
// with 5. Anything else ends it with 9.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_event.h"
#include "platform/process.h"
#include "runtime/relaunch_names.h"

int main(int argc, char** argv) {
  using namespace qv;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args == std::vector<std::string>{"exit5", "--relaunched"}) return 5;
  if (args != std::vector<std::string>{"signal", "--relaunched"}) return 9;

  std::string name;
  for (wchar_t c : boot::HandoverEventName(platform::CurrentProcessId()))
    name += static_cast<char>(c);
  platform::NamedEvent event = platform::OpenNamedEvent(name);
  if (event == nullptr) return 8;
  platform::SetNamedEvent(event);
  platform::CloseNamedEvent(event);
  // Nobody waits for this program's output, so nothing waits for its end either.
  std::fclose(stdout);
  std::fclose(stderr);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}
