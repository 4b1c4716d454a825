// What tovmere.exe does with an exception nobody catches, when built with
// MinGW's static GNU C++ runtime.
//
// The runtime's default answer, __gnu_cxx::__verbose_terminate_handler (an
// extension its <exception> declares), prints the exception's type by name.
// Its name demangler, with the formatted-output code the demangler needs, is
// about a sixth of the whole program, and the linker cannot leave it out
// once the handler is in: the runtime refers to the handler whether or not
// anyone installs it. Defining the handler here keeps the runtime's own out
// of the link. The answer is the same in substance: a line on the standard
// error stream with the exception's own words, then abort().

#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(__GLIBCXX__)

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::fputs("tovmere: ended by an uncaught exception", stderr);
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception &error) {
      std::fputs(": ", stderr);
      std::fputs(error.what(), stderr);
    } catch (...) {
    }
  }
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

} // namespace __gnu_cxx

#endif
