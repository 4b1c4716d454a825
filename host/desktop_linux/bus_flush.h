#pragma once

#include <gio/gio.h>

#include <chrono>

namespace tovmere {

// Waits until the bus has taken what the program sent, for `limit` at
// most: a bus that stalls (a message bus that is stopped, a socket nobody
// reads) must not hold the program on its way out, nor while it says that
// its view is lost. GLib's own flush waits without end. True when
// everything was sent in time.
bool flushWithin(GDBusConnection *bus, std::chrono::milliseconds limit);

} // namespace tovmere
