// The web processes' private bus (host/desktop_linux/web_process_bus.h),
// talked to as a web process would and as a stranger would, through the
// raw protocol where the mechanism matters.
#include "child_process.h"
#include "desktop_linux/web_process_bus.h"
#include "program_environment.h"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

// A socket connected to `path`, or -1.
int connectTo(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The server's next line, or "(closed)"; "(nothing)" if none came in time.
std::string lineFrom(int fd, std::chrono::milliseconds wait = 10s) {
  timeval limit{static_cast<time_t>(wait.count() / 1000),
                static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string line;
  char c;
  for (;;) {
    const ssize_t got = recv(fd, &c, 1, 0);
    if (got == 0)
      return "(closed)";
    if (got < 0)
      return "(nothing)";
    if (c == '\n')
      return line.substr(0, line.find('\r'));
    line += c;
  }
}

void send(int fd, const std::string &text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string hex(const std::string &text) {
  std::string out;
  char digits[3];
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

class WebProcessBusTest : public testing::Test {
protected:
  void SetUp() override {
    bus = WebProcessBus::start(folder);
    ASSERT_TRUE(bus) << "no bus in " << folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string folder = makeTemporaryFolder("tovmere-bus-folder-");
  std::unique_ptr<WebProcessBus> bus;
};

TEST_F(WebProcessBusTest, AnswersAProcessOfTheUsersOwnAndRemovesItsSocketAtTheEnd) {
  ASSERT_EQ(bus->address(), "unix:path=" + bus->socketPath());
  EXPECT_EQ(std::filesystem::path(bus->socketPath()).parent_path(), folder);
  GError *error = nullptr;
  GDBusConnection *client = g_dbus_connection_new_for_address_sync(
      bus->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_TRUE(client) << error->message;
  EXPECT_NE(g_dbus_connection_get_unique_name(client), nullptr);
  GVariant *owner = g_dbus_connection_call_sync(
      client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.mpris.MediaPlayer2.webkit", 0u),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  ASSERT_TRUE(owner) << error->message;
  g_variant_unref(owner);

  bus.reset();
  EXPECT_EQ(filesBelow(folder), std::vector<std::string>{}) << "the socket stayed";
  EXPECT_TRUE(eventually(
      [&] {
        g_main_context_iteration(nullptr, FALSE);
        return g_dbus_connection_is_closed(client);
      },
      10s))
      << "the web process's connection stayed open";
  g_object_unref(client);
}

TEST_F(WebProcessBusTest, TakesTheExternalMechanismAlone) {
  struct Case {
    const char *mechanism;
    std::string initialResponse;
    const char *answer; // the start of the server's answer
  };
  const Case cases[] = {
      {"DBUS_COOKIE_SHA1", " " + hex("root"), "REJECTED EXTERNAL"},
      {"ANONYMOUS", " " + hex("tovmere"), "REJECTED EXTERNAL"},
      {"EXTERNAL", " " + hex(std::to_string(geteuid())), "OK "},
  };
  for (const Case &c : cases) {
    const int fd = connectTo(bus->socketPath());
    ASSERT_GE(fd, 0);
    send(fd, std::string(1, '\0') + "AUTH " + c.mechanism + c.initialResponse + "\r\n");
    const std::string answer = lineFrom(fd);
    if (c.answer == std::string("OK "))
      EXPECT_EQ(answer.rfind("OK ", 0), 0u) << c.mechanism << ": " << answer;
    else
      EXPECT_EQ(answer, c.answer) << c.mechanism;
    close(fd);
  }
}

TEST_F(WebProcessBusTest, HoldsOnlyAFewConnectionsAndDropsThoseThatNeverAuthenticate) {
  // Silent strangers, more than the bus takes.
  std::vector<int> strangers;
  for (unsigned i = 0; i < WebProcessBus::mostConnections + 12; ++i) {
    strangers.push_back(connectTo(bus->socketPath()));
    ASSERT_GE(strangers.back(), 0);
  }
  // Those refused are closed at once; those kept wait, well within the
  // time they have to authenticate.
  std::this_thread::sleep_for(1s);
  unsigned kept = 0;
  char c;
  for (int fd : strangers)
    kept += recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
  EXPECT_EQ(kept, WebProcessBus::mostConnections);

  // A web process now finds no room, until the silent ones are dropped.
  const auto dropped = std::chrono::steady_clock::now();
  for (int fd : strangers) {
    EXPECT_EQ(lineFrom(fd, 30s), "(closed)");
    close(fd);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count();
  EXPECT_LT(seconds, 20) << "silent connections were held for long";
  GDBusConnection *client = g_dbus_connection_new_for_address_sync(
      bus->address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  EXPECT_TRUE(client) << "no room after the silent connections went";
  if (client)
    g_object_unref(client);
}

TEST(StaleSockets, AreRemovedAndNothingElse) {
  const std::string folder = makeTemporaryFolder("tovmere-stale-");
  ASSERT_TRUE(leaveStaleSocket(folder + "/bus-stale"));
  ASSERT_TRUE(leaveStaleSocket(folder + "/dbus-Ab12Cd34")); // as an earlier version named it
  // Another user's, which only root can make here.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_TRUE(leaveStaleSocket(folder + "/bus-strangers"));
    ASSERT_EQ(chown((folder + "/bus-strangers").c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_directory(folder + "/mesa");
  std::fclose(std::fopen((folder + "/gstreamer-registry.bin").c_str(), "w"));
  {
    const auto live = WebProcessBus::start(folder);
    ASSERT_TRUE(live);
    const std::string liveName = std::filesystem::path(live->socketPath()).filename();

    removeStaleSockets(folder);
    std::vector<std::string> left = filesBelow(folder);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{liveName, "gstreamer-registry.bin", "mesa"};
    if (root)
      expected.push_back("bus-strangers");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
  }
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovmere::test
