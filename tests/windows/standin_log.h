#pragma once

// What the test libraries loaded into tovmere.exe share: their settings,
// which they take from the program's environment, and their logs, one line
// per call, which the tests read.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace standin {

// The variable's value; empty when it is not set.
inline std::string setting(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// A log in the file a variable names; nothing is written when it names none.
// Each line reaches the file at once, so that a test can wait for it.
class Log {
public:
  explicit Log(const char *variable) : variable_(variable) {}

  void print(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    line(format, arguments);
    va_end(arguments);
  }

  void line(const char *format, va_list arguments) {
    if (!opened_) {
      opened_ = true;
      const std::string path = setting(variable_);
      file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
    }
    if (!file_)
      return;
    std::vfprintf(file_, format, arguments);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

private:
  const char *variable_;
  bool opened_ = false;
  FILE *file_ = nullptr;
};

inline std::string utf8(const wchar_t *text) {
  if (!text)
    return "(null)";
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? length - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

} // namespace standin
