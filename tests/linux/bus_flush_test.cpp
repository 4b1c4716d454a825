// The bounded flush (host/desktop_linux/bus_flush.h) on a peer connection
// over a socket pair: one end the program's, the other read or not.
#include "desktop_linux/bus_flush.h"

#include <gio/gio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tovmere {
namespace {

using namespace std::chrono_literals;

struct Pair {
  Pair() {
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    GSocket *socket = g_socket_new_from_fd(ends[0], nullptr);
    GSocketConnection *stream = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    // A peer connection without authentication: nothing is read before
    // messages go.
    connection = g_dbus_connection_new_sync(
        G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_NONE, nullptr, nullptr, nullptr);
    g_object_unref(stream);
  }
  ~Pair() {
    reading = false;
    if (reader.joinable())
      reader.join();
    close(ends[1]);
    if (connection)
      g_object_unref(connection);
  }

  // More than the kernel's socket buffers take.
  void sendMuch() {
    GBytes *bytes = g_bytes_new_take(g_malloc0(16 << 20), 16 << 20);
    g_dbus_connection_emit_signal(
        connection, nullptr, "/org/tovmere/Test", "org.tovmere.Test", "Much",
        g_variant_new("(@ay)", g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE)),
        nullptr);
    g_bytes_unref(bytes);
  }

  void readEverything() {
    reader = std::thread([this] {
      char buffer[65536];
      while (reading)
        if (recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
          std::this_thread::sleep_for(1ms);
    });
  }

  int ends[2]{-1, -1};
  GDBusConnection *connection = nullptr;
  std::atomic<bool> reading{true};
  std::thread reader;
};

double secondsOf(const std::function<void()> &what) {
  const auto start = std::chrono::steady_clock::now();
  what();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FlushWithin, GivesUpOnAPeerThatReadsNothing) {
  Pair pair;
  ASSERT_TRUE(pair.connection);
  pair.sendMuch();
  bool sent = true;
  const double seconds = secondsOf([&] { sent = flushWithin(pair.connection, 500ms); });
  EXPECT_FALSE(sent);
  EXPECT_GE(seconds, 0.45);
  EXPECT_LT(seconds, 10) << "the flush held the program";
}

TEST(FlushWithin, WaitsForAPeerThatReads) {
  Pair pair;
  ASSERT_TRUE(pair.connection);
  pair.sendMuch();
  pair.readEverything();
  EXPECT_TRUE(flushWithin(pair.connection, 30s));
}

} // namespace
} // namespace tovmere
