#pragma once

#include <windows.h>

namespace tovmere {

// Keeps the computer awake while a session plays: a power request for the
// system (never the display, which may turn off), made in the program's
// name with the reason "Playing a sound session", as `powercfg /requests`
// shows it. Made at the first hold; when the system refuses it, one line
// on stderr says so and the program plays on without it.
class PowerRequest {
public:
  PowerRequest() = default;
  ~PowerRequest();
  PowerRequest(const PowerRequest &) = delete;
  PowerRequest &operator=(const PowerRequest &) = delete;

  // Holds the request, or lets it go; repeats change nothing.
  void hold(bool held);

private:
  HANDLE request_ = nullptr;
  bool refused_ = false;
  bool held_ = false;
};

} // namespace tovmere
