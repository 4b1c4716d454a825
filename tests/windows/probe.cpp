// The probe: a console program that runs in the same Wine prefix as
// tovmere.exe and observes or pokes its window from outside, as a user or the
// shell would. Each command prints "key value" lines on stdout and exits 0,
// or says what went wrong on stderr and exits 1 (2 for a usage error).
//
//   probe window [ms]        wait up to ms (default 10000) for the window of class
//                            "webview" titled "tovmere"; print: hwnd 0x…, class, title,
//                            style 0x…, rect L T R B, size W H, client L T R B, screen W H
//   probe messagebox [ms]    wait for the message box captioned "tovmere"; print
//                            text (line feeds written as \n), foreground yes|no, icon
//                            yes|no, and one "button ID TEXT" line per button; does not
//                            close it
//   probe press-ok           press OK on that message box
//   probe no-messagebox ms   exit 1 if a message box captioned "tovmere" shows within ms
//   probe close              post WM_CLOSE to the window
//   probe resize W H         give the window that outer size; print rect and client
//   probe move X Y           move the window there; print rect
//   probe activate [STATE [MINIMISED]]  deliver WM_ACTIVATE to the window and wait until it
//                            has answered: STATE in the low word (default 1, WA_ACTIVE;
//                            0 WA_INACTIVE, 2 WA_CLICKACTIVE), MINIMISED in the high word
//                            (default 0), as Windows sends when minimising deactivates it
//   probe minmax             print the tracking limits the window answers
//                            (min W H, max W H), then shrink it to 100×100 and print the
//                            size it keeps ("shrunk W H")
//   probe maximize           maximise the window; print zoomed yes|no and size W H
//   probe minimize           minimise the window (ShowWindow, SW_MINIMIZE); print iconic yes|no
//   probe restore            restore it (ShowWindow, SW_RESTORE); print iconic yes|no and
//                            the placement as "window" does (rect, size, client)
//   probe icon               the window class's icon, for the resource tests: prints
//                            "icon custom" when the class has an icon that is not the
//                            system's default application icon (LoadIconW(nullptr,
//                            IDI_APPLICATION)), "icon default" or "icon none" otherwise;
//                            the same for the small icon as "small-icon …". Needs
//                            probe_hook.dll beside probe.exe (Wine answers class
//                            queries only inside the window's own process)
//   probe count              print "windows N": the top-level windows of class "webview"
//                            titled "tovmere", in every process
//   probe state              print iconic yes|no, foreground yes|no (whether the window is
//                            the foreground window) and pid N (the window's process)
//   probe message NAME       send the window the registered window message NAME; print
//                            "answer N"
//   probe setting-change TEXT  send the window WM_SETTINGCHANGE with TEXT, as the
//                            system does when a setting changed (e.g. "ImmersiveColorSet")
//   probe command ID CODE    post the window WM_COMMAND with ID in the low word and CODE
//                            (e.g. 0x1800) in the high word, as a thumbnail button does
//   probe power-stand-in [refuse]  from now on the program's power requests go to
//                            the stand-in in probe_hook.dll (loaded as for "icon"), which
//                            logs them to the program's TOVMERE_POWER_LOG; with "refuse"
//                            it refuses to make one
//   probe session-change N   send the window WM_WTSSESSION_CHANGE with N (7 lock, 8 unlock,
//                            …) for session 1, as the system does to a window registered
//                            for the session's changes
//   probe display-state N [console|other|no-data]  send the window WM_POWERBROADCAST
//                            (PBT_POWERSETTINGCHANGE) with the session display's state N
//                            (0 off, 1 on, 2 dimmed) from inside the program (through
//                            probe_hook.dll, as for "icon"); "console" names the console
//                            display's setting instead, "other" another power setting,
//                            "no-data" gives no value
//   probe metrics            print "small-icon WxH": the system's small-icon size
//   probe temp               the temporary folder the system reports (GetTempPathW)
//   probe launch [--set NAME=VALUE | --unset NAME | --limited]... PROGRAM
//                            start PROGRAM with that change to this environment (its
//                            stdio is ours), wait for it and exit with its status; with
//                            --limited, with the limited token linked to the probe's
//                            elevated one (a start without "Run as administrator"; Wine
//                            starts every program elevated)
//   probe launch-together N PROGRAM  start PROGRAM N times, released at the same instant;
//                            wait until all but one ended: print "ended K statuses S…"
//                            and "pids A B …"
//   probe elevation          print elevated yes|no: whether the window's process runs
//                            with an elevated token
//   probe registered NAME    print "message 0x…": the registered window message NAME
//   probe record ID          the one-program-per-session record "Local\ID.<user SID>":
//                            print user SID, protected yes|no (its DACL), and one line per
//                            ACE, "ace allow|deny SID read=yes|no write=yes|no other=yes|no"
//                            (its rights with generic ones mapped as for a section), and
//                            "pid N": the process id the record holds
//
// Texts are printed as UTF-8.

