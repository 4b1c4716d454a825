#include "web_process_bus.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace tovmere {
namespace {

// The part of the message bus's own interface that a GLib client calls.
constexpr char busInterface[] = R"(
<node>
  <interface name="org.freedesktop.DBus">
    <method name="Hello"><arg type="s" direction="out"/></method>
    <method name="RequestName">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="ReleaseName"><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
    <method name="AddMatch"><arg type="s" direction="in"/></method>
    <method name="RemoveMatch"><arg type="s" direction="in"/></method>
    <method name="NameHasOwner"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
    <method name="ListNames"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

constexpr guint32 primaryOwner = 1; // RequestName's answer
constexpr guint32 released = 1;     // ReleaseName's
// A connection that has not authenticated by then is dropped.
constexpr guint authenticateWithinSeconds = 5;

GDBusNodeInfo *busNode() {
  static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(busInterface, nullptr);
  return node;
}

void onBusMethod(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                 const gchar *method, GVariant *, GDBusMethodInvocation *invocation, gpointer) {
  static std::atomic<unsigned> newcomers = 0;
  const std::string name = method;
  if (name == "Hello")
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s)", (":1." + std::to_string(++newcomers)).c_str()));
  else if (name == "RequestName")
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", primaryOwner));
  else if (name == "ReleaseName")
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", released));
  else if (name == "NameHasOwner")
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  else if (name == "ListNames")
    g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@as [],)"));
  else
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable busMethods{onBusMethod, nullptr, nullptr, {}};

// EXTERNAL alone: the peer's user id as the kernel tells it, not a cookie
// file or a claim (ANONYMOUS, DBUS_COOKIE_SHA1).
gboolean onAllowMechanism(GDBusAuthObserver *, const gchar *mechanism, gpointer) {
  return g_strcmp0(mechanism, "EXTERNAL") == 0;
}

gboolean onAuthorizePeer(GDBusAuthObserver *, GIOStream *, GCredentials *credentials, gpointer) {
  return credentials && g_credentials_get_unix_user(credentials, nullptr) == geteuid();
}

} // namespace

// Everything here but its making and its end lives on the bus's thread.
struct WebProcessBus::Server {
  struct Authenticating {
    Server *server;
    GCancellable *cancellable;
    GSource *limit;
  };

  GMainContext *context = g_main_context_new();
  GMainLoop *loop = g_main_loop_new(context, FALSE);
  GSocketService *service = nullptr;
  GDBusAuthObserver *observer = g_dbus_auth_observer_new();
  gchar *guid = g_dbus_generate_guid();
  GThread *thread = nullptr;
  unsigned connections = 0; // authenticating or open
  std::set<Authenticating *> authenticating;
  std::set<GDBusConnection *> open;
  bool ending = false;

  Server() {
    g_signal_connect(observer, "allow-mechanism", G_CALLBACK(onAllowMechanism), nullptr);
    g_signal_connect(observer, "authorize-authenticated-peer", G_CALLBACK(onAuthorizePeer),
                     nullptr);
  }

