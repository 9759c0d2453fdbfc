#!/usr/bin/env bash
# The Debian package: built with cpack from this build folder, its control
# fields, unpacked with dpkg -x into a temporary root: the expected files
# under /usr, and the unpacked program answering --version and --data-dir.
set -euo pipefail
build=$1 id=$2 version=$3
here=$(dirname "$0")
. "$here/install_checks.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/package/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, got ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = "quillo" ] || fail "Package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version"
depends=$(dpkg-deb -f "$deb" Depends)
# From dpkg-shlibdeps: the libraries the program links, with versions.
for library in libqt6widgets6 libqt6dbus6 libcurl4 libxcb-keysyms1 libc6; do
  grep -Eq "(^|, )$library \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The demo service is not packaged, so its library is no dependency.
! grep -q httplib <<<"$depends" || fail "Depends names the demo service's library"

dpkg -x "$deb" "$tmp/root"
check_file_list "$tmp/root/usr" "$here/expected_files.txt"
check_desktop_files "$tmp/root/usr" "$id"
exec_value=$(entry_value "$tmp/root/usr/share/applications/$id.desktop" Exec)
[ "$exec_value" = "/usr/bin/quillo" ] || fail "Exec is $exec_value"

unset DISPLAY WAYLAND_DISPLAY
quillo=$tmp/root/usr/bin/quillo
[ "$(HOME="$tmp/home" "$quillo" --version)" = "Quillo $version" ] || fail "--version"
data=$(HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" "$quillo" --data-dir)
[ "$data" = "$tmp/xdg/Quillo" ] || fail "--data-dir with XDG_DATA_HOME: $data"
data=$(HOME="$tmp/home" XDG_DATA_HOME= "$quillo" --data-dir)
[ "$data" = "$tmp/home/.local/share/Quillo" ] || fail "--data-dir: $data"
echo "deb package: ok ($(stat -c %s "$deb") bytes)"
