; The Windows installer: norvane.exe for one user, with no administrator
; rights, under the user's local programs folder.
;   makensis -DVERSION=1.2.3.4 -DEXE=path\to\norvane.exe -DOUTFILE=setup.exe norvane.nsi
; /S installs (with the Start-menu shortcut) and uninstalls without asking.
; -DTARGET=amd64-unicode makes a 64-bit installer, for machines that cannot
; run 32-bit code; the 32-bit one runs on every Windows.

!ifndef VERSION | EXE | OUTFILE
  !error "define VERSION, EXE and OUTFILE"
!endif
!ifndef TARGET
  !define TARGET x86-unicode
!endif

Target ${TARGET}
SetCompressor /SOLID lzma
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Norvane"
!define PUBLISHER "Halvorix Audio Software"
!define WEBSITE "https://www.halvorix.example/"
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\${PRODUCT}"
!define DEFAULT_PARENT "$LOCALAPPDATA\Programs"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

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

; A running norvane.exe cannot be opened for writing, because Windows runs it
; from its mapped image; it could not be replaced or deleted either. So the
; installed copy is checked before anything is written or removed: the user
; closes it and retries, or nothing changes. Silently the answer is Cancel, and
; the exit code is 2.
!macro CHECK_NOT_RUNNING un
Function ${un}checkNotRunning
    retry:
    IfFileExists "$INSTDIR\norvane.exe" 0 done
    ClearErrors
    FileOpen $0 "$INSTDIR\norvane.exe" a
    IfErrors 0 free
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. Close it, then click Retry." /SD IDCANCEL IDRETRY retry
    Abort "${PRODUCT} is running: nothing was changed."
    free:
    FileClose $0
    done:
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

Section "${PRODUCT}" SecProgram
    SectionIn RO
    Call checkNotRunning
    SetOutPath "$INSTDIR"
    File "/oname=norvane.exe" "${EXE}"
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
SectionEnd

Section "Start menu shortcut" SecShortcut
    CreateShortcut "${SHORTCUT}" "$INSTDIR\norvane.exe"
SectionEnd

Section "Uninstall"
    Call un.checkNotRunning
    Delete "${SHORTCUT}"
    Delete "$INSTDIR\norvane.exe"
    ; Run in place (_?=), this program is uninstall.exe and cannot remove
    ; it: NSIS holds its own file open without delete sharing, so it can be
    ; neither deleted nor renamed. Having checked and removed the rest, it
    ; hands the end to a copy of itself in Temp, where NSIS leaves its own
    ; copies too (deleted at restart where Windows lets it).
    ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
        ${If} ${FileExists} "$INSTDIR\norvane.exe"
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
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        Abort "Some files of ${PRODUCT} could not be removed from $INSTDIR."
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Likewise the per-user list of installed programs.
    DeleteRegKey /ifempty HKCU "${UNINSTALL_LIST}"
SectionEnd
