#!/usr/bin/env bash
# Builds tovmere and starts it: the Linux window (GTK + WebKitGTK). Installs
# and builds only what the program needs, not the tests (./test.sh does those).
# Safe to run again: setup and the build only do what is missing or out of date.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset linux-package >/dev/null
cmake --build --preset linux-package
exec build/linux-package/host/tovmere
