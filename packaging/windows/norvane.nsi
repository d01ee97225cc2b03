; The Windows installer: norvane.exe, the sign-in companion
; norvane-signin.exe and norvane-cli.exe for one user, with no administrator rights, under the
; user's local programs folder.
;   makensis -DVERSION=1.2.3.4 -DEXE=path\to\norvane.exe -DSIGNIN_EXE=path\to\norvane-signin.exe
;            -DCLI_EXE=path\to\norvane-cli.exe
;            -DOUTFILE=setup.exe norvane.nsi
; /S installs (with the Start-menu shortcut) and uninstalls without asking.
; -DTARGET=amd64-unicode makes a 64-bit installer, for machines that cannot
; run 32-bit code; the 32-bit one runs on every Windows.

!ifndef VERSION | EXE | SIGNIN_EXE | CLI_EXE | OUTFILE
  !error "define VERSION, EXE, SIGNIN_EXE, CLI_EXE and OUTFILE"
!endif
!ifndef TARGET
  !define TARGET x86-unicode
!endif

Target ${TARGET}
SetCompressor /SOLID lzma
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh

!define PRODUCT "Norvane"
!define PUBLISHER "Halvorix Audio Software"
!define WEBSITE "https://www.halvorix.example/"
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\${PRODUCT}"
!define DEFAULT_PARENT "$LOCALAPPDATA\Programs"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define SIGNIN_SHORTCUT "$SMPROGRAMS\${PRODUCT} at sign-in.lnk"
; The companion's hidden window, its Run value and its choice.
!define SIGNIN_CLASS "NorvaneSignIn"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define CHOICE_KEY "Software\Halvorix\Norvane"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "${DEFAULT_PARENT}\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

; makensis works in the directory of this script.
!define MUI_ICON "../../res/app-icon.ico"
!define MUI_UNICON "${MUI_ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\norvane.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running norvane.exe or norvane-cli.exe cannot be opened for writing,
; because Windows runs it from its mapped image; it could not be replaced or
; deleted either. So the installed copies are checked before anything is
; written or removed: the user closes the program and retries, or nothing
; changes. Silently the answer is Cancel, and the exit code is 2. (The
; companion is ended instead, by stopSignIn.)
!macro CHECK_NOT_RUNNING un
Function ${un}checkFree
    ; $R0: the file; sets $R1 to 1 when it is there and held.
    StrCpy $R1 0
    IfFileExists "$R0" 0 done
    ClearErrors
    FileOpen $0 "$R0" a
    IfErrors 0 free
    StrCpy $R1 1
    Goto done
    free:
    FileClose $0
    done:
FunctionEnd

Function ${un}checkNotRunning
    retry:
    StrCpy $R0 "$INSTDIR\norvane.exe"
    Call ${un}checkFree
    StrCmp $R1 1 held
    StrCpy $R0 "$INSTDIR\norvane-cli.exe"
    Call ${un}checkFree
    StrCmp $R1 1 held
    Return
    held:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. Close it, then click Retry." /SD IDCANCEL IDRETRY retry
    Abort "${PRODUCT} is running: nothing was changed."
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

; The sign-in companion is asked to end as its Exit does (WM_CLOSE to its
; window), and waited for, a generous while at most, until its file can be
; written: only then can it be replaced or removed.
!macro STOP_SIGNIN un
Function ${un}stopSignIn
    FindWindow $0 "${SIGNIN_CLASS}"
    ${If} $0 <> 0
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=30000
    ${EndIf}
    ${For} $1 1 600
        FindWindow $0 "${SIGNIN_CLASS}"
        ${If} $0 = 0
            ${IfNot} ${FileExists} "$INSTDIR\norvane-signin.exe"
                ${Break}
            ${EndIf}
            ClearErrors
            FileOpen $2 "$INSTDIR\norvane-signin.exe" a
            ${IfNot} ${Errors}
                FileClose $2
                ${Break}
            ${EndIf}
        ${EndIf}
        Sleep 100
    ${Next}
