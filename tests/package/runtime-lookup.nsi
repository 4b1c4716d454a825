; The setup's WebView2 Runtime lookup on its own: a silent program whose exit
; status is the answer, 10 when a supported runtime is found and 20 when not.
; Built by setup-runtime-lookup.test.mjs with makensis -DOUT_FILE=...
; -DTOVMERE_OLDEST_RUNTIME=... and the setup's include folder added.
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUT_FILE}"

!include LogicLib.nsh
!include webview-runtime.nsh

Function .onInit
  Call tovmere.FindWebViewRuntime
  Pop $0
  ${If} $0 == 1
    SetErrorLevel 10
  ${Else}
    SetErrorLevel 20
  ${EndIf}
  Quit
FunctionEnd

Section
SectionEnd
