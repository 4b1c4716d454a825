#include "json_reader.h"

#include <charconv>
#include <climits>

// jsmn in its strictest form, private to this file. Parent links keep the
// tokeniser's work linear in the length for a bounded depth.
#define JSMN_STATIC
#define JSMN_STRICT
#define JSMN_PARENT_LINKS
#include <jsmn.h>

namespace tovmere::json {
namespace {

bool isSpace(char character) {
  return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// White space around at most one `separator` (none when it is '\0').
bool isGap(std::string_view gap, char separator) {
  std::size_t index = 0;
  while (index < gap.size() && isSpace(gap[index]))
    ++index;
  if (separator != '\0') {
    if (index == gap.size() || gap[index] != separator)
      return false;
    ++index;
  }
  while (index < gap.size() && isSpace(gap[index]))
    ++index;
  return index == gap.size();
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// JSON's literals and numbers; jsmn takes any run of printable characters.
bool isPrimitive(std::string_view text) {
  if (text == "true" || text == "false" || text == "null")
    return true;
  std::size_t index = 0;
  const auto digits = [&] {
    const std::size_t first = index;
    while (index < text.size() && isDigit(text[index]))
      ++index;
    return index - first;
  };
  if (index < text.size() && text[index] == '-')
    ++index;
  if (index < text.size() && text[index] == '0')
    ++index;
  else if (digits() == 0)
    return false;
  if (index < text.size() && text[index] == '.') {
    ++index;
    if (digits() == 0)
      return false;
  }
  if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
    ++index;
    if (index < text.size() && (text[index] == '+' || text[index] == '-'))
      ++index;
    if (digits() == 0)
      return false;
  }
  return index == text.size();
}

// Whether brackets outside strings nest no deeper than `maximum`.
bool nestsWithin(std::string_view text, int maximum) {
  int depth = 0;
  bool inString = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char character = text[index];
    if (inString) {
      if (character == '\\')
        ++index;
      else if (character == '"')
        inString = false;
    } else if (character == '"') {
      inString = true;
    } else if (character == '{' || character == '[') {
      if (++depth > maximum)
        return false;
    } else if (character == '}' || character == ']') {
      --depth;
    }
  }
  return true;
}

int hexValue(char character) {
  if (isDigit(character))
    return character - '0';
  if (character >= 'a' && character <= 'f')
    return character - 'a' + 10;
  if (character >= 'A' && character <= 'F')
    return character - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at `at` (the backslash), or -1.
long codeUnitAt(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
    return -1;
  long unit = 0;
  for (std::size_t index = at + 2; index < at + 6; ++index) {
    const int digit = hexValue(text[index]);
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void appendUtf8(std::string &out, unsigned long codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xc0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3f));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xe0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (codePoint & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (codePoint & 0x3f));
  }
}

// A string's text between its quotes, unescaped; nothing when an escape is
// not JSON's or a control character stands raw.
std::optional<std::string> unescape(std::string_view text) {
  constexpr unsigned long replacement = 0xfffd;
  std::string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char character = text[index];
    if (static_cast<unsigned char>(character) < 0x20)
      return std::nullopt;
    if (character != '\\') {
      out += character;
      continue;
    }
    if (index + 1 == text.size())
      return std::nullopt;
    switch (text[index + 1]) {
    case '"':
    case '\\':
    case '/':
      out += text[index + 1];
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'u': {
      const long unit = codeUnitAt(text, index);
      if (unit < 0)
        return std::nullopt;
      index += 4;
      if (unit >= 0xd800 && unit <= 0xdbff) {
        const long low = codeUnitAt(text, index + 2);
        if (low >= 0xdc00 && low <= 0xdfff) {
          appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
          index += 6;
        } else {
          appendUtf8(out, replacement);
        }
      } else if (unit >= 0xdc00 && unit <= 0xdfff) {
        appendUtf8(out, replacement);
      } else {
        appendUtf8(out, static_cast<unsigned long>(unit));
      }
      break;
    }
    default:
      return std::nullopt;
    }
    ++index;
  }
  return out;
}

} // namespace

