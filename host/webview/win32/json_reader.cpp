#include "json_reader.h"

// Members are walked by plain pointer, not by the library's iterator class,
// which derives from the deprecated std::iterator.
#define RAPIDJSON_NOMEMBERITERATORCLASS
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace tovmere::json {
namespace {

using rapidjson::SizeType;

// RapidJSON 1.1 writes an escaped low surrogate with no high one before it as
// its own three bytes, ED A0-BF, which is not UTF-8. The raw text is checked
// to be UTF-8 already, so those bytes can only come from such an escape.
bool holdsLoneSurrogate(const char *text, SizeType length) {
  for (SizeType index = 0; index + 1 < length; ++index)
    if (static_cast<unsigned char>(text[index]) == 0xed &&
        static_cast<unsigned char>(text[index + 1]) >= 0xa0)
      return true;
  return false;
}

} // namespace

// The library's document, built from the reader's events as they come. It
// stops the reading beyond the maximum depth, which also bounds the reader's
// recursion.
struct Document::Tree : rapidjson::Document {
  using Base = rapidjson::Document;
  int depth = 0;

  bool StartObject() { return ++depth <= maximumDepth && Base::StartObject(); }
  bool StartArray() { return ++depth <= maximumDepth && Base::StartArray(); }
  bool EndObject(SizeType members) { return --depth, Base::EndObject(members); }
  bool EndArray(SizeType items) { return --depth, Base::EndArray(items); }
  bool String(const char *text, SizeType length, bool copy) {
    return !holdsLoneSurrogate(text, length) && Base::String(text, length, copy);
  }
  bool Key(const char *text, SizeType length, bool copy) { return String(text, length, copy); }

  // The node `value` stands for: the root's is the tree itself.
  const rapidjson::Value *at(std::optional<Value> value) const {
    if (!value)
      return nullptr;
    return value->node ? static_cast<const rapidjson::Value *>(value->node) : this;
  }
};

std::optional<Document> Document::parse(std::string_view text) {
  auto tree = std::make_shared<Tree>();
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  // Strict JSON is the reader's default (no comments, NaN or trailing
  // commas); its errors are results, never exceptions.
  bool read = false;
  auto readText = [&](rapidjson::Document &) {
    return read = !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, *tree).IsError();
  };
  tree->Populate(readText);
  // The reader takes a NUL for the end of the text: what follows one is not
  // read, so the text must have ended there. A bare number or literal is none
  // of the protocol's texts.
  if (!read || stream.Tell() != text.size() ||
      !(tree->IsObject() || tree->IsArray() || tree->IsString()))
    return std::nullopt;
  return Document(std::move(tree));
}

std::optional<Document::Value> Document::member(Value object, std::string_view key) const {
  const rapidjson::Value *node = tree_->at(object);
  if (!node->IsObject())
    return std::nullopt;
  std::optional<Value> value;
  for (auto each = node->MemberBegin(); each != node->MemberEnd(); ++each) {
    if (std::string_view(each->name.GetString(), each->name.GetStringLength()) != key)
      continue;
    if (value)
      return std::nullopt;
    value = Value{&each->value};
  }
  return value;
}

std::optional<Document::Value> Document::memberAt(Value object, Path keys) const {
  std::optional<Value> value = object;
  for (const std::string_view key : keys) {
    value = member(*value, key);
    if (!value)
      break;
  }
  return value;
}

std::optional<std::string> Document::string(Value value, Path keys) const {
  const rapidjson::Value *node = tree_->at(memberAt(value, keys));
  if (!node || !node->IsString())
    return std::nullopt;
  return std::string(node->GetString(), node->GetStringLength());
}

std::optional<long long> Document::integer(Value value, Path keys) const {
  // The reader gives a number with a fraction or an exponent as a double.
  const rapidjson::Value *node = tree_->at(memberAt(value, keys));
  if (!node || !node->IsInt64())
    return std::nullopt;
  return node->GetInt64();
}

std::optional<bool> Document::boolean(Value value, Path keys) const {
  const rapidjson::Value *node = tree_->at(memberAt(value, keys));
  if (!node || !node->IsBool())
    return std::nullopt;
  return node->GetBool();
}

} // namespace tovmere::json
