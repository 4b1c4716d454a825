#include "runtime_version.h"

#include <charconv>

namespace tovmere {

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  RuntimeVersion version{};
  const char *cursor = text.data();
  const char *const end = text.data() + text.size();
  for (std::size_t index = 0; index < version.size(); ++index) {
    if (index > 0) {
      if (cursor == end || *cursor != '.')
        return std::nullopt;
      ++cursor;
    }
    if (cursor == end || *cursor < '0' || *cursor > '9')
      return std::nullopt;
    const auto [next, error] = std::from_chars(cursor, end, version[index]);
    if (error != std::errc{})
      return std::nullopt;
    cursor = next;
  }
  if (cursor != end)
    return std::nullopt;
  return version;
}

bool isSupportedRuntimeVersion(std::string_view version) {
  static const RuntimeVersion oldest = *parseRuntimeVersion(oldestSupportedRuntimeVersion);
  const auto parsed = parseRuntimeVersion(version);
  return parsed && *parsed >= oldest;
}

} // namespace tovmere
