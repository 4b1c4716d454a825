#pragma once

#include <string>
#include <string_view>

namespace tovmere::json {

// Appends `text` as a JSON string, quotes included: quotation marks,
// backslashes and control characters escaped, every other byte (UTF-8
// included) as it is.
void appendString(std::string &json, std::string_view text);

} // namespace tovmere::json
