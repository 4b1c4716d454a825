#include "webview/win32/devtools_protocol.h"

#include "webview/win32/json_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovmere::devtools {
namespace {

using json::Document;

std::optional<std::string> stringMember(std::string_view parameters, std::string_view key) {
  const auto document = Document::parse(parameters);
  if (!document)
    return std::nullopt;
  const auto value = document->member(Document::root, key);
  return value ? document->string(*value) : std::nullopt;
}

// Scripts that would break a hand-made JSON text or a script in a string.
const std::string awkwardScripts[] = {
    "",
    "window.external.invoke(\"it's \\\"quoted\\\"\")",
    "const path = 'C:\\\\Users\\\\me'; // \\ at the end \\",
    "first();\nsecond();\r\nthird();\tfourth();",
    "const title = 'Caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xe2\x80\xa8 \xe2\x80\xa9';",
    std::string("controls: \x01\x02\x1b\x1f and a NUL \0 inside", 37),
    "'</script><script>alert(1)</script>'",
    "\"}, \"worldName\": \"\", \"x\": {\"",
    std::string(3 * 1024 * 1024, 'x') + "\"\\\n",
};

TEST(DevToolsProtocol, HostWorldSetupEnablesPageAndRuntimeThenBindsThenStartsTheWorld) {
  const auto calls = hostWorldSetup();
  ASSERT_EQ(calls.size(), 4u);

  for (std::size_t index : {0u, 1u}) {
    EXPECT_EQ(calls[index].method, index == 0 ? "Page.enable" : "Runtime.enable");
    const auto enable = Document::parse(calls[index].parameters);
    ASSERT_TRUE(enable) << calls[index].parameters;
    EXPECT_FALSE(enable->member(Document::root, "name")) << calls[index].parameters;
  }

  EXPECT_EQ(calls[2].method, "Runtime.addBinding");
  EXPECT_EQ(stringMember(calls[2].parameters, "name"), bindingName);
  EXPECT_EQ(stringMember(calls[2].parameters, "executionContextName"), hostWorldName);

  EXPECT_EQ(calls[3].method, "Page.addScriptToEvaluateOnNewDocument");
  EXPECT_EQ(stringMember(calls[3].parameters, "worldName"), hostWorldName);
  const auto start = stringMember(calls[3].parameters, "source");
  ASSERT_TRUE(start);
  EXPECT_NE(start->find(bindingName), std::string::npos) << *start;
  EXPECT_NE(start->find("window.external"), std::string::npos) << *start;
}

TEST(DevToolsProtocol, HostScriptsKeepTheirTextInTheHostWorld) {
  for (const std::string &script : awkwardScripts) {
    const MethodCall call = addHostScript(script);
    EXPECT_EQ(call.method, "Page.addScriptToEvaluateOnNewDocument");
    EXPECT_EQ(stringMember(call.parameters, "source"), script) << script.substr(0, 80);
    EXPECT_EQ(stringMember(call.parameters, "worldName"), hostWorldName) << script.substr(0, 80);
  }
}

TEST(DevToolsProtocol, EvaluationKeepsItsScriptAndNamesTheContextAsAUserGesture) {
  for (const long long id : {1LL, 42LL, 2147483647LL, -3LL, 9007199254740991LL}) {
    for (const std::string &script : awkwardScripts) {
      const MethodCall call = evaluateInHostWorld(script, id);
      EXPECT_EQ(call.method, "Runtime.evaluate");
      const auto parameters = Document::parse(call.parameters);
      ASSERT_TRUE(parameters) << call.parameters.substr(0, 80);
      EXPECT_EQ(parameters->string(*parameters->member(Document::root, "expression")), script);
      EXPECT_EQ(parameters->integer(*parameters->member(Document::root, "contextId")), id);
      EXPECT_EQ(parameters->boolean(*parameters->member(Document::root, "userGesture")), true);
    }
  }
}

// Asked every two seconds: as a user gesture it would hand the page the
// user's activation (its audio could start unasked), and a context id would
// tie it to a world that a new document has not reported yet.
TEST(DevToolsProtocol, TheQuestionIsATrivialEvaluationThatIsNoGesture) {
  const MethodCall call = question();
  EXPECT_EQ(call.method, "Runtime.evaluate");
  const auto parameters = Document::parse(call.parameters);
  ASSERT_TRUE(parameters) << call.parameters;
  EXPECT_EQ(parameters->string(*parameters->member(Document::root, "expression")), "0");
  EXPECT_FALSE(parameters->member(Document::root, "userGesture")) << call.parameters;
  EXPECT_FALSE(parameters->member(Document::root, "contextId")) << call.parameters;
}

TEST(DevToolsProtocol, HostMessagesAreThePayloadsOfOurBindingOnly) {
  struct Case {
    std::string parameters;
    std::optional<std::string> message;
  };
  const std::string megabytes(2 * 1024 * 1024, 'm');
  const Case cases[] = {
      // What Chromium sends.
      {R"({"name":"tovmereHostMessage","payload":"badge=READY\nmix=Focus","executionContextId":3})",
       "badge=READY\nmix=Focus"},
      {R"({"payload":"","executionContextId":3,"name":"tovmereHostMessage"})", ""},
      {R"({"name":"tovmereHostMessage","payload":"say \"hi\" \\ \/ \u00e9 \ud83c\udfb5"})",
       "say \"hi\" \\ / \xc3\xa9 \xf0\x9f\x8e\xb5"},
      {R"({"name":"tovmere\u0048ostMessage","payload":"escaped name"})", "escaped name"},
      {R"({"name":"tovmereHostMessage","payload":"x","extra":{"deep":[[[{"name":"other"}]]]}})",
       "x"},
      {R"({"name":"tovmereHostMessage","payload":")" + megabytes + R"("})", megabytes},
      // Another binding, or none.
      {R"({"name":"otherBinding","payload":"x"})", std::nullopt},
      {R"({"name":"tovmereHostMessage2","payload":"x"})", std::nullopt},
      {R"({"name":"","payload":"x"})", std::nullopt},
      {R"({"payload":"x"})", std::nullopt},
      {R"({"args":{"name":"tovmereHostMessage","payload":"x"}})", std::nullopt},
      // Wrong types.
      {R"({"name":"tovmereHostMessage","payload":42})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":null})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":{"text":"x"}})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":["x"]})", std::nullopt},
      {R"({"name":"tovmereHostMessage"})", std::nullopt},
      {R"({"name":["tovmereHostMessage"],"payload":"x"})", std::nullopt},
      {R"(["tovmereHostMessage","x"])", std::nullopt},
      {R"("tovmereHostMessage")", std::nullopt},
      // Duplicate keys: which one the sender meant is unknown.
      {R"({"name":"tovmereHostMessage","payload":"a","payload":"b"})", std::nullopt},
      {R"({"name":"other","name":"tovmereHostMessage","payload":"a"})", std::nullopt},
      // Malformed.
      {"", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"cut short)", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"x")", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"bad \x escape"})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"bad \u12g4 escape"})", std::nullopt},
      // An escaped surrogate that is not half of a pair has no UTF-8 form: the
      // reader refuses the text (it once read as U+FFFD).
      {R"({"name":"tovmereHostMessage","payload":"\ud83c"})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"\udfb5 low"})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"high \ud83c then \u0041"})", std::nullopt},
      {"{\"name\":\"tovmereHostMessage\",\"payload\":\"raw\nline\"}", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"x"}{"name":"other"})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"x",})", std::nullopt},
      {R"({"name":"tovmereHostMessage","payload":"x","deep":)" + std::string(100'000, '[') +
           std::string(100'000, ']') + "}",
       std::nullopt},
  };
  for (const Case &test : cases)
    EXPECT_EQ(hostMessage(test.parameters), test.message) << test.parameters.substr(0, 120);
}

