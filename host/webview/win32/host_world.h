#pragma once

// The host scripts' world in one view, made through the runtime's DevTools
// protocol (devtools_protocol.h has the texts): the calls that prepare it and
// add the host scripts, the scripts run in it, and the events that come back.

#include "com_ref.h"
#include "devtools_protocol.h"
#include "webview2_interfaces.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovmere {

// What a host world tells the view that owns it. Calls come on the UI thread.
class HostWorldOwner {
public:
  // Every call made so far has completed, or one made before failed and host
  // scripts are off for this view: the page can be handed over. Once per world.
  virtual void hostWorldSettled() = 0;
  // A host script sent this text to the host.
  virtual void hostMessage(std::string_view message) = 0;

protected:
  ~HostWorldOwner() = default;
};

// Whether views of this environment's runtime can keep host scripts in a
// world of their own. When not (too old a runtime, or no version to read),
// one diagnostic line says so if `diagnoseRefusal` is true.
bool runtimeKeepsHostWorld(webview2::Environment &environment, bool diagnoseRefusal);

// The runtime may hold the handlers longer than the view lives, so they reach
// a world only while its owner keeps it (they hold weak references).
class HostWorld final : public std::enable_shared_from_this<HostWorld> {
public:
  HostWorld(webview2::View &view, HostWorldOwner &owner)
      : view_(ComRef<webview2::View>::share(&view)), owner_(owner) {}
  // Stops hearing the view's protocol events.
  ~HostWorld();
  HostWorld(const HostWorld &) = delete;
  HostWorld &operator=(const HostWorld &) = delete;

  // Hears the view's protocol events, then prepares the world and adds these
  // host scripts, each call sent once the one before has completed (the
  // runtime may process calls out of order).
  void start(const std::vector<std::string> &scripts);
  bool settled() const { return settled_; }
  // Host scripts are off for this view: its protocol calls failed.
  bool off() const { return off_; }
  // A host script for the next documents; sent after the calls before it.
  void addScript(std::string_view script);
  // Runs a script in the current document's host world.
  void run(std::string_view script);
  // The current document's host world is gone (its render process ended);
  // scripts are dropped until the runtime reports a new one.
  void forgetContext() { context_.reset(); }

  // The protocol events a world hears, in the order they are registered.
  enum class Event { bindingCalled, contextCreated, contextDestroyed, contextsCleared };

private:
  struct Hearing {
    ComRef<webview2::ProtocolEventReceiver> receiver;
    webview2::EventRegistrationToken token{};
  };

  bool hear(Event event);
  void stopHearing();
  void heard(Event event, std::string_view parameters);
  void send(devtools::MethodCall call);
  void sendNext();
  void completed(HRESULT status);
  void settle();
  void turnOff(const std::string &why);

  ComRef<webview2::View> view_; // kept while its events are heard
  HostWorldOwner &owner_;
  std::vector<devtools::MethodCall> queue_;
  std::size_t next_ = 0; // the queue's next call to send
  bool waiting_ = false; // a call was sent and has not completed yet
  bool settled_ = false;
  bool off_ = false;
  std::optional<long long> context_; // the host world of the current document
  Hearing hearings_[4];
};

} // namespace tovmere
