#pragma once

#include <unknwn.h>

#include <functional>
#include <utility>

namespace tovmere {

// A WebView2 completion handler around a callback. It answers QueryInterface
// for IUnknown and its own interface (the runtime asks for the latter) and
// lives as long as anyone holds a reference to it.
template <typename Interface, typename Result> class CompletionHandler final : public Interface {
public:
  using Callback = std::function<void(HRESULT, Result *)>;

  // Made with one reference, which the caller owns.
  static CompletionHandler *make(const IID &ownId, Callback callback) {
    return new CompletionHandler(ownId, std::move(callback));
  }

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

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Result *result) override {
    if (callback_)
      callback_(errorCode, result);
    return S_OK;
  }

private:
  CompletionHandler(const IID &ownId, Callback callback)
      : ownId_(ownId), callback_(std::move(callback)) {}
  ~CompletionHandler() = default;

  IID ownId_;
  Callback callback_;
  // Everything runs on the one UI thread, so a plain counter is enough.
  ULONG references_ = 1;
};

} // namespace tovmere
