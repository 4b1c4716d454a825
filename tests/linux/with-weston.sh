#!/usr/bin/env bash
# Runs a command on a Wayland display of its own, as xvfb-run does on X:
# headless weston, drawing with pixman (it draws nothing without), in a
# runtime folder of its own. --debug lets weston-screenshooter take pictures.
#   with-weston.sh <command> [arguments...]
# The command gets WAYLAND_DISPLAY (the socket's full path), GDK_BACKEND and
# that XDG_RUNTIME_DIR, and no DISPLAY; the status is the command's.
set -uo pipefail
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tovmere-weston-XXXXXX")
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --socket=wayland-test \
  --width=1400 --height=1000 --idle-time=0 --debug --log="$runtime/weston.log" \
  >"$runtime/weston.out" 2>&1 &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 300); do
  [ -S "$runtime/wayland-test" ] && break
  sleep 0.1
done
if [ ! -S "$runtime/wayland-test" ]; then
  echo "with-weston: weston did not start:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi
export WAYLAND_DISPLAY=$runtime/wayland-test GDK_BACKEND=wayland XDG_RUNTIME_DIR=$runtime
unset DISPLAY
"$@"