std::optional<Document> Document::parse(std::string_view text) {
  // jsmn counts in int; the depth bounds its work.
  if (text.size() >= static_cast<std::size_t>(INT_MAX) || !nestsWithin(text, maximumDepth))
    return std::nullopt;

  // First only count the tokens, then take exactly as many.
  jsmn_parser parser;
  jsmn_init(&parser);
  const int count = jsmn_parse(&parser, text.data(), text.size(), nullptr, 0);
  if (count <= 0)
    return std::nullopt;
  std::vector<jsmntok_t> found(static_cast<std::size_t>(count));
  jsmn_init(&parser);
  if (jsmn_parse(&parser, text.data(), text.size(), found.data(),
                 static_cast<unsigned int>(found.size())) != count)
    return std::nullopt;

  std::vector<Token> tokens;
  tokens.reserve(found.size());
  for (const jsmntok_t &token : found) {
    if (token.start < 0 || token.end < token.start || token.size < 0)
      return std::nullopt;
    Kind kind;
    switch (token.type) {
    case JSMN_OBJECT:
      kind = Kind::Object;
      break;
    case JSMN_ARRAY:
      kind = Kind::Array;
      break;
    case JSMN_STRING:
      kind = Kind::String;
      break;
    case JSMN_PRIMITIVE:
      kind = Kind::Primitive;
      break;
    default:
      return std::nullopt;
    }
    tokens.push_back({kind, static_cast<std::size_t>(token.start),
                      static_cast<std::size_t>(token.end), static_cast<std::size_t>(token.size),
                      0});
  }
  found = {};

  // Where each value's tokens end, from the last token back: a value's
  // children all come after it.
  const std::size_t total = tokens.size();
  for (std::size_t index = total; index-- > 0;) {
    std::size_t next = index + 1;
    for (std::size_t child = 0; child < tokens[index].size; ++child) {
      if (next >= total)
        return std::nullopt;
      next = tokens[next].next;
    }
    tokens[index].next = next;
  }
  // jsmn's strict mode takes a bare literal or number at the very end of the
  // text as cut short; one as the whole text is refused here alike, spaces
  // after it or not.
  if (tokens[root].next != total || tokens[root].kind == Kind::Primitive)
    return std::nullopt; // more than one value, or a bare primitive

  // jsmn leaves separators, literals and raw characters in strings to us.
  const auto outerStart = [&](const Token &token) {
    return token.kind == Kind::String ? token.start - 1 : token.start;
  };
  const auto outerEnd = [&](const Token &token) {
    return token.kind == Kind::String ? token.end + 1 : token.end;
  };
  const auto gapIs = [&](std::size_t from, std::size_t to, char separator) {
    return from <= to && isGap(text.substr(from, to - from), separator);
  };
  if (!gapIs(0, outerStart(tokens[root]), '\0') ||
      !gapIs(outerEnd(tokens[root]), text.size(), '\0'))
    return std::nullopt;
  std::vector<bool> isKey(total, false);
  for (std::size_t index = 0; index < total; ++index) {
    const Token &token = tokens[index];
    if (token.kind == Kind::Primitive) {
      if (token.size != 0 || !isPrimitive(text.substr(token.start, token.end - token.start)))
        return std::nullopt;
      continue;
    }
    if (token.kind == Kind::String) {
      if (token.size != (isKey[index] ? 1u : 0u))
        return std::nullopt;
      for (std::size_t at = token.start; at < token.end; ++at)
        if (static_cast<unsigned char>(text[at]) < 0x20)
          return std::nullopt;
      continue;
    }
    const bool isObject = token.kind == Kind::Object;
    std::size_t after = token.start + 1; // the opening bracket
    std::size_t child = index + 1;
    for (std::size_t item = 0; item < token.size; ++item) {
      if (!gapIs(after, outerStart(tokens[child]), item == 0 ? '\0' : ','))
        return std::nullopt;
      std::size_t last = child;
      if (isObject) {
        if (tokens[child].kind != Kind::String)
          return std::nullopt;
        isKey[child] = true;
        last = child + 1;
        if (last >= total || !gapIs(outerEnd(tokens[child]), outerStart(tokens[last]), ':'))
          return std::nullopt;
      }
      after = outerEnd(tokens[last]);
      child = tokens[child].next;
    }
    if (token.end == 0 || !gapIs(after, token.end - 1, '\0'))
      return std::nullopt;
  }
  return Document(text, std::move(tokens));
}

std::optional<Document::Value> Document::member(Value object, std::string_view key) const {
  if (object >= tokens_.size() || tokens_[object].kind != Kind::Object)
    return std::nullopt;
  std::optional<Value> value;
  Value child = object + 1;
  for (std::size_t item = 0; item < tokens_[object].size; ++item) {
    const std::string_view raw = textOf(tokens_[child]);
    const bool matches =
        raw.find('\\') == std::string_view::npos ? raw == key : unescape(raw) == key;
    if (matches) {
      if (value)
        return std::nullopt;
      value = child + 1;
    }
    child = tokens_[child].next;
  }
  return value;
}

std::optional<Document::Value>
Document::memberAt(Value object, std::initializer_list<std::string_view> keys) const {
  std::optional<Value> value = object;
  for (const std::string_view key : keys) {
    value = member(*value, key);
    if (!value)
      break;
  }
  return value;
}

std::optional<std::string> Document::string(Value value) const {
  if (value >= tokens_.size() || tokens_[value].kind != Kind::String)
    return std::nullopt;
  return unescape(textOf(tokens_[value]));
}

std::optional<long long> Document::integer(Value value) const {
  if (value >= tokens_.size() || tokens_[value].kind != Kind::Primitive)
    return std::nullopt;
  const std::string_view text = textOf(tokens_[value]);
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return number;
}

std::optional<bool> Document::boolean(Value value) const {
  if (value >= tokens_.size() || tokens_[value].kind != Kind::Primitive)
    return std::nullopt;
  const std::string_view text = textOf(tokens_[value]);
  if (text == "true")
    return true;
  if (text == "false")
    return false;
  return std::nullopt;
}

std::optional<std::string> Document::stringAt(Value object,
                                              std::initializer_list<std::string_view> keys) const {
  const auto value = memberAt(object, keys);
  return value ? string(*value) : std::nullopt;
}

std::optional<long long> Document::integerAt(Value object,
                                             std::initializer_list<std::string_view> keys) const {
  const auto value = memberAt(object, keys);
  return value ? integer(*value) : std::nullopt;
}

std::optional<bool> Document::booleanAt(Value object,
                                        std::initializer_list<std::string_view> keys) const {
  const auto value = memberAt(object, keys);
  return value ? boolean(*value) : std::nullopt;
}

} // namespace tovmere::json
