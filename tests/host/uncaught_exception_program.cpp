// Ends with an exception nobody catches, for the host.uncaught-exception test:
// tovmere.exe's own answer must still say what went wrong.
#include <stdexcept>

int main() { throw std::runtime_error("the sound machine ran out of sand"); }
