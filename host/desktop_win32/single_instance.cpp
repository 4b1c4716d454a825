#include "single_instance.h"

#include "diagnostic.h"
#include "message_filter.h"
#include "utf16.h"

#include <sddl.h>

#include <vector>

namespace tovmere {

// What the first program shares with later starts. Fields are written by
// the first program alone; each is read whole.
struct SingleInstance::Record {
  volatile LONG processId; // from the moment the name is claimed
  volatile LONG released;  // the window is gone, and the claim with it
  volatile LONG64 window;  // once it exists
  volatile LONG boxOnly;   // no window will come: a message box tells why
};

namespace {

// How long a later start waits for the first one's window, which appears
// when its view is ready (or never, while it tells that there is no runtime).
constexpr DWORD windowWait = 10000;
// How long the first program may take to answer.
constexpr UINT answerWait = 5000;
// How often a start looks for the record again: the first program may let go
// of it as it ends, or may be making it at this very moment.
constexpr int claimAttempts = 20;

// The user's SID as text ("S-1-5-21-…"); empty when the system will not say
// (the name then holds for every user of the session, and the first user's
// program keeps the others' from having one: their start runs alone).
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

HWND recordedWindow(const SingleInstance::Record &record) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(record.window));
}

// The first program's message box: a dialog window of its process, shown.
HWND messageBoxOf(DWORD processId) {
  for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", nullptr));) {
    DWORD owner = 0;
    if (GetWindowThreadProcessId(box, &owner) && owner == processId && IsWindowVisible(box))
      return box;
  }
  return nullptr;
}

// Asks the program that holds the claim to bring its window forward, once
// it has one. False when it lets go of the claim or ends meanwhile: the
// name is free to be claimed again.
bool askForward(const SingleInstance::Record &record, UINT message) {
  HANDLE process = nullptr;
  bool asked = true;
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD processId = static_cast<DWORD>(record.processId);
    if (record.released) {
      asked = false;
      break;
    }
    if (processId && !process)
      process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      asked = false;
      break;
    }
    const HWND window = recordedWindow(record);
    DWORD owner = 0;
    const bool ready = window && GetWindowThreadProcessId(window, &owner) && owner == processId;
    // Busy in its box, the first program answers no request: this start,
    // which the user just made, may bring the box forward itself.
    const HWND box = record.boxOnly && processId ? messageBoxOf(processId) : nullptr;
    if (ready || box || GetTickCount() - start >= windowWait) {
      // Without this right, Windows would only flash the first program's
      // taskbar button.
      if (processId)
        AllowSetForegroundWindow(processId);
      DWORD_PTR answer = 0;
      if (box)
        SetForegroundWindow(box);
      else if (ready)
        SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, answerWait, &answer);
      break;
    }
    Sleep(50);
  }
  if (process)
    CloseHandle(process);
  return asked;
}

// The record, named `name`, readable by every start of the user's, with or
// without elevation: by default a program run as administrator would make
// it for administrators alone, and a later start without elevation would
// not find the first program, but a second window whose runtime then fails
// on the shared user data folder. Only this program writes it, through the
// handle it makes it with.
HANDLE createRecord(const std::wstring &name, const std::wstring &sid) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (sid.empty() ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;GR;;;" + sid + L")").c_str(),
                                                            SDDL_REVISION_1, &descriptor, nullptr))
    descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, descriptor ? &attributes : nullptr, PAGE_READWRITE,
                         0, sizeof(SingleInstance::Record), name.c_str());
  const DWORD error = GetLastError();
  if (descriptor)
    LocalFree(descriptor);
  SetLastError(error);
  return mapping;
}

} // namespace

SingleInstance::SingleInstance(HANDLE mapping, Record *record, UINT comeForwardMessage)
    : mapping_(mapping), record_(record), comeForwardMessage_(comeForwardMessage) {}

SingleInstance::~SingleInstance() { release(); }

std::unique_ptr<SingleInstance> SingleInstance::claim(std::string_view applicationId) {
  const std::wstring id = toUtf16(applicationId);
  const UINT message = RegisterWindowMessageW((id + L".ComeForward").c_str());
  const std::wstring sid = userSid();
  const std::wstring name = L"Local\\" + id + L"." + sid;
  for (int attempt = 0; attempt < claimAttempts; ++attempt) {
    // A later start only reads the record, which is all it may do with
    // that of a program run with other rights than its own.
    if (const HANDLE existing = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str())) {
      const auto *record =
          static_cast<const Record *>(MapViewOfFile(existing, FILE_MAP_READ, 0, 0, sizeof(Record)));
      const bool asked = record && askForward(*record, message);
      if (record)
        UnmapViewOfFile(record);
      CloseHandle(existing);
      if (asked)
        return nullptr;
      // Its handle goes a moment after it said so.
      Sleep(100);
      continue;
    }
    SetLastError(ERROR_SUCCESS);
    const HANDLE mapping = createRecord(name, sid);
    const DWORD error = GetLastError();
    // Another start claimed the name since it was looked for: that one is
    // the first. Its record lets this start read it, and no more, so making
    // it again is refused rather than answered with the one that exists.
    if ((mapping && error == ERROR_ALREADY_EXISTS) || (!mapping && error == ERROR_ACCESS_DENIED)) {
      if (mapping)
        CloseHandle(mapping);
      Sleep(50);
      continue;
    }
    auto *record =
        mapping
            ? static_cast<Record *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(Record)))
            : nullptr;
    if (!record) {
      if (mapping)
        CloseHandle(mapping);
      break;
    }
    record->processId = static_cast<LONG>(GetCurrentProcessId());
    return std::unique_ptr<SingleInstance>(new SingleInstance(mapping, record, message));
  }
  diagnoseSystemError("the program runs without knowing of others");
  return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, nullptr, message));
}

void SingleInstance::publish(HWND window) {
  acceptFromLessPrivileged(window, comeForwardMessage_);
  if (record_)
    record_->window = static_cast<LONG64>(reinterpret_cast<INT_PTR>(window));
}

void SingleInstance::showingMessage() {
  if (record_)
    record_->boxOnly = 1;
}

void SingleInstance::release() {
  if (!record_)
    return;
  record_->window = 0;
  record_->released = 1;
  UnmapViewOfFile(record_);
  CloseHandle(mapping_);
  record_ = nullptr;
  mapping_ = nullptr;
}

void SingleInstance::comeForward(HWND window) {
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

} // namespace tovmere
