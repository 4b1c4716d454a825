#pragma once

// Where Microsoft's WebView2 loader looks for a runtime, as its reference
// describes it (the remarks of CreateCoreWebView2EnvironmentWithOptions and
// of the environment options' ChannelSearchKind, and the WebView2 group
// policies "BrowserExecutableFolder", "ReleaseChannelPreference" and
// "ChannelSearchKind"): the rule alone, as text in and text out; the
// registry and the files are runtime_loader.cpp's.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tovmere {

// The release channels a runtime comes from: the WebView2 Runtime itself,
// then the preview channels of Microsoft Edge, each of which carries the
// same client library.
enum class RuntimeChannel { stable, beta, dev, canary };

// Each channel's key in the update service's client state (below
// Software\Microsoft\EdgeUpdate\ClientState), by its client id.
std::wstring_view channelClientId(RuntimeChannel channel);

// What may override the search, each as its text when it is there: the
// variables of the program's environment, then the policies an
// administrator set (the first value found, see policyValueNames).
struct RuntimeOverrides {
  std::optional<std::wstring> folderVariable;     // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
  std::optional<std::wstring> preferenceVariable; // WEBVIEW2_RELEASE_CHANNEL_PREFERENCE
  std::optional<std::wstring> folderPolicy;       // ...\WebView2\BrowserExecutableFolder
  std::optional<std::wstring> preferencePolicy;   // ...\WebView2\ReleaseChannelPreference
  bool elevated = false;
  // The newer name of the preference, with the same values.
  std::optional<std::wstring> searchKindVariable; // WEBVIEW2_CHANNEL_SEARCH_KIND
  std::optional<std::wstring> searchKindPolicy;   // ...\WebView2\ChannelSearchKind
};

// Where to look: a fixed-version runtime's folder, which then is the only
// place; or the installed channels in this order, each first for the whole
// machine, then for the user alone.
struct RuntimeSearch {
  std::optional<std::wstring> fixedFolder;
  std::array<RuntimeChannel, 4> channels;
};

// A variable wins over the policy of the same setting; an empty one counts
// as not set. The channels go from the most stable to the least, reversed
// when the preference or the search kind is 1. An elevated program takes no folder from its
// environment, which the user's programs without elevation can set, just as
// it takes no runtime installed for the user alone.
RuntimeSearch runtimeSearch(const RuntimeOverrides &overrides);

// The policies' value names for this program, in the order they are looked
// up (under HKLM first, then HKCU): its executable's file name, then "*" for
// every program. (An application user model id would come first; the
// program sets none.)
std::array<std::wstring, 2> policyValueNames(std::wstring_view programPath);

// A relative folder is taken from the program's own folder, as the loader
// takes it; trailing separators go.
std::wstring resolveFolder(std::wstring folder, std::wstring_view programPath);

// The loader refuses a folder inside a Microsoft Edge browser's installation
// ("\Edge\Application\", in any case), with ERROR_NOT_SUPPORTED.
bool isBrowserFolder(std::wstring_view folder);

} // namespace tovmere
