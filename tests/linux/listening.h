#pragma once

// The real program under X, played to the tests' sound server: started as a
// user's session starts it, its window and page at hand.
#include "child_process.h"
#include "program_environment.h"
#include "program_page.h"
#include "sound_server.h"
#include "x11_probe.h"

#include <string>

namespace tovmere::test {

// The program in a user's session (program_environment.h's fresh home, no
// session bus) whose runtime folder is the sound server's, on the X display
// of the test. The window is closed, and the home removed, when it is
// dropped.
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
