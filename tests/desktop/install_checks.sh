# Checks shared by the install and package tests; sourced, not run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files under an installed prefix, exactly those of expected_files.txt.
check_file_list() {
  local prefix=$1 expected=$2
  local actual
  actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  diff <(LC_ALL=C sort "$expected") <(echo "$actual") || fail "installed files differ under $prefix"
}

# The value of one key of the desktop entry's main group.
entry_value() {
  sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n 1
}

# Desktop entry and metainfo validate; the icons have their sizes.
check_desktop_files() {
  local prefix=$1 id=$2
  local entry=$prefix/share/applications/$id.desktop
  local metainfo=$prefix/share/metainfo/$id.metainfo.xml
  # Hints (two main categories, as asked for) are printed but are no error.
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
  [ "$(entry_value "$entry" Icon)" = "$id" ] || fail "Icon"
  [ "$(entry_value "$entry" StartupWMClass)" = "Quillo" ] || fail "StartupWMClass"
  [ "$(entry_value "$entry" Categories)" = "Office;Utility;" ] || fail "Categories"
  [ -n "$(entry_value "$entry" 'Name\[zh_CN\]')" ] || fail "Chinese name"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo launchable"
  grep -q '<p xml:lang="zh_CN">' "$metainfo" || fail "Chinese description"
  grep -q '<screenshot type="default">' "$metainfo" || fail "screenshot"
  local size
  for size in 48 128 256; do
    [ "$(/usr/bin/identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")" = "${size}x${size}" ] ||
      fail "icon ${size}x${size}"
  done
}
