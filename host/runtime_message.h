#pragma once

#include <string>
#include <string_view>

namespace tovmere {

// Microsoft's public download page of the WebView2 Runtime, fixed when the
// program is built (CMake cache variable TOVMERE_RUNTIME_DOWNLOAD_ADDRESS).
extern const std::string_view runtimeDownloadAddress;

// What the host tells the user when no web view could be made: two
// paragraphs, the second naming where to get the runtime.
std::string runtimeMessage(std::string_view downloadAddress);

// What this build tells the user when no view could be made: on Windows the
// message above with runtimeDownloadAddress; on Linux linuxViewMessage.
std::string runtimeMessage();

// What this build tells the user when the view was lost while the window was
// open (its web engine kept failing, see restart_budget.h, or could not be made
// again): windowsViewLostMessage or linuxViewLostMessage. The window did open,
// so the start-up text would mislead: on Windows it would send the user to
// install a runtime that is there.
std::string viewLostMessage();

// Each platform's texts, in its own build only.
#ifdef _WIN32
extern const std::string_view windowsViewLostMessage;
#else
extern const std::string_view linuxViewMessage;
extern const std::string_view linuxViewLostMessage;
#endif

} // namespace tovmere
