; The WebView2 Runtime, looked for as tovmere.exe looks for it when it starts,
; so that the setup can tell a user who lacks it before the program does.
;
;   Call tovmere.FindWebViewRuntime
;   Pop $0 ; "1" when a supported runtime is installed, else "0"
;
; The runtime's installer records its versioned folder in the value EBWebView
; of its client state key, in the 32-bit registry view, for the machine or for
; one user. A folder counts when its last component is a version no older than
; TOVMERE_OLDEST_RUNTIME (four whole numbers joined by dots) and it holds the
; client library of 64-bit processes. The machine's entry is tried first, and
; the user's when the machine's does not count.

!include LogicLib.nsh

!ifndef TOVMERE_OLDEST_RUNTIME
  !error "define TOVMERE_OLDEST_RUNTIME, the oldest runtime version tovmere.exe accepts"
!endif
!searchparse /noerrors "${TOVMERE_OLDEST_RUNTIME}" "" TOVMERE_OLDEST_1 "." TOVMERE_OLDEST_2 "." TOVMERE_OLDEST_3 "." TOVMERE_OLDEST_4
!ifndef TOVMERE_OLDEST_4
  !error "TOVMERE_OLDEST_RUNTIME is not four numbers: ${TOVMERE_OLDEST_RUNTIME}"
!endif

!define TOVMERE_RUNTIME_KEY "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define TOVMERE_RUNTIME_LIBRARY "EBWebView\x64\EmbeddedBrowserWebView.dll"

; Pops a version text, pushes "1" when it is four whole numbers joined by
; dots that, compared number by number, are no older than
; TOVMERE_OLDEST_RUNTIME; anything malformed pushes "0".
Function tovmere.IsSupportedRuntimeVersion
  Exch $0 ; the text
  Push $1 ; position in it
  Push $2 ; the character there
  Push $3 ; digits of the number being read
  Push $4 ; numbers read so far, -1 once the text is malformed
  Push $5 ; verdict: empty while equal to the oldest so far, then 1 or 0
  Push $6 ; the oldest version's number at the same place
  Push $7 ; scratch
  StrCpy $1 0
  StrCpy $3 ""
  StrCpy $4 0
  StrCpy $5 ""
  ${Do}
    StrCpy $2 $0 1 $1
    IntOp $1 $1 + 1
    ${If} $2 == "."
    ${OrIf} $2 == ""
      ${If} $3 == ""
      ${OrIf} $4 >= 4
        StrCpy $4 -1
        ${ExitDo}
      ${EndIf}
      ; Leading zeros say nothing; a number of more than nine digits is
      ; beyond every oldest number and beyond what IntCmp compares.
      ${DoWhile} $3 != "0"
        StrCpy $7 $3 1
        ${IfThen} $7 != "0" ${|} ${ExitDo} ${|}
        StrCpy $3 $3 "" 1
      ${Loop}
      ${Switch} $4
        ${Case} 0
          StrCpy $6 ${TOVMERE_OLDEST_1}
          ${Break}
        ${Case} 1
          StrCpy $6 ${TOVMERE_OLDEST_2}
          ${Break}
        ${Case} 2
          StrCpy $6 ${TOVMERE_OLDEST_3}
          ${Break}
        ${Default}
          StrCpy $6 ${TOVMERE_OLDEST_4}
      ${EndSwitch}
      ${If} $5 == ""
        StrLen $7 $3
        ${If} $7 > 9
          StrCpy $5 1
        ${ElseIf} $3 > $6
          StrCpy $5 1
        ${ElseIf} $3 < $6
          StrCpy $5 0
        ${EndIf}
      ${EndIf}
      IntOp $4 $4 + 1
      StrCpy $3 ""
      ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    ${Else}
      ; A digit is the one character that reads back as itself as a number.
      IntOp $7 $2 + 0
      ${If} $7 != $2
        StrCpy $4 -1
        ${ExitDo}
      ${EndIf}
      StrCpy $3 "$3$2"
    ${EndIf}
  ${Loop}
  ${If} $4 != 4
    StrCpy $0 0
  ${ElseIf} $5 == ""
    StrCpy $0 1 ; the oldest version itself
  ${Else}
    StrCpy $0 $5
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pops a runtime folder as the registry names it, pushes "1" when it holds a
; supported runtime, else "0".
Function tovmere.IsRuntimeFolder
  Exch $0 ; the folder
  Push $1 ; position
  Push $2 ; scratch
  ; Trailing separators name the same folder.
  ${Do}
    StrCpy $2 $0 1 -1
    ${If} $2 != "\"
    ${AndIf} $2 != "/"
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  ; Its last component is the version.
  StrLen $1 $0
  ${Do}
    IntOp $1 $1 - 1
    ${IfThen} $1 < 0 ${|} ${ExitDo} ${|}
    StrCpy $2 $0 1 $1
    ${If} $2 == "\"
    ${OrIf} $2 == "/"
      ${ExitDo}
    ${EndIf}
  ${Loop}
  IntOp $1 $1 + 1
  StrCpy $2 $0 "" $1
  Push $2
  Call tovmere.IsSupportedRuntimeVersion
  Pop $2
  ${If} $2 == 1
    ; The library must be a file: a folder of that name does not count.
    StrCpy $0 "$0\${TOVMERE_RUNTIME_LIBRARY}"
    ${IfNot} ${FileExists} "$0"
    ${OrIf} ${FileExists} "$0\*.*"
      StrCpy $2 0
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function tovmere.FindWebViewRuntime
  Push $0
  Push $1
  SetRegView 32
  ReadRegStr $0 HKLM "${TOVMERE_RUNTIME_KEY}" "EBWebView"
  Push $0
  Call tovmere.IsRuntimeFolder
  Pop $1
  ${If} $1 != 1
    ReadRegStr $0 HKCU "${TOVMERE_RUNTIME_KEY}" "EBWebView"
    Push $0
    Call tovmere.IsRuntimeFolder
    Pop $1
  ${EndIf}
  SetRegView default
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd
