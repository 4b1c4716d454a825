#pragma once

#include <optional>
#include <string>

namespace tovmere {

// The few operating-system services the start-up program needs, one
// implementation per platform. Texts are UTF-8.

// Prepares the main thread for the web view (a single-threaded COM apartment
// on Windows); a failure is reported on stderr and start-up goes on.
void prepareMainThread();

// The variable's value, or nothing when it is undefined.
std::optional<std::string> environmentVariable(const char *name);

// The current user's temporary folder exactly as the system reports it.
std::string systemTemporaryFolder();

} // namespace tovmere
