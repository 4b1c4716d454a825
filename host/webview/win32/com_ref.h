#pragma once

#include <unknwn.h>

#include <utility>

namespace tovmere {

// Owns one reference to a COM object and releases it when it goes.
template <typename T> class ComRef {
public:
  ComRef() = default;
  ComRef(const ComRef &other) : object_(other.object_) { addRef(); }
  ComRef(ComRef &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef &operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes over a reference the caller already owns.
  static ComRef adopt(T *object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }

  // Takes a new reference to an object someone else owns.
  static ComRef share(T *object) {
    ComRef ref;
    ref.object_ = object;
    ref.addRef();
    return ref;
  }

  T *get() const { return object_; }
  T *operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // The slot an out-parameter fills with a reference this object then owns.
  T **put() {
    reset();
    return &object_;
  }

  void reset() {
    if (object_)
      std::exchange(object_, nullptr)->Release();
  }

private:
  void addRef() {
    if (object_)
      object_->AddRef();
  }

  T *object_ = nullptr;
};

} // namespace tovmere