#include "probe_hook.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &text) {
  if (text.empty())
    return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string escaped(const std::wstring &text) {
  std::string out;
  for (char c : utf8(text)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

int fail(const char *what) {
  std::fprintf(stderr, "probe: %s\n", what);
  return 1;
}

HWND waitFor(const wchar_t *className, const wchar_t *title, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindWindowW(className, title))
      return window;
    if (GetTickCount() - start >= milliseconds)
      return nullptr;
    Sleep(50);
  }
}

HWND programWindow(DWORD milliseconds = 10000) {
  return waitFor(L"webview", L"tovmere", milliseconds);
}

void printRect(const char *key, const RECT &rect) {
  std::printf("%s %ld %ld %ld %ld\n", key, rect.left, rect.top, rect.right, rect.bottom);
}

void printPlacement(HWND window) {
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  printRect("rect", outer);
  std::printf("size %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
  printRect("client", client);
}

// Sends and waits, but never forever: the program may be stuck.
bool deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

int showWindow(DWORD wait) {
  HWND window = programWindow(wait);
  if (!window)
    return fail("no window of class \"webview\" titled \"tovmere\" appeared");
  wchar_t className[256] = {};
  GetClassNameW(window, className, 256);
  std::printf("hwnd 0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  std::printf("class %s\n", utf8(className).c_str());
  std::printf("title %s\n", utf8(windowText(window)).c_str());
  std::printf("style 0x%08lx\n", static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)));
  printPlacement(window);
  std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return 0;
}

BOOL CALLBACK listChild(HWND child, LPARAM) {
  wchar_t className[64] = {};
  GetClassNameW(child, className, 64);
  if (lstrcmpiW(className, L"Button") == 0)
    std::printf("button %d %s\n", GetDlgCtrlID(child), utf8(windowText(child)).c_str());
  else if (lstrcmpiW(className, L"Static") == 0 &&
           (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
    std::printf("icon yes\n");
  return TRUE;
}

int showMessageBox(DWORD wait) {
  HWND box = waitFor(L"#32770", L"tovmere", wait);
  if (!box)
    return fail("no message box captioned \"tovmere\" appeared");
  std::wstring text(4096, L'\0');
  text.resize(GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size())));
  std::printf("text %s\n", escaped(text).c_str());
  std::printf("foreground %s\n", GetForegroundWindow() == box ? "yes" : "no");
  EnumChildWindows(box, listChild, 0);
  return 0;
}

// Asks the hook library beside the probe a question inside the program (see
// probe_hook.cpp): it hooks the window's thread, sends the marker and reads
// the answer the hook leaves in the property; 0 when there is none.
UINT_PTR askInside(HWND window, WPARAM marker, const wchar_t *property, LPARAM detail = 0) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring library = path;
  library = library.substr(0, library.find_last_of(L"\\/") + 1) + L"probe_hook.dll";
  const HMODULE module = LoadLibraryW(library.c_str());
  const auto observe = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(
                                    GetProcAddress(module, probe_hook::entryPoint)))
                              : nullptr;
  if (!observe) {
    fail("probe_hook.dll could not be loaded");
    return 0;
  }
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, observe, module, thread);
  if (!hook) {
    fail("the window's thread could not be hooked");
    return 0;
  }
  RemovePropW(window, property);
  deliver(window, WM_NULL, marker, detail);
  const auto answer = reinterpret_cast<UINT_PTR>(GetPropW(window, property));
  UnhookWindowsHookEx(hook);
  return answer;
}

