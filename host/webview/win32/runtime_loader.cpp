#include "runtime_loader.h"

#include "environment_win32.h"
#include "runtime_search.h"
#include "runtime_version.h"
#include "utf16.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace tovmere {
namespace {

// Each channel's client state, written by its installer (runtime_search.h).
constexpr wchar_t clientStateKey[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t runtimeFolderValue[] = L"EBWebView";
constexpr wchar_t policiesKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr wchar_t clientLibraryInFolder[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char entryPointName[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int installedRuntime = 0;
constexpr int fixedVersionRuntime = 1;

// The value as text, sized by asking first; a number, of which only the
// preference's 1 means anything, as "1" or else "0". Nothing when it is
// missing or neither. `view` picks the registry view.
std::optional<std::wstring> readValue(HKEY root, const std::wstring &keyName,
                                      const wchar_t *valueName, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyName.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> text;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_DWORD) && size > 0) {
    std::wstring buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD filled = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()),
                         &filled) == ERROR_SUCCESS) {
      if (type == REG_DWORD) {
        DWORD number = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        text = number == 1 ? L"1" : L"0";
      } else if (type == REG_SZ) {
        buffer.resize(filled / sizeof(wchar_t));
        // The stored string may or may not carry its terminator.
        while (!buffer.empty() && buffer.back() == L'\0')
          buffer.pop_back();
        text = std::move(buffer);
      }
    }
  }
  RegCloseKey(key);
  return text;
}

// An administrator's policy for this program, the machine's before the
// user's; the first of the value names found.
std::optional<std::wstring> policy(const wchar_t *setting, const std::wstring &programPath) {
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (const std::wstring &name : policyValueNames(programPath))
      if (auto value = readValue(root, policiesKey + std::wstring(setting), name.c_str(), 0))
        return value;
  return std::nullopt;
}

// The folder's last component, which names the runtime version it holds.
std::wstring_view lastComponent(std::wstring_view folder) {
  const auto slash = folder.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? folder : folder.substr(slash + 1);
}

bool isFile(const std::wstring &path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The full path of the client library of the channel's supported runtime
// registered under `root` (in the registry's 32-bit view, where the
// installers write); nothing when it has none.
std::optional<std::wstring> clientLibraryUnder(HKEY root, RuntimeChannel channel) {
  auto folder = readValue(root, clientStateKey + std::wstring(channelClientId(channel)),
                          runtimeFolderValue, KEY_WOW64_32KEY);
  if (!folder)
    return std::nullopt;
  while (!folder->empty() && (folder->back() == L'\\' || folder->back() == L'/'))
    folder->pop_back();
  if (!isSupportedRuntimeVersion(toUtf8(lastComponent(*folder))))
    return std::nullopt;
  std::wstring library = *folder + clientLibraryInFolder;
  if (!isFile(library))
    return std::nullopt;
  return library;
}

// Whether the process runs with an administrator's full rights ("Run as
// administrator"). A process without them can write the user's own registry
// hive and environment, so an elevated one must not take code to run from
// there.
bool runsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
      elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

std::wstring programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

} // namespace

EnvironmentRequest requestEnvironment(const std::wstring &userDataFolder,
                                      webview2::EnvironmentCompletedHandler *handler) {
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const std::wstring program = programPath();
  const bool elevated = runsElevated();
  const RuntimeSearch search = runtimeSearch(
      {environmentValue(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"),
       environmentValue(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"),
       policy(L"BrowserExecutableFolder", program), policy(L"ReleaseChannelPreference", program),
       elevated, environmentValue(L"WEBVIEW2_CHANNEL_SEARCH_KIND"),
       policy(L"ChannelSearchKind", program)});

  std::optional<std::wstring> libraryPath;
  int runtimeType = installedRuntime;
  if (search.fixedFolder) {
    const std::wstring folder = resolveFolder(*search.fixedFolder, program);
    if (isBrowserFolder(folder))
      return {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
              "the WebView2 Runtime folder " + toUtf8(folder) + " is a Microsoft Edge browser's"};
    if (!isFile(folder + clientLibraryInFolder))
      return {notFound, "the WebView2 Runtime folder " + toUtf8(folder) + " holds no runtime"};
    libraryPath = folder + clientLibraryInFolder;
    runtimeType = fixedVersionRuntime;
  } else {
    // Channel by channel, the machine's runtime first, then the user's,
    // unless elevated.
    bool usersOnly = false;
    for (const RuntimeChannel channel : search.channels) {
      if ((libraryPath = clientLibraryUnder(HKEY_LOCAL_MACHINE, channel)))
        break;
      std::optional<std::wstring> usersOwn = clientLibraryUnder(HKEY_CURRENT_USER, channel);
      if (usersOwn && !elevated) {
        libraryPath = std::move(usersOwn);
        break;
      }
      usersOnly = usersOnly || usersOwn;
    }
    if (!libraryPath && usersOnly)
      return {notFound, "run as administrator, the program uses only a WebView2 Runtime installed "
                        "for the whole machine, not the one installed for this user alone"};
  }
  if (!libraryPath)
    return {notFound, "no supported WebView2 Runtime is installed"};

  // By its full path only, so no other file of that name can stand in; its
  // own dependencies are looked up beside it. It stays loaded for good.
  const HMODULE library =
      LoadLibraryExW(libraryPath->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library)
    return {HRESULT_FROM_WIN32(GetLastError()),
            "the WebView2 Runtime library " + toUtf8(*libraryPath) + " could not be loaded"};
  // Through void(*)(), the portable way to say the export's type is known.
  const auto createEnvironment = reinterpret_cast<webview2::CreateEnvironmentInternal>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, entryPointName)));
  if (!createEnvironment)
    return {notFound, "the WebView2 Runtime library lacks its environment entry point"};

  const HRESULT status = createEnvironment(
      true, runtimeType, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr,
      handler);
  if (FAILED(status))
    return {status, "the WebView2 Runtime refused to create an environment"};
  return {status, {}};
}

} // namespace tovmere
