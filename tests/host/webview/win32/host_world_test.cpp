// The host scripts' world of one Windows view against a view of our own that
// records the protocol calls and lets each test complete them and raise
// events when it chooses, in any order.
#include "webview/win32/host_world.h"

#include "utf16.h"
#include "webview/win32/devtools_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovmere {
namespace {

using webview2::EventRegistrationToken;

// An object that lives as long as the test: counting references is not its job.
template <typename Interface> struct Fixed : Interface {
  // COM asks for a null result whenever the interface is refused, so the pointer is cleared first.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts above zero let smart pointers take and drop references freely without ever
  // deleting an object that sits on the stack or inside a map.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Event arguments holding one JSON text. The getter hands out a new copy each time, allocated with
// CoTaskMemAlloc because by COM's rules the caller frees such a string with CoTaskMemFree.
struct Args final : Fixed<webview2::ProtocolEventArgs> {
  std::wstring parameters;
  HRESULT STDMETHODCALLTYPE get_ParameterObjectAsJson(LPWSTR *out) override {
    // One more character for the terminator, counted in bytes: with Windows' 2-byte wchar_t, "{}"
    // takes (2 + 1) * 2 = 6.
    const size_t bytes = (parameters.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, parameters.c_str(), bytes);
    return S_OK;
  }
};

// The registration point of one event. It holds a single handler, and a null handler is how the
// tests see that nobody listens any more.
struct Receiver final : Fixed<webview2::ProtocolEventReceiver> {
  ComRef<webview2::ProtocolEventHandler> handler;
  HRESULT STDMETHODCALLTYPE add_DevToolsProtocolEventReceived(
      webview2::ProtocolEventHandler *h, EventRegistrationToken *token) override {
    handler = ComRef<webview2::ProtocolEventHandler>::share(h);
    token->value = 42;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  remove_DevToolsProtocolEventReceived(EventRegistrationToken token) override {
    // Only the token given out above removes the handler. A world that passed back another one
    // would be found still listening.
    if (token.value == 42)
      handler.reset();
    return S_OK;
  }
};

// One recorded protocol call. The texts are kept as UTF-8 to compare directly with a
// devtools::MethodCall, and the handler is kept so that a test can complete the call later, or
// never.
struct SentCall {
  std::string method;
  std::string parameters;
  ComRef<webview2::ProtocolMethodCompletedHandler> handler;
};

// The view: only the protocol's two methods do anything.
struct View final : Fixed<webview2::View> {
  std::vector<SentCall> sent;
  std::map<std::string, Receiver> receivers;
  // While this is a failure code, calls return it at once: they are not recorded and their handler
  // is never invoked.
  HRESULT refuseCalls = S_OK;

  // Completes the call sent as number `index` (from 0).
  void complete(size_t index, HRESULT status = S_OK) {
    // The handler is copied out first, because completing a call can send the next one. That
    // appends to `sent`, which may move its elements and leave a reference into it dangling.
    const auto handler = sent.at(index).handler;
    handler->Invoke(status, L"{}");
  }
  // Raises an event on the handler registered for it, if any.
  bool raise(std::string_view event, std::string_view parameters) {
    // Looking up an event nobody asked for creates a receiver without a handler, so raising it
    // returns false.
    Receiver &receiver = receivers[std::string(event)];
    if (!receiver.handler)
      return false;
    Args args;
    args.parameters = toUtf16(parameters);
    // Held in a local for the length of the call, since the handler may be unregistered while it
    // runs. The arguments live on this stack frame and are gone once raise returns.
    const auto handler = receiver.handler;
    handler->Invoke(this, &args);
    return true;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const SentCall &call : sent)
      names.push_back(call.method);
    return names;
  }

  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                             webview2::ProtocolMethodCompletedHandler *handler) override {
    if (FAILED(refuseCalls))
      return refuseCalls;
    sent.push_back({toUtf8(method), toUtf8(parameters),
                    ComRef<webview2::ProtocolMethodCompletedHandler>::share(handler)});
    return S_OK;
  }
  // Creates the receiver on first request. The address handed out stays valid as further events
  // are added, because std::map does not move its elements; a vector here would break that.
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR event, webview2::ProtocolEventReceiver **out) override {
    *out = &receivers[toUtf8(event)];
    return S_OK;
  }

