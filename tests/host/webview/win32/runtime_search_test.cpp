#include "webview/win32/runtime_search.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

using Channels = std::array<RuntimeChannel, 4>;
constexpr Channels mostStableFirst{RuntimeChannel::stable, RuntimeChannel::beta,
                                   RuntimeChannel::dev, RuntimeChannel::canary};
constexpr Channels leastStableFirst{RuntimeChannel::canary, RuntimeChannel::dev,
                                    RuntimeChannel::beta, RuntimeChannel::stable};

struct SearchCase {
  const char *what;
  RuntimeOverrides overrides;
  std::optional<std::wstring> fixedFolder;
  Channels channels;
};

TEST(RuntimeSearch, VariablesWinOverPoliciesAndAFixedFolderOverTheChannels) {
  const std::wstring variable = L"C:\\fixed\\from-variable";
  const std::wstring policy = L"C:\\fixed\\from-policy";
  const SearchCase cases[] = {
      {"nothing set", {}, std::nullopt, mostStableFirst},
      {"preference 1 in the variable", {{}, L"1"}, std::nullopt, leastStableFirst},
      {"preference 0 in the variable", {{}, L"0"}, std::nullopt, mostStableFirst},
      {"preference 1 by policy", {{}, {}, {}, L"1"}, std::nullopt, leastStableFirst},
      {"the variable's 0 wins over the policy's 1",
       {{}, L"0", {}, L"1"},
       std::nullopt,
       mostStableFirst},
      {"an empty variable leaves it to the policy",
       {{}, L"", {}, L"1"},
       std::nullopt,
       leastStableFirst},
      {"preference of another value", {{}, L"2"}, std::nullopt, mostStableFirst},
      {"a folder in the variable", {variable}, variable, mostStableFirst},
      {"a folder by policy", {{}, {}, policy}, policy, mostStableFirst},
      {"the variable's folder wins", {variable, {}, policy}, variable, mostStableFirst},
      {"an empty folder variable", {L"", {}, policy}, policy, mostStableFirst},
      {"elevated: no folder from the environment",
       {variable, {}, {}, {}, true},
       std::nullopt,
       mostStableFirst},
      {"elevated: the policy's folder", {variable, {}, policy, {}, true}, policy, mostStableFirst},
      {"elevated: the preference still counts",
       {{}, L"1", {}, {}, true},
       std::nullopt,
       leastStableFirst},
      {"search kind 1 in the variable",
       {{}, {}, {}, {}, false, L"1"},
       std::nullopt,
       leastStableFirst},
      {"search kind 1 by policy",
       {{}, {}, {}, {}, false, {}, L"1"},
       std::nullopt,
       leastStableFirst},
      {"the search kind's variable 0 before its policy's 1",
       {{}, {}, {}, {}, false, L"0", L"1"},
       std::nullopt,
       mostStableFirst},
  };
  for (const SearchCase &c : cases) {
    const RuntimeSearch search = runtimeSearch(c.overrides);
    EXPECT_EQ(c.fixedFolder, search.fixedFolder) << c.what;
    EXPECT_EQ(c.channels, search.channels) << c.what;
  }
}

TEST(RuntimeSearch, ChannelsAreFoundByTheirClientIds) {
  EXPECT_EQ(L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", channelClientId(RuntimeChannel::stable));
  EXPECT_EQ(L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", channelClientId(RuntimeChannel::beta));
  EXPECT_EQ(L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", channelClientId(RuntimeChannel::dev));
  EXPECT_EQ(L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", channelClientId(RuntimeChannel::canary));
}

TEST(RuntimeSearch, PoliciesNameTheProgramsFileThenEveryProgram) {
  EXPECT_EQ((std::array<std::wstring, 2>{L"tovmere.exe", L"*"}),
            policyValueNames(L"C:\\Program Files\\tovmere\\tovmere.exe"));
  EXPECT_EQ((std::array<std::wstring, 2>{L"tovmere.exe", L"*"}), policyValueNames(L"tovmere.exe"));
}

TEST(RuntimeSearch, ARelativeFolderIsTheProgramsOwn) {
  const std::wstring program = L"C:\\Apps\\tovmere\\tovmere.exe";
  const struct {
    const wchar_t *folder;
    const wchar_t *resolved;
  } cases[] = {
      {L"D:\\WebView2\\120.0.2210.91", L"D:\\WebView2\\120.0.2210.91"},
      {L"D:\\WebView2\\120.0.2210.91\\", L"D:\\WebView2\\120.0.2210.91"},
      {L"\\\\server\\share\\runtime", L"\\\\server\\share\\runtime"},
      {L"runtime", L"C:\\Apps\\tovmere\\runtime"},
      {L"runtime\\x64/", L"C:\\Apps\\tovmere\\runtime\\x64"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.resolved, resolveFolder(c.folder, program));
}

TEST(RuntimeSearch, AnEdgeBrowsersOwnFolderIsNoRuntimeFolder) {
  for (const wchar_t *folder :
       {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91",
        L"C:\\Program Files (x86)\\Microsoft\\EDGE\\application", L"c:/x/edge/application/1.0"})
    EXPECT_TRUE(isBrowserFolder(folder));
  for (const wchar_t *folder :
       {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91",
        L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\120.0.2210.91",
        L"C:\\runtimes\\Edge\\Applications"})
    EXPECT_FALSE(isBrowserFolder(folder));
}

} // namespace
} // namespace tovmere
