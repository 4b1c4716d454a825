// The Windows services of the start-up program, run against the real Windows
// runtime library (under Wine in the cross build).
#include "system.h"
#include "user_data_folder.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace tovmere {
namespace {

constexpr const wchar_t *probeName = L"TOVMERE_TEST_VARIABLE";

class EnvironmentVariable : public testing::Test {
protected:
  void TearDown() override { SetEnvironmentVariableW(probeName, nullptr); }
  static void set(const std::wstring &value) { SetEnvironmentVariableW(probeName, value.c_str()); }
};

TEST_F(EnvironmentVariable, UndefinedIsNothing) {
  SetEnvironmentVariableW(probeName, nullptr);
  EXPECT_EQ(environmentVariable("TOVMERE_TEST_VARIABLE"), std::nullopt);
}

TEST_F(EnvironmentVariable, DefinedButEmptyIsAnEmptyText) {
  set(L"");
  EXPECT_EQ(environmentVariable("TOVMERE_TEST_VARIABLE"), std::string());
}

TEST_F(EnvironmentVariable, ValuesComeBackWholeAsUtf8) {
  const std::wstring longValue = L"C:\\" + std::wstring(5000, L'x');
  const struct {
    std::wstring value;
    std::string expected;
  } cases[] = {
      {L"C:\\Users\\me\\AppData\\Local", "C:\\Users\\me\\AppData\\Local"},
      {L"C:\\Users\\Zo\u00EB\\AppData\\Local", "C:\\Users\\Zo\xC3\xAB\\AppData\\Local"},
      {longValue, "C:\\" + std::string(5000, 'x')}, // longer than MAX_PATH
  };
  for (const auto &c : cases) {
    set(c.value);
    EXPECT_EQ(environmentVariable("TOVMERE_TEST_VARIABLE"), c.expected);
  }
}

TEST(SystemTemporaryFolder, IsTheFolderWindowsReportsWithItsTrailingBackslash) {
  wchar_t expected[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 2, expected);
  ASSERT_GT(length, 0u);
  const std::string folder = systemTemporaryFolder();
  EXPECT_EQ(folder, toUtf8(std::wstring_view(expected, length)));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(userDataFolder(std::nullopt, folder, PathStyle::Windows), folder + "tovmere-webview");
}

TEST(PrepareMainThread, MakesTheThreadASingleThreadedApartment) {
  prepareMainThread();
  // A thread already in an STA refuses to join the multithreaded apartment.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
}

} // namespace
} // namespace tovmere
