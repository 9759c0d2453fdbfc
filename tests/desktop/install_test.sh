#!/usr/bin/env bash
# cmake --install into a temporary prefix (with a space in its path): the
# expected files, valid desktop entry and metainfo, an Exec that names the
# installed program, and the installed program keeping its data in the
# user's data folder although its own folder is writable.
set -euo pipefail
build=$1 id=$2
here=$(dirname "$0")
. "$here/install_checks.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/pre fix"

cmake --install "$build" --prefix "$prefix" >/dev/null
check_file_list "$prefix" "$here/expected_files.txt"
check_desktop_files "$prefix" "$id"
exec_value=$(entry_value "$prefix/share/applications/$id.desktop" Exec)
[ "$exec_value" = "\"$prefix/bin/quillo\"" ] || fail "Exec is $exec_value"

unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME
data=$(HOME="$tmp/home" "$prefix/bin/quillo" --data-dir)
[ "$data" = "$tmp/home/.local/share/Quillo" ] || fail "data folder $data"
echo "install: ok"
