#!/usr/bin/env bash
# Runs cross-built Windows programs under Wine, headless and bounded in time.
#
#   wine-run.sh [options] PROGRAM.exe [ARGS...]        run one Windows program
#   wine-run.sh [options] --unix COMMAND [ARGS...]     run a Unix command inside a prepared session
#
# Options:
#   --build DIR        the build tree (default: $TOVMERE_BUILD_DIR, else the nearest folder
#                      above PROGRAM, then above the working folder, holding CMakeCache.txt)
#   --timeout SECONDS  limit of the run (default: $TOVMERE_WINE_TIMEOUT, else 300)
#   --private-prefix   run in a fresh copy of the build's prefix, removed afterwards: for
#                      tests that change the registry or C:, or run beside each other
#   --screen WxH       give the session its own Xvfb display of that size (e.g. 1920x1080)
#
# CMake uses this script as CMAKE_CROSSCOMPILING_EMULATOR (cmake/mingw-w64-x86_64.cmake),
# so add_test(NAME x COMMAND <target>) runs the target here with the defaults.
#
# The Wine prefix lives in the build tree (<build>/wineprefix) and is made once, on first
# use, under a lock (flock), so parallel tests wait for it rather than race. Every session
# has WINEDEBUG=-all, WINEDLLOVERRIDES (no Mono, Gecko or menu builder) and TMPDIR inside the
# build tree;
# it begins with a warm-up command whose output goes to a log (Wine's background processes
# inherit the first command's stdio and would otherwise hold the caller's stderr open), and
# it ends with its wineserver: a private prefix's server is killed, the shared prefix's
# server is waited for (other tests may still be using it).
#
# A session with several programs, e.g. the program and a probe that watches its window,
# is a Unix command run with --unix: inside it WINEPREFIX, TMPDIR, WINEDEBUG,
# WINEDLLOVERRIDES and DISPLAY are set, and TOVMERE_WINE_TIMEOUT is the limit of the whole
# session; start each program with `timeout N wine prog.exe & pid=$!` and read its status
# with `wait $pid`. Example:
#
#   cmake/wine-run.sh --build build/windows --private-prefix --screen 1366x768 \
#     --unix bash tests/windows/some-case.sh
#
# The same steps are available to a Bash script that sources this file:
#   wine_session_begin BUILD_DIR [--private-prefix] [--screen WxH]; ...; wine_session_end
#
# Every failure to prepare or run says so on stderr and exits non-zero: a test never passes
# because Wine, Xvfb or the program is missing. A run that times out exits with 124.

# No Mono or Gecko installer prompts, and no menu builder: Wine would otherwise
# turn every Start menu shortcut a test makes into a desktop entry and icons
# in the Unix home folder, outside the prefix.
WINE_RUN_DLL_OVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_run_fail() {
  echo "wine-run: $*" >&2
  return 1
}

wine_run_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || wine_run_fail "$tool is not installed (run ./setup.sh --tests)" || return 1
  done
}

