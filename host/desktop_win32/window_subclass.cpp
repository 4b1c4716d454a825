#include "window_subclass.h"

namespace tovmere {
namespace {

// Where the window keeps its subclass: a property, since the component
// keeps its own state in the window's user data.
constexpr wchar_t subclassProperty[] = L"tovmere.desktop";

} // namespace

WindowSubclass::WindowSubclass(HWND window, WindowMessageListener &listener)
    : window_(window), listener_(listener) {
  if (!window_ || !SetPropW(window_, subclassProperty, this))
    return;
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure)));
  if (!original_)
    RemovePropW(window_, subclassProperty);
}

WindowSubclass::~WindowSubclass() { remove(); }

void WindowSubclass::remove() {
  if (!original_)
    return;
  // Only while nobody has put another procedure in front of ours.
  if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&procedure))
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  RemovePropW(window_, subclassProperty);
  original_ = nullptr;
}

LRESULT CALLBACK WindowSubclass::procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  auto *subclass = static_cast<WindowSubclass *>(GetPropW(window, subclassProperty));
  if (!subclass)
    return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC original = subclass->original_;
  if (message == WM_NCDESTROY) {
    subclass->remove();
    LRESULT ignored = 0;
    subclass->listener_.windowMessage(message, wParam, lParam, ignored);
    return CallWindowProcW(original, window, message, wParam, lParam);
  }
  LRESULT result = 0;
  if (subclass->listener_.windowMessage(message, wParam, lParam, result))
    return result;
  return CallWindowProcW(original, window, message, wParam, lParam);
}

} // namespace tovmere