TEST(DevToolsProtocol, CreatedHostWorldIsTheIdOfAnIsolatedContextOfOurName) {
  struct Case {
    std::string parameters;
    std::optional<long long> id;
  };
  const Case cases[] = {
      // What Chromium sends for the host world of a document.
      {R"({"context":{"id":4,"origin":"file://","name":"tovmere-host",)"
       R"("uniqueId":"-1.-2","auxData":{"isDefault":false,"type":"isolated","frameId":"F1"}}})",
       4},
      {R"({"context":{"auxData":{"isDefault":false},"name":"tovmere-host","id":2147483647}})",
       2147483647},
      // The page's own world and other worlds.
      {R"({"context":{"id":1,"name":"","auxData":{"isDefault":true,"type":"default"}}})",
       std::nullopt},
      {R"({"context":{"id":5,"name":"tovmere-host","auxData":{"isDefault":true}}})", std::nullopt},
      {R"({"context":{"id":6,"name":"__playwright_utility_world__","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"id":7,"name":"tovmere-host-2","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"id":8,"name":"tovmere-host"}})", std::nullopt},
      {R"({"context":{"id":8,"name":"tovmere-host","auxData":{}}})", std::nullopt},
      {R"({"context":{"id":8,"name":"tovmere-host","auxData":{"isDefault":"false"}}})",
       std::nullopt},
      {R"({"context":{"id":8,"name":"tovmere-host","auxData":{"isDefault":0}}})", std::nullopt},
      // Wrong types, missing or doubled members, malformed.
      {R"({"context":{"id":"4","name":"tovmere-host","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"id":4.5,"name":"tovmere-host","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"id":1e3,"name":"tovmere-host","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"id":99999999999999999999,"name":"tovmere-host","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"context":{"name":"tovmere-host","auxData":{"isDefault":false}}})", std::nullopt},
      {R"({"context":{"id":4,"id":5,"name":"tovmere-host","auxData":{"isDefault":false}}})",
       std::nullopt},
      {R"({"id":4,"name":"tovmere-host","auxData":{"isDefault":false}})", std::nullopt},
      {R"({"context":[4,"tovmere-host"]})", std::nullopt},
      {R"({"context":{"id":4,"name":"tovmere-host","auxData":{"isDefault":false}})", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &test : cases)
    EXPECT_EQ(createdHostWorld(test.parameters), test.id) << test.parameters;
}

TEST(DevToolsProtocol, DestroyedContextIsTheIdNamed) {
  EXPECT_EQ(destroyedContext(R"({"executionContextId":4})"), 4);
  EXPECT_EQ(destroyedContext(R"({"executionContextUniqueId":"x","executionContextId":12})"), 12);
  for (const char *parameters :
       {R"({"executionContextId":"4"})", R"({"executionContextId":4.0})", R"({"id":4})",
        R"({"executionContextId":4,"executionContextId":5})", R"({"executionContextId":4)", "4",
        R"({"executionContextId":null})", ""})
    EXPECT_FALSE(destroyedContext(parameters)) << parameters;
}

TEST(DevToolsProtocol, HostWorldNeedsARuntimeFrom88On) {
  for (const char *version :
       {"88.0.705.50", "88.0.0.0", "120.0.2210.91", "120.0.2210.91 dev", "131.0.2903.0 canary"})
    EXPECT_TRUE(supportsHostWorld(version)) << version;
  for (const char *version : {"87.0.664.75", "86.0.616.0", "86.0.616.0 beta", "", "EBWebView",
                              "120", "120.0", " 120.0.2210.91", "120.0.2210.91-dev", "x.0.0.0"})
    EXPECT_FALSE(supportsHostWorld(version)) << '"' << version << '"';
}

} // namespace
} // namespace tovmere::devtools
