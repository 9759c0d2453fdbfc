#!/usr/bin/env bash
# quillo.exe under wine on an X server of its own, against the (Linux) demo
# tracking service on loopback, as a seller runs it:
#   quillo_exe_e2e.sh portable|installed <build-win> <demo-service> <artefacts>
# portable:  the portable zip unpacked into a folder with a Chinese name; the
#            data (dat.dat, softset.ini) lives beside quillo.exe.
# installed: the setup program run silently (/S) installs for the user into
#            %LOCALAPPDATA%\Programs\Quillo; the data lives in %APPDATA%\Quillo;
#            the uninstaller (/S) removes the program and leaves the data.
# Both: the demo numbers are queried (F5) and the rows fill with the status
# colours, the global hotkey Ctrl+Alt+Z hides and shows the window, the close
# request saves dat.dat (GBK, CR LF) and ends the program.
set -uo pipefail
mode=$1 build=$2 demo_service=$3 artefacts=$4
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillo-e2e.XXXXXX")
export QUILLO_WINE_PREFIX="$tmp/prefix" QUILLO_WINE_BARE=1
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run() { "$build/wine-run.sh" "$@"; }
fail() { echo "FAIL: $*" >&2; echo "windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr "\n" "|")" >&2; import -window root "$artefacts/windows_${mode}_e2e.png" 2>/dev/null; exit 1; }
service_pid=""
xvfb_pid=""
cleanup() {
  WINEPREFIX="$QUILLO_WINE_PREFIX" "$wineserver" -k >/dev/null 2>&1
  WINEPREFIX="$QUILLO_WINE_PREFIX" "$wineserver" -w >/dev/null 2>&1
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$artefacts"

# An X server of its own (wine draws through X11), on a display of its range.
for display in $(seq 420 460); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  kill -0 "$xvfb_pid" 2>/dev/null && break
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || fail "no X server"
export DISPLAY=":$display"

"$demo_service" --port 0 >"$tmp/service.log" 2>&1 &
service_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n '1s/^port \([0-9][0-9]*\)$/\1/p' "$tmp/service.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the demo service did not start"

# The profile (made by the first wine call), and where the data goes.
run cmd /c exit 0 >/dev/null 2>&1
profile="$QUILLO_WINE_PREFIX/drive_c/users/$(id -un)"
case "$mode" in
  portable)
    program_dir="$tmp/卖家 工具/Quillo"
    mkdir -p "$(dirname "$program_dir")"
    (cd "$(dirname "$program_dir")" && python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(".")' \
       "$build/Quillo-$version-portable.zip") || fail "unzip"
    data_dir="$program_dir"
    ;;
  installed)
    run "$build/Quillo-$version-setup.exe" /S || fail "the setup program failed"
    program_dir="$profile/AppData/Local/Programs/Quillo"
    [ -f "$program_dir/quillo.exe" ] || fail "no quillo.exe in $program_dir"
    [ -f "$program_dir/uninstall.exe" ] || fail "no uninstaller"
    run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillo' /v UninstallString \
      >"$tmp/reg.txt" 2>&1 || fail "not in the apps list: $(cat "$tmp/reg.txt")"
    ls "$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillo/"*.lnk >/dev/null 2>&1 ||
      fail "no Start-menu entry"
    data_dir="$profile/AppData/Roaming/Quillo"
    mkdir -p "$data_dir"
    ;;
esac

printf '[service_host]\r\nservice_host=127.0.0.1:%s\r\n[service_sign]\r\nservice_sign=0123456789ABCDEF0123456789ABCDEF\r\n[service_login]\r\nservice_login=13800138000\r\n' \
  "$port" >"$data_dir/softset.ini"
"$demo_service" --demo-numbers | sed 's/$/\&\r/' >"$data_dir/dat.dat"
expected=$(od -An -tx1 "$data_dir/dat.dat" | tr -d ' \n')
numbers=$(grep -c . "$data_dir/dat.dat")

(cd "$program_dir" && run "$program_dir/quillo.exe" >"$tmp/quillo.log" 2>&1; echo $? >"$tmp/quillo.rc") &

window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name "Quillo快递批量查询助手" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
xdotool windowfocus --sync "$window" 2>/dev/null
sleep 1
xdotool key --window "$window" F5

# The rows fill: blue (signed for) and red pixels in the list.
shot="$artefacts/windows_${mode}_e2e.png"
count() { convert "$shot" -fuzz 25% -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h)]' info: 2>/dev/null; }
blue=0 red=0
for second in $(seq 240); do
  sleep 1
  # F5 does nothing while "查一下" is off (the start-up still loading the
  # list): asked again until the rows show colours.
  if [ $((second % 5)) = 0 ] && [ "${blue:-0}" -le 20 ]; then
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key --window "$window" F5
  fi
  import -window root "$shot" 2>/dev/null || continue
  blue=$(count 'rgb(0,0,255)'); red=$(count 'rgb(255,0,0)')
  [ "${blue:-0}" -gt 20 ] && [ "${red:-0}" -gt 20 ] && break
done
[ "${blue:-0}" -gt 20 ] && [ "${red:-0}" -gt 20 ] || fail "the rows did not fill (blue $blue, red $red)"

# The global hotkey hides the window and shows it again.
visible() { xdotool search --onlyvisible --name "Quillo快递批量查询助手" >/dev/null 2>&1; }
xdotool key ctrl+alt+z
for _ in $(seq 50); do visible || break; sleep 0.1; done
visible && fail "Ctrl+Alt+Z did not hide the window"
# Wine hands a RegisterHotKey combination to the program only while a wine
# window has the X focus (on Windows it is system-wide): wine's own tray
# window (there is no other tray here), or the float window, takes it.
other=$(xdotool search --onlyvisible --name '^(Wine System Tray|FloatWindow)$' 2>/dev/null | head -n 1)
[ -n "$other" ] || fail "no other wine window while the main window is hidden"
xdotool windowfocus --sync "$other" 2>/dev/null
xdotool key ctrl+alt+z
for _ in $(seq 50); do visible && break; sleep 0.1; done
visible || fail "Ctrl+Alt+Z did not show the window again"

# The close request (WM_CLOSE) saves and ends the program.
run taskkill /im quillo.exe >/dev/null 2>&1
for _ in $(seq 300); do [ -f "$tmp/quillo.rc" ] && break; sleep 0.1; done
[ -f "$tmp/quillo.rc" ] || fail "the program did not end on the close request"
[ "$(cat "$tmp/quillo.rc")" = 0 ] || fail "exit code $(cat "$tmp/quillo.rc")"
saved=$(od -An -tx1 "$data_dir/dat.dat" | tr -d ' \n')
[ "$saved" = "$expected" ] || fail "dat.dat changed: $(head -c 200 "$data_dir/dat.dat" | od -c | head)"
[ "$(grep -c $'\r$' "$data_dir/dat.dat")" = "$numbers" ] || fail "dat.dat lines do not end in CR LF"
if [ "$mode" = installed ]; then
  [ -e "$program_dir/dat.dat" ] && fail "the installed program wrote dat.dat beside itself"
  # Silent uninstall, run in place (_?=) so it ends before we look.
  run "$program_dir/uninstall.exe" /S "_?=$(echo "Z:$program_dir" | tr / '\\')" || fail "the uninstaller failed"
  [ -e "$program_dir/quillo.exe" ] && fail "quillo.exe is still installed"
  run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillo' >/dev/null 2>&1 &&
    fail "still in the apps list"
  [ -f "$data_dir/dat.dat" ] || fail "the uninstaller removed the data folder"
fi
echo "PASS: $mode ($numbers numbers, blue $blue, red $red)"
