#!/usr/bin/env bash
# Installs the stand-in runtime library where tovmere.exe looks for the
# WebView2 Runtime, inside a Wine session of cmake/wine-run.sh: in a runtime
# folder named after its version, registered in the runtime's client state
# as its installer registers it, for the machine (HKLM, in the 32-bit view)
# or for the current user (HKCU).
#
#   standin-runtime.sh LIBRARY PARENT VERSION HKLM|HKCU [CLIENT-ID]
#
# puts LIBRARY into PARENT/VERSION/EBWebView/x64/EmbeddedBrowserWebView.dll and
# registers PARENT/VERSION under the client id of its channel: by default the
# WebView2 Runtime's, {F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}; Microsoft Edge
# Beta's, Dev's and Canary's carry the same library. Sourced, it defines
# install_standin_runtime with the same arguments instead.
#
# Sources: the remarks of CreateCoreWebView2EnvironmentWithOptions (channels
# searched WebView2 Runtime, Beta, Dev, Canary; machine-wide before per-user)
# and the channels' update client ids, under which the installers write the
# versioned folder as "EBWebView" (in the 32-bit view of HKLM).
install_standin_runtime() { # library parent version root [client-id]
  local folder=$2/$3 view=() stable='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  local client=${5:-$stable}
  mkdir -p "$folder/EBWebView/x64" &&
    cp "$1" "$folder/EBWebView/x64/EmbeddedBrowserWebView.dll" || return 1
  [ "$4" = HKLM ] && view=(/reg:32)
  timeout 60 wine reg add "$4\\Software\\Microsoft\\EdgeUpdate\\ClientState\\$client" \
    /v EBWebView /d "Z:${folder//\//\\}" /f "${view[@]}" </dev/null >/dev/null 2>&1 || {
    echo "standin-runtime: could not register $folder under $4" >&2
    return 1
  }
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ $# -eq 4 ] || [ $# -eq 5 ] || {
    echo "usage: standin-runtime.sh LIBRARY PARENT VERSION HKLM|HKCU [CLIENT-ID]" >&2
    exit 2
  }
  install_standin_runtime "$@"
fi
