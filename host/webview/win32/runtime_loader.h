#pragma once

// A built-in stand-in for Microsoft's WebView2 loader: finds the runtime
// where that loader finds it (runtime_search.h: a fixed-version folder an
// administrator or the environment names, else the installed channels in
// their order) and calls its client library directly, so no
// WebView2Loader.dll is ever needed or searched for.

#include "webview2_interfaces.h"

#include <string>

namespace tovmere {

// What asking the runtime for an environment gave: the status, and when it is
// a failure, why (for the diagnostic line).
struct EnvironmentRequest {
  HRESULT status = S_OK;
  std::string failure;
};

// Asks the installed runtime for an environment that keeps its data in
// `userDataFolder`; the answer arrives through `handler`, now or later. With
// no usable runtime installed the status is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
// as with Microsoft's own loader. In each channel the runtime installed for
// the whole machine comes first; one installed for the user alone serves
// only a program that does not run as administrator.
EnvironmentRequest requestEnvironment(const std::wstring &userDataFolder,
                                      webview2::EnvironmentCompletedHandler *handler);

} // namespace tovmere
