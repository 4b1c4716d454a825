#pragma once

#include <string>

namespace tovmere {

// Tells the user something they must act on (UTF-8), and returns once they saw it.
void alert(const std::string &text);

} // namespace tovmere