// Wine answers no class query about another process's window, so the hook
// asks from inside the program.
int showIcons(HWND window) {
  const UINT_PTR answer = askInside(window, probe_hook::askMarker, probe_hook::answerProperty);
  if (!(answer & probe_hook::answered))
    return fail("the hook inside the program did not answer");
  const char *const kinds[] = {"none", "default", "custom"};
  std::printf("icon %s\n", kinds[(answer & 0xF) % 3]);
  std::printf("small-icon %s\n", kinds[((answer >> 4) & 0xF) % 3]);
  return 0;
}

BOOL CALLBACK countWindow(HWND window, LPARAM count) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (lstrcmpW(className, L"webview") == 0 && windowText(window) == L"tovmere")
    ++*reinterpret_cast<int *>(count);
  return TRUE;
}

// The probe's own user SID as text.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::wstring sid;
  wchar_t *text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

bool elevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated;
}

// A primary token without elevation: the one linked to the probe's elevated token.
HANDLE limitedToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))
    return nullptr;
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  HANDLE primary = nullptr;
  if (elevated(own) && GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
    if (!elevated(linked.LinkedToken))
      DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                       TokenPrimary, &primary);
    CloseHandle(linked.LinkedToken);
  }
  CloseHandle(own);
  return primary;
}

int showElevation(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  HANDLE token = nullptr;
  if (!process || !OpenProcessToken(process, TOKEN_QUERY, &token)) {
    if (process)
      CloseHandle(process);
    return fail("the window's process token could not be read");
  }
  std::printf("elevated %s\n", elevated(token) ? "yes" : "no");
  CloseHandle(token);
  CloseHandle(process);
  return 0;
}

int showRecord(const std::wstring &id) {
  const std::wstring sid = userSid();
  const std::wstring name = L"Local\\" + id + L"." + sid;
  const HANDLE record = OpenFileMappingW(READ_CONTROL | FILE_MAP_READ, FALSE, name.c_str());
  if (!record)
    return fail("the record could not be opened to read its security");
  // Its first field: the process id of the program that holds it.
  if (const auto *holder =
          static_cast<const LONG *>(MapViewOfFile(record, FILE_MAP_READ, 0, 0, 0))) {
    std::printf("pid %ld\n", *holder);
    UnmapViewOfFile(holder);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(record, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &dacl, nullptr, &descriptor);
  CloseHandle(record);
  if (error != ERROR_SUCCESS)
    return fail("the record's security could not be read");
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::printf("user %s\n", utf8(sid).c_str());
  std::printf("protected %s\n", control & SE_DACL_PROTECTED ? "yes" : "no");
  // A section's generic rights, as the system maps them.
  GENERIC_MAPPING sectionRights{STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ,
                                STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE,
                                STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE, SECTION_ALL_ACCESS};
  constexpr DWORD readRights = SECTION_QUERY | SECTION_MAP_READ;
  constexpr DWORD writeRights = SECTION_MAP_WRITE | WRITE_DAC | WRITE_OWNER | DELETE;
  for (DWORD index = 0; dacl && index < dacl->AceCount; ++index) {
    ACE_HEADER *header = nullptr;
    if (!GetAce(dacl, index, reinterpret_cast<void **>(&header)))
      continue;
    const bool allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (!allow && header->AceType != ACCESS_DENIED_ACE_TYPE) {
      std::printf("ace type=%d\n", header->AceType);
      continue;
    }
    // Allowed and denied ACEs share their layout.
    auto *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
    DWORD mask = ace->Mask;
    MapGenericMask(&mask, &sectionRights);
    wchar_t *who = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &who);
    std::printf("ace %s %s read=%s write=%s other=%s\n", allow ? "allow" : "deny",
                who ? utf8(who).c_str() : "?", (mask & readRights) == readRights ? "yes" : "no",
                mask & writeRights ? "yes" : "no",
                mask & ~(readRights | writeRights | READ_CONTROL | SYNCHRONIZE) ? "yes" : "no");
    if (who)
      LocalFree(who);
  }
  LocalFree(descriptor);
  return 0;
}

