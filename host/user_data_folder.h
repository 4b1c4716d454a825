#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// How the paths of the platform the program runs on are written.
enum class PathStyle {
  Windows, // '\' and '/' separate elements, results use '\'; drive and UNC roots
  Posix,   // '/' separates elements; the one root is "/"
};

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::Posix;
#endif

// Where the web view keeps its data, worked out from the value of
// "LocalAppData" (if defined) and the temporary folder as the system reports
// it: LocalAppData\tovmere\WebView2, or, when LocalAppData is undefined or
// empty, <temporary folder>\tovmere-webview.
std::string userDataFolder(const std::optional<std::string> &localAppData,
                           std::string_view systemTemporaryFolder,
                           PathStyle style = nativePathStyle);

// Path text handled the same on every machine, so that the Windows rules are
// tested everywhere.

// Cleans a path: repeated separators collapse to one, "." elements go, ".."
// removes the element before it (never the root: "C:\", "\\server\share", a
// leading '\' on Windows, "/" on POSIX), and a trailing separator goes unless
// it is the root. A relative path keeps the ".." it cannot resolve.
std::string cleanPath(std::string_view path, PathStyle style);

// Joins the parts with one separator between them, then cleans the result.
// Empty parts are skipped. A drive-relative Windows base such as "C:" is
// joined without a separator ("C:tovmere"), as Windows reads such a path.
std::string joinPath(std::string_view base, std::initializer_list<std::string_view> parts,
                     PathStyle style);

// The temporary folder with one trailing separator removed, unless the path is
// a root: on Windows "C:\Temp\" gives "C:\Temp" while the drive root "C:\"
// stays.
std::string trimTemporaryFolder(std::string_view path, PathStyle style);

} // namespace tovmere
