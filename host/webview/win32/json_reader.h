#pragma once

// A reader of whole JSON texts, such as the DevTools protocol's events.
// RapidJSON checks that the text is strict JSON in UTF-8 and keeps its values;
// values are read on demand. Nothing here throws: whatever is malformed reads
// as nothing.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovmere::json {

class Document {
public:
  // A value of the document, as member() finds it; the whole text's value is
  // the root.
  struct Value {
    const void *node; // null for the root
  };
  static constexpr Value root{nullptr};
  // Member names, one per level down.
  using Path = std::initializer_list<std::string_view>;

  // Deeper nesting is refused: the protocol's events nest a few levels, and
  // nothing the host reads lies deeper.
  static constexpr int maximumDepth = 64;

  // The document, or nothing when `text` is not exactly one JSON object,
  // array or string (surrounding white space allowed), is not UTF-8, holds an
  // escaped surrogate that is not half of a pair, or nests deeper than
  // maximumDepth. The document keeps its own copy of what it read.
  static std::optional<Document> parse(std::string_view text);

  // The value of `key` in `object`; nothing when `object` is not an object,
  // or has no such key, or has it more than once (which value would count is
  // not for the reader to guess). Keys compare after unescaping.
  std::optional<Value> member(Value object, std::string_view key) const;
  // The value at the member path `keys` from `object`, as member() would find
  // it key by key; `object` itself for no keys.
  std::optional<Value> memberAt(Value object, Path keys) const;

  // Of the value at the member path `keys` from `value`, or of `value` itself:
  // a string's text in UTF-8, escapes decoded;
  std::optional<std::string> string(Value value, Path keys = {}) const;
  // a whole number within long long, written without fraction or exponent;
  std::optional<long long> integer(Value value, Path keys = {}) const;
  // true or false. Nothing for any other kind of value.
  std::optional<bool> boolean(Value value, Path keys = {}) const;

private:
  struct Tree;
  explicit Document(std::shared_ptr<const Tree> tree) : tree_(std::move(tree)) {}
  std::shared_ptr<const Tree> tree_; // never changes once read
};

} // namespace tovmere::json
