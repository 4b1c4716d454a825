#pragma once

#include <optional>
#include <string>

namespace tovmere {

// A variable of the process's own environment: nothing when it is not set,
// an empty text when it is set to nothing.
std::optional<std::wstring> environmentValue(const wchar_t *name);

} // namespace tovmere
