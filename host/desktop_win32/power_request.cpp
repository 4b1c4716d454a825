#include "power_request.h"

#include "diagnostic.h"

namespace tovmere {

PowerRequest::~PowerRequest() {
  hold(false);
  if (request_)
    CloseHandle(request_);
}

void PowerRequest::hold(bool held) {
  if (held == held_ || refused_)
    return;
  if (!request_) {
    REASON_CONTEXT reason{};
    reason.Version = POWER_REQUEST_CONTEXT_VERSION;
    reason.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    reason.Reason.SimpleReasonString = const_cast<wchar_t *>(L"Playing a sound session");
    const HANDLE request = PowerCreateRequest(&reason);
    if (request != INVALID_HANDLE_VALUE && request)
      request_ = request;
  }
  const bool done = request_ && (held ? PowerSetRequest(request_, PowerRequestSystemRequired)
                                      : PowerClearRequest(request_, PowerRequestSystemRequired));
  if (done) {
    held_ = held;
  } else if (held) {
    refused_ = true;
    diagnoseSystemError("the computer may sleep while a session plays");
  }
}

} // namespace tovmere
