#include "user_data_folder.h"

#include <vector>

namespace tovmere {
namespace {

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

char separatorOf(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:" with nothing after it: relative to the current folder of that drive.
bool isDriveRelativeBase(std::string_view path, PathStyle style) {
  return style == PathStyle::Windows && path.size() == 2 && isDriveLetter(path[0]) &&
         path[1] == ':';
}

bool isRoot(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix)
    return path == "/";
  return path == "\\" ||
         (path.size() == 3 && isDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\');
}

// The part of a path that ".." never climbs above, written with the style's
// separator.
struct Root {
  std::string text;      // "", "/", "\", "C:", "C:\", "\\server" or "\\server\share"
  bool absolute = false; // ".." at the root is dropped rather than kept
  std::size_t end = 0;   // where the elements after the root begin
};

class PathReader {
public:
  PathReader(std::string_view path, PathStyle style) : path_(path), style_(style) {}

  std::size_t skipSeparators(std::size_t from) const {
    while (from < path_.size() && isSeparator(path_[from], style_))
      ++from;
    return from;
  }

  std::size_t elementEnd(std::size_t from) const {
    while (from < path_.size() && !isSeparator(path_[from], style_))
      ++from;
    return from;
  }

  Root root() const {
    if (style_ == PathStyle::Posix)
      return !path_.empty() && path_[0] == '/' ? Root{"/", true, 1} : Root{};
    return windowsRoot();
  }

private:
  bool separatorAt(std::size_t index) const {
    return index < path_.size() && isSeparator(path_[index], style_);
  }

  Root windowsRoot() const {
    // UNC: exactly two separators, then the server name and the share name.
    if (path_.size() > 2 && separatorAt(0) && separatorAt(1) && !separatorAt(2)) {
      const std::size_t serverEnd = elementEnd(2);
      Root root{"\\\\" + std::string(path_.substr(2, serverEnd - 2)), true, serverEnd};
      const std::size_t shareBegin = skipSeparators(serverEnd);
      if (shareBegin < path_.size()) {
        const std::size_t shareEnd = elementEnd(shareBegin);
        root.text += '\\';
        root.text += path_.substr(shareBegin, shareEnd - shareBegin);
        root.end = shareEnd;
      }
      return root;
    }
    if (path_.size() >= 2 && isDriveLetter(path_[0]) && path_[1] == ':') {
      if (separatorAt(2))
        return {std::string(path_.substr(0, 2)) + '\\', true, 3};
      return {std::string(path_.substr(0, 2)), false, 2};
    }
    if (separatorAt(0))
      return {"\\", true, 1};
    return {};
  }

  std::string_view path_;
  PathStyle style_;
};

} // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
  const PathReader reader(path, style);
  const Root root = reader.root();
  std::vector<std::string_view> elements;
  for (std::size_t begin = reader.skipSeparators(root.end); begin < path.size();) {
    const std::size_t end = reader.elementEnd(begin);
    const std::string_view element = path.substr(begin, end - begin);
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..")
        elements.pop_back();
      else if (!root.absolute)
        elements.push_back(element);
    } else if (element != ".") {
      elements.push_back(element);
    }
    begin = reader.skipSeparators(end);
  }

  const char separator = separatorOf(style);
  std::string cleaned = root.text;
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const bool afterSeparator = !cleaned.empty() && cleaned.back() == separator;
    const bool afterDriveOnly = index == 0 && isDriveRelativeBase(cleaned, style);
    if (!cleaned.empty() && !afterSeparator && !afterDriveOnly)
      cleaned += separator;
    cleaned += elements[index];
  }
  if (cleaned.empty() && !path.empty())
    return "."; // a relative path that resolved to its own starting folder
  return cleaned;
}

std::string joinPath(std::string_view base, std::initializer_list<std::string_view> parts,
                     PathStyle style) {
  std::string joined(base);
  for (const std::string_view part : parts) {
    if (part.empty())
      continue;
    if (!joined.empty() && !isDriveRelativeBase(joined, style))
      joined += separatorOf(style);
    joined += part;
  }
  return cleanPath(joined, style);
}

std::string trimTemporaryFolder(std::string_view path, PathStyle style) {
  if (!path.empty() && path.back() == separatorOf(style) && !isRoot(path, style))
    path.remove_suffix(1);
  return std::string(path);
}

std::string userDataFolder(const std::optional<std::string> &localAppData,
                           std::string_view systemTemporaryFolder, PathStyle style) {
  if (localAppData && !localAppData->empty())
    return joinPath(*localAppData, {"tovmere", "WebView2"}, style);
  return joinPath(trimTemporaryFolder(systemTemporaryFolder, style), {"tovmere-webview"}, style);
}

} // namespace tovmere
