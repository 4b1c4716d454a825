#include "json_writer.h"

namespace tovmere::json {

void appendString(std::string &json, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  json.reserve(json.size() + text.size() + 2);
  json += '"';
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    switch (character) {
    case '"':
      json += "\\\"";
      break;
    case '\\':
      json += "\\\\";
      break;
    case '\n':
      json += "\\n";
      break;
    case '\r':
      json += "\\r";
      break;
    case '\t':
      json += "\\t";
      break;
    case '\b':
      json += "\\b";
      break;
    case '\f':
      json += "\\f";
      break;
    default:
      if (byte < 0x20) {
        json += "\\u00";
        json += hexDigits[byte >> 4];
        json += hexDigits[byte & 0xf];
      } else {
        json += character;
      }
    }
  }
  json += '"';
}

} // namespace tovmere::json
