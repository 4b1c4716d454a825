#pragma once

// GoogleTest's Notification for a C++ library without std::mutex (MinGW's
// win32 thread model before GCC 13), where GoogleTest's own would not build.
// It is forced into every file that sees GoogleTest's headers, ahead of them;
// GoogleTest needs it only to start threads of its own.
#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
  Notification();
  ~Notification();
  Notification(const Notification &) = delete;
  Notification &operator=(const Notification &) = delete;

  void Notify();
  void WaitForNotification();

private:
  void *event_; // a manual-reset event
};

} // namespace testing::internal
