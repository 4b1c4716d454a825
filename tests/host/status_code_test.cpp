#include "status_code.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(StatusCodeText, EightUpperCaseHexDigits) {
  EXPECT_EQ(statusCodeText(0), "0x00000000");
  EXPECT_EQ(statusCodeText(0x1), "0x00000001");
  EXPECT_EQ(statusCodeText(0x80070002), "0x80070002");
  EXPECT_EQ(statusCodeText(0x800401F0), "0x800401F0");
  EXPECT_EQ(statusCodeText(0xFFFFFFFF), "0xFFFFFFFF");
  EXPECT_EQ(statusCodeText(0x0ABCDEF0), "0x0ABCDEF0");
}

} // namespace
} // namespace tovmere
