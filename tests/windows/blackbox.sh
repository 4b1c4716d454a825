#!/usr/bin/env bash
# One black-box case of tovmere.exe, run inside a Wine session prepared by
# cmake/wine-run.sh (private prefix, own X display):
#
#   blackbox.sh CASE
#
# Environment (set by tests/windows/CMakeLists.txt): TOVMERE_EXE, TOVMERE_PROBE,
# TOVMERE_STANDIN (the stand-in runtime library), TOVMERE_MEDIA_STANDIN (the
# stand-in media transport controls), TOVMERE_LOADER_MARKER (a
# WebView2Loader.dll that leaves a marker when loaded), TOVMERE_PAGE (the joined
# page), TOVMERE_DOWNLOAD_ADDRESS, TOVMERE_CASE_DIR (scratch folder of this case).
#
# The program runs from a folder of its own with the marker library beside it;
# every check that fails is reported, and the case fails if any did.
set -uo pipefail

case_name=${1:?which case}
work=$TOVMERE_CASE_DIR
rm -rf "$work"
mkdir -p "$work/app"
app=$work/app
cp "$TOVMERE_EXE" "$app/tovmere.exe"
cp "$TOVMERE_LOADER_MARKER" "$app/WebView2Loader.dll"

log=$work/standin.log
page_copy=$work/navigated.utf16
commands=$work/standin-commands
failures=0
status=""
program=""

# Windows form of a Unix path, through Wine's Z: drive.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

export TOVMERE_STANDIN_LOG=$(winpath "$log")
export TOVMERE_STANDIN_PAGE=$(winpath "$page_copy")
export TOVMERE_STANDIN_COMMANDS=$(winpath "$commands")
unset TOVMERE_STANDIN_FAIL TOVMERE_STANDIN_HOLD

# The view was given up after the window opened: the runtime is there, it failed.
view_lost_message="tovmere had to close: its web view (Microsoft Edge WebView2) stopped working while the window was open and could not be brought back. Open tovmere again to go on listening."
runtime_message="tovmere needs the Microsoft Edge WebView2 Runtime, which is included with Windows 11 and most Windows 10 PCs.\\n\\nInstall it from $TOVMERE_DOWNLOAD_ADDRESS and open tovmere again."

fail() {
  echo "FAIL [$case_name] $*" >&2
  failures=$((failures + 1))
}

expect_equal() { # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected \"$2\", got \"$3\""
}

# Runs the probe; its output without the carriage returns of Windows text mode.
probe() {
  timeout 30 wine "$TOVMERE_PROBE" "$@" </dev/null 2>>"$work/probe.stderr" | tr -d '\r'
}

# The value of "key …" in probe output.
field() { sed -n "s/^$2 //p" <<<"$1" | head -n 1; }

# Puts the stand-in runtime in a runtime folder of the given version and
# registers it under HKLM (32-bit view, as the installer does) or HKCU.
source "$(dirname "${BASH_SOURCE[0]}")/standin-runtime.sh"
install_runtime() { # version root
  install_standin_runtime "$TOVMERE_STANDIN" "$work/runtime" "$1" "$2" ||
    fail "could not register the stand-in runtime"
}

start_program() { # [limit in seconds]
  rm -f "$log" "$page_copy" "$commands"
  timeout "${1:-120}" wine "$app/tovmere.exe" </dev/null >"$work/stdout" 2>"$work/stderr" &
  program=$!
}

# Starts the program through the probe, which changes its environment first.
start_program_with() { # probe launch options...
  rm -f "$log" "$page_copy"
  timeout 120 wine "$TOVMERE_PROBE" launch "$@" "$(winpath "$app/tovmere.exe")" \
    </dev/null >"$work/stdout" 2>"$work/stderr" &
  program=$!
}

finish_program() {
  wait "$program"
  status=$?
  program=""
}

# Wine 8's PowerCreateRequest is a stub that fails: the line that says so
# comes in every case where a page plays, unless the probe's stand-in takes
# the power requests (case_power_request).
wine_power_stub='^tovmere: the computer may sleep while a session plays: 0x80070078$'

stderr_lines() { tr -d '\r' <"$work/stderr" | grep -v -e "$wine_power_stub" | grep -c .; }

wait_for_log() { # pattern
  local tries
  for tries in $(seq 1 300); do
    grep -q -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the stand-in runtime never saw \"$1\""
  return 1
}

