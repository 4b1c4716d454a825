// Reads and clicks through a setup program's pages from outside, as a user
// does, for the setup tests under Wine. A console program in the same prefix
// as the setup; it finds the setup's window by its title (TITLE, without the
// trailing spaces the setup's pages add to it).
//
//   setup_pages TITLE wait TEXT [ms]   wait up to ms (default 20000) until a visible
//                                      control of the window shows TEXT, then print
//                                      the page
//   setup_pages TITLE click TEXT [ms]  wait until a visible, enabled control shows
//                                      TEXT and click it: a check box changes its
//                                      state, any other button is pressed
//
// The page is printed as one line per visible control, in window order:
// "<kind> <text>", kind being title (the window's caption), text, button,
// disabled-button, checked or unchecked (check boxes), link, group, edit or
// document (rich text: its first line only); empty texts, pictures and other
// controls are left out. Texts lose their accelerator marks (&) and show line
// breaks as \n; TEXT is matched against them so. Exit status: 0; 1 when the
// window or the control does not appear in time; 2 for a usage error.

#include "utf16.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Asked of the control itself: GetWindowTextW does not ask controls of
// another process, and edit and rich text controls keep their text inside.
std::wstring windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(static_cast<size_t>(copied));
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
    case BS_GROUPBOX:
      return "group";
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
  std::wstring title = windowText(window);
  title.erase(title.find_last_not_of(L' ') + 1);
  std::printf("title %s\n", printable(title).c_str());
  for (HWND control : visibleControls(window)) {
    std::wstring text = shownText(control);
    const std::string what = kind(control);
    if (what == "document")
      text = text.substr(0, text.find_first_of(L"\r\n"));
    if (what == "other" || (what == "text" && text.empty()))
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

// The dialog window with that title; trailing spaces do not count (the
// setup's pages add a blank subcaption to it).
HWND findWindow(const std::wstring &title) {
  struct Search {
    std::wstring title;
    HWND found;
  } search{title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) {
        auto &search = *reinterpret_cast<Search *>(data);
        std::wstring text = windowText(window);
        text.erase(text.find_last_not_of(L' ') + 1);
        if (className(window) == L"#32770" && text == search.title) {
          search.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible top-level windows as "class: title" items, for a failure message.
std::string topLevelWindows() {
  std::string list;
  EnumWindows(
      [](HWND window, LPARAM found) {
        if (IsWindowVisible(window))
          *reinterpret_cast<std::string *>(found) +=
              "[" + printable(className(window)) + ": " + printable(windowText(window)) + "] ";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list.empty() ? "none" : list;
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
  if (count < 4)
    return 2;
  const std::wstring title = arguments[1];
  const std::wstring command = arguments[2];
  const std::wstring text = arguments[3];
  if (command != L"wait" && command != L"click")
    return 2;
  const DWORD milliseconds = count > 4 ? std::wcstoul(arguments[4], nullptr, 10) : 20000;

  const HWND window = waitFor(milliseconds, [&] { return findWindow(title); });
  if (!window)
    return fail("no window titled \"" + printable(title) +
                "\"; top-level windows: " + topLevelWindows());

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
