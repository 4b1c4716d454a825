#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace tovmere {

// One program per user in a desktop session. The first start claims a name
// in the session's own namespace, made from the application id and the
// user's SID ("Local\<application id>.<SID>"), so two users in one session
// each have their own program. The name belongs to a small shared record
// that holds the first program's process id and, once it exists, its window.
// Every start of the user's may read it, run as administrator or not. A
// later start finds the window there (checked to belong to that process,
// since handles are reused), lets that process take the foreground, asks
// its window to come forward, and ends; while the first program shows a
// message box instead of a window, the later start brings that box forward.
// Two starts at the same moment are told apart by who made the record.
class SingleInstance {
public:
  // This program's claim, or null when another program holds it: that one
  // has been asked to bring its window forward. When no name can be had at
  // all, the program runs alone with a claim that holds nothing.
  static std::unique_ptr<SingleInstance> claim(std::string_view applicationId);

  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // The window a later start brings forward, from now on.
  void publish(HWND window);
  // No window will come: the program tells the user why in a message box
  // and ends. A later start brings that box forward.
  void showingMessage();
  // The window is gone: a later start is a first one again.
  void release();

  // The message a later start sends the window: it answers it by coming
  // forward, restored if minimised.
  UINT comeForwardMessage() const { return comeForwardMessage_; }
  static void comeForward(HWND window);

  struct Record;

private:
  SingleInstance(HANDLE mapping, Record *record, UINT comeForwardMessage);

  HANDLE mapping_;
  Record *record_;
  UINT comeForwardMessage_;
};

} // namespace tovmere
