#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace tovmere::test {

// What the tests of the Linux program give the programs they start, and how
// they wait for them.

// Where a test keeps a file for people to look at (screenshots, stderr). A
// group of tests that runs the program a second way names its files apart
// (TOVMERE_ARTIFACT_PREFIX).
std::string artifact(const std::string &name);

// One runtime folder for every program the tests start, removed at the end.
const std::string &runtimeFolder();

// An empty home and XDG folders, so that whatever the program writes shows.
// The runtime folder lies apart, as a login session's does (a memory-backed
// folder emptied at logout); without one GLib would make one in the cache
// folder. No session bus: a test that wants one gives its own.
std::map<std::string, std::string> freshHome(const std::string &home);

// Polls until the check passes or the time is up; true if it passed.
bool eventually(const std::function<bool()> &check, std::chrono::milliseconds timeout);

} // namespace tovmere::test