FunctionEnd
!macroend
!insertmacro STOP_SIGNIN ""
!insertmacro STOP_SIGNIN "un."

Section "${PRODUCT}" SecProgram
    SectionIn RO
    Call checkNotRunning
    ; An upgrade: the companion ends for its file to be replaced, and is
    ; started again below if the user has it start at sign-in; the choice
    ; and the Run value stay as they were.
    Call stopSignIn
    SetOutPath "$INSTDIR"
    File "/oname=norvane.exe" "${EXE}"
    File "/oname=norvane-signin.exe" "${SIGNIN_EXE}"
    File "/oname=norvane-cli.exe" "${CLI_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\norvane.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    ; Run in place (_?=), the uninstaller's exit code is its outcome: without
    ; it, NSIS starts a copy in Temp and returns 0 at once.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of installed programs shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "Norvane"
    ${IfNot} ${Errors}
        Exec '"$INSTDIR\norvane-signin.exe"'
    ${EndIf}
SectionEnd

Section "Start menu shortcuts" SecShortcut
    CreateShortcut "${SHORTCUT}" "$INSTDIR\norvane.exe"
    CreateShortcut "${SIGNIN_SHORTCUT}" "$INSTDIR\norvane-signin.exe"
SectionEnd

Section "Uninstall"
    Call un.checkNotRunning
    Call un.stopSignIn
    Delete "${SHORTCUT}"
    Delete "${SIGNIN_SHORTCUT}"
    Delete "$INSTDIR\norvane.exe"
    Delete "$INSTDIR\norvane-signin.exe"
    Delete "$INSTDIR\norvane-cli.exe"
    ; Run in place (_?=), this program is uninstall.exe and cannot remove
    ; it: NSIS holds its own file open without delete sharing, so it can be
    ; neither deleted nor renamed. Having checked and removed the rest, it
    ; hands the end to a copy of itself in Temp, where NSIS leaves its own
    ; copies too (deleted at restart where Windows lets it).
    ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
        ${If} ${FileExists} "$INSTDIR\norvane.exe"
        ${OrIf} ${FileExists} "$INSTDIR\norvane-signin.exe"
        ${OrIf} ${FileExists} "$INSTDIR\norvane-cli.exe"
            Abort "${PRODUCT} could not be removed from $INSTDIR."
        ${EndIf}
        GetTempFileName $0
        CopyFiles /SILENT "$EXEPATH" $0
        Exec '"$0" /S _?=$INSTDIR'
        Return
    ${EndIf}
    ; A copy: running, it can only be deleted at restart; uninstall.exe is
    ; free once the program that started this copy has ended.
    Delete /REBOOTOK "$EXEPATH"
    ${For} $1 1 600
        Delete "$INSTDIR\uninstall.exe"
        ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
            ${Break}
        ${EndIf}
        Sleep 100
    ${Next}
    ; The working folder would keep $INSTDIR from being removed.
    SetOutPath "$TEMP"
    RMDir "$INSTDIR"
    ; The programs folder may have been made for us; RMDir keeps it unless empty.
    ${If} "$INSTDIR" == "${DEFAULT_PARENT}\${PRODUCT}"
        RMDir "${DEFAULT_PARENT}"
    ${EndIf}
    ; Never an entry gone with our files left: it stays, to uninstall again.
    ${If} ${FileExists} "$INSTDIR\norvane.exe"
    ${OrIf} ${FileExists} "$INSTDIR\norvane-signin.exe"
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        Abort "Some files of ${PRODUCT} could not be removed from $INSTDIR."
    ${EndIf}
    ; Nothing is started at sign-in any more, and the choice goes with it.
    DeleteRegValue HKCU "${RUN_KEY}" "Norvane"
    DeleteRegKey HKCU "${CHOICE_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Halvorix"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Likewise the per-user list of installed programs.
    DeleteRegKey /ifempty HKCU "${UNINSTALL_LIST}"
SectionEnd
