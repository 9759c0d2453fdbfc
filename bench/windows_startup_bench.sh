#!/usr/bin/env bash
# Start-up of the portable quillo.exe under wine on an X server of its own:
# the time from the start to the window on screen, with no numbers and with
# 100 000 numbers in dat.dat, three starts each (the median counts), and
# their ratio. After each start the window is closed and dat.dat must hold
# every number again: a start that dropped rows measured nothing.
#   windows_startup_bench.sh <build-win> [numbers]
set -uo pipefail
build=$(cd "$1" && pwd) count=${2:-100000}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillo-startup.XXXXXX")
export QUILLO_WINE_PREFIX="$tmp/prefix" QUILLO_WINE_BARE=1 WINEDEBUG=-all
xvfb_pid=""
cleanup() {
  WINEPREFIX="$QUILLO_WINE_PREFIX" /usr/lib/wine/wineserver -k >/dev/null 2>&1
  WINEPREFIX="$QUILLO_WINE_PREFIX" /usr/lib/wine/wineserver -w >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
for display in $(seq 470 500); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  kill -0 "$xvfb_pid" 2>/dev/null && break
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "no X server" >&2; exit 1; }
export DISPLAY=":$display"
mkdir -p "$tmp/app"
(cd "$tmp/app" && python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(".")' \
   "$build/Quillo-$version-portable.zip")
dir="$tmp/app/Quillo"
"$build/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1  # the profile, made before the clock runs

# One start: prints the seconds to the window; checks the numbers it saved.
start_once() {
  local numbers=$1
  if [ "$numbers" -gt 0 ]; then
    awk -v n="$numbers" 'BEGIN { for (i = 0; i < n; i++) printf "YT%013d&\r\n", i }' >"$dir/dat.dat"
  else
    rm -f "$dir/dat.dat"
  fi
  rm -f "$tmp/rc"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$dir" && "$build/wine-run.sh" "$dir/quillo.exe" >/dev/null 2>&1; echo $? >"$tmp/rc") &
  for _ in $(seq 1200); do
    xdotool search --onlyvisible --name "Quillo快递批量查询助手" >/dev/null 2>&1 && break
    sleep 0.05
  done
  t1=$(date +%s.%N)
  xdotool search --onlyvisible --name "Quillo快递批量查询助手" >/dev/null 2>&1 || { echo "no window" >&2; return 1; }
  "$build/wine-run.sh" taskkill /im quillo.exe >/dev/null 2>&1
  for _ in $(seq 600); do [ -f "$tmp/rc" ] && break; sleep 0.1; done
  local saved=0
  [ -f "$dir/dat.dat" ] && saved=$(grep -c . "$dir/dat.dat")
  [ "$saved" -eq "$numbers" ] || { echo "dat.dat holds $saved of $numbers numbers" >&2; return 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }'
}

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
empty=() full=()
for _ in 1 2 3; do
  e=$(start_once 0) || exit 1
  f=$(start_once "$count") || exit 1
  empty+=("$e") full+=("$f")
done
me=$(median "${empty[@]}") mf=$(median "${full[@]}")
printf 'start-up, no numbers:      %s s (%s)\n' "$me" "${empty[*]}"
printf 'start-up, %d numbers: %s s (%s)\n' "$count" "$mf" "${full[*]}"
awk -v a="$me" -v b="$mf" 'BEGIN { printf "ratio: %.2f\n", b / a }'
