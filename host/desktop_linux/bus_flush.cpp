#include "bus_flush.h"

namespace tovmere {
namespace {

// Kept by the flush until it answers, and by the wait until it gives up; a
// flush that never answers keeps it until the process ends.
struct Flush {
  bool done = false;
  bool sent = false;
  int holders = 2;
};

void letGo(Flush *flush) {
  if (--flush->holders == 0)
    delete flush;
}

void onFlushed(GObject *bus, GAsyncResult *result, gpointer data) {
  auto *flush = static_cast<Flush *>(data);
  flush->sent = g_dbus_connection_flush_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  flush->done = true;
  letGo(flush);
}

} // namespace

bool flushWithin(GDBusConnection *bus, std::chrono::milliseconds limit) {
  // A context of its own, so that nothing else of the program's runs while
  // it waits.
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  auto *flush = new Flush;
  g_dbus_connection_flush(bus, nullptr, onFlushed, flush);
  bool late = false;
  GSource *timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer late) {
        *static_cast<bool *>(late) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(timer, context);
  while (!flush->done && !late)
    g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  const bool sent = flush->sent;
  letGo(flush);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return sent;
}

} // namespace tovmere
