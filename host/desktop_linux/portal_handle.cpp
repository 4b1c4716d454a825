#include "portal_handle.h"

namespace tovmere {

std::string portalHandle(std::string_view uniqueName, std::string_view kind,
                         std::string_view token) {
  if (uniqueName.size() < 2 || uniqueName.front() != ':')
    return {};
  std::string sender(uniqueName.substr(1));
  for (char &c : sender)
    if (c == '.')
      c = '_';
  return "/org/freedesktop/portal/desktop/" + std::string(kind) + "/" + sender + "/" +
         std::string(token);
}

} // namespace tovmere
