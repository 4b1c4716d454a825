#!/usr/bin/env bash
# Builds tovmere and starts it: the Linux window (GTK + WebKitGTK). Safe to run
# again: setup and the build only do what is missing or out of date.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
exec build/linux/host/tovmere
