#pragma once

#include <memory>
#include <string>

namespace tovmere {

// A session bus for WebKit's web processes that leads nowhere: a bus of the
// program's own, on a socket in the program's private runtime folder
// (webview/gtk/private_folder.h), that no other program is on. It answers
// what a message bus answers to a newcomer (its unique name, the names it
// asks for) and carries nothing anywhere, so a web process that looks for
// the session bus finds one and says nothing, and what it publishes there
// (a media player of its own) reaches no desktop. It serves on a thread of
// its own, so that it answers even while the program's main thread waits.
//
// Only the user's own processes get in, by the EXTERNAL mechanism alone
// (the kernel's word for the peer's user id), and only a few at a time: the
// web processes need one connection each, and each connection waiting for
// authentication holds a thread of the program. One that has not
// authenticated within a few seconds is dropped.
class WebProcessBus {
public:
  // At most this many connections at a time, authenticating or open.
  static constexpr unsigned mostConnections = 8;

  // A bus on a new socket in `folder`; null when none could be made.
  static std::unique_ptr<WebProcessBus> start(const std::string &folder);
  // Ends the bus and removes its socket.
  ~WebProcessBus();
  WebProcessBus(const WebProcessBus &) = delete;
  WebProcessBus &operator=(const WebProcessBus &) = delete;

  // For the web processes' DBUS_SESSION_BUS_ADDRESS.
  const std::string &address() const { return address_; }
  const std::string &socketPath() const { return socketPath_; }

  struct Server;

private:
  WebProcessBus() = default;

  std::string address_;
  std::string socketPath_;
  Server *server_ = nullptr;
};

// Removes the sockets in `folder` that nobody listens on any more: those of
// a program that ended without removing its own (killed, or crashed).
void removeStaleSockets(const std::string &folder);

} // namespace tovmere
