#include "runtime_message.h"

#include <gtest/gtest.h>

namespace tovmere {
namespace {

TEST(RuntimeMessage, NamesTheRuntimeAndWhereToGetIt) {
  EXPECT_EQ(runtimeMessage("https://developer.microsoft.com/microsoft-edge/webview2/"),
            "tovmere needs the Microsoft Edge WebView2 Runtime, which is included with Windows 11 "
            "and most Windows 10 PCs.\n"
            "\n"
            "Install it from https://developer.microsoft.com/microsoft-edge/webview2/ and open "
            "tovmere again.");
}

TEST(RuntimeMessage, CarriesTheAddressTheBuildWasConfiguredWith) {
  EXPECT_EQ(runtimeDownloadAddress, CONFIGURED_DOWNLOAD_ADDRESS);
#ifdef _WIN32
  EXPECT_EQ(runtimeMessage(), runtimeMessage(CONFIGURED_DOWNLOAD_ADDRESS));
#else
  // A Linux build names what it needs instead of the Windows runtime.
  EXPECT_EQ(runtimeMessage(), linuxViewMessage);
  EXPECT_EQ(runtimeMessage().find("WebView2"), std::string::npos);
#endif
}

TEST(ViewLostMessage, SaysTheViewFailedNotThatTheWindowCouldNotOpen) {
  EXPECT_NE(viewLostMessage(), runtimeMessage());
  EXPECT_EQ(viewLostMessage().rfind("tovmere had to close: ", 0), 0u) << viewLostMessage();
  EXPECT_NE(viewLostMessage().find("Open tovmere again"), std::string::npos);
  EXPECT_EQ(viewLostMessage().find("could not open"), std::string::npos);
  EXPECT_EQ(viewLostMessage().find("Install"), std::string::npos);
#ifdef _WIN32
  // The runtime is installed: it failed, and the text names it as the view.
  EXPECT_EQ(viewLostMessage(), windowsViewLostMessage);
  EXPECT_NE(viewLostMessage().find("Microsoft Edge WebView2)"), std::string::npos);
#else
  EXPECT_EQ(viewLostMessage(), linuxViewLostMessage);
  EXPECT_EQ(viewLostMessage().find("WebView2"), std::string::npos);
  EXPECT_NE(viewLostMessage().find("WebKitGTK"), std::string::npos);
#endif
}

} // namespace
} // namespace tovmere
