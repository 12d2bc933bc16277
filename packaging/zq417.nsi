; The Windows installer: the window, the command line and the emulator in Program Files, a
; Start-menu shortcut to the window, the folder for the firmware images, an uninstaller. /S installs
; and uninstalls silently. makensis -DVERSAO=... -DORIGEM=... -DIMAGENS=... -DSAIDA=... zq417.nsi
; IMAGENS names the macros InstalaImagens and RemoveImagens, which ./package writes for the
; firmware images the kit brings (none without --firmware).
; A 64-bit installer, as the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "${IMAGENS}"
!define PRODUTO "Atualizador ZQ417"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ417"

Name "${PRODUTO} ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\${PRODUTO}"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"

VIProductVersion "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUTO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador do ${PRODUTO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "Equipe do ${PRODUTO}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${ORIGEM}\zq417-updater.exe"
  File "${ORIGEM}\zq417.exe"
  File "${ORIGEM}\zq417-sim.exe"
  File "${ORIGEM}\LEIA-ME.txt"
  SetOutPath "$INSTDIR\firmware"
  File "${ORIGEM}\firmware\LEIA-ME.txt"
  !insertmacro InstalaImagens
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUTO}.lnk" "$INSTDIR\zq417-updater.exe"
  WriteUninstaller "$INSTDIR\desinstalar.exe"
  WriteRegStr HKLM "${CHAVE}" "DisplayName" "${PRODUTO}"
  WriteRegStr HKLM "${CHAVE}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE}" "DisplayIcon" "$INSTDIR\zq417-updater.exe"
  WriteRegStr HKLM "${CHAVE}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${CHAVE}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${CHAVE}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUTO}.lnk"
  Delete "$INSTDIR\zq417-updater.exe"
  Delete "$INSTDIR\zq417.exe"
  Delete "$INSTDIR\zq417-sim.exe"
  Delete "$INSTDIR\LEIA-ME.txt"
  Delete "$INSTDIR\firmware\LEIA-ME.txt"
  !insertmacro RemoveImagens
  ; Other files the technician put there stay: the folder goes only when empty.
  RMDir "$INSTDIR\firmware"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${CHAVE}"
SectionEnd
