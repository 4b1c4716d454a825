#include "runtime_version.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tovmere {
namespace {

using Version = std::array<std::uint64_t, 4>;

// Four whole numbers separated by single dots; digits only, no signs or spaces.
std::optional<Version> parseVersion(std::string_view text) {
  Version version{};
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

} // namespace

bool isSupportedRuntimeVersion(std::string_view version) {
  static const Version oldest = *parseVersion(oldestSupportedRuntimeVersion);
  const auto parsed = parseVersion(version);
  return parsed && *parsed >= oldest;
}

} // namespace tovmere
