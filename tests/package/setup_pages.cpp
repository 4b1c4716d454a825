// Reads and clicks through a setup program's pages from outside, as a user
// does, for the setup tests under Wine. A console program in the same prefix
// as the setup; it finds the setup's window by its title.
//
//   setup_pages TITLE wait TEXT [ms]   wait up to ms (default 20000) until a visible
//                                      control of the window shows TEXT, then print
//                                      the page
//   setup_pages TITLE click TEXT [ms]  wait until a visible, enabled control shows
//                                      TEXT and click it: a check box changes its
//                                      state, any other button is pressed
//   setup_pages TITLE page             print the page
//
// The page is printed as one line per visible control, in window order:
// "<kind> <text>", kind being title (the window's caption), text, button,
// disabled-button, checked or unchecked (check boxes), link, edit, document
// (rich text: its first line only) or other. Accelerator marks (&) are left
// out of texts and line breaks printed as \n. Texts are matched the same way.
// Exit status: 0, 1 when the window or the control does not appear in time,
// 2 for a usage error.

#include "utf16.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// As a user reads it: no accelerator marks ("&&" stands for one "&").
std::wstring shownText(HWND window) {
  const std::wstring text = windowText(window);
  std::wstring shown;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == L'&' && at + 1 < text.size())
      ++at;
    shown += text[at];
  }
  return shown;
}

std::string printable(const std::wstring &text) {
  std::string out;
  for (char c : tovmere::toUtf8(text)) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::string kind(HWND control) {
  const std::wstring name = className(control);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (lstrcmpiW(name.c_str(), L"Button") == 0) {
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked";
    case BS_OWNERDRAW: // how nsDialogs draws its links
      return "link";
    default:
      return IsWindowEnabled(control) ? "button" : "disabled-button";
    }
  }
  if (lstrcmpiW(name.c_str(), L"Static") == 0) {
    switch (style & SS_TYPEMASK) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
      return "text";
    default: // icons, pictures, frames
      return "other";
    }
  }
  if (lstrcmpiW(name.c_str(), L"Edit") == 0)
    return "edit";
  if (_wcsnicmp(name.c_str(), L"RichEdit", 8) == 0)
    return "document";
  return "other";
}

bool isCheckBox(HWND control) {
  const std::string what = kind(control);
  return what == "checked" || what == "unchecked";
}

std::vector<HWND> visibleControls(HWND window) {
  std::vector<HWND> controls;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM found) {
        if (IsWindowVisible(child))
          reinterpret_cast<std::vector<HWND> *>(found)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

void printPage(HWND window) {
  std::printf("title %s\n", printable(windowText(window)).c_str());
  for (HWND control : visibleControls(window)) {
    std::wstring text = shownText(control);
    const std::string what = kind(control);
    if (what == "document")
      text = text.substr(0, text.find_first_of(L"\r\n"));
    if (what == "other" && text.empty())
      continue;
    std::printf("%s %s\n", what.c_str(), printable(text).c_str());
  }
}

HWND findControl(HWND window, const std::wstring &text, bool enabled) {
  for (HWND control : visibleControls(window))
    if (shownText(control) == text && (!enabled || IsWindowEnabled(control)))
      return control;
  return nullptr;
}

// Polls until `found` gives something, or the time is up.
template <typename Find> auto waitFor(DWORD milliseconds, Find found) -> decltype(found()) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (auto result = found())
      return result;
    if (GetTickCount() - start >= milliseconds)
      return {};
    Sleep(50);
  }
}

int fail(const std::string &what) {
  std::fprintf(stderr, "setup_pages: %s\n", what.c_str());
  return 1;
}

void click(HWND control) {
  if (isCheckBox(control)) {
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(control, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    return;
  }
  // What a click makes the button tell its dialog.
  PostMessageW(GetParent(control), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
}

} // namespace

int wmain(int count, wchar_t **arguments) {
  if (count < 3)
    return 2;
  const std::wstring title = arguments[1];
  const std::wstring command = arguments[2];
  const std::wstring text = count > 3 ? arguments[3] : L"";
  const DWORD milliseconds = count > 4 ? std::wcstoul(arguments[4], nullptr, 10) : 20000;

  const HWND window = waitFor(milliseconds, [&] { return FindWindowW(L"#32770", title.c_str()); });
  if (!window)
    return fail("no window titled \"" + printable(title) + "\"");
  if (command == L"page") {
    printPage(window);
    return 0;
  }
  if (count < 4 || (command != L"wait" && command != L"click"))
    return 2;
  const bool clicking = command == L"click";
  const HWND control = waitFor(milliseconds, [&] { return findControl(window, text, clicking); });
  if (!control)
    return fail("no " + std::string(clicking ? "enabled " : "") + "control shows \"" +
                printable(text) + "\"");
  if (clicking)
    click(control);
  else
    printPage(window);
  return 0;
}
