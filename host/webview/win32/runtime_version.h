#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovmere {

// The oldest WebView2 Runtime whose interfaces the host relies on.
inline constexpr std::string_view oldestSupportedRuntimeVersion = "86.0.616.0";

// True when `version` is four dot-separated whole numbers (such as
// "120.0.2210.91") that are, compared number by number, at least
// oldestSupportedRuntimeVersion. Anything else, malformed text included, is
// rejected: a runtime folder we cannot read the version of counts as missing.
bool isSupportedRuntimeVersion(std::string_view version);

// A version as its four numbers, or nothing when it is not four dot-separated
// whole numbers (digits only, no signs or spaces).
using RuntimeVersion = std::array<std::uint64_t, 4>;
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view version);

} // namespace tovmere
