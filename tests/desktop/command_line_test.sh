#!/usr/bin/env bash
# --version, --help and --data-dir answer without a display (a start of the
# window would fail here) and create nothing.
set -euo pipefail
quillo=$1 version=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg"

[ "$("$quillo" --version)" = "Quillo $version" ] || fail "--version"
help=$("$quillo" --help)
[ "$("$quillo" -h)" = "$help" ] || fail "-h differs from --help"
for text in 用法 Usage: --version --help --data-dir 数据文件夹 "data folder"; do
  grep -qF -- "$text" <<<"$help" || fail "--help lacks $text"
done
# The option is found after Qt's own arguments too.
[ "$("$quillo" -platform offscreen --version)" = "Quillo $version" ] || fail "--version later"

# A copy in a folder of its own keeps its data there.
mkdir "$tmp/run"
cp "$quillo" "$tmp/run/quillo"
[ "$("$tmp/run/quillo" --data-dir)" = "$tmp/run" ] || fail "--data-dir of a copy"
# A folder it may not write sends the data to the user's data folder
# (root may write anywhere, so only for other users).
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$tmp/run"
  [ "$("$tmp/run/quillo" --data-dir)" = "$tmp/xdg/Quillo" ] || fail "--data-dir, read-only"
  chmod u+w "$tmp/run"
fi
[ ! -e "$tmp/xdg" ] && [ ! -e "$tmp/home" ] || fail "--data-dir created a folder"
echo "command line: ok"
