#include "user_data_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tovmere {
namespace {

constexpr const char *userTemp = "C:\\Users\\me\\AppData\\Local\\Temp\\";

struct FolderCase {
  const char *what;
  std::optional<std::string> localAppData;
  const char *temporaryFolder;
  const char *expected;
};

void PrintTo(const FolderCase &c, std::ostream *out) { *out << c.what; }

// "UNC with .. that cannot leave the share" -> "UNC_with_that_cannot_leave_the_share"
std::string caseName(const testing::TestParamInfo<FolderCase> &info) {
  std::string name;
  for (const char *c = info.param.what; *c; ++c) {
    const bool word =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (word)
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  if (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

class WindowsUserDataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(WindowsUserDataFolder, IsLocalAppDataOrTheTemporaryFallback) {
  const FolderCase &c = GetParam();
  EXPECT_EQ(userDataFolder(c.localAppData, c.temporaryFolder, PathStyle::Windows), c.expected)
      << "LocalAppData " << (c.localAppData ? '"' + *c.localAppData + '"' : "undefined")
      << ", temporary folder \"" << c.temporaryFolder << '"';
}

INSTANTIATE_TEST_SUITE_P(
    LocalAppData, WindowsUserDataFolder,
    testing::Values(
        FolderCase{"plain", "C:\\Users\\me\\AppData\\Local", userTemp,
                   "C:\\Users\\me\\AppData\\Local\\tovmere\\WebView2"},
        FolderCase{"trailing backslash", "C:\\Users\\me\\AppData\\Local\\", userTemp,
                   "C:\\Users\\me\\AppData\\Local\\tovmere\\WebView2"},
        FolderCase{"drive root", "D:\\", userTemp, "D:\\tovmere\\WebView2"},
        FolderCase{"UNC folder", "\\\\server\\share\\me\\Local", userTemp,
                   "\\\\server\\share\\me\\Local\\tovmere\\WebView2"},
        FolderCase{"UNC share itself", "\\\\server\\share\\", userTemp,
                   "\\\\server\\share\\tovmere\\WebView2"},
        FolderCase{"UNC with .. that cannot leave the share", "\\\\server\\share\\..\\..\\me",
                   userTemp, "\\\\server\\share\\me\\tovmere\\WebView2"},
        FolderCase{"relative", "AppData\\Local", userTemp, "AppData\\Local\\tovmere\\WebView2"},
        FolderCase{"relative above the start", "..\\..\\Local", userTemp,
                   "..\\..\\Local\\tovmere\\WebView2"},
        FolderCase{"with . and ..", "C:\\Users\\me\\.\\Roaming\\..\\AppData\\Local\\.", userTemp,
                   "C:\\Users\\me\\AppData\\Local\\tovmere\\WebView2"},
        FolderCase{".. above the drive root", "C:\\..\\..\\Local", userTemp,
                   "C:\\Local\\tovmere\\WebView2"},
        FolderCase{"repeated separators", "C:\\\\Users\\\\\\me\\\\Local\\\\", userTemp,
                   "C:\\Users\\me\\Local\\tovmere\\WebView2"},
        FolderCase{"forward slashes", "C:/Users/me/AppData/Local/", userTemp,
                   "C:\\Users\\me\\AppData\\Local\\tovmere\\WebView2"},
        FolderCase{"forward-slash UNC", "//server/share/me", userTemp,
                   "\\\\server\\share\\me\\tovmere\\WebView2"},
        FolderCase{"mixed separators", "C:/Users\\\\me//Local\\/", userTemp,
                   "C:\\Users\\me\\Local\\tovmere\\WebView2"},
        FolderCase{"rooted without a drive", "\\Users\\me", userTemp,
                   "\\Users\\me\\tovmere\\WebView2"},
        FolderCase{"drive-relative", "C:", userTemp, "C:tovmere\\WebView2"},
        FolderCase{"drive-relative folder", "C:AppData\\Local", userTemp,
                   "C:AppData\\Local\\tovmere\\WebView2"},
        FolderCase{"spaces and non-ASCII letters kept",
                   "C:\\Documents and Settings\\Zo\xC3\xAB\\Local Settings", userTemp,
                   "C:\\Documents and Settings\\Zo\xC3\xAB\\Local Settings\\tovmere\\WebView2"},
        FolderCase{"empty", "", userTemp, "C:\\Users\\me\\AppData\\Local\\Temp\\tovmere-webview"},
        FolderCase{"undefined", std::nullopt, userTemp,
                   "C:\\Users\\me\\AppData\\Local\\Temp\\tovmere-webview"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    TemporaryFolder, WindowsUserDataFolder,
    testing::Values(
        FolderCase{"trailing backslash", std::nullopt, "C:\\Temp\\", "C:\\Temp\\tovmere-webview"},
        FolderCase{"drive root", std::nullopt, "C:\\", "C:\\tovmere-webview"},
        FolderCase{"no trailing backslash", std::nullopt, "C:\\Temp", "C:\\Temp\\tovmere-webview"},
        FolderCase{"UNC", std::nullopt, "\\\\server\\share\\temp\\",
                   "\\\\server\\share\\temp\\tovmere-webview"},
        FolderCase{"short 8.3 names", "", "C:\\Users\\ADMINI~1\\AppData\\Local\\Temp\\",
                   "C:\\Users\\ADMINI~1\\AppData\\Local\\Temp\\tovmere-webview"}),
    caseName);

struct PathCase {
  const char *path;
  const char *expected;
};

TEST(TrimTemporaryFolder, RemovesOneTrailingBackslashButKeepsDriveRoots) {
  const PathCase cases[] = {
      {"C:\\Temp\\", "C:\\Temp"},
      {"C:\\", "C:\\"},
      {"d:\\", "d:\\"},
      {"C:\\Temp", "C:\\Temp"},
      {"C:\\Temp\\\\", "C:\\Temp\\"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"", ""},
  };
  for (const PathCase &c : cases)
    EXPECT_EQ(trimTemporaryFolder(c.path, PathStyle::Windows), c.expected) << "for " << c.path;
}

TEST(CleanPath, KeepsWhatAWindowsPathMeans) {
  const PathCase cases[] = {
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"C:\\a\\b\\", "C:\\a\\b"},
      {"\\\\server", "\\\\server"},
      {"\\\\server\\\\share\\\\x", "\\\\server\\share\\x"},
      {"\\\\\\three\\separators", "\\three\\separators"},
      {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {"a\\..", "."},
      {".", "."},
      {"a\\..\\..\\b", "..\\b"},
      {"C:..\\a", "C:..\\a"},
      {"", ""},
  };
  for (const PathCase &c : cases)
    EXPECT_EQ(cleanPath(c.path, PathStyle::Windows), c.expected) << "for " << c.path;
}

TEST(JoinPath, PutsOneSeparatorBetweenParts) {
  EXPECT_EQ(joinPath("C:\\a\\", {"b", "", "c"}, PathStyle::Windows), "C:\\a\\b\\c");
  EXPECT_EQ(joinPath("", {"b", "c"}, PathStyle::Windows), "b\\c");
  EXPECT_EQ(joinPath("/home/me/", {"b", "c"}, PathStyle::Posix), "/home/me/b/c");
}

// The same start-up code runs on Linux, where paths are POSIX paths.
TEST(PosixUserDataFolder, UsesSlashesAndTheSameFallback) {
  EXPECT_EQ(userDataFolder("/home/me/.local/share", "/tmp/", PathStyle::Posix),
            "/home/me/.local/share/tovmere/WebView2");
  EXPECT_EQ(userDataFolder(std::nullopt, "/tmp/", PathStyle::Posix), "/tmp/tovmere-webview");
  EXPECT_EQ(userDataFolder("", "/", PathStyle::Posix), "/tovmere-webview");
  EXPECT_EQ(userDataFolder("/a//b/./c/../", "/tmp", PathStyle::Posix), "/a/b/tovmere/WebView2");
  // A backslash is an ordinary character in a POSIX file name.
  EXPECT_EQ(cleanPath("/a\\b/..", PathStyle::Posix), "/");
  EXPECT_EQ(cleanPath("/x/a\\b", PathStyle::Posix), "/x/a\\b");
}

} // namespace
} // namespace tovmere
