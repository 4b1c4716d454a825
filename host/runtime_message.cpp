#include "runtime_message.h"

#ifndef TOVMERE_RUNTIME_DOWNLOAD_ADDRESS
#define TOVMERE_RUNTIME_DOWNLOAD_ADDRESS "https://developer.microsoft.com/microsoft-edge/webview2/"
#endif

namespace tovmere {

const std::string_view runtimeDownloadAddress = TOVMERE_RUNTIME_DOWNLOAD_ADDRESS;

// Each build carries its own platform's texts only.
#ifdef _WIN32
const std::string_view windowsViewLostMessage =
    "tovmere had to close: its web view (Microsoft Edge WebView2) stopped working while the "
    "window was open and could not be brought back. Open tovmere again to go on listening.";
#else
const std::string_view linuxViewMessage =
    "tovmere could not open its window. It needs a graphical desktop session and "
    "WebKitGTK 4.1 (Debian and Ubuntu: the package libwebkit2gtk-4.1-0).";

const std::string_view linuxViewLostMessage =
    "tovmere had to close: its web view (WebKitGTK) stopped working again and again while "
    "the window was open. Open tovmere again to go on listening.";
#endif

std::string runtimeMessage(std::string_view downloadAddress) {
  std::string text = "tovmere needs the Microsoft Edge WebView2 Runtime, which is included with "
                     "Windows 11 and most Windows 10 PCs.\n\nInstall it from ";
  text += downloadAddress;
  text += " and open tovmere again.";
  return text;
}

std::string runtimeMessage() {
#ifdef _WIN32
  return runtimeMessage(runtimeDownloadAddress);
#else
  // Elsewhere the view comes from WebKitGTK, and the WebView2 advice would mislead.
  return std::string(linuxViewMessage);
#endif
}

std::string viewLostMessage() {
#ifdef _WIN32
  return std::string(windowsViewLostMessage);
#else
  return std::string(linuxViewLostMessage);
#endif
}

} // namespace tovmere
