#pragma once

#include <optional>
#include <string>

namespace tovmere {

// The program's own folder in the login session's runtime folder,
// $XDG_RUNTIME_DIR/tovmere, made when missing, where it keeps what the web
// processes connect to and load: the socket of their bus, the shader cache
// and the GStreamer registry. Only where both folders pass the check of
// folder_check.h: where $XDG_RUNTIME_DIR names a folder that others share
// (as /tmp after su), another user could have made `tovmere` first and
// would choose what the web processes find there. Nothing then, and the
// first call says why on stderr; nothing without $XDG_RUNTIME_DIR either.
// Worked out once.
const std::optional<std::string> &privateRuntimeFolder();

// The program's own folder in the user's cache folder,
// $XDG_CACHE_HOME/tovmere, made when missing; nothing when it fails the
// same check.
std::optional<std::string> privateCacheFolder();

} // namespace tovmere
