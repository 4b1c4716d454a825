#pragma once

#include "child_process.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tovmere::test {

// What the tests of the Linux program give the programs they start, and how
// they wait for them.

// Generous waits: the machines running these tests are shared and slow. A
// change reaches the desktop at once; the wait is for the machine.
constexpr std::chrono::seconds windowWait{90};
constexpr std::chrono::seconds changeWait{15};
constexpr std::chrono::seconds exitWait{30};

// Where a test keeps a file for people to look at (screenshots, stderr,
// recordings). A group of tests that runs the program a second way names
// its files apart (TOVMERE_ARTIFACT_PREFIX).
std::string artifact(const std::string &name);

// One runtime folder for every program the tests start, removed at the end.
const std::string &runtimeFolder();

// An empty home and XDG folders, so that whatever the program writes shows.
// The runtime folder lies apart, as a login session's does (a memory-backed
// folder emptied at logout); without one GLib would make one in the cache
// folder. No session bus: no test reaches the bus of the user running the
// tests, and a test that wants one gives its own.
std::map<std::string, std::string> freshHome(const std::string &home);

// Polls until the check passes or the time is up; true if it passed.
bool eventually(const std::function<bool()> &check, std::chrono::milliseconds timeout);

// WebKit's web processes below a program, by the name the kernel keeps for
// them (at most 15 characters).
constexpr char webProcessName[] = "WebKitWebProces";
std::vector<pid_t> webProcesses(const ChildProcess &program);
// Sends them a signal, every one: WebKit may keep the process of a page it
// has left beside the one that shows the page. It waits until they are the
// same for a second: a web process killed while WebKit still starts it takes
// the whole program down with it ("readPIDFromPeer"), which is WebKit's own
// failure, not the one tested. The processes signalled.
std::vector<pid_t> signalWebProcesses(const ChildProcess &program, int signal);
// Kills them as the system's out-of-memory killer would (SIGKILL).
std::vector<pid_t> killWebProcesses(const ChildProcess &program);

// How a web process fails under the program, and what the program says of it.
struct WebProcessFailure {
  const char *name;
  int signal;
  // The program's diagnostic line for it.
  const char *diagnostic;
  // How long the program may take to notice it, before it loads the page
  // again.
  std::chrono::seconds noticedWithin;
};
// Dead: killed as an out-of-memory kill or an engine crash ends it.
extern const WebProcessFailure webProcessKilled;
// Hung: stopped (SIGSTOP) as a stuck driver, a wedged engine or a frozen
// control group leaves it, alive and silent.
extern const WebProcessFailure webProcessStopped;
void PrintTo(const WebProcessFailure &failure, std::ostream *out);

// The environment a web process below the program was started with, once
// there is one, waiting for it a while; empty if none came.
std::map<std::string, std::string> webProcessEnvironment(const ChildProcess &program);

// Leaves a socket file at `path` that nobody listens on, as a program that
// was killed leaves its own; true if it is there.
bool leaveStaleSocket(const std::string &path);

// How often `part` occurs in `text` (a line in a program's stderr).
size_t occurrences(const std::string &text, const std::string &part);

} // namespace tovmere::test
