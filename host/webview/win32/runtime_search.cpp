#include "runtime_search.h"

#include <algorithm>
#include <cwctype>

namespace tovmere {
namespace {

std::wstring_view withoutFolder(std::wstring_view path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::optional<std::wstring> unlessEmpty(const std::optional<std::wstring> &value) {
  return value && !value->empty() ? value : std::nullopt;
}

bool leastStableFirst(const std::optional<std::wstring> &variable,
                      const std::optional<std::wstring> &policy) {
  const auto value = unlessEmpty(variable) ? unlessEmpty(variable) : unlessEmpty(policy);
  return value && *value == L"1";
}

} // namespace

std::wstring_view channelClientId(RuntimeChannel channel) {
  switch (channel) {
  case RuntimeChannel::stable:
    return L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  case RuntimeChannel::beta:
    return L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
  case RuntimeChannel::dev:
    return L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
  case RuntimeChannel::canary:
    return L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
  }
  return {};
}

RuntimeSearch runtimeSearch(const RuntimeOverrides &overrides) {
  RuntimeSearch search{
      std::nullopt,
      {RuntimeChannel::stable, RuntimeChannel::beta, RuntimeChannel::dev, RuntimeChannel::canary}};
  const auto variable = overrides.elevated ? std::nullopt : unlessEmpty(overrides.folderVariable);
  search.fixedFolder = variable ? variable : unlessEmpty(overrides.folderPolicy);
  if (leastStableFirst(overrides.preferenceVariable, overrides.preferencePolicy) ||
      leastStableFirst(overrides.searchKindVariable, overrides.searchKindPolicy))
    std::reverse(search.channels.begin(), search.channels.end());
  return search;
}

std::array<std::wstring, 2> policyValueNames(std::wstring_view programPath) {
  return {std::wstring(withoutFolder(programPath)), L"*"};
}

std::wstring resolveFolder(std::wstring folder, std::wstring_view programPath) {
  while (!folder.empty() && isSeparator(folder.back()))
    folder.pop_back();
  const bool absolute = (folder.size() >= 2 && folder[1] == L':') ||
                        (folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1]));
  if (absolute)
    return folder;
  const std::wstring_view programFolder =
      programPath.substr(0, programPath.size() - withoutFolder(programPath).size());
  return std::wstring(programFolder) + folder;
}

bool isBrowserFolder(std::wstring_view folder) {
  std::wstring lower(folder);
  for (wchar_t &c : lower)
    c = isSeparator(c) ? L'\\' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return (lower + L"\\").find(L"\\edge\\application\\") != std::wstring::npos;
}

} // namespace tovmere
