#include "devtools_protocol.h"

#include "json_reader.h"
#include "json_writer.h"
#include "runtime_version.h"

#include <charconv>

namespace tovmere::devtools {
namespace {

// The start of every document's host world: host scripts send text through
// window.external.invoke, as on the other platforms; the binding carries it.
// A lone surrogate has no UTF-8 form: Chromium would send it as an escape the
// host's reader refuses, so it goes as U+FFFD.
std::string hostWorldStart() {
  std::string script = "window.external = { invoke: (text) => ";
  script += bindingName;
  script += "(String(text).replace(/\\p{Cs}/gu, '\\uFFFD')) };";
  return script;
}

// The members of a parameter object, each written as `"key":value`.
class Parameters {
public:
  Parameters &string(std::string_view key, std::string_view value) {
    name(key);
    json::appendString(text_, value);
    return *this;
  }
  Parameters &integer(std::string_view key, long long value) {
    name(key);
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, result.ptr);
    return *this;
  }
  Parameters &literal(std::string_view key, std::string_view json) {
    name(key);
    text_ += json;
    return *this;
  }
  std::string done() {
    text_ += '}';
    return std::move(text_);
  }

private:
  void name(std::string_view key) {
    if (text_.size() > 1)
      text_ += ',';
    json::appendString(text_, key);
    text_ += ':';
  }
  std::string text_ = "{";
};

} // namespace

bool supportsHostWorld(std::string_view browserVersion) {
  // A channel may follow the version after a space ("120.0.2210.91 dev").
  const auto version = parseRuntimeVersion(browserVersion.substr(0, browserVersion.find(' ')));
  return version && (*version)[0] >= 88;
}

std::vector<MethodCall> hostWorldSetup() {
  return {
      // Without it, scripts added for new documents are kept but never run.
      {"Page.enable", "{}"},
      // Without it, the binding is never made in the world, nor its calls
      // reported; it also brings the execution-context events.
      {"Runtime.enable", "{}"},
      {"Runtime.addBinding", Parameters()
                                 .string("name", bindingName)
                                 .string("executionContextName", hostWorldName)
                                 .done()},
      addHostScript(hostWorldStart()),
  };
}

MethodCall addHostScript(std::string_view script) {
  return {"Page.addScriptToEvaluateOnNewDocument",
          Parameters().string("source", script).string("worldName", hostWorldName).done()};
}

MethodCall evaluateInHostWorld(std::string_view script, long long contextId) {
  // Host scripts act for the user (a media key, the media panel), so they
  // count as a user gesture: the page's audio may start.
  return {"Runtime.evaluate", Parameters()
                                  .string("expression", script)
                                  .integer("contextId", contextId)
                                  .literal("userGesture", "true")
                                  .done()};
}

MethodCall question() {
  // The page's own world, which every document has from its start; the
  // expression does nothing there.
  return {"Runtime.evaluate", R"({"expression":"0"})"};
}

std::optional<std::string> hostMessage(std::string_view bindingCalledParameters) {
  const auto event = json::Document::parse(bindingCalledParameters);
  if (!event || event->string(json::Document::root, {"name"}) != bindingName)
    return std::nullopt;
  return event->string(json::Document::root, {"payload"});
}

std::optional<long long> createdHostWorld(std::string_view contextCreatedParameters) {
  const auto event = json::Document::parse(contextCreatedParameters);
  if (!event)
    return std::nullopt;
  const auto context = event->member(json::Document::root, "context");
  // A world of our name that is a document's main world would be the page's.
  if (!context || event->string(*context, {"name"}) != hostWorldName ||
      event->boolean(*context, {"auxData", "isDefault"}) != false)
    return std::nullopt;
  return event->integer(*context, {"id"});
}

std::optional<long long> destroyedContext(std::string_view contextDestroyedParameters) {
  const auto event = json::Document::parse(contextDestroyedParameters);
  return event ? event->integer(json::Document::root, {"executionContextId"}) : std::nullopt;
}

} // namespace tovmere::devtools
