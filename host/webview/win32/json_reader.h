#pragma once

// A reader of whole JSON texts, such as the DevTools protocol's events. The
// text is tokenised by jsmn, then checked to be strict JSON; values are read
// on demand. Nothing here throws: whatever is malformed reads as nothing.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovmere::json {

class Document {
public:
  // A value of the document, by its place in document order; the whole
  // text's value is the root.
  using Value = std::size_t;
  static constexpr Value root = 0;

  // Deeper nesting is refused: the protocol's events nest a few levels, and
  // the tokeniser's work grows with the depth.
  static constexpr int maximumDepth = 64;

  // The document, or nothing when `text` is not exactly one JSON object,
  // array or string (surrounding white space allowed) or nests deeper than
  // maximumDepth.
  // The document refers to `text`, which must outlive it.
  static std::optional<Document> parse(std::string_view text);

  // The value of `key` in `object`; nothing when `object` is not an object,
  // or has no such key, or has it more than once (which value would count is
  // not for the reader to guess). Keys compare after unescaping.
  std::optional<Value> member(Value object, std::string_view key) const;
  // The value of the member path `keys` from `object`, as member() would find
  // it key by key.
  std::optional<Value> memberAt(Value object, std::initializer_list<std::string_view> keys) const;

  // A string's text in UTF-8, escapes decoded; an escaped unpaired surrogate
  // becomes U+FFFD. Nothing for any other kind of value.
  std::optional<std::string> string(Value value) const;
  // A whole number within long long, written without fraction or exponent.
  std::optional<long long> integer(Value value) const;
  std::optional<bool> boolean(Value value) const;

  // The same, of the value at the member path `keys` from `object`.
  std::optional<std::string> stringAt(Value object,
                                      std::initializer_list<std::string_view> keys) const;
  std::optional<long long> integerAt(Value object,
                                     std::initializer_list<std::string_view> keys) const;
  std::optional<bool> booleanAt(Value object, std::initializer_list<std::string_view> keys) const;

private:
  enum class Kind { Object, Array, String, Primitive };
  struct Token {
    Kind kind;
    std::size_t start; // strings: after the opening quote
    std::size_t end;   // strings: at the closing quote
    std::size_t size;  // objects: keys; arrays: items; keys: 1 (their value)
    std::size_t next;  // the token after this value and all it holds
  };

  Document(std::string_view text, std::vector<Token> tokens)
      : text_(text), tokens_(std::move(tokens)) {}
  std::string_view textOf(const Token &token) const {
    return text_.substr(token.start, token.end - token.start);
  }

  std::string_view text_;
  std::vector<Token> tokens_;
};

} // namespace tovmere::json
