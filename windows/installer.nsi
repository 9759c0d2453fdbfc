; The Quillo setup program: makensis -DVERSION=<v> -DSTAGE=<folder> -DOUTFILE=<exe> installer.nsi
; STAGE holds what the portable zip holds (quillo.exe, its DLLs and plugins).
; Installs for the current user without administrator rights into
; %LOCALAPPDATA%\Programs\Quillo; /ALLUSERS (run as administrator) installs
; for every user into Program Files. The data folder (%APPDATA%\Quillo) is
; never touched by an update, and by the uninstaller only when asked
; (a question, or /PURGE with /S).
Unicode true
; 64-bit stubs: a Windows x64 program, and the setup program runs where quillo.exe does.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define APPNAME "Quillo"
!define DISPLAYNAME "Quillo快递批量查询助手"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillo"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${DISPLAYNAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillo"
BrandingText "Quillo ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "Quillo"
VIAddVersionKey /LANG=2052 "FileDescription" "Quillo 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Quillo"

Var AllUsers

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillo.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!macro SetContext
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_ICONSTOP "为所有用户安装需要以管理员身份运行安装程序。" /SD IDOK
      Abort
    ${EndIf}
    StrCpy $AllUsers 1
    StrCpy $INSTDIR "$PROGRAMFILES64\Quillo"
  ${EndIf}
  !insertmacro SetContext
FunctionEnd

Section "Quillo（必需）" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; A running copy holds its files: ask it to end first is the user's part;
  ; files in use are replaced at the next start of Windows.
  SetOverwrite on
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Quillo"
  CreateShortcut "$SMPROGRAMS\Quillo\${DISPLAYNAME}.lnk" "$INSTDIR\quillo.exe"
  CreateShortcut "$SMPROGRAMS\Quillo\卸载 Quillo.lnk" "$INSTDIR\uninstall.exe"
  ${GetSize} "$INSTDIR" "/S=0K" $R1 $R2 $R3
  IntFmt $R1 "0x%08X" $R1
  ${If} $AllUsers == 1
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${DISPLAYNAME}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "Quillo"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\quillo.exe"
    WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /ALLUSERS'
    WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /ALLUSERS /S'
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" $R1
  ${Else}
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${DISPLAYNAME}"
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "Quillo"
    WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\quillo.exe"
    WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" $R1
  ${EndIf}
SectionEnd

Section /o "桌面快捷方式" SecDesktop
  CreateShortcut "$DESKTOP\${DISPLAYNAME}.lnk" "$INSTDIR\quillo.exe"
SectionEnd

LangString DESC_SecMain ${LANG_SIMPCHINESE} "程序文件、开始菜单项和卸载程序。"
LangString DESC_SecDesktop ${LANG_SIMPCHINESE} "在桌面上放一个 Quillo 的快捷方式。"
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_SecMain)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} $(DESC_SecDesktop)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetRegView 64
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  !insertmacro SetContext
FunctionEnd

Section "Uninstall"
  ; The program's files, and nothing else of that folder.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\quillo.exe"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Quillo\${DISPLAYNAME}.lnk"
  Delete "$SMPROGRAMS\Quillo\卸载 Quillo.lnk"
  RMDir "$SMPROGRAMS\Quillo"
  Delete "$DESKTOP\${DISPLAYNAME}.lnk"
  ${If} $AllUsers == 1
    DeleteRegKey HKLM "${UNINSTKEY}"
  ${Else}
    DeleteRegKey HKCU "${UNINSTKEY}"
  ${EndIf}
  ; "开机自动启动" would start a program that is gone.
  DeleteRegValue HKCU "${RUNKEY}" "Quillo"
  ; The user's data (dat.dat, softset.ini, the results) stays unless asked.
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  StrCpy $R2 0
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    StrCpy $R2 1
  ${EndIf}
  ${If} $R2 == 0
  ${AndIfNot} ${Silent}
  ${AndIf} ${FileExists} "$APPDATA\Quillo\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "是否同时删除数据文件夹 $APPDATA\Quillo（单号列表、设置和查询记录）？" /SD IDNO IDNO +2
    StrCpy $R2 1
  ${EndIf}
  ${If} $R2 == 1
    RMDir /r "$APPDATA\Quillo"
  ${EndIf}
SectionEnd
