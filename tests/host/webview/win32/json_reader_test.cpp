#include "webview/win32/json_reader.h"
#include "webview/win32/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tovmere::json {
namespace {

TEST(JsonReader, AcceptsJsonTexts) {
  for (const char *text :
       {"{}", "[]", "\"\"", "[0,-0,12,-1.5e+3,2E-2,0.25,true,false,null]",
        " \t\r\n{ \"a\" : [ 1 , { } , [ ] , \"x\" ] , \"b\" : null } \n", "{\"\":\"\"}",
        "[[[[[[[[[[]]]]]]]]]]", "{\"a\":{\"b\":{\"c\":[true,false]}}}", "\"caf\xc3\xa9\"",
        "\"\xed\x9f\xbf\xee\x80\x80\""}) // U+D7FF and U+E000, beside the surrogates
    EXPECT_TRUE(Document::parse(text)) << text;
}

TEST(JsonReader, RefusesWhatIsNotExactlyOneJsonValue) {
  // A bare number or literal as the whole text too: none of the protocol's.
  for (const char *text : {"",
                           " ",
                           "{",
                           "}",
                           "[",
                           "{\"a\":1",
                           "{\"a\":",
                           "{\"a\"",
                           "{\"a",
                           "[1,2",
                           "\"abc",
                           "\"abc\\",
                           "\"\\u12",
                           "{} {}",
                           "{}x",
                           "1 2",
                           "[1 2]",
                           "[1,]",
                           "[,1]",
                           "{,}",
                           "{\"a\":1,}",
                           "{\"a\" 1}",
                           "{\"a\":1 \"b\":2}",
                           "{\"a\",\"b\"}",
                           "{\"a\"::1}",
                           "{1:2}",
                           "{\"a\":}",
                           "[\"a\":1]",
                           "{[]:1}",
                           "[}",
                           "{]",
                           "]",
                           "tru",
                           "nul",
                           "True",
                           "01",
                           "1.",
                           ".5",
                           "-",
                           "1e",
                           "+1",
                           "0x10",
                           "NaN",
                           "Infinity",
                           "'a'",
                           "\"\\x41\"",
                           "\"\\U0041\"",
                           "\"\\u00g0\"",
                           "\"a\nb\"",
                           "\"a\tb\"",
                           "[\"\x01\"]",
                           "/* */{}",
                           "0",
                           "12",
                           "true",
                           "null",
                           "12 "})
    EXPECT_FALSE(Document::parse(text)) << text;
}

TEST(JsonReader, RefusesTextCutShortAtEveryPlace) {
  const std::string whole =
      R"({"context":{"id":7,"name":"w\u00e9","auxData":{"isDefault":false}}})";
  ASSERT_TRUE(Document::parse(whole));
  for (std::size_t length = 0; length < whole.size(); ++length)
    EXPECT_FALSE(Document::parse(std::string_view(whole).substr(0, length))) << length;
  // A NUL ends the library's reading: what follows must not count as read.
  EXPECT_FALSE(Document::parse(std::string_view("{\"a\":1}\0}", 9)));
  EXPECT_FALSE(Document::parse(std::string_view("{\"a\":\"\0\"}", 9)));
}

TEST(JsonReader, NestingIsRefusedBeyondTheMaximumDepthAndAcceptedUpToIt) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(Document::parse(nested(Document::maximumDepth)));
  EXPECT_FALSE(Document::parse(nested(Document::maximumDepth + 1)));
  EXPECT_FALSE(Document::parse(nested(1'000'000)));
  // Brackets within strings do not nest.
  EXPECT_TRUE(Document::parse("\"" + std::string(1'000'000, '[') + "\""));
}

TEST(JsonReader, ReadsMembersByUnescapedKeyAndRefusesDuplicates) {
  const auto document = Document::parse(
      R"({"a":1,"b":{"c":"x"},"d\u0075p":1,"dup":2,"n\u0061me":"k","list":[{"a":9}]})");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->integer(*document->member(Document::root, "a")), 1);
  EXPECT_EQ(document->string(*document->memberAt(Document::root, {"b", "c"})), "x");
  EXPECT_EQ(document->string(*document->member(Document::root, "name")), "k");
  EXPECT_FALSE(document->member(Document::root, "dup")) << "a key given twice counts as neither";
  EXPECT_FALSE(document->member(Document::root, "c"))
      << "members of inner objects are not the root's";
  EXPECT_FALSE(document->member(Document::root, "missing"));
  EXPECT_FALSE(document->memberAt(Document::root, {"a", "b"})) << "a number has no members";
  EXPECT_FALSE(document->memberAt(Document::root, {"list", "a"})) << "an array has no members";
}

