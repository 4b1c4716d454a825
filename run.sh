#!/usr/bin/env bash
# Builds tovmere and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
echo "The joined page: $PWD/build/linux/page/tovmere.html"
