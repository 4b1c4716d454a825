#pragma once

#include <optional>
#include <string>

namespace tovmere {

// What lstat says of a path: the entry itself, a link not followed.
struct FolderFacts {
  enum class Kind { missing, unreadable, folder, link, other };
  Kind kind = Kind::missing;
  unsigned owner = 0; // the owner's user id
  unsigned mode = 0;  // the permission bits, with set-id and sticky (07777)
};

// Whether a folder is the program's own to keep files in that other users'
// programs load or connect to (a socket, caches): a real folder, not a
// link, owned by the program's user, that no one else may enter, read or
// write. freedesktop.org's base directories ask the same of
// $XDG_RUNTIME_DIR (the user's own, mode 0700). Nothing when it is; else
// why not, as the end of a sentence ("it belongs to another user (uid
// 65534)").
std::optional<std::string> whyNotPrivate(const FolderFacts &folder, unsigned user);

} // namespace tovmere
