// The process seam both systems share: the handler a host or a test installs
// in place of starting programs (ProcessRecorder among them), and
// StartProcess, which asks it first. Each system's process.cpp starts the
// program when no handler is installed.
#pragma once

#include "platform/process.h"

namespace platform::seam {

// Starts the program as this system does (each system's process.cpp).
int64_t Launch(const ProcessRequest& request);

} // namespace platform::seam
