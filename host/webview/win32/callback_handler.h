#pragma once

#include "com_ref.h"

#include <unknwn.h>

#include <utility>

namespace tovmere {

// A WebView2 handler around a callable: a completion handler (Invoke with a
// status and a result) or an event handler (Invoke with the sender and the
// event's arguments). It answers QueryInterface for IUnknown and its own
// interface (the runtime asks for the latter) and lives as long as anyone
// holds a reference to it. The callable is kept as it is, with no type
// erasure, so each handler costs only its own code.
template <typename Interface, typename First, typename Second, typename Callback>
class CallbackHandler final : public Interface {
public:
  CallbackHandler(const IID &ownId, Callback callback)
      : ownId_(ownId), callback_(std::move(callback)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
    if (!object)
      return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, ownId_)) {
      AddRef();
      *object = static_cast<Interface *>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const auto left = static_cast<ULONG>(InterlockedDecrement(&references_));
    if (left == 0)
      delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    callback_(first, second);
    return S_OK;
  }

private:
  ~CallbackHandler() = default;

  IID ownId_;
  Callback callback_;
  // Invoke comes on the UI thread, but the runtime's client library may take
  // and drop references on a thread of its own.
  LONG references_ = 1;
};

// A new handler whose one reference the caller owns. Interface's Invoke takes
// (First, Second); `callback` is called with them and its result ignored (the
// runtime always hears S_OK).
template <typename Interface, typename First, typename Second, typename Callback>
ComRef<Interface> makeHandler(const IID &ownId, Callback callback) {
  return ComRef<Interface>::adopt(
      new CallbackHandler<Interface, First, Second, Callback>(ownId, std::move(callback)));
}

} // namespace tovmere