# Waits until more lines of the file than `count` match the pattern.
wait_for_more_in() { # file pattern count
  local tries
  for tries in $(seq 1 100); do
    [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -gt "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits until more log lines than `count` match the pattern.
wait_for_more() { wait_for_more_in "$log" "$@"; }

# Line number of the first log line matching the pattern (0 when none).
log_line() { grep -n -m 1 -- "$1" "$log" 2>/dev/null | cut -d: -f1 || true; }

# Line number of the last log line matching the pattern (empty when none).
last_log_line() { grep -n -- "$1" "$log" 2>/dev/null | tail -n 1 | cut -d: -f1; }

log_count() { grep -c -- "$1" "$log" 2>/dev/null; }

# The log from the last line matching the pattern on, narrowed to the lines
# matching the filter.
log_since() { # pattern filter
  local from
  from=$(last_log_line "$1")
  [ -n "$from" ] && tail -n "+$from" "$log" | grep -E -- "$2"
}

# Hands the stand-in runtime a command and waits until it has taken it.
standin_command() { # text
  printf '%s\n' "$1" >"$commands.new" && mv "$commands.new" "$commands"
  local tries
  for tries in $(seq 1 200); do
    [ -e "$commands" ] || return 0
    sleep 0.05
  done
  fail "the stand-in runtime never took the command \"$1\""
  return 1
}

# The question the program asks a page's render process, as the stand-in logs it.
question='^devtools Runtime.evaluate {"expression":"0"}$'

# Log lines, less the questions, the stand-in's look at each call's handler and
# the completions of evaluations.
without_questions() {
  grep -v -e "$question" -e '^devtools-handler ' -e '^devtools-completed Runtime.evaluate '
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Calls on closed controllers or views, or on slots the program has no business with.
expect_no_stray_calls() {
  local stray
  stray=$(grep -E '^(unexpected|stale) ' "$log" | sort -u | tr '\n' ';')
  [ -z "$stray" ] || fail "stray calls into the runtime: $stray"
}

# The text of the last NavigateToString is the first one's, byte for byte,
# and the joined page.
expect_same_page() { # what first-copy
  cmp -s "$2" "$page_copy" || fail "$1: the page handed over differs from the first, byte for byte"
  iconv -f UTF-16LE -t UTF-8 "$page_copy" | cmp -s - "$TOVMERE_PAGE" ||
    fail "$1: the page handed over is not $TOVMERE_PAGE"
}

# The view was given up: the window is gone, the message says so (not the
# runtime message), and OK ends the program with status 1.
expect_view_lost() { # what
  local box
  box=$(probe messagebox 20000) || {
    fail "$1: no message box captioned \"tovmere\""
    [ -n "$program" ] && kill "$program" 2>/dev/null
    return 1
  }
  expect_equal "$1: message text" "$view_lost_message" "$(field "$box" text)"
  expect_equal "$1: buttons" "button 1 OK" "$(grep '^button ' <<<"$box")"
  expect_equal "$1: information icon shown" yes "$(field "$box" icon)"
  probe window 500 >/dev/null && fail "$1: the window is still there behind the message box"
  probe press-ok >/dev/null
  finish_program
  expect_equal "$1: exit status after OK" 1 "$status"
}

expect_window() { # what expected-left expected-top
  local window
  window=$(probe window 20000) || {
    fail "$1: no window of class \"webview\" titled \"tovmere\""
    return 1
  }
  expect_equal "$1: class" webview "$(field "$window" class)"
  expect_equal "$1: title" tovmere "$(field "$window" title)"
  local style=$(($(field "$window" style) & 0xCF0000))
  expect_equal "$1: overlapped-window style bits" $((0xCF0000)) "$style"
  read -r left top right bottom <<<"$(field "$window" rect)"
  expect_equal "$1: origin" "$2 $3" "$left $top"
  expect_equal "$1: outer width" 1000 $((right - left))
  # Wine, like Windows, caps a window's height at the screen height + 12.
  read -r _ screen_height <<<"$(field "$window" screen)"
  if [ "$screen_height" -ge 850 ]; then
    expect_equal "$1: outer height" 850 $((bottom - top))
  fi
}

# The message box asking for the runtime, answered with OK: status 1.
expect_runtime_message() { # what
  local box
  box=$(probe messagebox 20000) || {
    fail "$1: no message box captioned \"tovmere\""
    [ -n "$program" ] && kill "$program" 2>/dev/null
    return 1
  }
  expect_equal "$1: message text" "$runtime_message" "$(field "$box" text)"
  expect_equal "$1: buttons" "button 1 OK" "$(grep '^button ' <<<"$box")"
  expect_equal "$1: information icon shown" yes "$(field "$box" icon)"
  probe window 1000 >/dev/null || fail "$1: the empty window is gone while the box shows"
  probe press-ok >/dev/null
  finish_program
  expect_equal "$1: exit status after OK" 1 "$status"
  expect_equal "$1: diagnostic lines on stderr" 1 "$(stderr_lines)"
}

case_no_runtime() {
  start_program
  expect_window "no runtime" 460 115
  local icons
  icons=$(probe icon)
  expect_equal "window class icon (resource 1)" custom "$(field "$icons" icon)"
  expect_equal "window class small icon (resource 1)" custom "$(field "$icons" small-icon)"
  expect_runtime_message "no runtime"
}

case_no_runtime_small_screen() {
  start_program
  # (1366 - 1000) / 2 and the floor of (768 - 850) / 2.
  expect_window "small screen" 183 -41
  expect_runtime_message "small screen"
}

case_too_old_runtime() {
  install_runtime 85.0.564.40 HKLM
  start_program
  expect_window "too old runtime" 460 115
  expect_runtime_message "too old runtime"
  [ ! -e "$log" ] || fail "a runtime older than 86.0.616.0 was called: $(head -n 1 "$log")"
}

# Failures the runtime reports, early or after creation began: no view.
case_runtime_failures() {
  install_runtime 120.0.2210.91 HKLM
  local mode
  for mode in entry environment controller; do
    export TOVMERE_STANDIN_FAIL=$mode
    start_program
    expect_runtime_message "runtime fails at $mode"
    grep -q '^NavigateToString' "$log" 2>/dev/null && fail "runtime fails at $mode: a page was loaded"
  done
  unset TOVMERE_STANDIN_FAIL
}

case_view() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  local window hwnd client
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  client=$(field "$window" client)
  wait_for_log '^NavigateToString' || return

  expect_equal "entry point arguments" \
    "CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=1 runtimeType=0 options=null" \
    "$(grep -m 1 '^CreateWebViewEnvironmentWithOptionsInternal' "$log")"
  grep -q '^userDataFolder=C:\\.*\\AppData\\Local\\tovmere\\WebView2$' "$log" ||
    fail "user data folder: $(grep '^userDataFolder=' "$log")"
  local kind
  for kind in environment controller process-failed; do
    expect_equal "$kind handler" \
      "$kind-handler own-interface=yes unknown=yes stranger-refused=yes counts-references=yes" \
      "$(grep -m 1 "^$kind-handler" "$log")"
  done
  expect_equal "controller parent window" "CreateCoreWebView2Controller parent=$hwnd" \
    "$(grep -m 1 '^CreateCoreWebView2Controller' "$log")"
  expect_equal "bounds after creation" "put_Bounds $client" "$(grep -m 1 '^put_Bounds' "$log")"

  local navigate devtools menus
  navigate=$(log_line '^NavigateToString')
  devtools=$(log_line '^put_AreDevToolsEnabled 0$')
  menus=$(log_line '^put_AreDefaultContextMenusEnabled 0$')
  [ -n "$devtools" ] && [ "$devtools" -lt "$navigate" ] ||
    fail "developer tools were not switched off before the page was loaded"
  [ -n "$menus" ] && [ "$menus" -lt "$navigate" ] ||
    fail "default context menus were not switched off before the page was loaded"
  expect_equal "pages handed over" 1 "$(grep -c '^NavigateToString' "$log")"
  if ! iconv -f UTF-16LE -t UTF-8 "$page_copy" | cmp -s - "$TOVMERE_PAGE"; then
    fail "the text given to NavigateToString differs from $TOVMERE_PAGE"
  fi
  # Showing the window activated it before the view existed: focus follows
  # as soon as the controller is there.
  local completed focus
  completed=$(log_line '^controller-completed')
  focus=$(log_line '^MoveFocus 0$')
  [ -n "$focus" ] && [ "$focus" -gt "$completed" ] ||
    fail "no MoveFocus(PROGRAMMATIC) once the view was ready"

  local resized
  resized=$(probe resize 1200 900)
  wait_for_log "^put_Bounds $(field "$resized" client)$" ||
    fail "bounds after a resize are not the client rectangle $(field "$resized" client)"

  local before
  before=$(grep -c '^NotifyParentWindowPositionChanged' "$log")
  probe move 50 60 >/dev/null
  wait_for_more '^NotifyParentWindowPositionChanged' "$before" ||
    fail "moving the window did not notify the view"

  before=$(grep -c '^MoveFocus 0$' "$log")
  probe activate >/dev/null
  wait_for_more '^MoveFocus 0$' "$before" ||
    fail "activating the window did not move focus into the view"

  local limits
  limits=$(probe minmax)
  expect_equal "minimum tracking size" "440 580" "$(field "$limits" min)"
  expect_equal "smallest size the window keeps" "440 580" "$(field "$limits" shrunk)"

  local maximized
  maximized=$(probe maximize)
  expect_equal "maximised" yes "$(field "$maximized" zoomed)"
  read -r width height <<<"$(field "$maximized" size)"
  [ "${width:-0}" -ge 1920 ] && [ "${height:-0}" -ge 1000 ] ||
    fail "a maximised window is only ${width}x${height}"

  expect_equal "title at the end" tovmere "$(field "$(probe window)" title)"
  local unexpected
  unexpected=$(grep '^unexpected' "$log" | sort -u | tr '\n' ';')
  [ -z "$unexpected" ] || fail "the program called methods it has no business with: $unexpected"

  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(stderr_lines)"
}

# Starts the program through the probe with these launch options, and
# checks the first log line of the stand-in runtime that starts as the
# expected one does up to its "=" or first space; then closes the program.
expect_launch_logs() { # what expected-line launch-options...
  local what=$1 expected=$2 key
  shift 2
  key=${expected%%[= ]*}
  start_program_with "$@"
  if wait_for_log '^NavigateToString'; then
    expect_equal "$what" "$expected" "$(grep -m 1 "^$key[= ]" "$log")"
  fi
  probe close >/dev/null
  finish_program
  expect_equal "$what: exit status" 0 "$status"
}

# The folder the program hands to the runtime, for each kind of LocalAppData.
# The runtime is the user's own, which serves a start without elevation.
case_user_data_folder() {
  install_runtime 120.0.2210.91 HKCU
  local temp
  temp=$(field "$(probe temp)" temp)
  temp=${temp%\\}
  expect_launch_logs "LocalAppData set" 'userDataFolder=C:\Users\Tester\AppData\Local\tovmere\WebView2' \
    --limited --set 'LocalAppData=C:\Users\Tester\AppData\Local'
  expect_launch_logs "LocalAppData with a trailing backslash" 'userDataFolder=C:\Users\Tester\AppData\Local\tovmere\WebView2' \
    --limited --set 'LocalAppData=C:\Users\Tester\AppData\Local\'
  expect_launch_logs "LocalAppData empty" "userDataFolder=$temp\\tovmere-webview" --limited --set 'LocalAppData='
  expect_launch_logs "LocalAppData unset" "userDataFolder=$temp\\tovmere-webview" --limited --unset LocalAppData
}

# A setting the view refuses ends the program at once: status 1, no box (a box
# would keep it running until the time limit).
case_refused_setting() {
  install_runtime 120.0.2210.91 HKLM
  local mode
  for mode in settings devtools contextmenus; do
    export TOVMERE_STANDIN_FAIL=$mode
    start_program 60
    finish_program
    expect_equal "refused $mode: exit status" 1 "$status"
    expect_equal "refused $mode: diagnostic lines on stderr" 1 "$(stderr_lines)"
    grep -q '^NavigateToString' "$log" 2>/dev/null && fail "refused $mode: a page was loaded"
  done
  unset TOVMERE_STANDIN_FAIL
}

case_closed_while_creating() {
  install_runtime 120.0.2210.91 HKLM
  export TOVMERE_STANDIN_HOLD=environment
  start_program 60
  probe window 20000 >/dev/null || fail "no window"
  wait_for_log '^environment-held'
  probe close >/dev/null
  finish_program
  expect_equal "exit status after closing during creation" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(stderr_lines)"
  unset TOVMERE_STANDIN_HOLD
}

# Wine's relay trace, narrowed to ShowWindow, records each call the program
# makes with its arguments: the window is shown once, with SW_SHOW (5).
case_show_command() {
  install_runtime 120.0.2210.91 HKLM
  timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d user32.ShowWindow /f \
    </dev/null >/dev/null 2>&1 || fail "could not narrow the relay trace"
  WINEDEBUG=+relay start_program 60
  local window hwnd calls
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  wait_for_log '^NavigateToString'
  probe close >/dev/null
  finish_program
  expect_equal "exit status after close" 0 "$status"
  calls=$(tr -d '\r' <"$work/stderr" |
    sed -n 's/^[0-9a-f]*:Call user32\.ShowWindow(\([0-9a-f]*\),\([0-9a-f]*\)).*/\1 \2/p' |
    while read -r handle command; do
      [ $((16#$handle)) -eq $((hwnd)) ] && echo $((16#$command))
    done)
  expect_equal "ShowWindow commands for the window" 5 "$(echo $calls)"
}

# A failed or unresponsive render process: the same page is handed over
# again, to the same view; nothing else is made again.
case_render_failures() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  wait_for_log '^NavigateToString' || return
  cp "$page_copy" "$work/first.utf16"
  local failure pages=1
  for failure in 1 2; do
    standin_command "fail 1"
    if wait_for_more '^NavigateToString' "$pages"; then
      expect_same_page "render failure $failure" "$work/first.utf16"
    else
      fail "render failure $failure: the page was not loaded again"
    fi
    pages=$((pages + 1))
  done
  expect_equal "controllers made" 1 "$(log_count '^controller-completed')"
  expect_equal "controllers closed" 0 "$(log_count '^Close$')"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr, one per failure" 2 "$(stderr_lines)"
  expect_no_stray_calls
}

# Failures of the helper processes change nothing, and do not count towards
# giving up: a render failure after seven of them is recovered, and is the
# only thing the view did.
case_helper_failures() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  wait_for_log '^NavigateToString' || return
  local kind
  for kind in 3 4 5 6 7 8 9; do
    standin_command "fail $kind"
  done
  standin_command "fail 1"
  wait_for_more '^NavigateToString' 1 || fail "a render failure after the helpers' was not recovered"
  expect_equal "pages handed over" 2 "$(log_count '^NavigateToString')"
  expect_equal "controllers made" 1 "$(log_count '^controller-completed')"
  expect_equal "controllers closed" 0 "$(log_count '^Close$')"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(stderr_lines)"
  expect_no_stray_calls
}

# A failed browser process: the old controller is let go, a new environment
# and controller are made as at start-up, and the page is handed over again.
# The second time the window is minimised, so the new view starts hidden.
case_browser_failure() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  local window hwnd client folder
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  client=$(field "$window" client)
  wait_for_log '^NavigateToString' || return
  cp "$page_copy" "$work/first.utf16"
  folder=$(grep -m 1 '^userDataFolder=' "$log")

  standin_command "fail 0"
  if ! wait_for_more '^NavigateToString' 1; then
    fail "no page after the browser process failed"
    return
  fi
  local made_again
  made_again=$(log_since '^ProcessFailed kind=0' \
    '^(remove_ProcessFailed|Close|CreateWebView|userDataFolder|CreateCoreWebView2Controller|controller-completed|put_Bounds|put_IsVisible|put_Are|add_ProcessFailed|NavigateToString)')
  expect_equal "calls after the browser process failed" "remove_ProcessFailed token-known
Close
CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=1 runtimeType=0 options=null
$folder
CreateCoreWebView2Controller parent=$hwnd
controller-completed 0x00000000
put_Bounds $client
put_AreDevToolsEnabled 0
put_AreDefaultContextMenusEnabled 0
add_ProcessFailed
NavigateToString characters=$(grep -m 1 '^NavigateToString' "$log" | cut -d= -f2)" "$made_again"
  expect_same_page "after the browser failure" "$work/first.utf16"

  # Minimised, the view made next starts hidden, and shows on restore.
  expect_equal "minimised" yes "$(field "$(probe minimize)" iconic)"
  wait_for_log '^put_IsVisible 0$'
  standin_command "fail 0"
  wait_for_more '^NavigateToString' 2 || fail "no page after the second browser failure"
  expect_equal "first visibility call on the view made while minimised" "put_IsVisible 0" \
    "$(log_since '^controller-completed' '^(put_IsVisible|NavigateToString)' | head -n 1)"
  probe restore >/dev/null
  wait_for_log '^put_IsVisible 1$' || fail "restoring did not show the view made while minimised"

  # The newest view hears failures too; this third one within a minute gives it up.
  standin_command "fail 1"
  expect_view_lost "third failure"
  expect_equal "the third failure reached the newest view" "ProcessFailed kind=1 handler=yes" \
    "$(grep '^ProcessFailed' "$log" | tail -n 1)"
  expect_equal "controllers made" 3 "$(log_count '^controller-completed')"
  expect_equal "controllers closed (two made again, one given up)" 3 "$(log_count '^Close$')"
  expect_equal "diagnostic lines on stderr" 3 "$(stderr_lines)"
  expect_no_stray_calls
}

# The third failure within a minute, whatever its kinds, gives the view up:
# the window goes, the runtime message shows, the status is 1.
case_repeated_failures() {
  install_runtime 120.0.2210.91 HKLM
  local sequence kind pages
  for sequence in "1 1 1" "1 0 1"; do
    start_program
    wait_for_log '^NavigateToString' || return
    pages=1
    for kind in $sequence; do
      standin_command "fail $kind"
      # Recovered, unless it was the last: then the view is given up.
      [ "$pages" -lt 3 ] || break
      wait_for_more '^NavigateToString' "$pages" ||
        fail "failures $sequence: failure $pages was not recovered"
      pages=$((pages + 1))
    done
    expect_view_lost "failures $sequence"
    expect_equal "failures $sequence: pages handed over" 3 "$(log_count '^NavigateToString')"
    expect_equal "failures $sequence: diagnostic lines on stderr" 3 "$(stderr_lines)"
    expect_no_stray_calls
  done
}

# Making the view again after a browser failure fails, at once or in the
# controller's completion: the runtime message and status 1.
case_recreation_fails() {
  install_runtime 120.0.2210.91 HKLM
  local mode
  for mode in again-entry again-controller; do
    export TOVMERE_STANDIN_FAIL=$mode
    start_program
    wait_for_log '^NavigateToString' || return
    standin_command "fail 0"
    expect_view_lost "made again, failing at $mode"
    expect_equal "$mode: environments asked for" 2 \
      "$(log_count '^CreateWebViewEnvironmentWithOptionsInternal')"
    expect_equal "$mode: pages handed over" 1 "$(log_count '^NavigateToString')"
    expect_equal "$mode: diagnostic lines on stderr" 2 "$(stderr_lines)"
    expect_no_stray_calls
  done
  unset TOVMERE_STANDIN_FAIL
}

# Waits for the view to be closed after the stand-in's render process stopped
# answering at `since` (now_ms), and checks that it took the watch's limit
# (10 s) or a little less, plus a margin for a busy machine.
expect_made_again_within() { # what since earliest-ms latest-ms
  local tries took
  for tries in $(seq 1 300); do
    [ "$(log_count '^Close$')" -gt 0 ] && break
    sleep 0.1
  done
  took=$(($(now_ms) - $2))
  if [ "$(log_count '^Close$')" -eq 0 ]; then
    fail "$1: the view was not made again within $took ms"
    return 1
  fi
  [ "$took" -ge "$3" ] || fail "$1: the view was made again after $took ms, before $3 ms"
  [ "$took" -le "$4" ] || fail "$1: the view was made again only after $took ms, later than $4 ms"
  wait_for_more '^NavigateToString' 1 || fail "$1: no page in the view made again"
  expect_equal "$1: calls after the hang" "remove_ProcessFailed token-known
Close
CreateWebViewEnvironmentWithOptionsInternal checkRunningInstance=1 runtimeType=0 options=null
CreateCoreWebView2Controller parent=$(field "$(probe window 1000)" hwnd)
controller-completed 0x00000000
add_ProcessFailed
NavigateToString characters=$(grep -m 1 '^NavigateToString' "$log" | cut -d= -f2)" \
    "$(log_since '^command renderer hung' \
      '^(remove_ProcessFailed|Close|CreateWebView|CreateCoreWebView2Controller|controller-completed|add_ProcessFailed|NavigateToString)')"
}

# The program with the media controls' stand-in and a session playing, its
# page asked by then; the first page kept as first.utf16.
start_playing_session() {
  install_runtime 120.0.2210.91 HKLM
  install_media_controls
  rm -f "$media_log"
  start_program
  wait_for_log '^NavigateToString' || return 1
  cp "$page_copy" "$work/first.utf16"
  standin_command "context 7"
  report PLAYING "Your own mix"
  wait_for_media '^put_PlaybackStatus Playing$' 0 || fail "the controls never said Playing"
  wait_for_log "$question"
}

# A busy page: input to it goes unanswered and the runtime says so every 2 s
# for 30 s, while the page still answers the program's questions. Nothing is
# done to it: nothing but questions is asked of the view (its page, and its
# sound, go on as they were), and the reports count as no failure. Then it
# hangs: the view is made again once, within the limit. A real failure after
# that is still recovered, as nothing of the busy time was counted, and the
# next, the third within a minute, gives the view up.
case_unresponsive_busy() {
  start_playing_session || return
  local media_before
  media_before=$(wc -l <"$media_log")
  standin_command "renderer busy"
  standin_command "input"
  local from
  from=$(wc -l <"$log")
  sleep 30
  local busy reports answers
  busy=$(tail -n "+$from" "$log")
  reports=$(grep -c '^ProcessFailed kind=2 handler=yes$' <<<"$busy")
  answers=$(grep -c '^devtools-completed Runtime.evaluate 0x00000000$' <<<"$busy")
  [ "$reports" -ge 10 ] || fail "busy: $reports reports of kind 2 in 30 s, not one every 2 s"
  [ "$answers" -ge 8 ] || fail "busy: $answers questions answered in 30 s, not one every 2 s"
  expect_equal "busy: calls but questions" "" \
    "$(grep -v -e '^ProcessFailed kind=2 ' -e '^command ' <<<"$busy" | without_questions)"
  expect_equal "busy: pages handed over" 1 "$(log_count '^NavigateToString')"
  expect_equal "busy: what the media controls were told meanwhile" "" \
    "$(tail -n "+$((media_before + 1))" "$media_log")"
  expect_equal "busy: diagnostic lines on stderr, one for the episode" 1 "$(stderr_lines)"
  probe window 1000 >/dev/null || fail "busy: the window is gone"

  standin_command "renderer hung"
  expect_made_again_within "hung after busy" "$(now_ms)" 7000 18000
  expect_same_page "after the hang" "$work/first.utf16"
  expect_equal "hung after busy: diagnostic lines on stderr" 2 "$(stderr_lines)"
  # The new view's process answers: no reports of it, and questions again.
  local made
  made=$(last_log_line '^controller-completed')
  wait_for_more "$question" "$(head -n "$made" "$log" | grep -c -- "$question")" ||
    fail "the new view's page is not asked"
  sleep 3
  expect_equal "reports about the new view" "" \
    "$(tail -n "+$made" "$log" | grep '^ProcessFailed')"

  standin_command "fail 1"
  wait_for_more '^NavigateToString' 2 || fail "a render failure after the hang was not recovered"
  standin_command "fail 1"
  expect_view_lost "the third failure"
  expect_equal "diagnostic lines on stderr" 4 "$(stderr_lines)"
  expect_no_stray_calls
}

# A render process that hangs while nobody touches the window, in the middle
# of a session: the runtime reports nothing; the program's own questions find
# it within the limit, and the desktop hears that the session ended.
case_unresponsive_without_input() {
  start_playing_session || return
  sleep 3 # a few questions answered
  local stopped
  stopped=$(media_count '^put_PlaybackStatus Stopped$')
  standin_command "renderer hung"
  expect_made_again_within "hung" "$(now_ms)" 7000 18000
  expect_same_page "after the hang" "$work/first.utf16"
  expect_equal "reports of the runtime" 0 "$(log_count '^ProcessFailed')"
  wait_for_media '^put_PlaybackStatus Stopped$' "$stopped" ||
    fail "the controls did not say Stopped when the page came back"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 1 "$(stderr_lines)"
  expect_no_stray_calls
}

# Without the DevTools protocol (host scripts off on a runtime before 88) the
# program asks nothing, and the runtime's reports decide: a render process
# reported for the watch's limit counts as hung, and the view is made again.
case_unresponsive_without_host_world() {
  install_runtime 87.0.664.75 HKLM
  start_program
  wait_for_log '^NavigateToString' || return
  standin_command "renderer hung"
  local since
  since=$(now_ms)
  standin_command "input"
  # Reported from 2 s on, every 2 s: the sixth report is 10 s after the first.
  expect_made_again_within "hung" "$since" 11000 20000
  expect_equal "questions asked" 0 "$(log_count "$question")"
  # One more or less where ticks of the runtime's timers came early or late.
  local reports
  reports=$(sed '/^Close$/,$d' "$log" | grep -c '^ProcessFailed kind=2 handler=yes$')
  [ "$reports" -ge 5 ] && [ "$reports" -le 7 ] ||
    fail "$reports reports before the view was made again, not those of 10 s"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr (host scripts off, the episode, the hang)" 3 \
    "$(stderr_lines)"
  expect_no_stray_calls
}

# Minimising hides the view (once per minimise), restoring shows it and then
# fits it to the window again.
case_minimise() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  probe window 20000 >/dev/null || fail "no window"
  wait_for_log '^NavigateToString' || return
  local round restored
  for round in 1 2; do
    expect_equal "round $round: minimised" yes "$(field "$(probe minimize)" iconic)"
    wait_for_log '^put_IsVisible 0$'
    expect_equal "round $round: put_IsVisible(FALSE) calls" "$round" "$(log_count '^put_IsVisible 0$')"
    expect_equal "round $round: put_IsVisible(TRUE) calls while minimised" $((round - 1)) \
      "$(log_count '^put_IsVisible 1$')"
    restored=$(probe restore)
    expect_equal "round $round: restored" no "$(field "$restored" iconic)"
    wait_for_more '^put_IsVisible 1$' $((round - 1)) || fail "round $round: restoring did not show the view"
    expect_equal "round $round: bounds after showing" "put_Bounds $(field "$restored" client)" \
      "$(log_since '^put_IsVisible 1$' '^put_Bounds' | tail -n 1)"
  done
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(stderr_lines)"
  expect_no_stray_calls
}

# A window minimised before its view exists gets a view that starts hidden.
case_minimise_before_ready() {
  install_runtime 120.0.2210.91 HKLM
  export TOVMERE_STANDIN_HOLD=environment
  start_program
  probe window 20000 >/dev/null || fail "no window"
  wait_for_log '^environment-held' || return
  expect_equal "minimised" yes "$(field "$(probe minimize)" iconic)"
  standin_command release
  wait_for_log '^NavigateToString' || return
  expect_equal "visibility calls once the view was made" "put_IsVisible 0" \
    "$(log_since '^controller-completed' '^(put_IsVisible|NavigateToString)' | head -n 1)"
  expect_equal "put_IsVisible(FALSE) calls" 1 "$(log_count '^put_IsVisible 0$')"
  expect_equal "put_IsVisible(TRUE) calls while minimised" 0 "$(log_count '^put_IsVisible 1$')"
  local restored
  restored=$(probe restore)
  wait_for_log '^put_IsVisible 1$' || fail "restoring did not show the view"
  expect_equal "bounds after showing" "put_Bounds $(field "$restored" client)" \
    "$(log_since '^put_IsVisible 1$' '^put_Bounds' | tail -n 1)"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_no_stray_calls
  unset TOVMERE_STANDIN_HOLD
}

# The protocol calls that prepared the view made last, read from the log up
# to its first page: which events it heard before the first call, whether
# each call was sent only after the one before had completed without error,
# and whether all that came before the page.
host_world_setup() {
  log_since '^controller-completed' \
    '^(add_DevToolsProtocolEventReceived|devtools|devtools-completed|NavigateToString) ' |
    awk '
      /^add_DevToolsProtocolEventReceived / { if (!calls) heard = heard " " $2; next }
      /^devtools / {
        if (pending != "" && !fault) fault = $2 " sent before " pending " completed"
        pending = $2; calls++; next
      }
      /^devtools-completed / {
        if ($2 != pending && !fault) fault = $2 " completed while " pending " was awaited"
        if ($3 != "0x00000000" && !fault) fault = $2 " failed"
        pending = ""; next
      }
      /^NavigateToString/ {
        if (pending != "" && !fault) fault = "the page came before " pending " completed"
        page = 1; exit
      }
      END {
        n = split(heard, names, " "); sorted = ""
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
          if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
        for (i = 1; i <= n; i++) sorted = sorted " " names[i]
        printf "heard%s; %s calls; %s; %s\n", sorted, calls ? "some" : "no",
          page ? "then the page" : "no page", fault ? fault : "in order"
      }'
}

# The protocol calls of the view made last, as sent, up to its first page.
host_world_calls() {
  log_since '^controller-completed' '^(devtools |NavigateToString)' | sed '/^NavigateToString/,$d'
}

setup_in_order="heard Runtime.bindingCalled Runtime.executionContextCreated Runtime.executionContextDestroyed Runtime.executionContextsCleared; some calls; then the page; in order"

# Raises a protocol event through the stand-in and waits until it reached
# the given number of the current view's handlers.
expect_event_heard() { # what command event-name handlers
  local before
  before=$(log_count "^event $3 ")
  standin_command "$2"
  wait_for_more "^event $3 " "$before" || fail "$1: the stand-in raised no $3"
  expect_equal "$1: handlers of $3" "event $3 handlers=$4" "$(grep "^event $3 " "$log" | tail -n 1)"
}

# A runtime that keeps host scripts apart: the view hears the protocol's
# events and prepares the host world before its page, and does so again for
# a view made after a browser failure; after a render failure only the page
# comes again.
case_host_scripts() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  probe window 20000 >/dev/null || fail "no window"
  wait_for_log '^NavigateToString' || return
  expect_equal "the first view's host world" "$setup_in_order" "$(host_world_setup)"
  local first_calls
  first_calls=$(host_world_calls)
  grep -q '^devtools Runtime.addBinding .*"executionContextName"' <<<"$first_calls" ||
    fail "no binding kept to the host world: $first_calls"
  grep -q '^devtools Page.addScriptToEvaluateOnNewDocument .*"worldName"' <<<"$first_calls" ||
    fail "no script for the host world's start: $first_calls"
  local kind
  for kind in devtools protocol-event; do
    expect_equal "$kind handlers" \
      "$kind-handler own-interface=yes unknown=yes stranger-refused=yes counts-references=yes" \
      "$(grep "^$kind-handler" "$log" | sort -u)"
  done
  expect_equal "pages handed over" 1 "$(log_count '^NavigateToString')"
  iconv -f UTF-16LE -t UTF-8 "$page_copy" | cmp -s - "$TOVMERE_PAGE" ||
    fail "the text given to NavigateToString differs from $TOVMERE_PAGE"

  # The events reach the view, a hostile report included; nothing else is heard.
  expect_event_heard "a new host world" "context 7" Runtime.executionContextCreated 1
  expect_event_heard "a report" 'report PLAYING\n\"Focus\"\ud800' Runtime.bindingCalled 1
  expect_event_heard "a report of 60000 characters" "report $(head -c 60000 /dev/zero | tr '\0' x)" \
    Runtime.bindingCalled 1
  expect_event_heard "a report of no JSON" 'event Runtime.bindingCalled {"name":' \
    Runtime.bindingCalled 1
  expect_event_heard "a world gone" 'event Runtime.executionContextDestroyed {"executionContextId":7}' \
    Runtime.executionContextDestroyed 1
  expect_event_heard "all worlds gone" 'event Runtime.executionContextsCleared {}' \
    Runtime.executionContextsCleared 1
  expect_event_heard "another event" 'event Page.loadEventFired {"timestamp":1}' Page.loadEventFired 0
  probe window 1000 >/dev/null || fail "the window is gone after the events"

  standin_command "fail 1"
  wait_for_more '^NavigateToString' 1 || fail "no page after the render process failed"
  expect_equal "protocol calls after a render failure" "" \
    "$(log_since '^ProcessFailed kind=1' '^(devtools|GetDevToolsProtocolEventReceiver|remove_DevTools)' |
      without_questions)"
  expect_event_heard "a new host world after the render failure" "context 8" \
    Runtime.executionContextCreated 1

  standin_command "fail 0"
  wait_for_more '^NavigateToString' 2 || fail "no page after the browser process failed"
  expect_equal "handlers removed from the failed view" "4 before Close" \
    "$(log_since '^ProcessFailed kind=0' '^(remove_DevToolsProtocolEventReceived|Close)' |
      awk '/token-known/ { n++ } /^Close/ { print n " before Close"; exit }')"
  expect_equal "the new view's host world" "$setup_in_order" "$(host_world_setup)"
  expect_equal "the new view's protocol calls" "$first_calls" "$(host_world_calls)"
  expect_event_heard "a host world in the new view" "context 9" Runtime.executionContextCreated 1

  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr, one per failure" 2 "$(stderr_lines)"
  expect_no_stray_calls
}

