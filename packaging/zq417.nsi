; The Windows installer: the window, the command line and the emulator in Program Files with the
; technician's guide (LEIA-ME.txt) and the schema of the command line's JSON, a Start-menu shortcut
; to the window, the folder for the firmware images, an uninstaller, and an entry in the system's
; list of installed programs. /S installs and uninstalls silently.
; makensis -INPUTCHARSET UTF8 -DVERSAO=... -DORIGEM=... -DIMAGENS=... -DSAIDA=... [-DASSINA=...]
;   zq417.nsi
; IMAGENS names the macros InstalaImagens and RemoveImagens, which ./package writes for the
; firmware images the kit brings (none without --firmware).
; A 64-bit installer, as the programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "${IMAGENS}"
!define PRODUTO "Atualizador ZQ417"
!define EDITOR "Equipe do ${PRODUTO}"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ417"

Name "${PRODUTO} ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\${PRODUTO}"
; A reinstall or an upgrade goes where the installed one is, and finds the technician's images
; there; /D= still chooses another folder.
InstallDirRegKey HKLM "${CHAVE}" "InstallLocation"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"

!ifdef ASSINA
  ; The installer and the uninstaller are signed as makensis writes them; "= 0": a signature
  ; that fails fails the build.
  !finalize '"${ASSINA}" "%1"' = 0
  !uninstfinalize '"${ASSINA}" "%1"' = 0
!endif

VIProductVersion "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUTO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador do ${PRODUTO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "${EDITOR}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "${EDITOR}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Windows refuses to write a program's file while the program runs: with $R0 naming one of the
; installed programs, the file is opened for writing first, and while that fails the technician is
; asked to close it. Cancelling (the answer of a silent install) ends the install with exit code 2
; before anything was replaced.
Function ConfereFechado
  IfFileExists "$INSTDIR\$R0" 0 fechado
  tenta:
    ClearErrors
    FileOpen $R1 "$INSTDIR\$R0" a
    IfErrors 0 livre
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "O ${PRODUTO} está aberto ($R0) e não pode ser substituído.$\r$\n$\r$\nFeche-o e clique em Repetir, ou clique em Cancelar para instalar depois." \
      /SD IDCANCEL IDRETRY tenta
    SetErrorLevel 2
    Abort "Instalação cancelada: $R0 está aberto."
  livre:
    FileClose $R1
  fechado:
FunctionEnd

Section "" Programas
  SetRegView 64
  SetShellVarContext all
  StrCpy $R0 "zq417-updater.exe"
  Call ConfereFechado
  StrCpy $R0 "zq417.exe"
  Call ConfereFechado
  StrCpy $R0 "zq417-sim.exe"
  Call ConfereFechado
  SetOutPath "$INSTDIR"
  File "${ORIGEM}\zq417-updater.exe"
  File "${ORIGEM}\zq417.exe"
  File "${ORIGEM}\zq417-sim.exe"
  File "${ORIGEM}\LEIA-ME.txt"
  File "${ORIGEM}\zq417.schema.json"
  SetOutPath "$INSTDIR\firmware"
  File "${ORIGEM}\firmware\LEIA-ME.txt"
  ; The images the kit brings go to the folder of all users (C:\ProgramData\ZQ417\firmware),
  ; which the search looks at after the technician's own: a newer image the technician adds to
  ; %LOCALAPPDATA%\ZQ417\firmware wins over them.
  SetOutPath "$APPDATA\ZQ417\firmware"
  !insertmacro InstalaImagens
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUTO}.lnk" "$INSTDIR\zq417-updater.exe"
  WriteUninstaller "$INSTDIR\desinstalar.exe"
  WriteRegStr HKLM "${CHAVE}" "DisplayName" "${PRODUTO}"
  WriteRegStr HKLM "${CHAVE}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE}" "Publisher" "${EDITOR}"
  WriteRegStr HKLM "${CHAVE}" "DisplayIcon" "$INSTDIR\zq417-updater.exe,0"
  WriteRegStr HKLM "${CHAVE}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${CHAVE}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${CHAVE}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE}" "NoRepair" 1
  ; In KiB, as the list of installed programs shows it: the files this section installs.
  SectionGetSize ${Programas} $0
  WriteRegDWORD HKLM "${CHAVE}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUTO}.lnk"
  Delete "$INSTDIR\zq417-updater.exe"
  Delete "$INSTDIR\zq417.exe"
  Delete "$INSTDIR\zq417-sim.exe"
  Delete "$INSTDIR\LEIA-ME.txt"
  Delete "$INSTDIR\zq417.schema.json"
  Delete "$INSTDIR\firmware\LEIA-ME.txt"
  !insertmacro RemoveImagens
  ; Other files the technician put there stay: a folder goes only when empty.
  RMDir "$APPDATA\ZQ417\firmware"
  RMDir "$APPDATA\ZQ417"
  RMDir "$INSTDIR\firmware"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${CHAVE}"
SectionEnd
