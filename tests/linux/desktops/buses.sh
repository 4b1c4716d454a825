# The private buses of a real desktop's services, sourced by with-gnome.sh
# and with-xfce.sh: a system bus and a session bus of the test's own, each
# dbus-daemon with a configuration written here. The desktop's services are
# started by the scripts themselves, so the session bus activates only the
# services linked into its folder (the desktop's own, never the machine's
# whole list). Both buses allow whatever a test does on them: owning any
# name, and monitoring.

# Writes a bus configuration: bus_config <type> <socket> [<service folder>]
bus_config() {
  local type=$1 socket=$2 services=${3:-}
  cat <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  ${services:+<servicedir>$services</servicedir>}
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONFIG
}

# Starts both buses in the folder, with its home, runtime and configuration
# folders: start_buses <folder> [<installed D-Bus service file>...]. The
# variables every program of the desktop gets are in `desktop_environment`,
# apart from the script's own, which the test keeps; children are remembered
# in `desktop_children` for end_desktop.
desktop_children=()
desktop_environment=()
start_buses() {
  local folder=$1
  shift
  mkdir -p "$folder/home/.config" "$folder/runtime" "$folder/services" "$folder/config-dirs"
  chmod 700 "$folder/runtime"
  # Every desktop session has the accessibility bus, which GTK asks for,
  # and GLib's settings store.
  for service in /usr/share/dbus-1/services/{org.a11y.Bus,ca.desrt.dconf}.service "$@"; do
    [ -f "$service" ] && ln -s "$service" "$folder/services/"
  done
  desktop_environment=(
    HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime"
    XDG_CONFIG_HOME="$folder/home/.config" XDG_DATA_HOME="$folder/home/.local/share"
    XDG_CACHE_HOME="$folder/home/.cache" XDG_STATE_HOME="$folder/home/.local/state"
    # No machine-wide autostart entries or default settings: the desktop
    # starts only what the script starts.
    XDG_CONFIG_DIRS="$folder/config-dirs"
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/system-bus"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$folder/session-bus"
  )
  bus_config system "$folder/system-bus" >"$folder/system-bus.conf"
  bus_config session "$folder/session-bus" "$folder/services" >"$folder/session-bus.conf"
  start_child "$folder/system-bus.log" dbus-daemon --config-file="$folder/system-bus.conf" --nofork
  start_child "$folder/session-bus.log" dbus-daemon --config-file="$folder/session-bus.conf" --nofork
  wait_for "the buses" 100 test -S "$folder/system-bus" -a -S "$folder/session-bus"
}

# Starts a child of the desktop in a process group of its own, so that
# whatever it starts in turn (a bus's activated services, a session's
# clients) ends with it: start_child <log> <command...>
start_child() {
  local log=$1
  shift
  env "${desktop_environment[@]}" setsid "$@" </dev/null >>"$log" 2>&1 &
  desktop_children+=($!)
  # Ended by its group below, and not reported as a job: GNOME Shell may
  # crash on its way out, which is none of the test's business.
  disown $!
}

# Polls a command every tenth of a second: wait_for <what> <tries> <command...>
wait_for() {
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$what did not come up" >&2
  return 1
}

# Whether a name has an owner on the session bus.
owned() {
  env "${desktop_environment[@]}" gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner "$1"
}

# Copies the desktop's logs beside the tests' artifacts, when
# TOVMERE_DESKTOP_LOGS names a folder: keep_logs <folder> <desktop's name>
keep_logs() {
  [ -n "${TOVMERE_DESKTOP_LOGS:-}" ] || return 0
  mkdir -p "$TOVMERE_DESKTOP_LOGS"
  local log
  for log in "$1"/*.log; do
    cp "$log" "$TOVMERE_DESKTOP_LOGS/$2-$(basename "$log")" 2>/dev/null
  done
}

# Ends every child, the last started first (the desktop before its buses),
# and removes the folder.
end_desktop() {
  local folder=$1
  local child index
  for ((index = ${#desktop_children[@]} - 1; index >= 0; index--)); do
    kill -TERM -- "-${desktop_children[index]}" 2>/dev/null
  done
  for _ in $(seq 30); do
    local alive=0
    for child in "${desktop_children[@]}"; do
      kill -0 -- "-$child" 2>/dev/null && alive=1
    done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for child in "${desktop_children[@]}"; do
    kill -KILL -- "-$child" 2>/dev/null
  done
  rm -rf "$folder"
}