# Runtimes before 88 would let the binding into the page's own world: host
# scripts stay off there, with one diagnostic line, and the page loads at
# once. 88 is the first that keeps them apart.
case_old_runtime() {
  local version expected
  for version in 86.0.616.0:off 87.0.664.75:off 88.0.705.50:on; do
    expected=${version#*:}
    version=${version%:*}
    install_runtime "$version" HKLM
    start_program
    wait_for_log '^NavigateToString' || return
    expect_equal "$version: version asked" "get_BrowserVersionString $version" \
      "$(grep -m 1 '^get_BrowserVersionString' "$log")"
    if [ "$expected" = off ]; then
      expect_equal "$version: protocol calls" 0 "$(log_count '^devtools \|^GetDevToolsProtocolEventReceiver')"
      expect_equal "$version: diagnostic lines on stderr" 1 "$(stderr_lines)"
    else
      expect_equal "$version: the host world" "$setup_in_order" "$(host_world_setup)"
      expect_equal "$version: diagnostic lines on stderr" 0 "$(stderr_lines)"
    fi
    probe window 1000 >/dev/null || fail "$version: no window with the page"
    probe close >/dev/null
    finish_program
    expect_equal "$version: exit status after WM_CLOSE" 0 "$status"
    expect_no_stray_calls
  done
}

# A protocol call that fails, in its completion or at once: host scripts are
# off for the view (no further call, its events no longer heard), one
# diagnostic line, and the page loads.
case_devtools_call_fails() {
  install_runtime 120.0.2210.91 HKLM
  local mode
  for mode in devtools-call devtools-refuse; do
    export TOVMERE_STANDIN_FAIL=$mode
    start_program
    wait_for_log '^NavigateToString' || return
    expect_equal "$mode: protocol calls" 1 "$(log_count '^devtools ')"
    expect_equal "$mode: event handlers removed before the page" 4 \
      "$(sed '/^NavigateToString/,$d' "$log" | grep -c '^remove_DevToolsProtocolEventReceived .* token-known')"
    expect_event_heard "$mode: a host world" "context 3" Runtime.executionContextCreated 0
    probe window 1000 >/dev/null || fail "$mode: no window with the page"
    probe close >/dev/null
    finish_program
    expect_equal "$mode: exit status after WM_CLOSE" 0 "$status"
    expect_equal "$mode: diagnostic lines on stderr" 1 "$(stderr_lines)"
    expect_no_stray_calls
  done
  unset TOVMERE_STANDIN_FAIL
}

# The system's media transport controls, through the stand-in registered
# as their activatable class: every call the program made, one a line.
media_log=$work/media.log
media_commands=$work/media-commands
export TOVMERE_MEDIA_LOG=$(winpath "$media_log")
export TOVMERE_MEDIA_COMMANDS=$(winpath "$media_commands")

install_media_controls() {
  mkdir -p "$work/media" && cp "$TOVMERE_MEDIA_STANDIN" "$work/media/standin_media_controls.dll" &&
    timeout 60 wine reg add \
      'HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Media.SystemMediaTransportControls' \
      /v DllPath /d "$(winpath "$work/media/standin_media_controls.dll")" /f /reg:64 \
      </dev/null >/dev/null 2>&1 || fail "could not register the stand-in media controls"
}

# Waits until more lines of the media log than `count` match the pattern.
wait_for_media() { wait_for_more_in "$media_log" "$@"; }

media_count() { grep -c -- "$1" "$media_log" 2>/dev/null; }

# The page's host script reports the transport (playback_state.h's form),
# with the toggle's text when it is given.
report() { # badge mix [busy [stop [toggle]]]
  standin_command "report badge=$1\\nmix=$2\\nbusy=${3:-0}\\nfailed=0\\nstop=${4:-0}${5:+\\ntoggle=$5}"
}

# The status the controls show last.
shown_status() { grep '^put_PlaybackStatus' "$media_log" 2>/dev/null | tail -n 1 | cut -d' ' -f2; }

# Reports and waits until the controls show the status.
expect_shown() { # what badge mix busy stop expected-status
  report "$2" "$3" "$4" "$5"
  local tries
  for tries in $(seq 1 100); do
    [ "$(shown_status)" = "$6" ] && return 0
    sleep 0.1
  done
  fail "$1: the controls show $(shown_status), not $6"
}

# The system raises ButtonPressed for a button of the controls, on a thread
# of its own; returns once the stand-in has taken the command.
press_media_button() { # button
  printf 'press %s\n' "$1" >"$media_commands.new" && mv "$media_commands.new" "$media_commands"
  local tries
  for tries in $(seq 1 100); do
    [ -e "$media_commands" ] || break
    sleep 0.05
  done
}

# Presses buttons of the controls, the system raising each on a thread of
# its own; the last is awaited as the page's click it must become, and every
# press before it must have become nothing. Prints the clicks.
press_buttons() { # what expected-button-name buttons...
  local what=$1 expected=$2 before button
  shift 2
  before=$(log_count '^devtools Runtime.evaluate .*"contextId"')
  for button in "$@"; do
    press_media_button "$button"
  done
  wait_for_more '^devtools Runtime.evaluate .*"contextId"' "$before" ||
    fail "$what: no click of the page's button"
  sleep 0.3 # room for a stray click after it
  local clicks
  clicks=$(grep '^devtools Runtime.evaluate .*"contextId"' "$log" | tail -n "+$((before + 1))")
  expect_equal "$what: clicks" 1 "$(grep -c . <<<"$clicks")"
  grep -q "pressTransport('$expected')" <<<"$clicks" || fail "$what: the click is not $expected: $clicks"
  grep -q '"contextId":7' <<<"$clicks" || fail "$what: the click is not in the host world: $clicks"
}

controls_opened="DllGetActivationFactory Windows.Media.SystemMediaTransportControls
factory QueryInterface interop
GetForWindow window=yes iid=controls
get_DisplayUpdater
put_IsEnabled 1
put_IsPlayEnabled 1
put_IsPauseEnabled 1
put_IsStopEnabled 1
put_IsNextEnabled 0
put_IsPreviousEnabled 0
put_Type 1
add_ButtonPressed handler-iid=yes
put_PlaybackStatus Stopped
get_MusicProperties
put_Title Your own mix
Update
put_IsNextEnabled 1
put_IsPreviousEnabled 1"

# The program in the controls: they open once the page first reports, say
# what the transport shows, and their buttons press the page's own with the
# Play/Pause rules; a preset is the new title, and a failed page is Stopped
# at once.
case_media_controls() {
  install_runtime 120.0.2210.91 HKLM
  install_media_controls
  rm -f "$media_log"
  start_program
  wait_for_log '^NavigateToString' || return
  [ ! -e "$media_log" ] || fail "the controls were opened before the page reported"
  standin_command "context 7"
  report READY "Your own mix"
  wait_for_media '^Update$' 0 || fail "the controls never showed the first report"
  expect_equal "controls at the first report" "$controls_opened" "$(grep -v '^command' "$media_log")"

  press_buttons "Play while stopped" toggle 0
  expect_shown "playing" PLAYING "Your own mix" 0 0 Playing
  press_buttons "Play while playing, then Pause" toggle 0 1
  expect_shown "paused" READY "Your own mix" 0 0 Paused
  press_buttons "Pause while paused, then Stop" stop 1 2
  report READY "Your own mix" 1 1
  expect_shown "stopped" READY "Your own mix" 0 0 Stopped
  press_buttons "Record and Channel up do nothing; Play" toggle 3 8 0
  expect_equal "titles before the preset" 1 "$(media_count '^put_Title ')"

  local updates
  updates=$(media_count '^Update$')
  report READY Focus
  wait_for_media '^Update$' "$updates" || fail "a preset did not update the display"
  expect_equal "title after a preset" "put_Title Focus" "$(grep '^put_Title' "$media_log" | tail -n 1)"

  expect_shown "playing the preset" PLAYING Focus 0 0 Playing
  local stopped
  stopped=$(media_count '^put_PlaybackStatus Stopped$')
  standin_command "fail 1"
  wait_for_media '^put_PlaybackStatus Stopped$' "$stopped" ||
    fail "the controls did not say Stopped when the page restarted"
  expect_equal "controls opened" 1 "$(media_count '^GetForWindow')"

  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "handler removed at the end" "remove_ButtonPressed token-known" \
    "$(grep '^remove_ButtonPressed' "$media_log")"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(stderr_lines)"
  expect_equal "unexpected calls into the controls" "" "$(grep '^unexpected' "$media_log")"
  expect_no_stray_calls
}

# The quick presets the host pressed in the page's host world (context
# host_context) since the given count of evaluations, as their keys, one
# line each.
host_context=7
chosen_since() { # evaluations
  host_scripts | tail -n "+$(($1 + 1))" |
    sed -n "s/.*choosePreset('\([a-z]*\)').*\"contextId\":$host_context[,}].*/\1/p"
}
# The host's scripts, less the questions of its hang watch, which come every
# few seconds whatever the page does.
evaluations() { host_script_count; }

# Waits for the quick-preset presses expected since the given count of
# evaluations (keys, in order), then expects exactly these, with nothing
# else pressed.
expect_chosen() { # what "expected keys" evaluations
  local count
  count=$(wc -w <<<"$2")
  [ "$count" -eq 0 ] || next_host_script $(($3 + count - 1)) >/dev/null ||
    fail "$1: the page's quick presets were not pressed"
  sleep 0.3 # room for a stray press after them
  expect_equal "$1: presses" "$count" $(($(evaluations) - $3))
  expect_equal "$1: presets chosen" "$2" "$(chosen_since "$3" | tr '\n' ' ' | sed 's/ $//')"
}

# Steps by the controls' buttons (Next 6, Previous 7), each raised on a
# thread of the system's; waits for the page's quick-preset presses they
# become and expects exactly these, in order, with nothing else pressed.
expect_steps() { # what "expected keys" buttons...
  local what=$1 expected=$2 before button
  shift 2
  before=$(evaluations)
  for button in "$@"; do
    press_media_button "$button"
  done
  expect_chosen "$what" "$expected" "$before"
}

# The page reports a new mix, and the controls' title follows.
expect_title() { # what mix
  local titles
  titles=$(media_count '^put_Title ')
  report READY "$2"
  wait_for_media '^put_Title ' "$titles" || fail "$1: the title did not change"
  expect_equal "$1: title" "put_Title $2" "$(grep '^put_Title' "$media_log" | tail -n 1)"
}

# Next and Previous of the controls step through the quick presets in the
# page's order, as presses of the page's own buttons; two steps before the
# page reports the first go on from the mix asked for. While the page starts
# afresh after its engine failed, they are disabled and a press is ignored.
case_media_controls_next_previous() {
  install_runtime 120.0.2210.91 HKLM
  install_media_controls
  rm -f "$media_log"
  start_program
  wait_for_log '^NavigateToString' || return
  standin_command "context 7"
  report READY "Your own mix"
  wait_for_media '^put_IsPreviousEnabled 1$' 0 || fail "Next and Previous were not enabled"

  expect_steps "Next from the page's own mix" focus 6
  expect_title "Focus shown" Focus
  expect_steps "Next from Focus" unwind 6
  expect_title "Unwind shown" Unwind
  expect_steps "Previous twice from Unwind, before the page reports" "focus nap" 7 7
  expect_title "the first step shown" Focus
  expect_title "the second step shown" "Power nap"
  expect_steps "Next from Power nap" focus 6
  expect_title "Focus shown again" Focus
  expect_title "the page's own mix" "Your own mix"
  expect_steps "Previous from the page's own mix" nap 7

  local disabled
  disabled=$(media_count '^put_IsNextEnabled 0$')
  standin_command "fail 1"
  wait_for_media '^put_IsNextEnabled 0$' "$disabled" || fail "Next stayed enabled while the page restarts"
  expect_equal "Previous while the page restarts" "put_IsPreviousEnabled 0" \
    "$(grep '^put_IsPreviousEnabled' "$media_log" | tail -n 1)"
  expect_steps "Next and Previous while the page restarts" "" 6 7 6
  wait_for_more '^NavigateToString' 1 || fail "the page was not loaded again"
  host_context=8
  standin_command "context $host_context"
  report READY "Your own mix"
  wait_for_media '^put_IsNextEnabled 1$' 1 || fail "Next was not enabled again"
  expect_steps "Next once the page is back" focus 6

  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(stderr_lines)"
  expect_equal "unexpected calls into the controls" "" "$(grep '^unexpected' "$media_log")"
  expect_no_stray_calls
}

# The view given up: the controls say Closed before the message shows.
case_media_controls_view_lost() {
  install_runtime 120.0.2210.91 HKLM
  install_media_controls
  rm -f "$media_log"
  start_program
  wait_for_log '^NavigateToString' || return
  standin_command "context 7"
  report PLAYING "Your own mix"
  wait_for_media '^put_PlaybackStatus Playing$' 0 || fail "the controls never said Playing"
  local kind
  for kind in 1 1 1; do
    standin_command "fail $kind"
  done
  probe messagebox 20000 >/dev/null || fail "no message box"
  expect_equal "the last status when the message showed" "put_PlaybackStatus Closed" \
    "$(grep '^put_PlaybackStatus' "$media_log" | tail -n 1)"
  expect_view_lost "view lost"
  expect_equal "unexpected calls into the controls" "" "$(grep '^unexpected' "$media_log")"
}

# A system without the controls (no activatable class): one diagnostic line,
# and the program runs as before.
case_media_controls_missing() {
  install_runtime 120.0.2210.91 HKLM
  rm -f "$media_log"
  start_program
  wait_for_log '^NavigateToString' || return
  standin_command "context 7"
  report READY "Your own mix"
  report PLAYING "Your own mix"
  report READY "Focus"
  probe window 1000 >/dev/null || fail "the window is gone without the controls"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 1 "$(stderr_lines)"
  grep -q '^tovmere: media controls: not available: .*0x80040154' <(tr -d '\r' <"$work/stderr") ||
    fail "the diagnostic line does not say the controls are not available: $(cat "$work/stderr")"
  [ ! -e "$media_log" ] || fail "a media controls log without the class"
  expect_no_stray_calls
}

# The page's controls in the host script's report of them (session_keeper.h).
report_controls() { # program background duration volume tone balance ambience binaural beat
  standin_command "report controls\\nprogram=$1\\nbackground=$2\\nduration=$3\\nvolume=$4\\ntone=$5\\nbalance=$6\\nambience=$7\\nbinaural=$8\\nbeat=$9"
}

# The host's scripts in the host world, less the questions of its hang watch.
host_scripts() { grep '^devtools Runtime.evaluate ' "$log" 2>/dev/null | grep -v -e "$question"; }
host_script_count() { host_scripts | grep -c .; }

# Waits for the host's next script in the host world, and prints it.
next_host_script() { # count-before
  local tries
  for tries in $(seq 1 100); do
    if [ "$(host_script_count)" -gt "$1" ]; then
      host_scripts | sed -n "$(($1 + 1))p"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# A render process that exits while a session plays: the page comes back
# with the controls the host script last reported, and Play pressed; one
# that exits while the session is paused comes back with them, paused; and
# so does a playing session whose browser process exits, in the view made
# again. The new page's own first report of its controls (its start state)
# is not taken for the user's.
case_render_failure_while_playing() {
  install_runtime 120.0.2210.91 HKLM
  # Two starts, since a third failure within a minute gives the view up.
  local rounds
  for rounds in "playing:1:true paused:1:false" "browser:0:true"; do
    start_program
    wait_for_log '^NavigateToString' || return
    # shellcheck disable=SC2086 # one word a round
    failures_while_playing $rounds || return
    expect_equal "controllers made, a new one for each browser failure" \
      "$((1 + $(grep -o ':0:' <<<"$rounds" | grep -c .)))" "$(log_count '^controller-completed')"
    probe close >/dev/null
    finish_program
    expect_equal "exit status after WM_CLOSE" 0 "$status"
    expect_no_stray_calls
  done
}

# Each round (name:failure-kind:whether-it-plays) reports the session, fails,
# and expects the new page to be given it back.
failures_while_playing() { # rounds...
  local context=7 pages evaluated script round kind play
  local own="program:'custom',background:'white',duration:3600,volume:20,tone:30,balance:-40,ambience:100,binaural:0,beat:10"
  pages=$(log_count '^NavigateToString')
  standin_command "context $context"
  report_controls custom brown 0 20 100 0 100 0 10
  report READY "Your own mix"
  report_controls custom white 3600 20 30 -40 100 0 10
  for round in "$@"; do
    IFS=: read -r round kind play <<<"$round"
    if [ "$play" = true ]; then
      report PLAYING "Your own mix" 0 0 "Pause session"
    else
      report READY "Your own mix" 0 0 "Play session"
    fi
    evaluated=$(host_script_count)
    standin_command "fail $kind"
    wait_for_more '^NavigateToString' "$pages" || { fail "$round: the page was not loaded again"; return 1; }
    pages=$((pages + 1))
    sleep 0.5
    expect_equal "$round: scripts before the new page reported" "$evaluated" \
      "$(host_script_count)"
    context=$((context + 1))
    standin_command "context $context"
    report_controls custom brown 0 20 100 0 100 0 10
    report READY "Your own mix"
    script=$(next_host_script "$evaluated") || { fail "$round: no script for the new page"; return 1; }
    grep -qF "restoreSession({$own},$play)" <<<"$script" || fail "$round: the session given back was $script"
    grep -q "\"contextId\":$context" <<<"$script" || fail "$round: not in the new host world: $script"
    # As the page follows the script, it reports what the user left.
    report_controls custom white 3600 20 30 -40 100 0 10
  done
  sleep 0.5
  expect_equal "scripts after the last round" "$((evaluated + 1))" "$(host_script_count)"
}

# The runtime's own media key handling is switched off through the browser
# arguments the runtime reads from the environment, keeping the user's.
case_browser_arguments() {
  install_runtime 120.0.2210.91 HKLM
  expect_launch_logs "none set" \
    "additionalBrowserArguments=--disable-features=HardwareMediaKeyHandling" \
    --unset WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
  expect_launch_logs "the user's own" \
    "additionalBrowserArguments=--remote-debugging-port=9222 --disable-features=HardwareMediaKeyHandling" \
    --set 'WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--remote-debugging-port=9222'
  expect_launch_logs "the user's disabled features" \
    "additionalBrowserArguments=--disable-features=msSmartScreenProtection,HardwareMediaKeyHandling --disable-gpu" \
    --set 'WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--disable-features=msSmartScreenProtection --disable-gpu'
}

# ---- The program in the desktop session --------------------------------------

taskbar_log=$work/taskbar.log
export TOVMERE_TASKBAR_LOG=$(winpath "$taskbar_log")
export TOVMERE_TASKBAR_RESTARTED=$(winpath "$work/taskbar-restarted")
taskbar_button=$work/taskbar-button
export TOVMERE_TASKBAR_BUTTON=$(winpath "$taskbar_button")
unset TOVMERE_TASKBAR_FAIL
power_log=$work/power.log
export TOVMERE_POWER_LOG=$(winpath "$power_log")
taskbar_class='{56FDF344-FD6D-11D0-958A-006097C9A090}'

# The stand-in taskbar list in the place of the system's own. On Windows a
# registration for the current user (HKCU\Software\Classes) would do; Wine 8
# finds COM classes only in the machine's (HKLM), where its own is.
register_taskbar_standin() {
  local key="HKLM\\Software\\Classes\\CLSID\\$taskbar_class\\InprocServer32"
  timeout 60 wine reg add "$key" /ve /d "$(winpath "$TOVMERE_STANDIN_TASKBAR")" /f \
    </dev/null >/dev/null 2>&1 &&
    timeout 60 wine reg add "$key" /v ThreadingModel /d Apartment /f </dev/null >/dev/null 2>&1 ||
    fail "could not register the stand-in taskbar list"
}

# What Explorer does as a window is first shown (Wine's does neither): it
# makes the window's taskbar button, then says so. Prints the window's answer.
explorer_makes_button() {
  touch "$taskbar_button"
  probe message TaskbarButtonCreated
}

# Wine's relay trace of the program, narrowed to these functions (DLL.NAME;…).
trace_calls() { # functions
  timeout 60 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d "$1" /f \
    </dev/null >/dev/null 2>&1 || fail "could not narrow the relay trace"
}

# "NAME(ARGUMENTS)" of each traced call in a stderr file, in order.
traced_calls() { # stderr-file pattern
  tr -d '\r' <"$1" | sed -n "s/^[0-9a-f]*:Call [A-Za-z0-9_]*\.\($2\)(\([^)]*\)).*/\1(\2)/p"
}

# The program's own lines on stderr, without Wine's trace, and without those
# that Wine's lacks give every case where a page plays: no media transport
# controls, and the power request's stub.
own_lines() {
  tr -d '\r' <"${1:-$work/stderr}" | grep '^tovmere: ' |
    grep -c -v -e '^tovmere: media controls: not available' -e "$wine_power_stub"
}


# The page's transport scripts the host ran, as the stand-in runtime saw them.
pressed() { grep -c "^devtools Runtime.evaluate .*pressTransport('$1')" "$log" 2>/dev/null; }

# Two starts in one prefix: the second asks the first to come forward and
# ends. The first comes into the foreground from behind another program's
# window, and then from minimised.
case_second_start() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  local first_pid
  probe window 20000 >/dev/null || {
    fail "no window"
    return
  }
  wait_for_log '^NavigateToString' || return
  # Another program's window takes the foreground.
  timeout 120 wine notepad </dev/null >/dev/null 2>&1 &
  local other=$! state tries round
  trace_calls 'kernel32.OpenFileMappingW;kernel32.CreateFileMappingW;user32.AllowSetForegroundWindow;user32.SendMessageTimeoutW'
  for round in behind minimised; do
    [ "$round" = minimised ] && expect_equal "minimised" yes "$(field "$(probe minimize)" iconic)"
    for tries in $(seq 1 100); do
      state=$(probe state)
      [ "$(field "$state" foreground)" = no ] && break
      sleep 0.1
    done
    expect_equal "$round: in the foreground before the second start" no "$(field "$state" foreground)"
    first_pid=$(field "$state" pid)

    local second=0
    WINEDEBUG=+relay timeout 60 wine "$app/tovmere.exe" </dev/null >"$work/second.stdout" \
      2>"$work/second.stderr" || second=$?
    expect_equal "$round: second start: exit status" 0 "$second"
    expect_equal "$round: second start: diagnostic lines" 0 "$(own_lines "$work/second.stderr")"
    state=$(probe state)
    expect_equal "$round: first window minimised" no "$(field "$state" iconic)"
    expect_equal "$round: first window in the foreground" yes "$(field "$state" foreground)"
    expect_equal "$round: windows" 1 "$(field "$(probe count)" windows)"

    # The name is in the session's namespace and the user's own; the later
    # start only reads the record; the right to the foreground went to the
    # first program's process before it was asked.
    local calls name allowed
    calls=$(traced_calls "$work/second.stderr" 'OpenFileMappingW\|CreateFileMappingW\|AllowSetForegroundWindow\|SendMessageTimeoutW')
    name=$(sed -n 's/^OpenFileMappingW(.*L"\(.*\)")$/\1/p' <<<"$calls" | head -n 1)
    [[ $name =~ ^Local\\\\org\.tovmere\.Tovmere\.S-1-5-[0-9-]+$ ]] ||
      fail "$round: the shared object's name is \"$name\""
    allowed=$(sed -n 's/^AllowSetForegroundWindow(\([0-9a-f]*\))$/\1/p' <<<"$calls")
    expect_equal "$round: foreground right given to" "$first_pid" "$((16#${allowed:-0}))"
    expect_equal "$round: calls of the second start" \
      "OpenFileMappingW AllowSetForegroundWindow SendMessageTimeoutW" \
      "$(sed 's/(.*//' <<<"$calls" | tr '\n' ' ' | sed 's/ $//')"
    timeout 10 wine notepad </dev/null >/dev/null 2>&1 &
  done
  kill "$other" 2>/dev/null
  expect_equal "environments asked for" 1 "$(log_count '^CreateWebViewEnvironmentWithOptionsInternal')"
  expect_equal "controllers made" 1 "$(log_count '^controller-completed')"

  # Once the first one's window is gone, a start is a first one again.
  probe close >/dev/null
  finish_program
  expect_equal "first: exit status" 0 "$status"
  start_program
  probe window 20000 >/dev/null || fail "a start after the first ended made no window"
  wait_for_log '^NavigateToString'
  probe close >/dev/null
  finish_program
  expect_equal "start after the first: exit status" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(own_lines)"
}

# Waits for a line of the debugger's output matching the pattern.
wait_for_debugger() { # pattern
  local tries
  for tries in $(seq 1 300); do
    grep -q -- "$1" "$work/debugger.out" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the debugger never said \"$1\": $(tail -n 3 "$work/debugger.out" | tr '\n' ';')"
  return 1
}

# The moment two starts meet: the later one found no record, and the first
# makes it before the later one can. Wine's debugger holds the later start
# right after its OpenFileMappingW returned, until the first start's window
# is up. The record, which lets other starts only read it, cannot be made a
# second time; the later start takes that refusal for the record it is,
# asks the first to come forward and ends.
case_second_start_race_held() {
  install_runtime 120.0.2210.91 HKLM
  local commands=$work/debugger.commands debugger
  mkfifo "$commands" && exec 7<>"$commands"
  timeout 90 winedbg --file "$(winpath "$commands")" "$(winpath "$app/tovmere.exe")" \
    </dev/null >"$work/debugger.out" 2>&1 &
  debugger=$!
  printf 'break OpenFileMappingW\ncont\n' >&7
  wait_for_debugger '^Stopped on breakpoint 1 ' || return
  printf 'finish\n' >&7
  wait_for_debugger ' tovmere+0x' || return
  printf 'delete 1\n' >&7
  expect_equal "windows while the later start is held" 0 "$(field "$(probe count)" windows)"

  start_program
  probe window 20000 >/dev/null || fail "the first start made no window"
  wait_for_log '^NavigateToString'
  local first_pid tries
  first_pid=$(field "$(probe state)" pid)
  printf 'cont\n' >&7
  wait_for_debugger 'has terminated\|exited\|Process of pid' || fail "the held start runs on"
  sleep 0.5 # room for a second window
  printf 'quit\n' >&7
  for tries in $(seq 1 50); do
    kill -0 "$debugger" 2>/dev/null || break
    sleep 0.1
  done
  kill "$debugger" 2>/dev/null
  exec 7>&-
  expect_equal "windows" 1 "$(field "$(probe count)" windows)"
  expect_equal "the record's holder" "$first_pid" "$(field "$(probe record org.tovmere.Tovmere)" pid)"
  probe close >/dev/null
  finish_program
  expect_equal "the first start: exit status" 0 "$status"
}

# Starts released at the same instant, again and again (a double-click taken
# twice, a shortcut pressed on a busy machine): all but one end at once, and
# the one left shows the one window and holds the one record.
case_second_start_race() {
  install_runtime 120.0.2210.91 HKLM
  local round starts=4 together windows state
  for round in $(seq 1 10); do
    # Into a file: the start that runs on holds the probe's output.
    timeout 40 wine "$TOVMERE_PROBE" launch-together "$starts" "$(winpath "$app/tovmere.exe")" \
      </dev/null >"$work/together.out" 2>>"$work/probe.stderr"
    together=$(tr -d '\r' <"$work/together.out")
    expect_equal "round $round: the starts that ended, with their statuses" \
      "$((starts - 1)) statuses$(printf ' 0%.0s' $(seq 2 "$starts"))" "$(field "$together" ended)"
    probe window 20000 >/dev/null || fail "round $round: no window"
    sleep 0.3 # room for a second window
    expect_equal "round $round: windows" 1 "$(field "$(probe count)" windows)"
    state=$(probe state)
    expect_equal "round $round: the record's holder" "$(field "$state" pid)" \
      "$(field "$(probe record org.tovmere.Tovmere)" pid)"
    grep -qw -- "$(field "$state" pid)" <<<"$(field "$together" pids)" ||
      fail "round $round: the window is not one of the starts': $together"
    # Every window goes, and with them the programs.
    for windows in $(seq 1 100); do
      probe close >/dev/null 2>&1
      [ "$(field "$(probe count)" windows)" = 0 ] && break
      sleep 0.1
    done
  done
  expect_equal "windows at the end" 0 "$(field "$(probe count)" windows)"
}

# While the first program tells that there is no runtime, with no window to
# bring forward, a later start brings its message box forward (with the
# right to the foreground given to the first program) and ends at once,
# without a box of its own. Once the first has ended, a start is a first one.
case_second_start_during_message() {
  start_program
  local box
  box=$(probe messagebox 20000) || {
    fail "no message box"
    return
  }
  timeout 120 wine notepad </dev/null >/dev/null 2>&1 &
  local other=$! tries first_pid
  for tries in $(seq 1 100); do
    [ "$(field "$(probe messagebox)" foreground)" = no ] && break
    sleep 0.1
  done
  expect_equal "the box in the foreground before the later start" no \
    "$(field "$(probe messagebox)" foreground)"
  first_pid=$(field "$(probe state)" pid)

  trace_calls 'user32.AllowSetForegroundWindow;user32.SetForegroundWindow'
  local second=0 began=$SECONDS
  WINEDEBUG=+relay timeout 60 wine "$app/tovmere.exe" </dev/null >"$work/second.stdout" \
    2>"$work/second.stderr" || second=$?
  timeout 60 wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f </dev/null >/dev/null 2>&1
  expect_equal "later start: exit status" 0 "$second"
  [ $((SECONDS - began)) -lt 8 ] || fail "later start: took $((SECONDS - began)) s to end"
  expect_equal "later start: diagnostic lines" 0 "$(own_lines "$work/second.stderr")"
  expect_equal "the box in the foreground after the later start" yes \
    "$(field "$(probe messagebox)" foreground)"
  expect_equal "windows" 1 "$(field "$(probe count)" windows)"
  local allowed
  allowed=$(traced_calls "$work/second.stderr" 'AllowSetForegroundWindow' |
    sed -n 's/^AllowSetForegroundWindow(\([0-9a-f]*\))$/\1/p')
  expect_equal "foreground right given to" "$first_pid" "$((16#${allowed:-0}))"
  kill "$other" 2>/dev/null
  expect_runtime_message "the first, after the later start"

  start_program
  expect_runtime_message "a start after the first ended"
}

# The taskbar log's lines from the last line matching the pattern on.
taskbar_since() { # pattern
  local from
  from=$(grep -n -- "$1" "$taskbar_log" 2>/dev/null | tail -n 1 | cut -d: -f1)
  [ -n "$from" ] && tail -n "+$from" "$taskbar_log"
}

# Waits until more taskbar log lines than `count` match the pattern.
wait_for_taskbar() { # pattern count
  wait_for_more_in "$taskbar_log" "$@" && return 0
  fail "the stand-in taskbar never saw \"$1\" more than $2 times"
  return 1
}

# The buttons of the last call that carried them, as "ID flags=… tip=…"
# lines, and the icons they showed, by button.
last_buttons() { taskbar_since '^ThumbBar' | sed -n 's/^  button \(.*\) icon=.*/\1/p'; }
last_icon() { taskbar_since '^ThumbBar' | sed -n "s/^  button $1 .* icon=\(.*\)/\1/p"; }

# The four buttons as last_buttons prints them, left to right: Previous (3),
# Play/Pause (1), Next (4) and Stop (2). Previous and Next are enabled as
# Play/Pause is; tips as the page's mix gives them.
thumbnail_shows() { # toggle-flags toggle-tip stop-flags [previous-tip next-tip]
  printf '3 flags=%s tip=%s\n1 flags=%s tip=%s\n4 flags=%s tip=%s\n2 flags=%s tip=Stop' \
    "$1" "${4:-Previous}" "$1" "$2" "$1" "${5:-Next}" "$3"
}
# What Previous and Next give from the page's own mix.
own_mix_steps=("Previous: Power nap" "Next: Focus")

# Play/Pause and Stop in the taskbar thumbnail, with Explorer's timing: the
# taskbar makes the button and says so as soon as the window is shown, while
# the view is still being made (the runtime holds it meanwhile). The buttons
# come when the session starts, follow the page's transport, and their
# clicks are the page's clicks; a taskbar button made again gets them again.
case_taskbar_buttons() {
  install_runtime 120.0.2210.91 HKLM
  register_taskbar_standin
  export TOVMERE_STANDIN_HOLD=environment
  start_program
  local window hwnd
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  wait_for_log '^environment-held' || return
  expect_equal "answer to TaskbarButtonCreated before the view" 0 \
    "$(field "$(explorer_makes_button)" answer)"
  standin_command release
  wait_for_log '^NavigateToString' || return

  # No page has reported yet: nothing to press.
  wait_for_taskbar '^ThumbBarAddButtons' 0
  expect_equal "calls once the session started" "CreateInstance
HrInit
ThumbBarAddButtons hwnd=$hwnd count=4
  button 3 flags=1 tip=Previous
  button 1 flags=1 tip=
  button 4 flags=1 tip=Next
  button 2 flags=1 tip=Stop" "$(sed 's/ icon=.*//' "$taskbar_log")"
  local size id
  size=$(field "$(probe metrics)" small-icon)
  for id in 1 2 3 4; do
    expect_equal "icon size of button $id" "$size" "$(last_icon $id | cut -d: -f1)"
  done
  local play stop pause previous next
  play=$(last_icon 1)
  stop=$(last_icon 2)
  previous=$(last_icon 3)
  next=$(last_icon 4)
  expect_equal "four glyphs" 4 "$(printf '%s\n' "$play" "$stop" "$previous" "$next" | sort -u | grep -c .)"

  local updates
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  standin_command "context 7"
  report READY "Your own mix" 0 0 "Play session"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "ready" "$(thumbnail_shows 0 "Play session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  expect_equal "ready: play glyph" "$play" "$(last_icon 1)"

  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  report PLAYING "Your own mix" 0 0 "Pause session"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "playing" "$(thumbnail_shows 0 "Pause session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  pause=$(last_icon 1)
  [ "$pause" != "$play" ] && [ "$pause" != "$stop" ] || fail "playing: no pause glyph"
  expect_equal "playing: stop glyph" "$stop" "$(last_icon 2)"

  # A report that changes nothing the buttons show updates nothing.
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  report PLAYING "Your own mix" 0 0 "Pause session"
  # The page's Stop is disabled while an action is pending.
  report PLAYING "Your own mix" 1 0 "Pause session"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "updates for a report that changed nothing, then a busy one" $((updates + 1)) \
    "$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")"
  expect_equal "busy" "$(thumbnail_shows 0 "Pause session" 1 "${own_mix_steps[@]}")" "$(last_buttons)"

  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  report READY "Your own mix" 0 0 "Resume session"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "paused" "$(thumbnail_shows 0 "Resume session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  expect_equal "paused: play glyph" "$play" "$(last_icon 1)"

  # A click on a button is a click on the page's own (THBN_CLICKED 0x1800).
  probe command 1 0x1800 >/dev/null
  wait_for_log "pressTransport('toggle')"
  probe command 2 0x1800 >/dev/null
  wait_for_log "pressTransport('stop')"
  probe command 2 0 >/dev/null # not a thumbnail button's click
  probe command 3 0x1800 >/dev/null
  sleep 0.5
  expect_equal "presses of the page's toggle" 1 "$(pressed toggle)"
  expect_equal "presses of the page's Stop" 1 "$(pressed stop)"

  # The same taskbar button again: it keeps its toolbar and takes an update.
  # After Explorer started again, the new button gets the toolbar anew.
  probe message TaskbarButtonCreated >/dev/null
  wait_for_taskbar '^ThumbBarAddButtons' 1 || return
  expect_equal "the button again" "ThumbBarAddButtons hwnd=$hwnd count=4 refused
ThumbBarUpdateButtons hwnd=$hwnd count=4" "$(taskbar_since '^ThumbBarAddButtons' | grep '^ThumbBar')"
  expect_equal "the button again: state" "$(thumbnail_shows 0 "Resume session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  touch "$work/taskbar-restarted"
  probe message TaskbarButtonCreated >/dev/null
  wait_for_taskbar '^ThumbBarAddButtons' 2 || return
  expect_equal "after Explorer started again" "ThumbBarAddButtons hwnd=$hwnd count=4" \
    "$(taskbar_since '^ThumbBarAddButtons' | grep '^ThumbBar')"
  expect_equal "after Explorer started again: state" "$(thumbnail_shows 0 "Resume session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"

  # The user chose the light taskbar: the glyphs take its colour.
  expect_equal "glyph colour on the dark taskbar" ffffff "$(last_icon 1 | cut -d: -f3)"
  timeout 60 wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v SystemUsesLightTheme /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1 ||
    fail "could not choose the light taskbar"
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  probe setting-change ImmersiveColorSet >/dev/null
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "light taskbar: play glyph" "${play%:*}:1a1a1a" "$(last_icon 1)"
  expect_equal "light taskbar: stop glyph" "${stop%:*}:1a1a1a" "$(last_icon 2)"
  expect_equal "light taskbar: previous glyph" "${previous%:*}:1a1a1a" "$(last_icon 3)"
  expect_equal "light taskbar: next glyph" "${next%:*}:1a1a1a" "$(last_icon 4)"
  expect_equal "light taskbar: buttons" "$(thumbnail_shows 0 "Resume session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  expect_equal "glyphs destroyed while the taskbar showed them" "" \
    "$(grep '^  held icon gone' "$taskbar_log")"

  # The page restarts after its engine failed: nothing to press until it reports.
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  standin_command "fail 1"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "page restarting" "$(thumbnail_shows 1 "" 1)" "$(last_buttons)"

  expect_equal "interfaces made" 1 "$(grep -c '^CreateInstance' "$taskbar_log")"
  expect_equal "unexpected taskbar calls" "" "$(grep '^unexpected' "$taskbar_log")"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(own_lines)"
  unset TOVMERE_STANDIN_HOLD
}