  ~Server() {
    if (service)
      g_object_unref(service);
    g_object_unref(observer);
    g_free(guid);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static gboolean onIncoming(GSocketService *, GSocketConnection *socket, GObject *,
                             gpointer data) {
    auto *server = static_cast<Server *>(data);
    if (server->ending || server->connections >= mostConnections) {
      g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
      return TRUE;
    }
    ++server->connections;
    auto *waiting = new Authenticating{server, g_cancellable_new(),
                                       g_timeout_source_new_seconds(authenticateWithinSeconds)};
    server->authenticating.insert(waiting);
    g_source_set_callback(
        waiting->limit,
        [](gpointer cancellable) {
          g_cancellable_cancel(static_cast<GCancellable *>(cancellable));
          return G_SOURCE_REMOVE;
        },
        waiting->cancellable, nullptr);
    g_source_attach(waiting->limit, server->context);
    // Messages wait until the bus's object is there to answer them.
    g_dbus_connection_new(
        G_IO_STREAM(socket), server->guid,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                          G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
        server->observer, waiting->cancellable, onAuthenticated, waiting);
    return TRUE;
  }

  static void onAuthenticated(GObject *, GAsyncResult *result, gpointer data) {
    auto *waiting = static_cast<Authenticating *>(data);
    Server *server = waiting->server;
    GDBusConnection *connection = g_dbus_connection_new_finish(result, nullptr);
    g_source_destroy(waiting->limit);
    g_source_unref(waiting->limit);
    g_object_unref(waiting->cancellable);
    server->authenticating.erase(waiting);
    delete waiting;
    if (connection && !server->ending) {
      server->open.insert(connection);
      g_signal_connect(connection, "closed", G_CALLBACK(onClosed), server);
      g_dbus_connection_register_object(connection, "/org/freedesktop/DBus",
                                        busNode()->interfaces[0], &busMethods, nullptr, nullptr,
                                        nullptr);
      g_dbus_connection_start_message_processing(connection);
      return;
    }
    --server->connections;
    if (connection) {
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (server->ending && server->authenticating.empty())
      g_main_loop_quit(server->loop);
  }

  static void onClosed(GDBusConnection *connection, gboolean, GError *, gpointer data) {
    auto *server = static_cast<Server *>(data);
    server->open.erase(connection);
    --server->connections;
    g_object_unref(connection);
  }

  static gpointer serve(gpointer data) {
    auto *server = static_cast<Server *>(data);
    g_main_context_push_thread_default(server->context);
    g_main_loop_run(server->loop);
    g_main_context_pop_thread_default(server->context);
    return nullptr;
  }

  // No one new gets in; the open connections close, and the loop ends once
  // those still authenticating have given up, a second at most.
  static gboolean end(gpointer data) {
    auto *server = static_cast<Server *>(data);
    server->ending = true;
    g_socket_service_stop(server->service);
    g_socket_listener_close(G_SOCKET_LISTENER(server->service));
    for (GDBusConnection *connection : server->open) {
      g_signal_handlers_disconnect_by_data(connection, server);
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
    }
    server->open.clear();
    if (server->authenticating.empty()) {
      g_main_loop_quit(server->loop);
      return G_SOURCE_REMOVE;
    }
    for (Authenticating *waiting : server->authenticating)
      g_cancellable_cancel(waiting->cancellable);
    GSource *patience = g_timeout_source_new_seconds(1);
    g_source_set_callback(
        patience,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop *>(loop));
          return G_SOURCE_REMOVE;
        },
        server->loop, nullptr);
    g_source_attach(patience, server->context);
    g_source_unref(patience);
    return G_SOURCE_REMOVE;
  }
};

std::unique_ptr<WebProcessBus> WebProcessBus::start(const std::string &folder) {
  if (!busNode())
    return nullptr;
  std::unique_ptr<WebProcessBus> bus(new WebProcessBus);
  char name[32];
  std::snprintf(name, sizeof name, "/bus-%08x%08x", g_random_int(), g_random_int());
  bus->socketPath_ = folder + name;
  auto *server = new Server;
  // The service accepts in the context that is the thread's default when
  // it is made: the bus's own.
  g_main_context_push_thread_default(server->context);
  server->service = g_socket_service_new();
  GSocketAddress *address = g_unix_socket_address_new(bus->socketPath_.c_str());
  const bool listening = g_socket_listener_add_address(
      G_SOCKET_LISTENER(server->service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
      nullptr, nullptr, nullptr);
  g_object_unref(address);
  if (listening)
    g_signal_connect(server->service, "incoming", G_CALLBACK(Server::onIncoming), server);
  g_main_context_pop_thread_default(server->context);
  if (!listening) {
    delete server;
    return nullptr;
  }
  gchar *escaped = g_dbus_address_escape_value(bus->socketPath_.c_str());
  bus->address_ = std::string("unix:path=") + escaped;
  g_free(escaped);
  server->thread = g_thread_new("web process bus", Server::serve, server);
  bus->server_ = server;
  return bus;
}

WebProcessBus::~WebProcessBus() {
  unlink(socketPath_.c_str());
  g_main_context_invoke(server_->context, Server::end, server_);
  g_thread_join(server_->thread);
  delete server_;
}

void removeStaleSockets(const std::string &folder) {
  GDir *entries = g_dir_open(folder.c_str(), 0, nullptr);
  if (!entries)
    return;
  while (const gchar *name = g_dir_read_name(entries)) {
    const std::string path = folder + "/" + name;
    struct stat status;
    sockaddr_un address{};
    if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != geteuid() || path.size() >= sizeof address.sun_path)
      continue;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Not blocking: a live bus with a full backlog answers EAGAIN, and stays.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
      continue;
    if (connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED)
      unlink(path.c_str());
    close(probe);
  }
  g_dir_close(entries);
}

} // namespace tovmere
