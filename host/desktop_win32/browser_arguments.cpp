/*
 * Adds a feature to a command line's --disable-features switch, keeping the features already
 * listed there. The last such switch is extended, or a new one is appended when there is none.
 */
#include "browser_arguments.h"

namespace tovmere {
namespace {

constexpr std::string_view disableFeatures = "--disable-features=";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a comma-separated list names the feature.
bool lists(std::string_view list, std::string_view feature) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    // Names are compared whole, so "Foo" is not found in "FooBar". Without a comma, substr takes
    // the rest of the list.
    if (list.substr(0, comma) == feature)
      return true;
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

} // namespace

std::string withDisabledFeature(std::string_view arguments, std::string_view feature) {
  // The last token that starts with the switch: its value runs to the next
  // white space.
  std::size_t valueStart = std::string_view::npos;
  for (std::size_t at = arguments.find(disableFeatures); at != std::string_view::npos;
       at = arguments.find(disableFeatures, at + 1)) {
    // A match inside another token, not preceded by white space, is no switch.
    if (at == 0 || isSpace(arguments[at - 1]))
      valueStart = at + disableFeatures.size();
  }

  std::string result(arguments);
  if (valueStart == std::string_view::npos) {
    while (!result.empty() && isSpace(result.back()))
      result.pop_back();
    if (!result.empty())
      result += ' ';
    return result.append(disableFeatures).append(feature);
  }
  std::size_t valueEnd = valueStart;
  while (valueEnd < arguments.size() && !isSpace(arguments[valueEnd]))
    ++valueEnd;
  const std::string_view value = arguments.substr(valueStart, valueEnd - valueStart);
  if (lists(value, feature))
    return result;
  // With "--disable-features=A --x" and feature B the result is "--disable-features=A,B --x"; an
  // empty value gets no comma.
  return result.insert(valueEnd,
                       (value.empty() ? std::string() : std::string(",")).append(feature));
}

} // namespace tovmere