# The taskbar makes the button only after the view is ready: the session's
# first try finds no button, which is no failure, and the buttons come, as
# the page shows them by then, when the taskbar says the button exists.
case_taskbar_button_after_view() {
  install_runtime 120.0.2210.91 HKLM
  register_taskbar_standin
  start_program
  local window hwnd
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  wait_for_log '^NavigateToString' || return
  wait_for_taskbar '^ThumbBarAddButtons' 0
  expect_equal "calls before the button exists" "CreateInstance
HrInit
ThumbBarAddButtons hwnd=$hwnd count=4 no-button" "$(cat "$taskbar_log")"
  standin_command "context 7"
  report PLAYING "Your own mix" 0 0 "Pause session"
  probe command 1 0x1800 >/dev/null
  wait_for_log "pressTransport('toggle')" || fail "a click before the button existed did not reach the page"

  expect_equal "answer to TaskbarButtonCreated" 0 "$(field "$(explorer_makes_button)" answer)"
  wait_for_taskbar '^ThumbBarAddButtons' 1 || return
  expect_equal "calls once the button exists" "ThumbBarAddButtons hwnd=$hwnd count=4" \
    "$(taskbar_since '^ThumbBarAddButtons' | grep '^ThumbBar')"
  expect_equal "buttons once the button exists" "$(thumbnail_shows 0 "Pause session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  local updates
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  report READY "Your own mix" 0 0 "Resume session"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates" || return
  expect_equal "paused" "$(thumbnail_shows 0 "Resume session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"
  expect_equal "unexpected taskbar calls" "" "$(grep '^unexpected' "$taskbar_log")"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(own_lines)"
}

