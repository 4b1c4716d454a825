#pragma once

#include <string>

namespace tovmere {

// A session bus for WebKit's web processes that leads nowhere: a bus of the
// program's own, on a socket in the login session's runtime folder, that
// only the user can reach and no other program is on. It answers what a
// message bus answers to a newcomer (its unique name, the names it asks
// for) and carries nothing anywhere, so a web process that looks for the
// session bus finds one and says nothing, and what it publishes there (a
// media player of its own) reaches no desktop. It serves on a thread of its
// own, so that it answers even while the program's main thread waits.
//
// The bus's address, to be given to the web processes as their session bus;
// empty when it could not be made (no runtime folder, or no socket).
std::string startWebProcessBus();

} // namespace tovmere
