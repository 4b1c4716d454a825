// How the static GNU C++ runtime of MinGW builds throws its own errors: a
// string asked to grow beyond its maximum, a position past its end, a null
// pointer taken for text, memory that cannot be had.
//
// The runtime's throwers build std::logic_error and its kin, whose messages
// are reference-counted strings of the library's old string type; with them
// come that whole string type and, through it, std::random_device: together
// a tenth of the program, for errors the program never catches. The throwers
// here throw the same memory errors, and for the rest an exception with the
// runtime's own words, which ends the program as any uncaught exception does
// (uncaught_exception_mingw.cpp).

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>

#if defined(__GLIBCXX__)

namespace {

class LibraryError final : public std::exception {
public:
  explicit LibraryError(const char *words) : words_(words) {}
  const char *what() const noexcept override { return words_; }

private:
  const char *words_; // string literals, or the one filled format below
};

// The runtime's formats use %s, %zu and %%, as its own small formatter reads
// them; the text is cut at the buffer's end. One buffer is enough: the first
// such error ends the program.
const char *filled(const char *format, std::va_list arguments) {
  static char text[256];
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length + 1 < sizeof text)
      text[length++] = c;
  };
  for (const char *at = format; *at; ++at) {
    if (at[0] == '%' && at[1] == 's') {
      for (const char *word = va_arg(arguments, const char *); word && *word; ++word)
        put(*word);
      ++at;
    } else if (at[0] == '%' && at[1] == 'z' && at[2] == 'u') {
      char digits[24];
      int count = 0;
      for (std::size_t number = va_arg(arguments, std::size_t); count == 0 || number > 0;
           number /= 10)
        digits[count++] = static_cast<char>('0' + number % 10);
      while (count > 0)
        put(digits[--count]);
      at += 2;
    } else if (at[0] == '%' && at[1] == '%') {
      put('%');
      ++at;
    } else {
      put(*at);
    }
  }
  text[length] = '\0';
  return text;
}

} // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char *words) { throw LibraryError(words); }
void __throw_logic_error(const char *words) { throw LibraryError(words); }
void __throw_out_of_range_fmt(const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const char *words = filled(format, arguments);
  va_end(arguments);
  throw LibraryError(words);
}

} // namespace std

#endif
