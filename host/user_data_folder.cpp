#include "user_data_folder.h"

#include <vector>

namespace tovmere {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" with nothing after it: relative to the current folder of that drive.
bool isDriveRelativeBase(std::string_view path) {
  return path.size() == 2 && isDriveLetter(path[0]) && path[1] == ':';
}

bool isDriveRoot(std::string_view path) {
  return path.size() == 3 && isDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

// The part of a path that ".." never climbs above, written with backslashes.
struct Root {
  std::string text;      // "", "\", "C:", "C:\", "\\server" or "\\server\share"
  bool absolute = false; // ".." at the root is dropped rather than kept
  std::size_t end = 0;   // where the elements after the root begin
};

std::size_t skipSeparators(std::string_view path, std::size_t from) {
  while (from < path.size() && isSeparator(path[from]))
    ++from;
  return from;
}

std::size_t elementEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !isSeparator(path[from]))
    ++from;
  return from;
}

Root splitRoot(std::string_view path) {
  // UNC: exactly two separators, then the server name and the share name.
  if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    const std::size_t serverEnd = elementEnd(path, 2);
    Root root{"\\\\" + std::string(path.substr(2, serverEnd - 2)), true, serverEnd};
    const std::size_t shareBegin = skipSeparators(path, serverEnd);
    if (shareBegin < path.size()) {
      const std::size_t shareEnd = elementEnd(path, shareBegin);
      root.text += '\\';
      root.text += path.substr(shareBegin, shareEnd - shareBegin);
      root.end = shareEnd;
    }
    return root;
  }
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    if (path.size() >= 3 && isSeparator(path[2]))
      return {std::string(path.substr(0, 2)) + '\\', true, 3};
    return {std::string(path.substr(0, 2)), false, 2};
  }
  if (!path.empty() && isSeparator(path[0]))
    return {"\\", true, 1};
  return {};
}

} // namespace

std::string cleanWindowsPath(std::string_view path) {
  const Root root = splitRoot(path);
  std::vector<std::string_view> elements;
  for (std::size_t begin = skipSeparators(path, root.end); begin < path.size();) {
    const std::size_t end = elementEnd(path, begin);
    const std::string_view element = path.substr(begin, end - begin);
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..")
        elements.pop_back();
      else if (!root.absolute)
        elements.push_back(element);
    } else if (element != ".") {
      elements.push_back(element);
    }
    begin = skipSeparators(path, end);
  }

  std::string cleaned = root.text;
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const bool rootEndsInSeparator = !cleaned.empty() && cleaned.back() == '\\';
    const bool driveRelative = index == 0 && isDriveRelativeBase(cleaned);
    if (!cleaned.empty() && !rootEndsInSeparator && !driveRelative)
      cleaned += '\\';
    cleaned += elements[index];
  }
  if (cleaned.empty() && !path.empty())
    return "."; // a relative path that resolved to its own starting folder
  return cleaned;
}

std::string joinWindowsPath(std::string_view base, std::initializer_list<std::string_view> parts) {
  std::string joined(base);
  for (const std::string_view part : parts) {
    if (part.empty())
      continue;
    if (!joined.empty() && !isDriveRelativeBase(joined))
      joined += '\\';
    joined += part;
  }
  return cleanWindowsPath(joined);
}

std::string trimTemporaryFolder(std::string_view path) {
  if (!path.empty() && path.back() == '\\' && !isDriveRoot(path) && path != "\\")
    path.remove_suffix(1);
  return std::string(path);
}

std::string userDataFolder(const std::optional<std::string> &localAppData,
                           std::string_view systemTemporaryFolder) {
  if (localAppData && !localAppData->empty())
    return joinWindowsPath(*localAppData, {"tovmere", "WebView2"});
  return joinWindowsPath(trimTemporaryFolder(systemTemporaryFolder), {"tovmere-webview"});
}

} // namespace tovmere