int launch(int count, wchar_t **arguments) {
  int index = 0;
  HANDLE token = nullptr;
  while (index < count) {
    const std::wstring option = arguments[index];
    if (option == L"--limited") {
      if (!token && !(token = limitedToken()))
        return fail("no limited token is linked to the probe's");
      ++index;
      continue;
    }
    if (index + 1 >= count)
      break;
    const std::wstring value = arguments[index + 1];
    if (option == L"--set") {
      const auto equals = value.find(L'=');
      if (equals == std::wstring::npos)
        return 2;
      SetEnvironmentVariableW(value.substr(0, equals).c_str(), value.substr(equals + 1).c_str());
    } else if (option == L"--unset") {
      SetEnvironmentVariableW(value.c_str(), nullptr);
    } else {
      break;
    }
    index += 2;
  }
  if (index >= count)
    return 2;
  std::wstring commandLine = L"\"" + std::wstring(arguments[index]) + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (handle && handle != INVALID_HANDLE_VALUE)
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  const BOOL started =
      token ? CreateProcessAsUserW(token, arguments[index], commandLine.data(), nullptr, nullptr,
                                   TRUE, 0, nullptr, nullptr, &startup, &process)
            : CreateProcessW(arguments[index], commandLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, nullptr, &startup, &process);
  if (token)
    CloseHandle(token);
  if (!started)
    return fail("the program could not be started");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// Starts of the program released at the same instant: all are made
// suspended, then resumed one right after the other. Waits until all but one
// have ended (20 s at most) and prints "ended K statuses S…" and "pids A B …";
// the one left runs on, with no handle of the probe's (so it holds none of
// our output).
int launchTogether(int starts, const wchar_t *program) {
  std::vector<PROCESS_INFORMATION> processes(static_cast<size_t>(starts));
  for (PROCESS_INFORMATION &process : processes) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &process))
      return fail("the program could not be started");
  }
  for (PROCESS_INFORMATION &process : processes)
    ResumeThread(process.hThread);
  const DWORD start = GetTickCount();
  std::string statuses, pids;
  int ended = 0;
  while (GetTickCount() - start < 20000) {
    ended = 0;
    statuses.clear();
    for (PROCESS_INFORMATION &process : processes) {
      DWORD status = STILL_ACTIVE;
      GetExitCodeProcess(process.hProcess, &status);
      if (status != STILL_ACTIVE) {
        ++ended;
        statuses += " " + std::to_string(status);
      }
    }
    if (ended >= starts - 1)
      break;
    Sleep(50);
  }
  for (PROCESS_INFORMATION &process : processes) {
    pids += " " + std::to_string(process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  std::printf("ended %d statuses%s\n", ended, statuses.c_str());
  std::printf("pids%s\n", pids.c_str());
  return 0;
}

} // namespace

