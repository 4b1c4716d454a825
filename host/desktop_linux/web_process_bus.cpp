#include "web_process_bus.h"

#include <gio/gio.h>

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

GDBusNodeInfo *busNode() {
  static GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(busInterface, nullptr);
  return node;
}

void onBusMethod(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                 const gchar *method, GVariant *, GDBusMethodInvocation *invocation, gpointer) {
  static guint newcomers = 0;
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

// Each web process's connection, kept for as long as it lasts.
gboolean onNewConnection(GDBusServer *, GDBusConnection *connection, gpointer) {
  g_object_ref(connection);
  g_signal_connect(connection, "closed",
                   G_CALLBACK(+[](GDBusConnection *closed, gboolean, GError *, gpointer) {
                     g_object_unref(closed);
                   }),
                   nullptr);
  g_dbus_connection_register_object(connection, "/org/freedesktop/DBus", busNode()->interfaces[0],
                                    &busMethods, nullptr, nullptr, nullptr);
  return TRUE;
}

gpointer serve(gpointer data) {
  auto *context = static_cast<GMainContext *>(data);
  g_main_context_push_thread_default(context); // where the connections' calls come
  GMainLoop *loop = g_main_loop_new(context, FALSE);
  g_main_loop_run(loop); // until the process ends
  g_main_loop_unref(loop);
  return nullptr;
}

} // namespace

std::string startWebProcessBus() {
  const char *runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime || !busNode())
    return {};
  const std::string folder = std::string(runtime) + "/tovmere";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return {};
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  gchar *guid = g_dbus_generate_guid();
  GDBusServer *server = g_dbus_server_new_sync(("unix:dir=" + folder).c_str(),
                                               G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER,
                                               guid, nullptr, nullptr, nullptr);
  g_free(guid);
  std::string address;
  if (server) {
    g_signal_connect(server, "new-connection", G_CALLBACK(onNewConnection), nullptr);
    g_dbus_server_start(server);
    address = g_dbus_server_get_client_address(server);
  }
  g_main_context_pop_thread_default(context);
  if (!server) {
    g_main_context_unref(context);
    return {};
  }
  // The server and its thread last as long as the process.
  g_thread_unref(g_thread_new("web process bus", serve, context));
  return address;
}

} // namespace tovmere
