// The host's DevTools protocol texts on the command line, for the tests that
// send them to a real Chromium:
//   devtools_calls setup                   the host world's setup calls
//   devtools_calls add-host-script < JS    a host script
//   devtools_calls evaluate ID SCRIPT      SCRIPT in the host world ID
//   devtools_calls question                the question of the hang watch
// each printed as JSON lines {"method":…,"parameters":"<JSON text>"}; and
//   devtools_calls read EVENT < PARAMETERS
// prints what the host's reader takes from an event's parameters: a context
// id, or for a binding call {"message":…,"report":{…} or null}; null when the
// reader takes nothing; and
//   devtools_calls restore-script play|still < REPORT
// prints the script the host gives a restarted page for a report of its
// controls, or null when the host refuses the report.
#include "transport/playback_state.h"
#include "transport/session_keeper.h"
#include "webview/win32/devtools_protocol.h"
#include "webview/win32/json_writer.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

using namespace tovmere;

void print(const devtools::MethodCall &call) {
  std::string line = "{\"method\":";
  json::appendString(line, call.method);
  line += ",\"parameters\":";
  json::appendString(line, call.parameters);
  std::cout << line << "}\n";
}

std::string standardInput() {
  return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// A host message, and the transport report the host reads in it.
void printAnswer(const std::optional<std::string> &message) {
  if (!message) {
    std::cout << "null\n";
    return;
  }
  std::string line = "{\"message\":";
  json::appendString(line, *message);
  line += ",\"report\":";
  if (const auto report = parseTransportReport(*message)) {
    line += "{\"badge\":";
    json::appendString(line, report->badge);
    line += ",\"mix\":";
    json::appendString(line, report->mixName);
    line += report->busy ? ",\"busy\":true" : ",\"busy\":false";
    line += report->failureShown ? ",\"failed\":true" : ",\"failed\":false";
    line += report->stopPressed ? ",\"stop\":true" : ",\"stop\":false";
    line += ",\"toggle\":";
    json::appendString(line, report->toggleText);
    line += "}";
  } else {
    line += "null";
  }
  std::cout << line << "}\n";
}

void printAnswer(const std::optional<long long> &number) {
  std::cout << (number ? std::to_string(*number) : "null") << '\n';
}

int usage() {
  std::cerr << "usage: devtools_calls setup | add-host-script < script | evaluate ID SCRIPT"
               " | question | read EVENT < parameters | restore-script play|still < report\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "setup" && argc == 2) {
    for (const auto &call : devtools::hostWorldSetup())
      print(call);
  } else if (mode == "add-host-script" && argc == 2) {
    print(devtools::addHostScript(standardInput()));
  } else if (mode == "evaluate" && argc == 4) {
    long long id = 0;
    const char *end = argv[2] + std::strlen(argv[2]);
    if (std::from_chars(argv[2], end, id).ptr != end)
      return usage();
    print(devtools::evaluateInHostWorld(argv[3], id));
  } else if (mode == "question" && argc == 2) {
    print(devtools::question());
  } else if (mode == "read" && argc == 3) {
    const std::string event = argv[2];
    const std::string parameters = standardInput();
    if (event == devtools::bindingCalledEvent)
      printAnswer(devtools::hostMessage(parameters));
    else if (event == devtools::contextCreatedEvent)
      printAnswer(devtools::createdHostWorld(parameters));
    else if (event == devtools::contextDestroyedEvent)
      printAnswer(devtools::destroyedContext(parameters));
    else
      return usage();
  } else if (mode == "restore-script" && argc == 3 &&
             (std::strcmp(argv[2], "play") == 0 || std::strcmp(argv[2], "still") == 0)) {
    const std::optional<std::string> values = controlsLiteral(standardInput());
    std::cout << (values ? restoreScript(*values, std::strcmp(argv[2], "play") == 0) : "null")
              << '\n';
  } else {
    return usage();
  }
  return 0;
}
