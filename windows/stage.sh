#!/usr/bin/env bash
# Lays out the portable Quillo for Windows in a folder:
#   stage.sh <quillo.exe> <folder> <win64 prefix> <translations dir> <dll dir>...
# quillo.exe, the DLLs it loads (found by following the import tables from the
# executable and the plugins, in the Windows libraries' prefix and the mingw
# runtime folders), the Qt plugins it needs, Qt's Chinese texts and a qt.conf
# that keeps Qt's paths beside the executable. Nothing else.
set -euo pipefail
exe=$1 out=$2 prefix=$3 translations=$4
shift 4
dll_dirs=("$prefix/bin" "$@")
objdump=x86_64-w64-mingw32-objdump

rm -rf "$out"
mkdir -p "$out/platforms" "$out/styles" "$out/translations"
cp "$exe" "$out/quillo.exe"
cp "$prefix/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$translations/qtbase_zh_CN.qm" "$translations/qtbase_zh_TW.qm" "$out/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=.\r\nTranslations=translations\r\n' > "$out/qt.conf"

declare -A seen=()
queue=("$out/quillo.exe" "$out/platforms/qwindows.dll" "$out/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${dll_dirs[@]}"; do
      found=$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
      if [ -n "$found" ]; then
        cp "$found" "$out/"
        queue+=("$out/$(basename "$found")")
        break
      fi
    done
    # Not found: a DLL of Windows itself.
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
x86_64-w64-mingw32-strip --strip-unneeded "$out"/*.exe "$out"/*.dll "$out"/*/*.dll