# Clicks on the thumbnail's Previous (3) and Next (4), as the taskbar sends
# them (THBN_CLICKED 0x1800): waits for the quick-preset press each becomes.
click_steps() { # what "expected keys" button-ids...
  local what=$1 expected=$2 before id
  shift 2
  before=$(evaluations)
  for id in "$@"; do
    probe command "$id" 0x1800 >/dev/null
  done
  expect_chosen "$what" "$expected" "$before"
}

# Reports and waits for the thumbnail's buttons to change.
report_to_thumbnail() { # report-arguments...
  local updates
  updates=$(grep -c '^ThumbBarUpdateButtons' "$taskbar_log")
  report "$@"
  wait_for_taskbar '^ThumbBarUpdateButtons' "$updates"
}

# Previous and Next around Play/Pause in the thumbnail: their tips name the
# mix each gives, after every step too, and their clicks press the page's
# quick presets; while the page starts afresh they are disabled, name no
# mix, and a click is ignored.
case_taskbar_next_previous() {
  install_runtime 120.0.2210.91 HKLM
  register_taskbar_standin
  touch "$taskbar_button"
  start_program
  wait_for_log '^NavigateToString' || return
  wait_for_taskbar '^ThumbBarAddButtons' 0 || return
  expect_equal "buttons added" "ThumbBarAddButtons hwnd=$(field "$(probe window 1000)" hwnd) count=4" \
    "$(grep '^ThumbBar' "$taskbar_log")"
  standin_command "context 7"
  report_to_thumbnail READY Focus 0 0 "Play session" || return
  expect_equal "Focus" "$(thumbnail_shows 0 "Play session" 0 "Previous: Power nap" "Next: Unwind")" \
    "$(last_buttons)"

  click_steps "Next from Focus" unwind 4
  report_to_thumbnail READY Unwind 0 0 "Play session" || return
  expect_equal "Unwind" "$(thumbnail_shows 0 "Play session" 0 "Previous: Focus" "Next: Meditation")" \
    "$(last_buttons)"
  click_steps "Previous from Unwind" focus 3
  report_to_thumbnail PLAYING Focus 0 0 "Pause session" || return
  click_steps "Previous from Focus, while playing" nap 3
  report_to_thumbnail PLAYING "Power nap" 0 0 "Pause session" || return
  expect_equal "Power nap, playing" \
    "$(thumbnail_shows 0 "Pause session" 0 "Previous: Meditation" "Next: Focus")" "$(last_buttons)"

  report_to_thumbnail PLAYING "Your own mix" 0 0 "Pause session" || return
  expect_equal "the page's own mix" \
    "$(thumbnail_shows 0 "Pause session" 0 "${own_mix_steps[@]}")" "$(last_buttons)"

  standin_command "fail 1"
  wait_for_more '^NavigateToString' 1 || fail "the page was not loaded again"
  expect_equal "page restarting" "$(thumbnail_shows 1 "" 1)" "$(last_buttons)"
  click_steps "Previous and Next while the page restarts" "" 3 4 4
  host_context=8
  standin_command "context $host_context"
  report_to_thumbnail READY "Your own mix" 0 0 "Play session" || return
  expect_equal "the page is back" "$(thumbnail_shows 0 "Play session" 0 "${own_mix_steps[@]}")" \
    "$(last_buttons)"
  click_steps "Next once the page is back" focus 4

  expect_equal "unexpected taskbar calls" "" "$(grep '^unexpected' "$taskbar_log")"
  expect_equal "refused calls" "" "$(grep -e 'refused' -e 'count-refused' "$taskbar_log")"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(own_lines)"
  expect_no_stray_calls
}

