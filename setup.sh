#!/usr/bin/env bash
# Installs what tovmere needs on Debian 12, and nothing when it is all there
# already. Runs as root, or through sudo otherwise.
#
#   ./setup.sh            what building and running the Linux window needs
#   ./setup.sh --package  that, and what making the Debian package needs
#   ./setup.sh --tests    everything: the Windows cross build and every test
#   add --list to print the packages instead of installing them
set -euo pipefail
cd "$(dirname "$0")"

# Each package is named once, in the first purpose that needs it; each purpose
# installs its own list and those of the purposes before it.

run_packages=(
  # the build
  cmake ninja-build g++ pkg-config
  # the Linux window
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the host's JSON reader (headers only)
  rapidjson-dev
)

package_packages=(
  # the Debian package's dependencies: cpack finds the program with file, and
  # dpkg-shlibdeps names the packages of the libraries it links
  file dpkg-dev
)

test_packages=(
  # the reproducibility test's checkouts
  git
  # the Linux window tests: an X client with the test extension, under Xvfb;
  # a window manager for the benchmark's minimised window; a private sound
  # server and its recorder to hear the window
  libx11-dev libxtst-dev openbox pulseaudio pulseaudio-utils
  # the Windows executable and its tests under Wine
  g++-mingw-w64-x86-64-win32 wine wine64 xvfb xauth x11-utils
  # C++ tests
  googletest libgtest-dev
  # page tests: Debian's Chromium (Node is checked for below)
  chromium
  # build-time tools and resource checks
  zlib1g-dev icoutils
  # the checks of what tovmere installs, Debian's own among them (lintian)
  desktop-file-utils appstream lintian
  # the Linux desktop tests: a session bus of their own, the media controls,
  # the Python GLib of the desktop's stand-in, a Wayland compositor, and the
  # accessibility bus that every desktop session has, without which GTK warns
  # on a quiet terminal
  dbus-daemon playerctl python3-gi weston at-spi2-core
  # the benchmark's switch of the stand-in screensaver (gdbus)
  libglib2.0-bin
  # real desktops beside the desktop tests: GNOME Shell (headless) with its
  # session manager and its screensaver service (gjs); Xfce's session, window
  # and power managers; the desktop portal's interface descriptions, which the
  # portal's stand-in is held against
  gnome-shell gnome-session-bin gjs xfce4-session xfwm4 xfce4-power-manager
  xdg-desktop-portal-dev
  # what MATE's screensaver needs to run headless beside the screensaver tests
  # (its program is fetched below), and Cinnamon's screensaver library, whose
  # interface its stand-in is held against
  mate-screensaver-common libmate-desktop-2-17 libmate-menu2 libmatekbd4 libdbus-glib-1-2
  librda0 libxklavier16 libnotify4 libxss1 gir1.2-cscreensaver-1.0
  # the Windows setup program; Authenticode signing of the Windows programs,
  # and the throwaway keys of its tests
  nsis osslsigncode openssl
)

purpose=run
list_only=false
for argument in "$@"; do
  case $argument in
    --package) purpose=package ;;
    --tests) purpose=tests ;;
    --list) list_only=true ;;
    *)
      echo "usage: $0 [--package | --tests] [--list]" >&2
      exit 2
      ;;
  esac
done

packages=("${run_packages[@]}")
case $purpose in
  package) packages+=("${package_packages[@]}") ;;
  tests) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
# The tests' Node may come from elsewhere with its own npm; Debian's packages
# only when it is absent.
if [ "$purpose" = tests ] && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  # apt's own account goes to a log, shown only when it fails.
  mkdir -p build
  log=build/setup-apt.log
  echo "setup: installing ${missing[*]} (apt's log: $log)"
  # Font packages that index their folder for X after fontconfig has cached
  # it leave the system's font cache out of date, and every program would
  # then keep a cache of its own in the user's home: fc-cache renews it.
  if ! {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" &&
      as_root fc-cache --system-only
  } </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt could not install the packages above" >&2
    exit 1
  fi
fi

[ "$purpose" = tests ] || exit 0

# KDE's description of org.freedesktop.ScreenSaver, which the stand-in of
# KDE's screensaver is held against: one file of Debian's kscreenlocker-dev,
# taken from the package alone (installed, it would bring a hundred packages
# of Qt and KDE).
interfaces=build/interfaces
kde_screensaver=$interfaces/kf5_org.freedesktop.ScreenSaver.xml
if [ ! -f "$kde_screensaver" ]; then
  echo "setup: fetching KDE's screensaver interface"
  download=$(mktemp -d)
  chmod 777 "$download" # apt downloads as its own user where it can
  (cd "$download" && apt-get download -qq kscreenlocker-dev </dev/null)
  mkdir -p "$download/package" "$interfaces"
  dpkg-deb -x "$download"/kscreenlocker-dev_*.deb "$download/package"
  cp "$download/package/usr/share/dbus-1/interfaces/kf5_org.freedesktop.ScreenSaver.xml" \
    "$kde_screensaver"
  rm -rf "$download"
fi

# MATE's screensaver program, and the settings schema of MATE's session
# manager that it reads, taken from the packages alone: installed, they bring
# dbus-x11, through which GLib autolaunches a session bus for a program that
# has none, and so leaves ~/.dbus behind in every test that runs without one.
mate=build/desktops/mate
if [ ! -x "$mate/mate-screensaver" ]; then
  echo "setup: fetching MATE's screensaver"
  download=$(mktemp -d)
  chmod 777 "$download"
  (cd "$download" && apt-get download -qq mate-screensaver mate-session-manager </dev/null)
  mkdir -p "$download/package" "$mate/schemas"
  for package in "$download"/*.deb; do dpkg-deb -x "$package" "$download/package"; done
  cp "$download/package/usr/share/glib-2.0/schemas/org.mate.session.gschema.xml" "$mate/schemas/"
  glib-compile-schemas "$mate/schemas"
  cp "$download/package/usr/bin/mate-screensaver" "$mate/"
  rm -rf "$download"
fi

# Node packages for the tests, pinned by package-lock.json; reinstalled only
# when the lock file changed.
stamp=node_modules/.tovmere-lock.sha256
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
  echo "setup: installing node packages"
  npm ci --no-audit --no-fund --no-update-notifier --loglevel=error </dev/null
  echo "$lock_sum" >"$stamp"
fi
