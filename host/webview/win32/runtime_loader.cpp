#include "runtime_loader.h"

#include "runtime_version.h"
#include "utf16.h"

#include <optional>
#include <string_view>

namespace tovmere {
namespace {

// The stable WebView2 Runtime's client state, written by its installer. The
// Edge browser has its own key and is no runtime.
constexpr wchar_t runtimeClientStateKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t runtimeFolderValue[] = L"EBWebView";
constexpr wchar_t clientLibraryInFolder[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char entryPointName[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int installedRuntime = 0;

// The value as text, sized by asking first; nothing when it is missing or no string.
std::optional<std::wstring> readStringValue(HKEY root, const wchar_t *keyName,
                                            const wchar_t *valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyName, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> text;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD filled = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()),
                         &filled) == ERROR_SUCCESS &&
        type == REG_SZ) {
      buffer.resize(filled / sizeof(wchar_t));
      // The stored string may or may not carry its terminator.
      while (!buffer.empty() && buffer.back() == L'\0')
        buffer.pop_back();
      text = std::move(buffer);
    }
  }
  RegCloseKey(key);
  return text;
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

// The full path of the client library of the supported runtime registered
// under `root`; nothing when it has none.
std::optional<std::wstring> clientLibraryUnder(HKEY root) {
  auto folder = readStringValue(root, runtimeClientStateKey, runtimeFolderValue);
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
// hive, so an elevated one must not take code to run from there.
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

} // namespace

EnvironmentRequest requestEnvironment(const std::wstring &userDataFolder,
                                      webview2::EnvironmentCompletedHandler *handler) {
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The machine's runtime first, then the user's, unless elevated.
  std::optional<std::wstring> libraryPath = clientLibraryUnder(HKEY_LOCAL_MACHINE);
  if (!libraryPath) {
    if (!runsElevated())
      libraryPath = clientLibraryUnder(HKEY_CURRENT_USER);
    else if (clientLibraryUnder(HKEY_CURRENT_USER))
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
      true, installedRuntime, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), nullptr,
      handler);
  if (FAILED(status))
    return {status, "the WebView2 Runtime refused to create an environment"};
  return {status, {}};
}

} // namespace tovmere
