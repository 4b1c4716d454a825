#include "folder_check.h"

#include <cstdio>

namespace tovmere {

std::optional<std::string> whyNotPrivate(const FolderFacts &folder, unsigned user) {
  using Kind = FolderFacts::Kind;
  switch (folder.kind) {
  case Kind::missing:
    return "it does not exist";
  case Kind::unreadable:
    return "it cannot be examined";
  case Kind::link:
    return "it is a symbolic link";
  case Kind::other:
    return "it is not a folder";
  case Kind::folder:
    break;
  }
  if (folder.owner != user)
    return "it belongs to another user (uid " + std::to_string(folder.owner) + ")";
  if (folder.mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", folder.mode & 07777);
    return std::string("other users may use it (mode ") + mode + ")";
  }
  return std::nullopt;
}

} // namespace tovmere