int wmain(int count, wchar_t **arguments) {
  if (count < 2)
    return 2;
  const std::wstring command = arguments[1];
  const auto number = [&](int index, long fallback) {
    return index < count ? std::wcstol(arguments[index], nullptr, 10) : fallback;
  };

  if (command == L"window")
    return showWindow(static_cast<DWORD>(number(2, 10000)));
  if (command == L"messagebox")
    return showMessageBox(static_cast<DWORD>(number(2, 10000)));
  if (command == L"no-messagebox")
    return waitFor(L"#32770", L"tovmere", static_cast<DWORD>(number(2, 2000)))
               ? fail("a message box captioned \"tovmere\" appeared")
               : 0;
  if (command == L"press-ok") {
    HWND box = waitFor(L"#32770", L"tovmere", 10000);
    if (!box)
      return fail("no message box to press OK on");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
  if (command == L"temp") {
    wchar_t path[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, path);
    std::printf("temp %s\n", utf8(path).c_str());
    return 0;
  }
  if (command == L"launch")
    return launch(count - 2, arguments + 2);
  if (command == L"launch-together" && count >= 4)
    return launchTogether(static_cast<int>(number(2, 2)), arguments[3]);
  if (command == L"metrics") {
    std::printf("small-icon %dx%d\n", GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    return 0;
  }
  if (command == L"registered" && count >= 3) {
    std::printf("message 0x%x\n", RegisterWindowMessageW(arguments[2]));
    return 0;
  }
  if (command == L"record" && count >= 3)
    return showRecord(arguments[2]);
  if (command == L"count") {
    int windows = 0;
    EnumWindows(countWindow, reinterpret_cast<LPARAM>(&windows));
    std::printf("windows %d\n", windows);
    return 0;
  }

  HWND window = programWindow();
  if (!window)
    return fail("no window of class \"webview\" titled \"tovmere\" appeared");
  if (command == L"close")
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : fail("WM_CLOSE could not be posted");
  if (command == L"icon")
    return showIcons(window);
  if (command == L"state") {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::printf("iconic %s\n", IsIconic(window) ? "yes" : "no");
    std::printf("foreground %s\n", GetForegroundWindow() == window ? "yes" : "no");
    std::printf("pid %lu\n", static_cast<unsigned long>(process));
    return 0;
  }
  if (command == L"message" && count >= 3) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, RegisterWindowMessageW(arguments[2]), 0, 0, SMTO_ABORTIFHUNG,
                             5000, &answer))
      return fail("the window did not answer");
    std::printf("answer %llu\n", static_cast<unsigned long long>(answer));
    return 0;
  }
  if (command == L"setting-change" && count >= 3)
    return deliver(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(arguments[2]))
               ? 0
               : fail("the window did not answer");
  if (command == L"command" && count >= 4) {
    const auto code = static_cast<WORD>(std::wcstoul(arguments[3], nullptr, 0));
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(number(2, 0), code), 0)
               ? 0
               : fail("WM_COMMAND could not be posted");
  }
  if (command == L"power-stand-in") {
    const bool refuse = count >= 3 && std::wstring(arguments[2]) == L"refuse";
    return askInside(window, probe_hook::powerStandInMarker, probe_hook::powerStandInProperty,
                     refuse ? probe_hook::powerRefuse : probe_hook::powerRecord) == 1
               ? 0
               : fail("the program's power requests could not be replaced");
  }
  if (command == L"session-change" && count >= 3)
    return deliver(window, WM_WTSSESSION_CHANGE, static_cast<WPARAM>(number(2, 0)), 1)
               ? 0
               : fail("the window did not answer");
  if (command == L"display-state" && count >= 3) {
    const std::wstring variant = count >= 4 ? arguments[3] : L"";
    const LPARAM request = (number(2, 0) & 0xFF) |
                           (variant == L"other" ? probe_hook::displayOtherSetting : 0) |
                           (variant == L"console" ? probe_hook::displayConsole : 0) |
                           (variant == L"no-data" ? probe_hook::displayNoData : 0);
    return askInside(window, probe_hook::displayStateMarker, probe_hook::displayStateProperty,
                     request) == 1
               ? 0
               : fail("the display's state could not be sent");
  }
  if (command == L"activate")
    return deliver(
               window, WM_ACTIVATE,
               MAKEWPARAM(static_cast<WORD>(number(2, WA_ACTIVE)), static_cast<WORD>(number(3, 0))),
               0)
               ? 0
               : fail("the window did not answer");
  if (command == L"elevation")
    return showElevation(window);
  if (command == L"resize" && count >= 4) {
    SetWindowPos(window, nullptr, 0, 0, number(2, 0), number(3, 0),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    printPlacement(window);
    return 0;
  }
  if (command == L"move" && count >= 4) {
    SetWindowPos(window, nullptr, number(2, 0), number(3, 0), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    printPlacement(window);
    return 0;
  }
  if (command == L"minmax") {
    MINMAXINFO limits{};
    limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    if (!deliver(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits)))
      return fail("the window did not answer WM_GETMINMAXINFO");
    std::printf("min %ld %ld\n", limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
    std::printf("max %ld %ld\n", limits.ptMaxTrackSize.x, limits.ptMaxTrackSize.y);
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("shrunk %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
    return 0;
  }
  // ShowWindow on another process's window returns once that window has
  // handled the change, so its WM_SIZE has been answered when this prints.
  if (command == L"minimize" || command == L"restore") {
    const bool minimize = command == L"minimize";
    ShowWindow(window, minimize ? SW_MINIMIZE : SW_RESTORE);
    std::printf("iconic %s\n", IsIconic(window) ? "yes" : "no");
    if (!minimize)
      printPlacement(window);
    return 0;
  }
  if (command == L"maximize") {
    ShowWindowAsync(window, SW_MAXIMIZE);
    // Done once the window is zoomed and has grown to the screen's width.
    const auto grown = [window] {
      RECT outer{};
      GetWindowRect(window, &outer);
      return IsZoomed(window) && outer.right - outer.left >= GetSystemMetrics(SM_CXSCREEN);
    };
    for (int tries = 0; tries < 200 && !grown(); ++tries)
      Sleep(50);
    std::printf("zoomed %s\n", IsZoomed(window) ? "yes" : "no");
    printPlacement(window);
    return 0;
  }
  return 2;
}
