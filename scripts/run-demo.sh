#!/usr/bin/env bash
# Builds Quillo and launches it against the bundled demo tracking service on
# loopback, in a run directory of its own (.demo/): its own softset.ini
# pointing at the service and, on the first run, a dat.dat with a handful of
# sample numbers. A real run directory is never touched. The service stops
# when Quillo exits.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${QUILLO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target quillo quillo-demo-service -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: no display (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
# The global hotkeys need X11; on a Wayland desktop this goes through XWayland.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}

demo=.demo
mkdir -p "$demo"
# Quillo keeps dat.dat and softset.ini beside its executable, so it runs
# from a copy in .demo/ (a symbolic link would resolve to the build folder).
cp -f "$build/src/shell/quillo" "$demo/quillo.new"
mv -f "$demo/quillo.new" "$demo/quillo"

service_log="$demo/demo-service.log"
"$build/tools/demo_service/quillo-demo-service" --port 0 --extended-wordings >"$service_log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT

port=""
for _ in $(seq 100); do
  port=$(sed -n '1s/^port \([0-9][0-9]*\)$/\1/p' "$service_log" 2>/dev/null || true)
  [ -n "$port" ] && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run-demo: the demo service did not start; see $service_log" >&2
  exit 1
fi

# softset.ini (GBK, CR LF): the service's host changes with its port on every
# start; every other setting the demo run saved stays.
ini="$demo/softset.ini"
if [ -f "$ini" ] && grep -q '^service_host=' "$ini"; then
  sed -i "s|^service_host=.*|service_host=127.0.0.1:${port}\r|" "$ini"
else
  printf '[service_host]\r\nservice_host=127.0.0.1:%s\r\n' "$port" >>"$ini"
fi
grep -q '^service_sign=' "$ini" ||
  printf '[service_sign]\r\nservice_sign=0123456789ABCDEF0123456789ABCDEF\r\n' >>"$ini"
grep -q '^service_login=' "$ini" ||
  printf '[service_login]\r\nservice_login=13800138000\r\n' >>"$ini"

# A few sample numbers, one for each status the demo service answers with.
if [ ! -e "$demo/dat.dat" ]; then
  "$build/tools/demo_service/quillo-demo-service" --demo-numbers |
    sed 's/$/\&\r/' >"$demo/dat.dat"
fi

# Numbers answered with wordings only "扩展状态识别" in the settings panel
# classifies: with the switch off their status stays empty.
grep -q '^KZ' "$demo/dat.dat" ||
  "$build/tools/demo_service/quillo-demo-service" --extended-numbers |
    sed 's/$/\&\r/' >>"$demo/dat.dat"

echo "run-demo: Quillo in $demo/ against the demo service on 127.0.0.1:$port"
"$demo/quillo"
