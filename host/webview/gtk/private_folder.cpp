#include "private_folder.h"

#include "folder_check.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tovmere {
namespace {

void diagnostic(const std::string &line) { std::fprintf(stderr, "tovmere: %s\n", line.c_str()); }

FolderFacts factsOf(const std::string &path) {
  using Kind = FolderFacts::Kind;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0)
    return {errno == ENOENT ? Kind::missing : Kind::unreadable};
  const Kind kind = S_ISLNK(status.st_mode)   ? Kind::link
                    : S_ISDIR(status.st_mode) ? Kind::folder
                                              : Kind::other;
  return {kind, static_cast<unsigned>(status.st_uid),
          static_cast<unsigned>(status.st_mode & 07777)};
}

bool isPrivate(const std::string &path) {
  if (const std::optional<std::string> why = whyNotPrivate(factsOf(path), geteuid())) {
    diagnostic(path + " is not used: " + *why);
    return false;
  }
  return true;
}

// `folder` inside `base`, made private when missing; a folder that is there
// already is taken only as it is, never changed: whatever another user put
// in it before could stay.
std::optional<std::string> ownFolderIn(const std::string &base) {
  const std::string folder = base + "/tovmere";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    diagnostic(folder + " cannot be made: " + std::strerror(errno));
    return std::nullopt;
  }
  if (!isPrivate(folder))
    return std::nullopt;
  return folder;
}

} // namespace

const std::optional<std::string> &privateRuntimeFolder() {
  static const std::optional<std::string> folder = []() -> std::optional<std::string> {
    const char *runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || !isPrivate(runtime))
      return std::nullopt;
    return ownFolderIn(runtime);
  }();
  return folder;
}

std::optional<std::string> privateCacheFolder() {
  const std::string base = g_get_user_cache_dir();
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0) {
    diagnostic(base + " cannot be made: " + std::strerror(errno));
    return std::nullopt;
  }
  return ownFolderIn(base);
}

} // namespace tovmere
