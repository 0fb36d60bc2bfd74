#pragma once
// The process entry: one-shot modes, start-up, the message loop and shutdown.

namespace qv::app {

int Main(int argc, char** argv);

}  // namespace qv::app
