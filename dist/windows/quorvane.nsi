; quorvane's Windows installer. makensis gets from scripts/windows/package.sh:
;   VERSION  (1.4.0.0), SOURCE (the folder of the files to install), OUTFILE,
;   SIGN     (optional: a command that signs the file given as %1, run on the uninstaller and the installer)
;   COMPRESSOR (optional, default "/SOLID lzma": the smallest download; the tests' throw-away setups
;            take zlib, which packs in a sixth of the time)
; Per user by default into the user's programs folder; /ALLUSERS installs for all users (run it elevated).
; /S installs silently, /D=FOLDER chooses the folder. Installing over an older version replaces it.
; 64-bit, as the programs are (and as a 64-bit-only wine runs it).
Target amd64-unicode
!ifndef COMPRESSOR
    !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define APP "quorvane"
!define PUBLISHER "quorvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN
!uninstfinalize '${SIGN}'
!finalize '${SIGN}'
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers

Function .onInit
    StrCpy $AllUsers 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        UserInfo::GetAccountType
        Pop $R2
        ${If} $R2 != "admin"
            MessageBox MB_ICONSTOP "An installation for all users needs an administrator: run the installer elevated." /SD IDOK
            SetErrorLevel 5
            Quit
        ${EndIf}
        StrCpy $AllUsers 1
        SetShellVarContext all
        StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${EndIf}
    ; An earlier installation's folder, unless /D chose one (NSIS sets $INSTDIR from /D before this).
    ReadRegStr $R3 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${GetOptions} $R0 "/D=" $R4
    ${If} ${Errors}
    ${AndIf} $R3 != ""
        StrCpy $INSTDIR $R3
    ${EndIf}
FunctionEnd

Section "quorvane"
    ; fetchwick starts this setup and ends: wait (up to ten seconds) until its file can be replaced.
    ${If} ${FileExists} "$INSTDIR\fetchwick.exe"
        StrCpy $R6 0
        ${DoWhile} $R6 < 50
            ClearErrors
            FileOpen $R7 "$INSTDIR\fetchwick.exe" a
            ${IfNot} ${Errors}
                FileClose $R7
                ${Break}
            ${EndIf}
            Sleep 200
            IntOp $R6 $R6 + 1
        ${Loop}
    ${EndIf}
    SetOutPath "$INSTDIR"
    File "${SOURCE}\quorvane.exe"
    File "${SOURCE}\fetchwick.exe"
    File "${SOURCE}\fetchwick_bootstrap.json"
    File "${SOURCE}\quorvane_config.json"
    SetOutPath "$INSTDIR\languages"
    File "${SOURCE}\languages\*.*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\quorvane.exe"

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ; SHCTX: the machine's key for all users, else the user's.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvane.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    ${If} $AllUsers == 1
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /ALLUSERS'
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /ALLUSERS /S'
    ${Else}
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
        WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    ${EndIf}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        SetShellVarContext all
    ${EndIf}
FunctionEnd

; The program's own files only: the user's settings (in the application-data folder) stay.
Section "Uninstall"
    Delete "$INSTDIR\quorvane.exe"
    Delete "$INSTDIR\fetchwick.exe"
    Delete "$INSTDIR\fetchwick_bootstrap.json"
    Delete "$INSTDIR\quorvane_config.json"
    Delete "$INSTDIR\languages\*.po"
    Delete "$INSTDIR\languages\*.mo"
    RMDir "$INSTDIR\languages"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