# Without the taskbar's interface, or when it fails to start, there are no
# buttons and nothing else changes.
case_no_taskbar() {
  install_runtime 120.0.2210.91 HKLM
  timeout 60 wine reg delete "HKLM\\Software\\Classes\\CLSID\\$taskbar_class" /f \
    </dev/null >/dev/null 2>&1 || fail "could not remove the system's taskbar list"
  local round
  for round in missing failing; do
    if [ "$round" = failing ]; then
      register_taskbar_standin
      export TOVMERE_TASKBAR_FAIL=hrinit
    fi
    start_program
    probe window 20000 >/dev/null || fail "$round: no window"
    wait_for_log '^NavigateToString' || return
    expect_equal "$round: answer to TaskbarButtonCreated" 0 "$(field "$(explorer_makes_button)" answer)"
    probe message TaskbarButtonCreated >/dev/null
    standin_command "context 7"
    report PLAYING "Your own mix" 0 0 "Pause session"
    standin_command "fail 1"
    wait_for_more '^NavigateToString' 1 || fail "$round: the page was not loaded again"
    probe close >/dev/null
    finish_program
    expect_equal "$round: exit status after WM_CLOSE" 0 "$status"
    expect_equal "$round: diagnostic lines on stderr (the render failure's)" 1 "$(own_lines)"
    expect_no_stray_calls
  done
  expect_equal "taskbar calls" "CreateInstance
HrInit" "$(cat "$taskbar_log" 2>/dev/null)"
  unset TOVMERE_TASKBAR_FAIL
}

# The power request through a session's life, as the probe's stand-in for
# the power requests records the calls (Wine's own are stubs that fail): held
# exactly while the transport shows PLAYING, for the system (type 1) and
# never the display (type 0); let go at the end.
case_power_request() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  wait_for_log '^NavigateToString' || return
  probe power-stand-in || return
  local calls=0
  # Does one step, then waits for the calls it should add, and no more.
  step() { # what added-calls command...
    local what=$1 added=$2
    shift 2
    "$@"
    calls=$((calls + added))
    if [ "$added" -gt 0 ]; then
      wait_for_more_in "$power_log" '^Power' $((calls - 1)) || fail "$what: no power request call"
    fi
    sleep 0.3
    expect_equal "$what: power request calls so far" "$calls" "$(cat "$power_log" 2>/dev/null | grep -c '^Power')"
  }
  standin_command "context 1"
  step "ready" 0 report READY "Your own mix" 0 0 "Play session"
  step "play" 2 report PLAYING "Your own mix" 0 0 "Pause session"
  step "pause" 1 report READY "Your own mix" 0 0 "Play session"
  step "play again" 1 report PLAYING "Your own mix" 0 0 "Pause session"
  step "Stop pressed, pending" 0 report PLAYING "Your own mix" 1 1 "Pause session"
  step "Stop: the sound closed" 1 report READY "Your own mix" 1 0 "Play session"
  step "Stop done" 0 report READY "Your own mix" 0 0 "Play session"
  step "play after Stop" 1 report PLAYING "Your own mix" 0 0 "Pause session"
  step "a completed session" 1 report COMPLETE "Your own mix" 0 0 "Play session"
  step "play after the end" 1 report PLAYING "Your own mix" 0 0 "Pause session"
  step "a render-process failure" 1 standin_command "fail 1"
  standin_command "context 1"
  step "play in the page loaded again" 1 report PLAYING "Your own mix" 0 0 "Pause session"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  local held="PowerSetRequest request type=1
PowerClearRequest request type=1"
  expect_equal "power request calls" "PowerCreateRequest version=0 flags=0x1 reason=Playing a sound session
$held
$held
$held
$held
$held
CloseHandle request" "$(cat "$power_log" 2>/dev/null)"
  expect_equal "diagnostic lines on stderr (the render failure's)" 1 "$(own_lines)"

  # The third render failure within a minute loses the page: the request is
  # let go before the message shows, which may stay open for long.
  rm -f "$power_log"
  calls=0
  start_program
  wait_for_log '^NavigateToString' || return
  probe power-stand-in || return
  local failure
  for failure in 1 2 3; do
    standin_command "context 1"
    step "play before failure $failure" $((failure == 1 ? 2 : 1)) \
      report PLAYING "Your own mix" 0 0 "Pause session"
    step "render failure $failure" 1 standin_command "fail 1"
  done
  probe messagebox 20000 >/dev/null || fail "no message box after the page was lost"
  expect_equal "power request calls while the message shows" "PowerCreateRequest version=0 flags=0x1 reason=Playing a sound session
$held
$held
$held" "$(cat "$power_log" 2>/dev/null)"
  expect_view_lost "the page lost"
  expect_equal "the request closed at the end" "CloseHandle request" "$(tail -n 1 "$power_log")"
}

# A power request the system refuses: one line says so, and the program
# plays on.
case_power_request_refused() {
  install_runtime 120.0.2210.91 HKLM
  register_taskbar_standin
  start_program
  wait_for_log '^NavigateToString' || return
  probe power-stand-in refuse || return
  explorer_makes_button >/dev/null
  standin_command "context 1"
  local round
  for round in 1 2; do
    report PLAYING "Your own mix" 0 0 "Pause session"
    report READY "Your own mix" 0 0 "Play session"
  done
  report PLAYING "Your own mix" 0 0 "Pause session"
  probe command 1 0x1800 >/dev/null
  wait_for_log "pressTransport('toggle')" || fail "a click after the refusal did not reach the page"
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "power request calls" \
    "PowerCreateRequest version=0 flags=0x1 reason=Playing a sound session refused" \
    "$(cat "$power_log" 2>/dev/null)"
  expect_equal "the line that says so" "tovmere: the computer may sleep while a session plays: 0x80070005" \
    "$(tr -d '\r' <"$work/stderr" | grep '^tovmere: the computer')"
  expect_equal "diagnostic lines (the refusal's)" 1 "$(own_lines)"
}

# ---- The view drawn only while somebody could see it ---------------------------

notifications_log=$work/notifications.log
export TOVMERE_NOTIFICATIONS_LOG=$(winpath "$notifications_log")
unset TOVMERE_NOTIFICATIONS_REFUSE TOVMERE_NOTIFICATIONS_REFUSALS TOVMERE_NOTIFICATIONS_DISPLAY
# What the system says of the session when asked: one word (standin_notifications.cpp).
session_file=$work/session-state
export TOVMERE_NOTIFICATIONS_SESSION=$(winpath "$session_file")
session_is() { printf '%s\n' "$1" >"$session_file"; }

