// The process seam both systems share: the handler a host or a test installs
// in place of starting programs (ProcessRecorder among them), StartProcess,
// which asks it first, and which programs are command scripts. Each system's process.cpp starts the
// program when no handler is installed.
#pragma once

#include "platform/process.h"

namespace platform::seam {

// Starts the program as this system does (each system's process.cpp).
int64_t Launch(const ProcessRequest& request);

} // namespace platform::seam