  // Nothing else is ever called.
  HRESULT STDMETHODCALLTYPE get_Settings(webview2::Settings **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
// Writes the add and remove pair of an event whose handler parameter is a plain IUnknown.
// ProcessFailed has a handler type of its own and is therefore written out below.
#define TOVMERE_NO_EVENT(name)                                                                     \
  HRESULT STDMETHODCALLTYPE add_##name(IUnknown *, EventRegistrationToken *) override {            \
    return E_NOTIMPL;                                                                              \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken) override { return E_NOTIMPL; }
  TOVMERE_NO_EVENT(NavigationStarting)
  TOVMERE_NO_EVENT(ContentLoading)
  TOVMERE_NO_EVENT(SourceChanged)
  TOVMERE_NO_EVENT(HistoryChanged)
  TOVMERE_NO_EVENT(NavigationCompleted)
  TOVMERE_NO_EVENT(FrameNavigationStarting)
  TOVMERE_NO_EVENT(FrameNavigationCompleted)
  TOVMERE_NO_EVENT(ScriptDialogOpening)
  TOVMERE_NO_EVENT(PermissionRequested)
  TOVMERE_NO_EVENT(WebMessageReceived)
#undef TOVMERE_NO_EVENT
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(webview2::ProcessFailedEventHandler *,
                                              EventRegistrationToken *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR, IUnknown *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, IUnknown *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IUnknown *, IUnknown *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32 *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
};

// Records what the world reports. Settlements are counted, not flagged, so that a second report
// would be noticed.
struct Owner final : HostWorldOwner {
  int settlements = 0;
  std::vector<std::string> messages;
  void hostWorldSettled() override { ++settlements; }
  void hostMessage(std::string_view message) override { messages.emplace_back(message); }
};

// The name and payload go into the JSON as they are, so they must not contain anything that needs
// escaping, such as a quote or a backslash.
std::string bindingCalled(std::string_view name, std::string_view payload) {
  return "{\"name\":\"" + std::string(name) + "\",\"payload\":\"" + std::string(payload) +
         "\",\"executionContextId\":3}";
}

// Builds an event that createdHostWorld accepts: the host world's name with isDefault false. With
// 17 the context reads "id":17, and later evaluations must carry that number.
std::string hostWorldCreated(long long id) {
  return "{\"context\":{\"id\":" + std::to_string(id) + ",\"origin\":\"://\",\"name\":\"" +
         std::string(devtools::hostWorldName) +
         "\",\"uniqueId\":\"u\",\"auxData\":{\"isDefault\":false,\"type\":\"isolated\","
         "\"frameId\":\"F\"}}}";
}

// Gives each test a fresh view, owner and world. Nothing is completed by itself: a test drives the
// world through view.complete and view.raise and reads the outcome from view.sent and the owner.
class HostWorldTest : public ::testing::Test {
protected:
  // Starts a world with these scripts and completes its setup calls and
  // scripts one by one, as the runtime would.
  void startAndComplete(const std::vector<std::string> &scripts) {
    world->start(scripts);
    // The size is read again on every pass because completing one call sends the next. Without
    // scripts this runs through the 4 setup calls and ends when a completion sends nothing more.
    for (size_t call = 0; call < view.sent.size(); ++call)
      view.complete(call);
  }
  void setUpWithHostWorld(long long context) {
    startAndComplete({});
    ASSERT_TRUE(view.raise(devtools::contextCreatedEvent, hostWorldCreated(context)));
  }

