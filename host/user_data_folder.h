#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// Where the web view keeps its data, worked out from the value of
// "LocalAppData" (if defined) and the temporary folder as the system reports
// it: LocalAppData\tovmere\WebView2, or, when LocalAppData is undefined or
// empty, <temporary folder>\tovmere-webview.
std::string userDataFolder(const std::optional<std::string> &localAppData,
                           std::string_view systemTemporaryFolder);

// Windows path text, handled the same on every machine so that it is tested
// everywhere. Both '\' and '/' separate elements; results use '\'.

// Cleans a path: repeated separators collapse to one, "." elements go, ".."
// removes the element before it (never the root: drive root "C:\", UNC root
// "\\server\share" or a leading '\'), and a trailing separator goes unless it
// is the root. A relative path keeps the ".." it cannot resolve.
std::string cleanWindowsPath(std::string_view path);

// Joins the parts with one backslash between them, then cleans the result.
// Empty parts are skipped; a drive-relative base such as "C:" is joined
// without a separator ("C:tovmere"), as Windows reads such a path.
std::string joinWindowsPath(std::string_view base, std::initializer_list<std::string_view> parts);

// The temporary folder with one trailing backslash removed, unless the path is
// a drive root (a letter, a colon and a backslash): "C:\Temp\" gives
// "C:\Temp", "C:\" stays.
std::string trimTemporaryFolder(std::string_view path);

} // namespace tovmere
