/*
 * Joins the two quoted id properties and the user's own text, which is appended unchanged unless
 * it is empty or blank.
 */
#include "stream_properties.h"

namespace tovmere {

std::string pulseProperties(std::string_view applicationId, std::string_view usersOwn) {
  const std::string id(applicationId);
  std::string properties = "application.icon_name=\"" + id + "\" application.id=\"" + id + "\"";
  if (usersOwn.find_first_not_of(" \t\n") != std::string_view::npos)
    properties.append(" ").append(usersOwn);
  return properties;
}

} // namespace tovmere
