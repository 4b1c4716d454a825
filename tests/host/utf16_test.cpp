#include "utf16.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(Utf16, ConvertsBothWaysWithoutLoss) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"tovmere", L"tovmere"},
      {"tovmere \xC2\xB7 sound machine", L"tovmere \u00B7 sound machine"},
      {"\xE2\x88\x92"
       "42 dBFS",
       L"\u2212"
       L"42 dBFS"},
      {"wave \xF0\x9F\x8C\x8A", L"wave \xD83C\xDF0A"}, // outside the BMP: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(toUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(toUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16, ReplacesInvalidUtf8RatherThanFailing) {
  EXPECT_EQ(toUtf16("a\xFF"
                    "b"),
            L"a\uFFFD"
            L"b");
}

TEST(Utf16, ConvertsAPageSizedTextInOnePiece) {
  std::string page;
  std::wstring expected;
  for (int i = 0; i < 20000; ++i) {
    page += "\xC2\xB7x";
    expected += L"\u00B7x";
  }
  EXPECT_EQ(toUtf16(page), expected);
}

} // namespace
} // namespace tovmere
