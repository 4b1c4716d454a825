#include "system.h"

#include <cstdlib>

namespace tovmere {

// GTK needs nothing of the thread before gtk_init, which the web view does
// itself on the thread that creates it.
void prepareMainThread() {}

std::optional<std::string> environmentVariable(const char *name) {
  if (const char *value = std::getenv(name))
    return std::string(value);
  return std::nullopt;
}

// As GLib reports it (g_get_tmp_dir): $TMPDIR when set and not empty, else /tmp.
std::string systemTemporaryFolder() {
  const char *folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

} // namespace tovmere
