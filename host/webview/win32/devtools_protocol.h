#pragma once

// The host's side of the web runtime's DevTools protocol, as plain text: the
// method calls that give host scripts a script world of their own in every
// document the view shows, and the readers of the events that come back.
// The Windows backend sends these through its runtime; the tests send the
// very same texts to a real Chromium.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovmere::devtools {

// One protocol method call: its name and its parameters as a JSON object.
struct MethodCall {
  std::string method;
  std::string parameters;
  bool operator==(const MethodCall &) const = default;
};

// The world host scripts run in; every document gets one of this name.
inline constexpr std::string_view hostWorldName = "tovmere-host";
// The function through which host scripts send text to the host. It exists
// only in the host world, where window.external.invoke(text) calls it.
inline constexpr std::string_view bindingName = "tovmereHostMessage";

// Whether a runtime of this browser version ("120.0.2210.91", possibly with a
// suffix such as " dev") can keep a binding to one world by its name. Older
// runtimes would put the binding into the page's own world as well.
bool supportsHostWorld(std::string_view browserVersion);

// The calls that prepare a new view for host scripts, in order; each must
// complete before the next is sent, and all before the first document loads.
// They enable the Page and Runtime domains of the host's session (without
// them Chromium neither runs scripts for new documents nor makes the binding,
// and Runtime brings the execution-context events), make the binding (host
// world only) and add the host world's start, which gives host scripts
// window.external.invoke.
std::vector<MethodCall> hostWorldSetup();
// Adds a host script: it runs in the host world from the start of every new
// document, before the page's scripts.
MethodCall addHostScript(std::string_view script);
// Runs a script in the host world whose execution context has this id, as
// a user gesture.
MethodCall evaluateInHostWorld(std::string_view script, long long contextId);
// A trivial question for the page's render process (hang_watch.h): its
// answer comes from the process's main thread, where the page's scripts run,
// and waits while that thread is stopped or in a script that does not end.
MethodCall question();

// The events the host listens for.
inline constexpr std::string_view bindingCalledEvent = "Runtime.bindingCalled";
inline constexpr std::string_view contextCreatedEvent = "Runtime.executionContextCreated";
inline constexpr std::string_view contextDestroyedEvent = "Runtime.executionContextDestroyed";
inline constexpr std::string_view contextsClearedEvent = "Runtime.executionContextsCleared";

// The text a host script sent, from the parameters of a Runtime.bindingCalled
// event; nothing when they are malformed or name another binding.
std::optional<std::string> hostMessage(std::string_view bindingCalledParameters);
// The id of a new host world, from the parameters of a
// Runtime.executionContextCreated event; nothing for any other context.
std::optional<long long> createdHostWorld(std::string_view contextCreatedParameters);
// The id of the context that Runtime.executionContextDestroyed names.
std::optional<long long> destroyedContext(std::string_view contextDestroyedParameters);

} // namespace tovmere::devtools