  // The world is given the view and the owner, so it is declared last: members are destroyed in
  // reverse order, and it goes while both still exist.
  View view;
  Owner owner;
  std::shared_ptr<HostWorld> world = std::make_shared<HostWorld>(view, owner);
};

TEST_F(HostWorldTest, SendsEachCallOnlyAfterTheOneBeforeCompleted) {
  world->start({"first();", "second();"});
  // Four setup calls and two scripts make six. Before call 0 completes, one has been sent, before
  // call 1 two, and so on; the owner hears of it once, after the sixth.
  std::vector<devtools::MethodCall> expected = devtools::hostWorldSetup();
  expected.push_back(devtools::addHostScript("first();"));
  expected.push_back(devtools::addHostScript("second();"));

  for (size_t call = 0; call < expected.size(); ++call) {
    ASSERT_EQ(view.sent.size(), call + 1) << "calls sent before call " << call << " completed";
    EXPECT_EQ(view.sent[call].method, expected[call].method);
    EXPECT_EQ(view.sent[call].parameters, expected[call].parameters);
    EXPECT_EQ(owner.settlements, 0) << "settled before call " << call << " completed";
    EXPECT_FALSE(world->settled());
    view.complete(call);
  }
  EXPECT_EQ(view.sent.size(), expected.size());
  EXPECT_EQ(owner.settlements, 1);
  EXPECT_TRUE(world->settled());
}

TEST_F(HostWorldTest, HearsTheFourEventsBeforeTheFirstCall) {
  // No call is completed here, so the handlers must be in place while the first is still pending.
  // Runtime.enable reports the contexts that already exist, and a handler added after it could
  // miss them.
  world->start({});
  for (const std::string_view event :
       {devtools::bindingCalledEvent, devtools::contextCreatedEvent,
        devtools::contextDestroyedEvent, devtools::contextsClearedEvent})
    EXPECT_TRUE(view.receivers[std::string(event)].handler) << event;
}

// A script added while the world is prepared is one the first page waits for;
// one added later goes out at once.
TEST_F(HostWorldTest, ScriptsAddedDuringSetupComeBeforeThePage) {
  world->start({});
  world->addScript("late();");
  // The late script becomes the fifth call, after the four of the setup, and settling waits for
  // it: no settlement may be seen before index 4 completes.
  for (size_t call = 0; call < view.sent.size(); ++call) {
    EXPECT_EQ(owner.settlements, 0);
    view.complete(call);
  }
  EXPECT_EQ(view.sent.back().parameters, devtools::addHostScript("late();").parameters);
  EXPECT_EQ(owner.settlements, 1);

  // Now five calls are done, so `before` is 5 and also the index of the new call. Completing that
  // one must not settle the world a second time.
  const size_t before = view.sent.size();
  world->addScript("later();");
  ASSERT_EQ(view.sent.size(), before + 1);
  EXPECT_EQ(view.sent.back().parameters, devtools::addHostScript("later();").parameters);
  view.complete(before);
  EXPECT_EQ(owner.settlements, 1);
}

TEST_F(HostWorldTest, AFailedSetupCallTurnsHostScriptsOffAndSettles) {
  for (const HRESULT failure : {E_FAIL, E_ACCESSDENIED}) {
    // Each failure code gets its own view and world, because a world that failed stays off and
    // could not show the second case.
    View failingView;
    Owner failingOwner;
    auto failing = std::make_shared<HostWorld>(failingView, failingOwner);
    failing->start({"script();"});
    failingView.complete(0, failure);

    EXPECT_EQ(failingView.sent.size(), 1u) << "a call after the failure";
    EXPECT_EQ(failingOwner.settlements, 1);
    // Turning off also unregisters every event handler. After that, adding or running a script
    // must send nothing, which the unchanged count of 1 shows.
    for (auto &[event, receiver] : failingView.receivers)
      EXPECT_FALSE(receiver.handler) << event << " still heard";
    failing->addScript("more();");
    failing->run("play();");
    EXPECT_EQ(failingView.sent.size(), 1u);
  }
}

TEST_F(HostWorldTest, ACallRefusedAtOnceTurnsHostScriptsOffAndSettles) {
  view.refuseCalls = E_ACCESSDENIED;
  world->start({"script();"});
  // Here the failure is the call's return value, not its completion, so the owner has already been
  // told by the time start returns.
  EXPECT_EQ(owner.settlements, 1);
  EXPECT_FALSE(view.receivers[std::string(devtools::bindingCalledEvent)].handler);
}

TEST_F(HostWorldTest, MessagesOfTheHostBindingReachTheOwner) {
  startAndComplete({});
  // Of three events one counts: the second names another binding and the third is JSON cut short.
  // The last two are dropped without a message and without harm to the first.
  view.raise(devtools::bindingCalledEvent, bindingCalled(devtools::bindingName, "PLAYING Focus"));
  view.raise(devtools::bindingCalledEvent, bindingCalled("pageOwnBinding", "not ours"));
  view.raise(devtools::bindingCalledEvent, "{\"name\":");
  EXPECT_EQ(owner.messages, std::vector<std::string>{"PLAYING Focus"});
}

TEST_F(HostWorldTest, RunsScriptsInTheHostWorldReported) {
  setUpWithHostWorld(17);
  const size_t before = view.sent.size();
  world->run("document.querySelector('#play').click()");
  ASSERT_EQ(view.sent.size(), before + 1);
  // The 17 comes from the context event alone; run is not told it. The expected call is built with
  // the same function, so this checks the id and the script, not the JSON's form.
  const devtools::MethodCall expected =
      devtools::evaluateInHostWorld("document.querySelector('#play').click()", 17);
  EXPECT_EQ(view.sent.back().method, expected.method);
  EXPECT_EQ(view.sent.back().parameters, expected.parameters);
}

// Runs one after the other too: the page's buttons are pressed in the order asked.
TEST_F(HostWorldTest, RunsScriptsInTheOrderAsked) {
  setUpWithHostWorld(17);
  const size_t before = view.sent.size();
  world->run("one()");
  world->run("two()");
  // The second script waits for the first to complete, so one call has gone out, not two.
  // Completing it, even with a failure, releases the second.
  ASSERT_EQ(view.sent.size(), before + 1);
  view.complete(before, E_FAIL); // a failure after the setup stops nothing
  ASSERT_EQ(view.sent.size(), before + 2);
  EXPECT_EQ(view.sent.back().parameters, devtools::evaluateInHostWorld("two()", 17).parameters);
}

TEST_F(HostWorldTest, DropsScriptsWhileNoHostWorldIsKnown) {
  startAndComplete({});
  const size_t before = view.sent.size();
  world->run("before any world");
  // A default context belongs to the page. Taking its id would run host scripts among the page's
  // own, so it must leave the host world unknown.
  view.raise(devtools::contextCreatedEvent,
             "{\"context\":{\"id\":5,\"origin\":\"null\",\"name\":\"\",\"uniqueId\":\"p\","
             "\"auxData\":{\"isDefault\":true,\"type\":\"default\",\"frameId\":\"F\"}}}");
  world->run("with only the page's world");
  EXPECT_EQ(view.sent.size(), before);
}

TEST_F(HostWorldTest, ForgetsTheHostWorldWhenItsDocumentGoes) {
  // The last ending has no protocol event: an empty name makes the loop call forgetContext
  // directly instead.
  const struct {
    const char *what;
    std::string_view event;
    std::string parameters;
  } endings[] = {
      {"destroyed", devtools::contextDestroyedEvent, "{\"executionContextId\":17}"},
      {"all cleared", devtools::contextsClearedEvent, "{}"},
      {"render process ended", {}, ""},
  };
  for (const auto &ending : endings) {
    View endingView;
    Owner endingOwner;
    auto ended = std::make_shared<HostWorld>(endingView, endingOwner);
    ended->start({});
    for (size_t call = 0; call < endingView.sent.size(); ++call)
      endingView.complete(call);
    endingView.raise(devtools::contextCreatedEvent, hostWorldCreated(17));
    if (ending.event.empty())
      ended->forgetContext();
    else
      endingView.raise(ending.event, ending.parameters);
    const size_t before = endingView.sent.size();
    ended->run("play()");
    EXPECT_EQ(endingView.sent.size(), before) << ending.what;

    // A new document brings a new context. The script must go to 18; the stale 17 would name a
    // context that no longer exists.
    endingView.raise(devtools::contextCreatedEvent, hostWorldCreated(18));
    ended->run("play()");
    ASSERT_EQ(endingView.sent.size(), before + 1) << ending.what;
    EXPECT_EQ(endingView.sent.back().parameters,
              devtools::evaluateInHostWorld("play()", 18).parameters)
        << ending.what;
  }
}

TEST_F(HostWorldTest, KeepsTheHostWorldWhenAnotherContextGoes) {
  setUpWithHostWorld(17);
  // The id has to be compared with the one remembered: 4 is not 17, so scripts keep running.
  // Forgetting on any destroyed context would lose the host world here.
  view.raise(devtools::contextDestroyedEvent, "{\"executionContextId\":4}");
  const size_t before = view.sent.size();
  world->run("play()");
  EXPECT_EQ(view.sent.size(), before + 1);
}

// The view lets its world go when the view goes; the runtime may still hold
// and call the world's handlers.
TEST_F(HostWorldTest, AWorldLetGoStopsHearingAndIgnoresLateCompletions) {
  world->start({"script();"});
  auto &receiver = view.receivers[std::string(devtools::bindingCalledEvent)];
  // A copy of its own, because letting the world go clears the receiver's handler. It stands for
  // the reference the runtime may still hold.
  const auto lateHandler = receiver.handler;
  world.reset();
  for (auto &[event, each] : view.receivers)
    EXPECT_FALSE(each.handler) << event << " still heard";
  // With the world alive this completion would send the second setup call. The count staying at 1
  // shows that the handler no longer reaches the world, and the owner hears neither a settlement
  // nor a message.
  view.complete(0);
  Args args;
  args.parameters = toUtf16(bindingCalled(devtools::bindingName, "late"));
  lateHandler->Invoke(&view, &args);
  EXPECT_EQ(view.sent.size(), 1u);
  EXPECT_EQ(owner.settlements, 0);
  EXPECT_TRUE(owner.messages.empty());
}

// A runtime that answers one question, its version. A null version makes the getter fail, as if
// the runtime could not tell.
struct Environment final : Fixed<webview2::Environment> {
  const wchar_t *version = nullptr;
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, webview2::ControllerCompletedHandler *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IUnknown *, int, LPCWSTR, LPCWSTR,
                                                      IUnknown **) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR *out) override {
    if (!version)
      return E_FAIL;
    const size_t bytes = (std::wcslen(version) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, version, bytes);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown *,
                                                           EventRegistrationToken *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
};

TEST(RuntimeKeepsHostWorld, FromTheBrowserVersionTheRuntimeReports) {
  const struct {
    const wchar_t *version;
    bool keeps;
  } cases[] = {
      {L"87.0.664.75", false}, {L"88.0.705.50", true}, {L"120.0.2210.91", true}, {nullptr, false}};
  // The first two versions lie on either side of the limit of 88. A runtime whose version cannot
  // be read is treated like one that is too old.
  for (const auto &each : cases) {
    Environment environment;
    environment.version = each.version;
    EXPECT_EQ(runtimeKeepsHostWorld(environment, false), each.keeps)
        << (each.version ? toUtf8(each.version) : "no version");
  }
}

} // namespace
} // namespace tovmere
