; The game's 64-bit Windows installer (NSIS): the game and its licences under Program Files,
; a Start-menu entry, an uninstaller and its entry in the system's list of programs.
; Built by scripts/package-windows.sh, which defines VERSION, STAGE (the files) and OUTFILE.
Target amd64-unicode
!include "x64.nsh"

Name "ZEPHORANDULE"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ZEPHORANDULE"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${STAGE}\zephorandule.ico"
UninstallIcon "${STAGE}\zephorandule.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "ZEPHORANDULE"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "ZEPHORANDULE installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "the ZEPHORANDULE developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEPHORANDULE"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "ZEPHORANDULE needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "ZEPHORANDULE"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\zephorandule.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\ZEPHORANDULE.lnk" "$INSTDIR\zephorandule.exe" "" "$INSTDIR\zephorandule.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ZEPHORANDULE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the ZEPHORANDULE developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zephorandule.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Everything the installer put there goes; the players' own settings and screenshots stay.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\ZEPHORANDULE.lnk"
  Delete "$INSTDIR\zephorandule.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
