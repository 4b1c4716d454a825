// Ends with an error thrown by the C++ runtime itself (a position past the
// end of a string), for the host.library-error test: tovmere.exe's own
// throwers must still end the program with the runtime's words.
#include <cstdio>
#include <string>

int main(int argc, char **) {
  const std::string text = "sand";
  std::puts(text.substr(static_cast<std::size_t>(argc) + 10).c_str());
}