# The nearest folder at or above $1 that holds a CMakeCache.txt.
wine_run_find_build_dir() {
  local dir
  dir=$(cd "$1" 2>/dev/null && pwd -P) || return 1
  while [ "$dir" != "/" ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}

# Makes <build>/wineprefix once. The lock is held until the new prefix's wineserver has
# ended, so a waiting run never sees a half-made prefix.
wine_prefix_ensure() {
  local build=$1
  local prefix=$build/wineprefix
  mkdir -p "$build/wine-tmp" || return 1
  (
    flock -w 600 9 || wine_run_fail "timed out waiting for the lock on $prefix" || exit 1
    [ -f "$prefix/.tovmere-ready" ] && exit 0
    rm -rf "$prefix"
    echo "wine-run: creating the Wine prefix $prefix (once per build)" >&2
    local log=$build/wineprefix.log
    {
      export WINEPREFIX=$prefix TMPDIR=$build/wine-tmp WINEDEBUG=-all WINEDLLOVERRIDES="$WINE_RUN_DLL_OVERRIDES"
      unset DISPLAY
      timeout 300 wine wineboot --init &&
        timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
        timeout 120 wineserver -w
    } </dev/null >"$log" 2>&1 || {
      rm -rf "$prefix"
      wine_run_fail "could not create the Wine prefix; see $log"
      exit 1
    }
    touch "$prefix/.tovmere-ready"
  ) 9>"$build/wineprefix.lock"
}

# Starts an Xvfb of the given size on a free display number, chosen by the server itself.
wine_run_start_xvfb() {
  local size=$1 fifo display
  wine_run_require Xvfb || return 1
  fifo=$(mktemp -u "$TMPDIR/xvfb-display.XXXXXX") || return 1
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  WINE_RUN_XVFB_PID=$!
  if ! read -r -t 30 display <"$fifo"; then
    rm -f "$fifo"
    wine_run_fail "Xvfb did not start"
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=:$display
}

# Private prefixes left behind by runs that were killed outright (their process is gone);
# each is as big as the prefix itself.
wine_run_remove_stale_prefixes() {
  local stale owner
  for stale in "$TMPDIR"/prefix.*.*; do
    [ -d "$stale" ] || continue
    owner=${stale##*/prefix.}
    owner=${owner%%.*}
    kill -0 "$owner" 2>/dev/null || rm -rf "$stale"
  done
}

# Prepares the environment of a session; see the top of this file.
wine_session_begin() {
  local build=$1
  shift
  local private=0 screen=""
  while [ $# -gt 0 ]; do
    case $1 in
    --private-prefix) private=1 ;;
    --screen)
      screen=$2
      shift
      ;;
    *) wine_run_fail "unknown session option $1" || return 1 ;;
    esac
    shift
  done
  wine_run_require wine wineserver timeout flock || return 1
  build=$(cd "$build" && pwd -P) || return 1
  wine_prefix_ensure "$build" || return 1

  export TMPDIR=$build/wine-tmp WINEDEBUG=-all WINEDLLOVERRIDES="$WINE_RUN_DLL_OVERRIDES"
  WINE_RUN_PRIVATE_PREFIX=""
  if [ "$private" = 1 ]; then
    wine_run_remove_stale_prefixes
    WINE_RUN_PRIVATE_PREFIX=$(mktemp -d "$TMPDIR/prefix.$$.XXXXXX") || return 1
    cp -a "$build/wineprefix/." "$WINE_RUN_PRIVATE_PREFIX/" || return 1
    rm -f "$WINE_RUN_PRIVATE_PREFIX/wineserver"
    export WINEPREFIX=$WINE_RUN_PRIVATE_PREFIX
  else
    export WINEPREFIX=$build/wineprefix
  fi

  WINE_RUN_XVFB_PID=""
  if [ -n "$screen" ]; then
    wine_run_start_xvfb "$screen" || return 1
  else
    unset DISPLAY
  fi

  timeout 120 wine cmd /c exit </dev/null >>"$build/wine-warmup.log" 2>&1 ||
    wine_run_fail "Wine's warm-up command failed; see $build/wine-warmup.log"
}

wine_session_end() {
  if [ -n "${WINE_RUN_PRIVATE_PREFIX:-}" ]; then
    wineserver -k 2>/dev/null
    timeout 60 wineserver -w 2>/dev/null
    # The prefix names its server's socket folder, made afresh for every copy.
    local server_dir
    server_dir=$(cat "$WINE_RUN_PRIVATE_PREFIX/wineserver" 2>/dev/null)
    case $server_dir in
    wine-*) rm -rf "${TMPDIR:?}/$server_dir" ;;
    esac
    rm -rf "$WINE_RUN_PRIVATE_PREFIX"
    WINE_RUN_PRIVATE_PREFIX=""
  else
    # Other runs may share this server: wait for it to end by itself, never kill it.
    timeout 120 wineserver -w 2>/dev/null
  fi
  if [ -n "${WINE_RUN_XVFB_PID:-}" ]; then
    kill "$WINE_RUN_XVFB_PID" 2>/dev/null
    wait "$WINE_RUN_XVFB_PID" 2>/dev/null
    WINE_RUN_XVFB_PID=""
  fi
  return 0
}

wine_run_main() {
  local build=${TOVMERE_BUILD_DIR:-} limit=${TOVMERE_WINE_TIMEOUT:-300} unix=0
  local session_options=()
  while [ $# -gt 0 ]; do
    case $1 in
    --build)
      build=$2
      shift
      ;;
    --timeout)
      limit=$2
      shift
      ;;
    --private-prefix) session_options+=(--private-prefix) ;;
    --screen)
      session_options+=(--screen "$2")
      shift
      ;;
    --unix) unix=1 ;;
    --)
      shift
      break
      ;;
    -*) wine_run_fail "unknown option $1" || return 2 ;;
    *) break ;;
    esac
    shift
  done
  [ $# -gt 0 ] || wine_run_fail "nothing to run" || return 2
  if [ "$unix" = 0 ] && [ ! -f "$1" ]; then
    wine_run_fail "no such program: $1" || return 127
  fi
  if [ -z "$build" ]; then
    build=$(wine_run_find_build_dir "$(dirname "$1")" || wine_run_find_build_dir "$PWD") ||
      wine_run_fail "cannot tell the build tree of $1; pass --build DIR" || return 2
  fi

  trap 'wine_session_end' EXIT
  trap 'exit 130' INT TERM
  wine_session_begin "$build" "${session_options[@]}" || return 1
  export TOVMERE_WINE_TIMEOUT=$limit

  local status=0
  if [ "$unix" = 1 ]; then
    timeout -k 10 "$limit" "$@" || status=$?
  else
    timeout -k 10 "$limit" wine "$@" || status=$?
  fi
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "wine-run: $1 did not finish within $limit s" >&2
  fi
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  wine_run_main "$@"
  exit $?
fi