# The stand-in for the session's and the display's notifications, in the
# system folder of the case's prefix where the program loads wtsapi32 from,
# taken there in the place of Wine's own by the program alone.
install_notifications_standin() {
  cp "$TOVMERE_NOTIFICATIONS_STANDIN" "$WINEPREFIX/drive_c/windows/system32/wtsapi32.dll" &&
    timeout 60 wine reg add 'HKCU\Software\Wine\AppDefaults\tovmere.exe\DllOverrides' \
      /v wtsapi32 /d native /f </dev/null >/dev/null 2>&1 ||
    fail "could not put the stand-in notifications in the system's place"
}

# The visibility calls since the line count given, as "0 1 …".
visibility_since() { # count
  grep '^put_IsVisible ' "$log" | tail -n "+$(($1 + 1))" | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//'
}

# Does one step through the probe and checks the visibility calls it made
# ("" for none). The probe returns once the window has handled its message.
visibility_step() { # what expected-calls probe-arguments...
  local what=$1 expected=$2 before
  shift 2
  before=$(log_count '^put_IsVisible ')
  probe "$@" >/dev/null || fail "$what: the probe could not $*"
  sleep 0.2 # room for a stray call after it
  expect_equal "$what: visibility calls" "$expected" "$(visibility_since "$before")"
}

# As the system does, the session's state changes before the window hears it.
lock() {
  session_is locked
  visibility_step "$1" "$2" session-change 7
}
unlock() {
  session_is unlocked
  visibility_step "$1" "$2" session-change 8
}
display() { visibility_step "$1" "$2" display-state "${@:3}"; }

# Starts the program with the stand-in runtime and notifications, and waits
# for its page; sets hwnd to the window's handle.
hwnd=""
start_watched_program() {
  rm -f "$notifications_log"
  start_program
  local window
  window=$(probe window 20000) || {
    fail "no window"
    return 1
  }
  hwnd=$(field "$window" hwnd)
  wait_for_log '^NavigateToString'
}

# Closes the program and checks that it ended well, with these diagnostic
# lines on stderr and no stray calls.
close_watched_program() { # diagnostic-lines
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" "$1" "$(own_lines)"
  expect_no_stray_calls
}

# Locking hides the view and unlocking shows it again; the session's other
# changes say nothing of the screen while it stays connected. The window is
# registered for the session's changes and the session display's state once
# it exists, and the session's state is read (the display's first state, on,
# and an unlocked session change nothing), and unregistered before it goes.
case_lock_unlock() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  expect_equal "registrations" "WTSRegisterSessionNotification window=$hwnd flags=0
WTSQuerySessionInformation session=-1 class=25 state=unlocked
RegisterPowerSettingNotification window=$hwnd setting=session-display flags=0" \
    "$(cat "$notifications_log" 2>/dev/null)"
  expect_equal "visibility calls at start" "" "$(visibility_since 0)"

  lock "lock" 0
  lock "lock again" ""
  local change
  for change in 2 1 4 3 5 6; do
    visibility_step "session change $change while locked" "" session-change "$change"
  done
  unlock "unlock" 1
  unlock "unlock again" ""
  for change in 1 3 5 6 9; do
    visibility_step "session change $change while unlocked" "" session-change "$change"
  done
  lock "lock after unlocking" 0
  unlock "and unlock" 1

  close_watched_program 0
  expect_equal "unregistrations, while the window was there" \
    "WTSUnRegisterSessionNotification window=$hwnd alive=yes
UnregisterPowerSettingNotification handle=known alive=yes" \
    "$(grep '^WTSUnRegister\|^Unregister' "$notifications_log" 2>/dev/null)"
}

# The display off hides the view; dimmed it still shows the window; a
# notification of another setting, or without its value, changes nothing;
# the lock and the display each keep the view hidden. A program started
# while the display is off starts hidden.
case_display_states() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  display "display off" 0 0
  display "display dimmed" 1 2
  display "display on" "" 1
  display "display off again" 0 0
  display "display off, said again" "" 0
  display "another power setting says 1" "" 1 other
  display "the display without its value" "" 1 no-data
  display "an unknown state" "" 7
  display "display on" 1 1
  display "display dimmed" "" 2
  display "display on after dimmed" "" 1
  display "display off" 0 0
  lock "locked with the display off" ""
  display "display on while locked" "" 1
  display "display off while locked" "" 0
  unlock "unlocked with the display off" ""
  display "display dimmed, unlocked" 1 2
  close_watched_program 0

  export TOVMERE_NOTIFICATIONS_DISPLAY=0
  start_watched_program || return
  expect_equal "visibility calls of a start with the display off" 0 "$(visibility_since 0)"
  display "display on after a start with it off" 1 1
  close_watched_program 0
  unset TOVMERE_NOTIFICATIONS_DISPLAY
}

# A window minimised while locked stays hidden after unlocking until it is
# restored; one restored while locked stays hidden until unlocked.
case_minimised_while_locked() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  lock "lock" 0
  visibility_step "minimised while locked" "" minimize
  unlock "unlocked while minimised" ""
  local restored
  visibility_step "restored after unlocking" 1 restore
  restored=$(probe window)
  expect_equal "bounds after showing" "put_Bounds $(field "$restored" client)" \
    "$(log_since '^put_IsVisible 1$' '^put_Bounds' | tail -n 1)"

  visibility_step "minimised" 0 minimize
  lock "locked while minimised" ""
  visibility_step "restored while locked" "" restore
  display "display off while locked" "" 0
  unlock "unlocked with the display off" ""
  display "display on" 1 1
  close_watched_program 0
}

# A view made again after its engine failed takes the screen as it is: made
# while locked, or while the display is off, it starts hidden.
case_engine_failure_while_locked() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  local round pages=1
  for round in locked display-off; do
    if [ "$round" = locked ]; then
      lock "$round" 0
    else
      display "$round" 0 0
    fi
    standin_command "fail 0"
    wait_for_more '^NavigateToString' "$pages" || {
      fail "$round: no page after the browser process failed"
      return
    }
    pages=$((pages + 1))
    expect_equal "$round: first visibility call on the view made again" "put_IsVisible 0" \
      "$(log_since '^controller-completed' '^(put_IsVisible|NavigateToString)' | head -n 1)"
    expect_equal "$round: shown calls on the view made again" 0 \
      "$(log_since '^controller-completed' '^put_IsVisible 1$' | grep -c .)"
    if [ "$round" = locked ]; then
      unlock "unlocked after the view was made again" 1
    else
      display "display on after the view was made again" 1 1
    fi
  done
  expect_equal "controllers made" 3 "$(log_count '^controller-completed')"
  close_watched_program 2
}

# A registration the system refuses: one line says so, that notification
# changes nothing, and the other still works.
expect_refused() { # what line-pattern
  local lines
  lines=$(tr -d '\r' <"$work/stderr" | grep '^tovmere: ')
  grep -q -- "$2" <<<"$lines" || fail "$1: no line \"$2\" on stderr: $lines"
}

case_lock_registration_refused() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  export TOVMERE_NOTIFICATIONS_REFUSE=session-denied
  start_watched_program || return
  lock "lock, not registered" ""
  unlock "unlock, not registered" ""
  display "display off" 0 0
  display "display on" 1 1
  visibility_step "minimised" 0 minimize
  visibility_step "restored" 1 restore
  close_watched_program 1
  expect_refused "session refused" '^tovmere: the view draws on while the session is locked: 0x80070005$'
  expect_equal "the session's registration" 1 \
    "$(grep -c '^WTSRegisterSessionNotification .* refused$' "$notifications_log")"
  expect_equal "unregistrations of the session's changes" 0 \
    "$(grep -c '^WTSUnRegisterSessionNotification' "$notifications_log")"
  expect_equal "the display's unregistration" 1 \
    "$(grep -c '^UnregisterPowerSettingNotification handle=known alive=yes$' "$notifications_log")"
  unset TOVMERE_NOTIFICATIONS_REFUSE
}

case_display_registration_refused() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  export TOVMERE_NOTIFICATIONS_REFUSE=display
  start_watched_program || return
  display "display off, not registered" "" 0
  display "display on, not registered" "" 1
  lock "lock" 0
  unlock "unlock" 1
  visibility_step "minimised" 0 minimize
  visibility_step "restored" 1 restore
  close_watched_program 1
  expect_refused "display refused" '^tovmere: the view draws on while the display is off: 0x80070005$'
  expect_equal "unregistrations of the display" 0 \
    "$(grep -c '^UnregisterPowerSettingNotification' "$notifications_log")"
  expect_equal "the session's unregistration" 1 \
    "$(grep -c '^WTSUnRegisterSessionNotification .* alive=yes$' "$notifications_log")"
  unset TOVMERE_NOTIFICATIONS_REFUSE
}

# Under Remote Desktop the console's monitor goes to sleep while the remote
# user watches: only the session's own display counts. Its display off hides
# the view, whatever the console's does.
case_session_display_remote() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  display "the console's display off" "" 0 console
  display "the console's display dimmed" "" 2 console
  display "the session's display dimmed, the console's off" "" 2
  display "the session's display off" 0 0
  display "the console's display on, the session's off" "" 1 console
  display "the session's display on" 1 1
  display "the console's display off again" "" 0 console
  close_watched_program 0
  expect_equal "display registrations" "RegisterPowerSettingNotification window=$hwnd setting=session-display flags=0" \
    "$(grep '^RegisterPowerSettingNotification' "$notifications_log")"
}

# A program started on a locked session (a remote start, a scheduled task)
# starts hidden, and shows once the session is unlocked; one started on a
# session nobody is connected to shows once somebody connects. A session
# whose lock the system does not know counts as unlocked.
case_session_display_locked_start() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  local word
  for word in locked disconnected disconnected-locked; do
    session_is "$word"
    start_watched_program || return
    expect_equal "started $word: visibility calls at start" 0 "$(visibility_since 0)"
    if [ "$word" = locked ]; then
      display "started locked: the display off" "" 0
      display "started locked: the display on" "" 1
      unlock "started locked: unlock" 1
    else
      session_is "$([ "$word" = disconnected ] && echo unlocked || echo locked)"
      visibility_step "started $word: a remote connect" \
        "$([ "$word" = disconnected ] && echo 1)" session-change 3
      [ "$word" = disconnected-locked ] && unlock "started $word: unlocked after the connect" 1
    fi
    close_watched_program 0
  done
  session_is unknown
  start_watched_program || return
  expect_equal "the lock unknown: visibility calls at start" "" "$(visibility_since 0)"
  lock "the lock unknown: lock" 0
  close_watched_program 0
}

# A disconnected session is seen by nobody; a connect reads the session's
# state anew, since an unlock (or a lock) may have passed unheard meanwhile.
case_session_display_disconnect() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  start_watched_program || return
  local disconnect connect
  for disconnect in 4 2; do
    connect=$((disconnect - 1))
    session_is disconnected
    visibility_step "disconnect $disconnect" 0 session-change "$disconnect"
    display "disconnected: the display on" "" 1
    session_is unlocked
    visibility_step "connect $connect" 1 session-change "$connect"
  done
  # Locked before the disconnect, unlocked at the other end unheard.
  lock "lock" 0
  session_is disconnected-locked
  visibility_step "disconnected while locked" "" session-change 4
  session_is unlocked
  visibility_step "connected, unlocked meanwhile" 1 session-change 3
  # Left unlocked, locked unheard while away.
  session_is disconnected
  visibility_step "disconnected unlocked" 0 session-change 4
  session_is locked
  visibility_step "connected, locked meanwhile" "" session-change 3
  unlock "unlocked at last" 1
  display "the display off" 0 0
  session_is disconnected
  visibility_step "disconnected with the display off" "" session-change 4
  session_is unlocked
  visibility_step "connected with the display off" "" session-change 3
  display "the display on" 1 1
  close_watched_program 0
  expect_equal "the session's state read at start and on every connect" 6 \
    "$(grep -c '^WTSQuerySessionInformation session=-1 class=25 ' "$notifications_log")"
}

# At sign-in the session service may not be up yet: the registration is
# refused with RPC_S_INVALID_BINDING, tried again a few seconds later, and
# then the session's state is read; nothing is said of the refusals.
case_session_display_late_registration() {
  install_runtime 120.0.2210.91 HKLM
  install_notifications_standin
  export TOVMERE_NOTIFICATIONS_REFUSE=session TOVMERE_NOTIFICATIONS_REFUSALS=2
  session_is locked
  start_watched_program || return
  local tries
  for tries in $(seq 1 150); do
    grep -q '^WTSQuerySessionInformation' "$notifications_log" 2>/dev/null && break
    sleep 0.1
  done
  expect_equal "registrations, refused twice" "WTSRegisterSessionNotification window=$hwnd flags=0 refused
WTSRegisterSessionNotification window=$hwnd flags=0 refused
WTSRegisterSessionNotification window=$hwnd flags=0
WTSQuerySessionInformation session=-1 class=25 state=locked" \
    "$(grep '^WTS' "$notifications_log")"
  expect_equal "locked, once registered: visibility calls" 0 "$(visibility_since 0)"
  unlock "unlock" 1
  lock "lock" 0
  close_watched_program 0
  expect_equal "the session's unregistration" 1 \
    "$(grep -c '^WTSUnRegisterSessionNotification .* alive=yes$' "$notifications_log")"
  unset TOVMERE_NOTIFICATIONS_REFUSE TOVMERE_NOTIFICATIONS_REFUSALS
}

# Until the page paints, the view is the page's darkest background: the
# runtime reads its colour from the environment as it makes the view,
# opaque, alpha first. A colour the user set stays.
case_background_colour() {
  install_runtime 120.0.2210.91 HKLM
  expect_launch_logs "none set" "defaultBackgroundColor=FF081713" \
    --unset WEBVIEW2_DEFAULT_BACKGROUND_COLOR
  expect_launch_logs "the user's own" "defaultBackgroundColor=0xFF202020" \
    --set 'WEBVIEW2_DEFAULT_BACKGROUND_COLOR=0xFF202020'
  expect_launch_logs "set empty" "defaultBackgroundColor=FF081713" \
    --set 'WEBVIEW2_DEFAULT_BACKGROUND_COLOR='
}

# ---- Activation --------------------------------------------------------------

# Focus goes into the view when the window is activated, by a click or
# otherwise, and not when it is deactivated: also not when minimising
# deactivates it, which Windows says with the minimised flag in the high
# word. (Wine's minimising sends no WM_ACTIVATE, so the probe sends what
# Windows sends.) The probe returns once the window has answered.
case_activate() {
  install_runtime 120.0.2210.91 HKLM
  start_program
  probe window 20000 >/dev/null || {
    fail "no window"
    return
  }
  wait_for_log '^NavigateToString' || return
  local what state minimised moves before
  while read -r what state minimised moves; do
    [ "$minimised" = 1 ] && probe minimize >/dev/null
    before=$(log_count '^MoveFocus 0$')
    probe activate "$state" "$minimised" || fail "$what: the window did not answer"
    expect_equal "$what: MoveFocus calls" "$moves" $(($(log_count '^MoveFocus 0$') - before))
    [ "$minimised" = 1 ] && probe restore >/dev/null
  done <<'ROWS'
activated 1 0 1
activated-by-a-click 2 0 1
deactivated 0 0 0
deactivated-while-minimised 0 1 0
ROWS
  probe close >/dev/null
  finish_program
  expect_equal "exit status after WM_CLOSE" 0 "$status"
  expect_equal "diagnostic lines on stderr" 0 "$(stderr_lines)"
  expect_no_stray_calls
}

