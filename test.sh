#!/usr/bin/env bash
# Builds everything and runs every test suite through CTest: the Linux build
# (page, host logic, Linux window, install layout and packages) and the
# cross-built Windows executable under Wine, which then goes into its zip.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --tests
cmake --workflow --preset linux
cmake --workflow --preset windows
