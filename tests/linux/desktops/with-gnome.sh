#!/usr/bin/env bash
# Runs a command beside a real GNOME desktop of its own, as xvfb-run does
# with an X server: GNOME Shell, headless, as a Wayland compositor with one
# virtual monitor, and GNOME's session manager beside it, on private buses
# (buses.sh) with a home of their own.
#   with-gnome.sh <command> [arguments...]
# The command keeps its own environment, and gets:
#   TOVMERE_DESKTOP=gnome
#   TOVMERE_DESKTOP_BUS       the desktop's session bus
#   TOVMERE_DESKTOP_WAYLAND   the Shell's Wayland socket (a full path)
#   TOVMERE_REAL_SERVICES     the services of desktop_stand_in.py that the
#                             desktop serves for real
# The status is the command's. The Shell's and the session's logs are kept
# beside the tests' artifacts when TOVMERE_DESKTOP_LOGS names a folder.
# TOVMERE_DESKTOP_DATA and TOVMERE_DESKTOP_PROGRAMS give the Shell the data
# folder and the program folder of an application to know, as installed.
set -uo pipefail
here=$(dirname "$0")
. "$here/buses.sh"
folder=$(mktemp -d "${TMPDIR:-/tmp}/tovmere-gnome-XXXXXX")
trap 'keep_logs "$folder" gnome; end_desktop "$folder"' EXIT

# The Shell's screensaver is a service the session bus starts on demand.
start_buses "$folder" /usr/share/dbus-1/services/org.gnome.ScreenSaver.service || exit 1
# A session with no component: gnome-session serves its manager and starts
# nothing, the Shell being started here.
mkdir -p "$folder/home/.config/gnome-session/sessions"
printf '[GNOME Session]\nName=tovmere tests\nRequiredComponents=\n' \
  >"$folder/home/.config/gnome-session/sessions/tovmere-tests.session"
session_id=tests
# The Shell finds the applications' desktop entries in the data folders,
# the tests' own first (TOVMERE_DESKTOP_DATA), and takes one only when its
# program is on the PATH (TOVMERE_DESKTOP_PROGRAMS first).
desktop_environment+=(XDG_SESSION_ID=$session_id XDG_SESSION_TYPE=wayland
                      XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
                      XDG_DATA_DIRS="${TOVMERE_DESKTOP_DATA:+$TOVMERE_DESKTOP_DATA:}/usr/local/share:/usr/share"
                      PATH="${TOVMERE_DESKTOP_PROGRAMS:+$TOVMERE_DESKTOP_PROGRAMS:}$PATH")
start_child "$folder/system-stand-in.log" /usr/bin/python3 "$here/system_stand_in.py" $session_id
wait_for "the system's stand-in" 100 grep -q ready "$folder/system-stand-in.log" || exit 1
start_child "$folder/session.log" gnome-session --builtin --session=tovmere-tests \
  --disable-acceleration-check
start_child "$folder/shell.log" gnome-shell --headless --wayland --no-x11 \
  --virtual-monitor 1280x800
# The Shell owns the screen shield's name once its interface is up, and
# org.gnome.Shell.Introspect last of those the tests use. It makes no screen
# shield, and so serves no screensaver, without systemd's seats folder.
names="org.gnome.SessionManager org.gnome.Shell.Introspect"
if [ -d /run/systemd/seats ]; then
  names="$names org.gnome.Shell.ScreenShield"
else
  echo "with-gnome: no /run/systemd/seats here: GNOME Shell will serve no screensaver" >&2
fi
for name in $names; do
  if ! wait_for "$name" 600 owned $name; then
    cat "$folder/shell.log" "$folder/session.log" >&2
    exit 1
  fi
done

TOVMERE_DESKTOP=gnome \
TOVMERE_DESKTOP_BUS="unix:path=$folder/session-bus" \
TOVMERE_DESKTOP_WAYLAND="$folder/runtime/wayland-0" \
TOVMERE_REAL_SERVICES="session-manager gnome-screensaver" \
  "$@"