# ---- Run as administrator ----------------------------------------------------

# Wine starts every program elevated; the probe starts one without elevation
# with the limited token linked to its own.
expect_elevated() { # what yes|no
  expect_equal "$1: the program runs elevated" "$2" "$(field "$(probe elevation)" elevated)"
}

# A runtime installed for the user alone (under HKCU, which a program
# without elevation can write) is not loaded by an elevated program: it
# says so in one line and asks for the runtime. A start without elevation
# uses it; the machine's runtime serves both.
case_elevated_runtime() {
  install_runtime 120.0.2210.91 HKCU
  start_program
  probe window 20000 >/dev/null || fail "elevated: no window"
  expect_elevated "elevated" yes
  expect_runtime_message "elevated, the user's runtime only"
  [ ! -e "$log" ] || fail "elevated: the user's runtime was loaded: $(head -n 1 "$log")"
  expect_equal "elevated: the line that says why" \
    "tovmere: webview: run as administrator, the program uses only a WebView2 Runtime installed for the whole machine, not the one installed for this user alone: 0x80070002 (File not found.)" \
    "$(tr -d '\r' <"$work/stderr" | grep '^tovmere: ')"

  start_program_with --limited
  wait_for_log '^NavigateToString' || return
  expect_elevated "not elevated" no
  probe close >/dev/null
  finish_program
  expect_equal "not elevated: exit status" 0 "$status"
  expect_equal "not elevated: diagnostic lines" 0 "$(stderr_lines)"

  install_runtime 120.0.2210.91 HKLM
  start_program
  wait_for_log '^NavigateToString' || return
  expect_elevated "elevated, the machine's runtime" yes
  probe close >/dev/null
  finish_program
  expect_equal "elevated, the machine's runtime: exit status" 0 "$status"
  expect_equal "elevated, the machine's runtime: diagnostic lines" 0 "$(stderr_lines)"
}

# ---- Where the runtime is found ----------------------------------------------

declare -A channel_ids=([stable]='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  [beta]='{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}' [dev]='{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}'
  [canary]='{65C35B14-6C1D-4122-AC46-7148CC9D6497}')

# No runtime, no policy: every channel's client state and the WebView2
# policies go, for the machine and for the user.
forget_runtimes() {
  timeout 60 wine cmd /c "reg delete HKLM\Software\Microsoft\EdgeUpdate\ClientState /f /reg:32 & \
reg delete HKCU\Software\Microsoft\EdgeUpdate\ClientState /f & \
reg delete HKLM\Software\Policies\Microsoft\Edge /f & reg delete HKCU\Software\Policies\Microsoft\Edge /f" \
    </dev/null >/dev/null 2>&1
}

# One row of the loader's table: runtimes installed (CHANNEL:ROOT, each in a
# folder of its own named so), fixed-version folders (fixed:NAME), policies
# (POLICY:ROOT:VALUE-NAME:VALUE, a folder value naming a fixed folder), how the
# program starts (elevated or limited, and VARIABLE=VALUE for its
# environment, a folder variable naming a fixed folder), and the folder whose
# client library it must load, with the runtime type it passes.
expect_loader_row() { # what installs policies start expected-folder runtime-type
  local what=$1 item channel root policy name value expected
  # The test's own environment sets neither variable.
  local launch=(--unset WEBVIEW2_RELEASE_CHANNEL_PREFERENCE --unset WEBVIEW2_CHANNEL_SEARCH_KIND
    --unset WEBVIEW2_BROWSER_EXECUTABLE_FOLDER)
  forget_runtimes
  for item in $2; do
    if [ "${item%%:*}" = fixed ]; then
      mkdir -p "$work/fixed/${item#fixed:}/EBWebView/x64" &&
        cp "$TOVMERE_STANDIN" "$work/fixed/${item#fixed:}/EBWebView/x64/EmbeddedBrowserWebView.dll"
      continue
    fi
    channel=${item%%:*} root=${item#*:}
    install_standin_runtime "$TOVMERE_STANDIN" "$work/runtime/$channel-$root" 120.0.2210.91 \
      "$root" "${channel_ids[$channel]}" || fail "$what: could not install $item"
  done
  for item in $3; do
    IFS=: read -r policy root name value <<<"$item"
    [ "$policy" = BrowserExecutableFolder ] && value=$(winpath "$work/fixed/$value")
    timeout 60 wine reg add "$root\\Software\\Policies\\Microsoft\\Edge\\WebView2\\$policy" \
      /v "$name" /d "$value" /f </dev/null >/dev/null 2>&1 || fail "$what: could not set $item"
  done
  for item in $4; do
    case $item in
    limited) launch+=(--limited) ;;
    elevated) ;;
    WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=*) launch+=(--set "${item%%=*}=$(winpath "$work/fixed/${item#*=}")") ;;
    *) launch+=(--set "$item") ;;
    esac
  done
  case $5 in
  fixed:*) expected=$work/fixed/${5#fixed:} ;;
  *) expected=$work/runtime/$5/120.0.2210.91 ;;
  esac
  start_program_with "${launch[@]}"
  if wait_for_log '^NavigateToString'; then
    expect_equal "$what: the library loaded" \
      "library=$(winpath "$expected/EBWebView/x64/EmbeddedBrowserWebView.dll")" \
      "$(grep -m 1 '^library=' "$log")"
    expect_equal "$what: runtime type" "runtimeType=$6" \
      "$(grep -m 1 -o 'runtimeType=[0-9]*' "$log")"
  fi
  probe close >/dev/null
  finish_program
  expect_equal "$what: exit status" 0 "$status"
}

# The runtime the loader finds, as Microsoft's loader finds it: the channels
# from the most stable (the WebView2 Runtime, Beta, Dev, Canary), or the
# reverse when the preference (or its newer name, the search kind) is 1; in
# each channel the machine's install
# before the user's (which an elevated program never takes); a fixed-version
# folder in the variable or a policy before every channel, the variable
# first (unless elevated: the user's programs can set the environment).
# Policies are keyed by the program's file name or "*". Rows: what | installs
# | policies | start | the folder loaded | runtime type.
case_loader_search() {
  local what installs policies start expected type
  while IFS='|' read -r what installs policies start expected type; do
    expect_loader_row "$what" "$installs" "$policies" "$start" "$expected" "$type"
  done <<'ROWS'
only Beta|beta:HKLM||elevated|beta-HKLM|0
only Canary, for the user|canary:HKCU||limited|canary-HKCU|0
the Runtime before Beta and Canary|canary:HKLM beta:HKLM stable:HKLM||elevated|stable-HKLM|0
preference 1 in the variable|stable:HKLM beta:HKLM canary:HKLM||elevated WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1|canary-HKLM|0
preference 0 in the variable|stable:HKLM canary:HKLM||elevated WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=0|stable-HKLM|0
preference 1 by the machine's policy for every program|stable:HKLM dev:HKLM|ReleaseChannelPreference:HKLM:*:1|elevated|dev-HKLM|0
preference 1 by the user's policy for this program|stable:HKLM beta:HKCU|ReleaseChannelPreference:HKCU:tovmere.exe:1|limited|beta-HKCU|0
a policy for another program|stable:HKLM beta:HKLM|ReleaseChannelPreference:HKLM:other.exe:1|elevated|stable-HKLM|0
search kind 1 by the machine's policy|stable:HKLM beta:HKLM|ChannelSearchKind:HKLM:tovmere.exe:1|elevated|beta-HKLM|0
search kind 1 in the variable|stable:HKLM dev:HKLM canary:HKLM||elevated WEBVIEW2_CHANNEL_SEARCH_KIND=1|canary-HKLM|0
the variable's 0 before the policy's 1|stable:HKLM beta:HKLM|ReleaseChannelPreference:HKLM:*:1|elevated WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=0|stable-HKLM|0
the machine's before the user's in a channel|stable:HKCU stable:HKLM||limited|stable-HKLM|0
the user's Runtime before the machine's Beta|stable:HKCU beta:HKLM||limited|stable-HKCU|0
elevated: the machine's Beta, not the user's Runtime|stable:HKCU beta:HKLM||elevated|beta-HKLM|0
a fixed folder in the variable|stable:HKLM fixed:a||limited WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=a|fixed:a|1
elevated: no fixed folder from the variable|stable:HKLM fixed:a||elevated WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=a|stable-HKLM|0
a fixed folder by the machine's policy|stable:HKLM fixed:b|BrowserExecutableFolder:HKLM:tovmere.exe:b|elevated|fixed:b|1
a fixed folder by the user's policy for every program|stable:HKLM fixed:b|BrowserExecutableFolder:HKCU:*:b|elevated|fixed:b|1
the variable's folder before the policy's|fixed:a fixed:b|BrowserExecutableFolder:HKLM:*:b|limited WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=a|fixed:a|1
the machine's policy before the user's|fixed:a fixed:b|BrowserExecutableFolder:HKCU:tovmere.exe:a BrowserExecutableFolder:HKLM:*:b|elevated|fixed:b|1
ROWS
}

# A fixed folder that holds no runtime, or that is a Microsoft Edge
# browser's own, is no runtime: the program asks for one, and says why.
case_loader_fixed_folder_refused() {
  install_runtime 120.0.2210.91 HKLM
  local folder expected
  while IFS='|' read -r folder expected; do
    mkdir -p "$work/$folder"
    start_program_with --limited --set "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$(winpath "$work/$folder")"
    expect_runtime_message "fixed folder $folder"
    grep -q -- "$expected" <(tr -d '\r' <"$work/stderr") ||
      fail "fixed folder $folder: no line \"$expected\": $(tr -d '\r' <"$work/stderr")"
    [ ! -e "$log" ] || fail "fixed folder $folder: a runtime was loaded: $(grep '^library=' "$log")"
  done <<'ROWS'
empty|holds no runtime: 0x80070002
Microsoft/Edge/Application/120.0.2210.91|is a Microsoft Edge browser's: 0x80070032
ROWS
}

# The messages an elevated window must hear from programs of lower
# privilege, and only those, are let through: Explorer's TaskbarButtonCreated,
# the thumbnail buttons' WM_COMMAND, and a later start's come-forward message.
# The record a later start reads is readable by the user's starts of either
# elevation and writable by none of them. A later start of the other
# elevation brings the first window forward, both ways round.
case_elevated_second_start() {
  install_runtime 120.0.2210.91 HKLM
  trace_calls 'user32.ChangeWindowMessageFilterEx'
  WINEDEBUG=+relay start_program
  local window hwnd
  window=$(probe window 20000) || {
    fail "no window"
    return
  }
  hwnd=$(field "$window" hwnd)
  wait_for_log '^NavigateToString' || return
  expect_elevated "first" yes

  local created forward expected allowed
  created=$(field "$(probe registered TaskbarButtonCreated)" message)
  forward=$(field "$(probe registered org.tovmere.Tovmere.ComeForward)" message)
  expected=$(printf '%s 1\n' $((created)) $((0x111)) $((forward)) | sort -n)
  allowed=$(traced_calls "$work/stderr" 'ChangeWindowMessageFilterEx' |
    sed -n 's/^ChangeWindowMessageFilterEx(\([0-9a-f]*\),\([0-9a-f]*\),\([0-9a-f]*\),\([0-9a-f]*\))$/\1 \2 \3 \4/p' |
    while read -r handle message action detail; do
      [ $((16#$handle)) -eq $((hwnd)) ] || echo "another window 0x$handle"
      [ $((16#$detail)) -eq 0 ] || echo "a filter structure"
      echo "$((16#$message)) $((16#$action))"
    done | sort -n)
  expect_equal "messages let through (message, MSGFLT_ALLOW)" "$expected" "$allowed"

  local record user
  record=$(probe record org.tovmere.Tovmere) || fail "the record's security could not be read"
  user=$(field "$record" user)
  expect_equal "record: inherits no ACE" yes "$(field "$record" protected)"
  expect_equal "record: who may do what" "ace allow $user read=yes write=no other=no" \
    "$(grep '^ace ' <<<"$record")"
  timeout 60 wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f </dev/null >/dev/null 2>&1

  # The first is elevated, the later start not; then the other way round.
  local round second
  for round in not-elevated elevated; do
    expect_equal "$round later start: first minimised" yes "$(field "$(probe minimize)" iconic)"
    second=0
    if [ "$round" = not-elevated ]; then
      timeout 60 wine "$TOVMERE_PROBE" launch --limited "$(winpath "$app/tovmere.exe")" \
        </dev/null >"$work/second.stdout" 2>"$work/second.stderr" || second=$?
    else
      timeout 60 wine "$app/tovmere.exe" </dev/null >"$work/second.stdout" \
        2>"$work/second.stderr" || second=$?
    fi
    expect_equal "$round later start: exit status" 0 "$second"
    expect_equal "$round later start: diagnostic lines" 0 "$(own_lines "$work/second.stderr")"
    expect_equal "$round later start: first window minimised" no "$(field "$(probe state)" iconic)"
    expect_equal "$round later start: windows" 1 "$(field "$(probe count)" windows)"
    expect_equal "$round later start: environments asked for" 1 \
      "$(log_count '^CreateWebViewEnvironmentWithOptionsInternal')"
    probe close >/dev/null
    finish_program
    expect_equal "$round later start: first's exit status" 0 "$status"
    if [ "$round" = not-elevated ]; then
      start_program_with --limited
      wait_for_log '^NavigateToString' || return
      expect_elevated "first, not elevated" no
      record=$(probe record org.tovmere.Tovmere) || fail "the record's security could not be read"
      expect_equal "record of a first start without elevation" "ace allow $user read=yes write=no other=no" \
        "$(grep '^ace ' <<<"$record")"
    fi
  done
}

runner=case_${case_name//-/_}
if ! declare -F "$runner" >/dev/null; then
  echo "blackbox: no case named $case_name" >&2
  exit 2
fi
"$runner"
[ -n "$program" ] && kill "$program" 2>/dev/null
[ ! -e "$app/WebView2Loader.dll.loaded" ] || fail "WebView2Loader.dll beside the program was loaded"

if [ "$failures" -gt 0 ]; then
  echo "[$case_name] $failures check(s) failed; stderr of the last run:" >&2
  cat "$work/stderr" >&2
  exit 1
fi
echo "[$case_name] all checks passed"
