#pragma once

// What the tests that listen to the real program under X share: one sound
// server for the test program, and the program started as a user's session
// starts it.
#include "child_process.h"
#include "program_page.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tovmere::test {

// Generous waits: the machines running these tests are shared and slow.
constexpr std::chrono::seconds windowWait{90};
constexpr std::chrono::seconds exitWait{30};

// A file in the build's artifacts folder, for a look after a failure.
std::string artifact(const std::string &name);

// Polls until the check passes or the time is up; true if it passed.
bool eventually(const std::function<bool()> &check, std::chrono::milliseconds timeout);

// The sound server every program of this test run plays to, started on first
// use; its log is an artifact.
SoundServer &soundServer();

// The program in a user's session: an empty home of its own, the sound
// server's runtime folder as the session's, the X display of the test. The
// window is closed, and the home removed, when it is dropped.
struct ListenedProgram {
  explicit ListenedProgram(const std::string &name);
  ~ListenedProgram();

  std::string home, stderrPath;
  ChildProcess process;
  X11Probe x11;
  Window window = 0;
  ProgramPage page;
};

} // namespace tovmere::test
