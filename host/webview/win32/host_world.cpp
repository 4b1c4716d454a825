#include "host_world.h"

#include "callback_handler.h"
#include "devtools_protocol.h"
#include "diagnostics.h"
#include "utf16.h"

#include <utility>

namespace tovmere {
namespace {

constexpr std::string_view eventNames[] = {
    devtools::bindingCalledEvent, devtools::contextCreatedEvent, devtools::contextDestroyedEvent,
    devtools::contextsClearedEvent};

// Text the runtime allocated for us, as UTF-8; the runtime's copy is freed.
std::string takeRuntimeText(LPWSTR text) {
  std::string utf8 = toUtf8(text);
  CoTaskMemFree(text);
  return utf8;
}

} // namespace

bool runtimeKeepsHostWorld(webview2::Environment &environment, bool diagnoseRefusal) {
  LPWSTR version = nullptr;
  const HRESULT status = environment.get_BrowserVersionString(&version);
  if (FAILED(status) || !version) {
    if (diagnoseRefusal)
      diagnose("the runtime's version could not be read, so host scripts are off: " +
               failureText(status));
    return false;
  }
  const std::string text = takeRuntimeText(version);
  if (devtools::supportsHostWorld(text))
    return true;
  // Its bindings would reach the page's own scripts as well.
  if (diagnoseRefusal)
    diagnose("the runtime " + text + " cannot keep host scripts apart from the page: they are off");
  return false;
}

HostWorld::~HostWorld() { stopHearing(); }

void HostWorld::start(const std::vector<std::string> &scripts) {
  for (int event = 0; event < 4; ++event) {
    if (!hear(static_cast<Event>(event))) {
      turnOff("the view's DevTools protocol events cannot be heard");
      return;
    }
  }
  queue_ = devtools::hostWorldSetup();
  for (const std::string &script : scripts)
    queue_.push_back(devtools::addHostScript(script));
  sendNext();
}

bool HostWorld::hear(Event event) {
  Hearing &hearing = hearings_[static_cast<int>(event)];
  HRESULT status = view_->GetDevToolsProtocolEventReceiver(
      toUtf16(eventNames[static_cast<int>(event)]).c_str(), hearing.receiver.put());
  if (FAILED(status) || !hearing.receiver) {
    hearing.receiver.reset();
    return false;
  }
  const std::weak_ptr<HostWorld> weakWorld = weak_from_this();
  const auto handler =
      makeHandler<webview2::ProtocolEventHandler, webview2::View *, webview2::ProtocolEventArgs *>(
          webview2::protocolEventHandlerId,
          [weakWorld, event](webview2::View *, webview2::ProtocolEventArgs *args) {
            const auto world = weakWorld.lock();
            LPWSTR parameters = nullptr;
            if (!world || !args || FAILED(args->get_ParameterObjectAsJson(&parameters)) ||
                !parameters)
              return;
            world->heard(event, takeRuntimeText(parameters));
          });
  status = hearing.receiver->add_DevToolsProtocolEventReceived(handler.get(), &hearing.token);
  if (FAILED(status)) {
    hearing.receiver.reset();
    return false;
  }
  return true;
}

void HostWorld::stopHearing() {
  for (Hearing &hearing : hearings_) {
    if (hearing.receiver)
      hearing.receiver->remove_DevToolsProtocolEventReceived(hearing.token);
    hearing.receiver.reset();
  }
}

void HostWorld::heard(Event event, std::string_view parameters) {
  if (off_)
    return;
  switch (event) {
  case Event::bindingCalled:
    if (const auto message = devtools::hostMessage(parameters))
      owner_.hostMessage(*message);
    break;
  case Event::contextCreated:
    if (const auto context = devtools::createdHostWorld(parameters))
      context_ = context;
    break;
  case Event::contextDestroyed:
    if (context_ && devtools::destroyedContext(parameters) == context_)
      context_.reset();
    break;
  case Event::contextsCleared:
    context_.reset();
    break;
  }
}

void HostWorld::addScript(std::string_view script) { send(devtools::addHostScript(script)); }

void HostWorld::run(std::string_view script) {
  // Without a host world in the current document (none reported yet, or its
  // document is gone) there is nothing for the script to act on: dropped.
  if (!context_)
    return;
  send(devtools::evaluateInHostWorld(script, *context_));
}

void HostWorld::send(devtools::MethodCall call) {
  if (off_)
    return;
  queue_.push_back(std::move(call));
  sendNext();
}

void HostWorld::sendNext() {
  if (off_ || waiting_)
    return;
  if (next_ == queue_.size()) {
    queue_.clear();
    next_ = 0;
    settle();
    return;
  }
  const devtools::MethodCall &call = queue_[next_++];
  waiting_ = true;
  const std::weak_ptr<HostWorld> weakWorld = weak_from_this();
  const auto handler = makeHandler<webview2::ProtocolMethodCompletedHandler, HRESULT, LPCWSTR>(
      webview2::protocolMethodCompletedHandlerId, [weakWorld](HRESULT status, LPCWSTR) {
        if (const auto world = weakWorld.lock())
          world->completed(status);
      });
  const HRESULT status = view_->CallDevToolsProtocolMethod(
      toUtf16(call.method).c_str(), toUtf16(call.parameters).c_str(), handler.get());
  if (FAILED(status))
    completed(status);
}

void HostWorld::completed(HRESULT status) {
  if (!waiting_)
    return;
  waiting_ = false;
  if (FAILED(status)) {
    const std::string failure =
        "the view refused " + queue_[next_ - 1].method + ": " + failureText(status);
    if (!settled_) {
      // The page must not wait on a world that will never be whole.
      turnOff(failure);
      return;
    }
    diagnose(failure);
  }
  sendNext();
}

void HostWorld::settle() {
  if (settled_)
    return;
  settled_ = true;
  owner_.hostWorldSettled();
}

// Host scripts are off for this view; the page loads as it would without them.
void HostWorld::turnOff(const std::string &why) {
  diagnose(why + ": host scripts are off");
  off_ = true;
  queue_.clear();
  next_ = 0;
  context_.reset();
  stopHearing();
  settle();
}

} // namespace tovmere
