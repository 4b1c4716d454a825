#!/usr/bin/env bash
# Runs a command beside a real Xfce desktop of its own on the X display it is
# given (DISPLAY, as xvfb-run gives): Xfce's session manager, which starts
# its window manager and settings daemon, and its power manager, on private
# buses (buses.sh) with a home of their own.
#   with-xfce.sh <command> [arguments...]
# The command keeps its own environment, and gets:
#   TOVMERE_DESKTOP=xfce
#   TOVMERE_DESKTOP_BUS       the desktop's session bus
#   TOVMERE_REAL_SERVICES     the services of desktop_stand_in.py that the
#                             desktop serves for real
# The status is the command's. The logs are kept when TOVMERE_DESKTOP_LOGS
# names a folder.
set -uo pipefail
here=$(dirname "$0")
. "$here/buses.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "with-xfce: no X display" >&2
  exit 1
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/tovmere-xfce-XXXXXX")
trap 'keep_logs "$folder" xfce; end_desktop "$folder"' EXIT

# Xfce's settings store is a service the session bus starts on demand.
start_buses "$folder" /usr/share/dbus-1/services/org.xfce.Xfconf.service || exit 1
desktop_environment+=(DISPLAY="$DISPLAY" XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_TYPE=x11)
start_child "$folder/session.log" xfce4-session
start_child "$folder/power-manager.log" xfce4-power-manager --no-daemon
for name in org.xfce.SessionManager org.freedesktop.PowerManagement; do
  if ! wait_for "$name" 600 owned $name; then
    cat "$folder/session.log" "$folder/power-manager.log" >&2
    exit 1
  fi
done

TOVMERE_DESKTOP=xfce \
TOVMERE_DESKTOP_BUS="unix:path=$folder/session-bus" \
TOVMERE_REAL_SERVICES="xfce-session-manager power-management" \
  "$@"