TEST(JsonReader, ReadsValuesOnlyOfTheirOwnKind) {
  const auto document =
      Document::parse(R"({"s":"1","i":-42,"big":9223372036854775807,"over":9223372036854775808,)"
                      R"("f":1.0,"e":1e3,"t":true,"f2":false,"z":null,"o":{},"a":[]})");
  ASSERT_TRUE(document);
  const auto at = [&](const char *key) { return *document->member(Document::root, key); };
  EXPECT_EQ(document->integer(at("i")), -42);
  EXPECT_EQ(document->integer(at("big")), 9223372036854775807LL);
  EXPECT_EQ(document->boolean(at("t")), true);
  EXPECT_EQ(document->boolean(at("f2")), false);
  EXPECT_EQ(document->string(at("s")), "1");
  for (const char *key : {"s", "over", "f", "e", "t", "z", "o", "a"})
    EXPECT_FALSE(document->integer(at(key))) << key;
  for (const char *key : {"s", "i", "z", "o", "a"})
    EXPECT_FALSE(document->boolean(at(key))) << key;
  for (const char *key : {"i", "t", "z", "o", "a"})
    EXPECT_FALSE(document->string(at(key))) << key;
}

TEST(JsonReader, DecodesStringEscapesIntoUtf8) {
  struct Case {
    const char *json;
    std::string text;
  };
  const Case cases[] = {
      {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
      {R"("\u0000\u001f\u0041\u00e9\u20ac")", std::string("\0\x1f"
                                                          "A\xc3\xa9\xe2\x82\xac",
                                                          8)},
      {R"("\u2028\u2029")", "\xe2\x80\xa8\xe2\x80\xa9"},
      {R"("\ud83c\udfb5")", "\xf0\x9f\x8e\xb5"}, // a surrogate pair: U+1F3B5
      {R"("\uD83C\uDFB5")", "\xf0\x9f\x8e\xb5"}, // hex digits in either case
      {"\"\xf0\x9f\x8e\xb5 raw\"", "\xf0\x9f\x8e\xb5 raw"},
  };
  for (const Case &test : cases) {
    const auto document = Document::parse(test.json);
    ASSERT_TRUE(document) << test.json;
    EXPECT_EQ(document->string(Document::root), test.text) << test.json;
  }
}

// An escaped surrogate that is not half of a pair has no UTF-8 form. RapidJSON
// refuses the text (it once read as U+FFFD); a text that is not UTF-8 itself
// is refused alike.
TEST(JsonReader, RefusesEscapedLoneSurrogatesAndTextThatIsNotUtf8) {
  for (const char *text : {
           R"("\ud83c")",             // high surrogate at the end
           R"("\ud83cx")",            // high surrogate alone
           R"("\ud83c\u0041")",       // high surrogate before another escape
           R"("\ud83c\ud83c\udfb5")", // two highs, then a pair
           R"("\udfb5")",             // low surrogate alone
           R"("a \udfb5 b")",         // low surrogate alone, within
           R"("\udfb5\ud83c")",       // the pair reversed
           R"({"\udfb5":1})",         // in a key
           "\"\xff\"",                // no UTF-8 byte
           "\"\x80\"",                // a continuation byte alone
           "\"\xc3\"",                // a sequence cut short
           "\"\xc0\xaf\"",            // an overlong form of '/'
           "\"\xed\xa0\x80\"",        // a surrogate in UTF-8 form
           "\"\xf4\x90\x80\x80\"",    // beyond U+10FFFF
           "{\"\xff\":1}",            // in a key
       })
    EXPECT_FALSE(Document::parse(text)) << text;
}

TEST(JsonWriter, WritesEveryTextSoThatItReadsBackTheSame) {
  // Every ASCII byte, every two-byte UTF-8 form (so every continuation byte)
  // and the ends of the longer forms: the reader takes UTF-8 alone, so bytes
  // that are not UTF-8 no longer read back.
  std::string everyByte;
  for (int byte = 1; byte < 0x80; ++byte)
    everyByte += static_cast<char>(byte);
  for (int code = 0x80; code < 0x800; ++code) {
    everyByte += static_cast<char>(0xc0 | (code >> 6));
    everyByte += static_cast<char>(0x80 | (code & 0x3f));
  }
  everyByte += "\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";
  for (const std::string &text :
       {std::string(), std::string("plain"), std::string("\"quoted\" \\back\\slash\\"),
        std::string("line\nbreak\r\n\ttab"), std::string("\0nul", 4), everyByte,
        std::string("caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xe2\x80\xa8\xe2\x80\xa9"),
        std::string("\\u0041 \\\" </script>")}) {
    std::string json;
    appendString(json, text);
    for (const char character : json)
      EXPECT_GE(static_cast<unsigned char>(character), 0x20) << "a control character stands raw";
    const auto document = Document::parse(json);
    ASSERT_TRUE(document) << json;
    EXPECT_EQ(document->string(Document::root), text) << json;
  }
}

TEST(JsonWriter, EscapesControlCharactersByTheirShortFormsOrAsUnicode) {
  std::string json = "x";
  appendString(json, std::string("\"\\\b\f\n\r\t\x01\x1f\x7f/", 11));
  EXPECT_EQ(json, "x\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/\"");
}

} // namespace
} // namespace tovmere::json
