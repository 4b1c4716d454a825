#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovmere::test {

// A program started by a test, with its own environment and its stderr kept
// in a file. Dropping it ends a program that still runs.
class ChildProcess {
public:
  // The environment is this process's, with `changes` applied (an empty value
  // removes the variable).
  ChildProcess(const std::vector<std::string> &arguments,
               const std::map<std::string, std::string> &changes, const std::string &stderrPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status, or nothing if it is still running after `timeout`; an
  // end by a signal gives 128 + the signal's number.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string readFile(const std::string &path);

// Every live process below `ancestor` whose own name is `name` (as the
// kernel keeps it: at most 15 characters, so "WebKitWebProces" for WebKit's
// web process).
std::vector<pid_t> descendantProcesses(pid_t ancestor, const std::string &name);
// The state of a process as the kernel shows it ('R' running, 'S' asleep,
// 'T' stopped by a signal, 'Z' ended but not reaped...), or nothing if there
// is no such process.
std::optional<char> processState(pid_t pid);
// The names of the threads of those processes.
std::vector<std::string> descendantThreadNames(pid_t ancestor, const std::string &name);

// A fresh empty folder under the system's temporary folder.
std::string makeTemporaryFolder(const std::string &prefix);
// Every file and folder below `folder`, as paths relative to it.
std::vector<std::string> filesBelow(const std::string &folder);

} // namespace tovmere::test
