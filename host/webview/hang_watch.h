#pragma once

#include <chrono>

namespace tovmere {

// When the web engine's process that runs the page counts as hung. A process
// that is stopped (a stuck graphics driver, a wedged engine, a frozen
// control group) does not die, and the engine notices a hang, if at all,
// only when input reaches the page: nothing tells the view, the sound has
// stopped and the window goes on showing a session that plays. So while a
// page is shown, the view asks the page a trivial question every `interval`,
// and a process that has answered nothing for `limit` counts as hung, and is
// ended (or its view made again) as if it had died. Every backend uses this
// one rule.
//
// The limit is five questions long. A trivial answer needs no more than a
// turn of the web process's main thread, which even a process starved by a
// busy machine gets many times a second: slow is not hung. And ten seconds
// of silence is short beside a session of minutes or hours. A question is
// asked every two seconds so that a hang is noticed between eight and ten
// seconds after it began, at the cost of one trivial script every two
// seconds.
//
// Time that the view itself did not run (its own process stopped or
// starved: a check comes `stall` or more after it was due) is not held
// against the web process: an answer may be waiting unread. A check a
// little late, as on any busy machine, changes nothing.
//
// Answers belong to the page they were asked of: after a restart, a late
// answer (or failure) of the old process counts for nothing.
class HangWatch {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds interval{2};
  static constexpr std::chrono::seconds limit{10};
  static constexpr std::chrono::milliseconds stall{500};

  enum class Verdict {
    wait, // nothing to do before due()
    ask,  // ask the page a question now, numbered page()
    hung, // the process answered nothing for the limit; the watch stops
  };

  // A page begins at `now` in a web process that owes no answer yet: the
  // watch starts anew, and forgets every earlier page.
  void watch(Clock::time_point now);
  // Nothing is shown any more (the view is lost or closed): answers count
  // for nothing and check() says wait.
  void stop();
  bool watching() const { return watching_; }

  // When check() next has something to say (asking or the verdict hung).
  Clock::time_point due() const;
  // Called at due() or later.
  Verdict check(Clock::time_point now);

  // The page being watched, to be handed back with each answer.
  unsigned page() const { return page_; }
  // An answer (any reply, a failure too: the process handled the question)
  // to a question asked of `page`, heard at `now`.
  void answered(unsigned page, Clock::time_point now);

private:
  bool watching_ = false;
  unsigned page_ = 0;
  Clock::time_point lastHeard_{};
  Clock::time_point nextQuestion_{};
};

} // namespace tovmere
