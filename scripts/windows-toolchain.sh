#!/usr/bin/env bash
# Builds the Windows x64 libraries Quillo links against (Qt, libcurl with
# Schannel, SQLite, libxlsxwriter, zlib/minizip, GoogleTest) from Debian's own
# source packages with the mingw-w64 cross compilers, into a cache folder
# outside the clone:
#   ${QUILLO_CACHE:-~/.cache/quillo}/win64-<versions>
# Does nothing when that folder is complete. Prints the folder on its last line.
# The machine's apt sources are left alone: a private apt configuration with a
# deb-src entry lives in the cache.
#
#   QUILLO_WIN64_JOBS   parallel build jobs (default: the number of cores)
set -euo pipefail
src_dir="$(cd "$(dirname "$0")/.." && pwd)"
jobs=${QUILLO_WIN64_JOBS:-$(nproc)}

# The library versions are those of the Linux build's packages: the Windows
# build uses the same sources, and Qt must match the host tools (moc, rcc) exactly.
ver() { dpkg-query -W -f='${source:Version}' "$1"; }
declare -A pkgs=(
  [qt6-base]=$(ver qt6-base-dev)
  [qt6-charts]=$(ver qt6-charts-dev)
  [curl]=$(ver libcurl4-openssl-dev)
  [sqlite3]=$(ver libsqlite3-dev)
  [libxlsxwriter]=$(ver libxlsxwriter-dev)
  [zlib]=$(ver zlib1g-dev)
  [minizip]=$(ver libminizip-dev)
  [cpp-httplib]=$(ver libcpp-httplib-dev)
)
order=(zlib minizip sqlite3 curl libxlsxwriter cpp-httplib qt6-base qt6-charts)
# Bumped when the way this script builds changes, so an old cache is not reused.
recipe=1
key="r$recipe"
for p in "${order[@]}"; do key+="-$p=${pkgs[$p]}"; done
hash=$(printf '%s' "$key" | sha1sum | cut -c1-10)
cache_root=${QUILLO_CACHE:-$HOME/.cache/quillo}
prefix="$cache_root/win64-qt${pkgs[qt6-base]%%+*}-$hash"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache_root/win64-work-$hash"
mkdir -p "$prefix" "$work/apt/lists/partial" "$work/src"
echo "== Windows toolchain into $prefix"

# --- sources, through apt, with a configuration of our own -------------------
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt"
          -o "Dir::State::Lists=$work/apt/lists" -o Dir::Etc::Preferences=/dev/null
          -o "Dir::Etc::PreferencesParts=$work/apt" -o APT::Sandbox::User=root)
cat > "$work/apt/src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
need_fetch=0
for p in "${order[@]}"; do [ -f "$work/src/$p.done" ] || need_fetch=1; done
if [ $need_fetch = 1 ]; then
  apt-get "${apt_opts[@]}" update -qq
fi
for p in "${order[@]}"; do
  [ -f "$work/src/$p.done" ] && continue
  (cd "$work/src" && rm -rf "$p" && mkdir "$p" && cd "$p" &&
     apt-get "${apt_opts[@]}" source --download-only -qq "$p=${pkgs[$p]}" &&
     dpkg-source --no-check -x ./*.dsc tree >/dev/null 2>&1)
  touch "$work/src/$p.done"
done
srcof() { echo "$work/src/$1/tree"; }
# Build output goes to a log, shown only when a step fails.
log="$work/build.log"
: > "$log"
trap 'echo "windows-toolchain: a step failed; the end of $log:" >&2; tail -40 "$log" >&2' ERR

# --- builds ------------------------------------------------------------------
# The cache keeps its own copy of the toolchain file: Qt's CMake files refer
# to the one they were built with, and the clone may be gone later.
mkdir -p "$prefix/share/quillo"
toolchain="$prefix/share/quillo/mingw-w64.cmake"
cp "$src_dir/cmake/mingw-w64.cmake" "$toolchain"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUILLO_WIN64_PREFIX="$prefix"
       -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
done_step() { touch "$work/$1.built"; }
# QUILLO_WIN64_ONLY="a b": build only those steps (for working on this script).
step() {
  [ -f "$work/$1.built" ] && return 1
  [ -n "${QUILLO_WIN64_ONLY:-}" ] && [[ " $QUILLO_WIN64_ONLY " != *" $1 "* ]] && return 1
  echo "-- $1 ($(date +%T))"
}
if command -v ccache >/dev/null; then
  # Paths under the work folder (its name holds the versions' hash) hashed
  # relative to it, so a rebuild with another hash still finds its objects.
  export CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=1
  cross+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

qt_common=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
           -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)
if step qt6-base; then
  s=$(srcof qt6-base); b="$work/b-qtbase"; rm -rf "$b"
  # tabletevent: the Debian source lacks the (non-free) wintab headers.
  # OpenGL stays dynamic (the default): with it off the windows plugin does not build.
  cmake -S "$s" -B "$b" "${cross[@]}" "${qt_common[@]}" \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_concurrent=OFF -DFEATURE_system_zlib=OFF >>"$log" 2>&1
  cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  done_step qt6-base
fi

if step qt6-charts; then
  s=$(srcof qt6-charts); b="$work/b-qtcharts"; rm -rf "$b"
  "$prefix/bin/qt-cmake" -S "$s" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_common[@]}" >>"$log" 2>&1
  cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  done_step qt6-charts
fi

if step zlib; then
  s=$(srcof zlib); b="$work/b-zlib"; rm -rf "$b"; mkdir -p "$b"
  # Debian's source has no Windows makefile: the library's files as one DLL
  # (every function exported, as mingw does without a .def file).
  x86_64-w64-mingw32-gcc-posix -O2 -w -shared -o "$b/zlib1.dll" -Wl,--out-implib,"$b/libz.dll.a" \
    "$s"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
  cp "$b/zlib1.dll" "$prefix/bin/"; cp "$b/libz.dll.a" "$prefix/lib/"
  cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: ${pkgs[zlib]#*:}
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
  done_step zlib
fi

if step minizip; then
  s=$(srcof minizip); b="$work/b-minizip"; rm -rf "$b"; mkdir -p "$b"
  # The unzip/zip pieces with the Windows file API (iowin32), as one DLL.
  x86_64-w64-mingw32-gcc-posix -O2 -w -shared -o "$b/libminizip-1.dll" \
    -Wl,--out-implib,"$b/libminizip.dll.a" -I"$prefix/include" \
    "$s"/{ioapi,iowin32,mztools,unzip,zip}.c -L"$prefix/lib" -lz
  mkdir -p "$prefix/include/minizip"
  cp "$s"/{ioapi,iowin32,mztools,unzip,zip,crypt}.h "$prefix/include/minizip/"
  cp "$b/libminizip-1.dll" "$prefix/bin/"; cp "$b/libminizip.dll.a" "$prefix/lib/"
  cat > "$prefix/lib/pkgconfig/minizip.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: minizip
Description: zip file library
Version: ${pkgs[minizip]}
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}/minizip
PC
  done_step minizip
fi

if step sqlite3; then
  s=$(srcof sqlite3); b="$work/b-sqlite3"; rm -rf "$b"; mkdir -p "$b"
  # The amalgamation, made by the source's own tool with the host compiler.
  (cd "$b" && "$s/configure" --quiet >>"$log" 2>&1 && make -s sqlite3.c >>"$log" 2>&1)
  x86_64-w64-mingw32-gcc-posix -O2 -w -shared -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -o "$b/sqlite3.dll" \
    -Wl,--out-implib,"$b/libsqlite3.dll.a" "$b/sqlite3.c"
  cp "$b/sqlite3.dll" "$prefix/bin/"; cp "$b/libsqlite3.dll.a" "$prefix/lib/"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
  done_step sqlite3
fi

if step curl; then
  s=$(srcof curl); b="$work/b-curl"; rm -rf "$b"
  cmake -S "$s" -B "$b" "${cross[@]}" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_ZLIB=ON -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNICODE=ON -DCURL_DISABLE_LDAP=ON \
    -DZLIB_ROOT="$prefix" >>"$log" 2>&1
  cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  done_step curl
fi

if step libxlsxwriter; then
  s=$(srcof libxlsxwriter); b="$work/b-xlsxwriter"; rm -rf "$b"
  # Its file names are UTF-8: open them with _wfopen on mingw too (the source
  # leaves mingw on fopen, which reads names in the ANSI code page).
  sed -i '/^#ifdef __MINGW32__$/{N;N;s/^#ifdef __MINGW32__\n#undef _WIN32\n#endif$//}' "$s/src/utility.c"
  cmake -S "$s" -B "$b" "${cross[@]}" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=ON \
    -DZLIB_ROOT="$prefix" -DCMAKE_C_FLAGS="-I$prefix/include" \
    -DMINIZIP_INCLUDE_DIRS="$prefix/include/minizip" -DMINIZIP_LIBRARIES="$prefix/lib/libminizip.dll.a" >>"$log" 2>&1
  cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  done_step libxlsxwriter
fi

# cpp-httplib (the loopback test service): Debian's binary package splits the
# header for its shared library; the source's single header builds as it is.
if step cpp-httplib; then
  s=$(srcof cpp-httplib)
  cp "$s/httplib.h" "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP server and client library (single header)
Version: ${pkgs[cpp-httplib]}
Libs: -lws2_32 -lcrypt32
Cflags: -I\${includedir}
PC
  done_step cpp-httplib
fi

# nlohmann/json is header-only: the Debian package's headers, seen through the
# prefix so the cross build never searches the host's /usr/include.
if step nlohmann-json; then
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  mkdir -p "$prefix/lib/cmake/nlohmann_json"
  cat > "$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CM'
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  get_filename_component(_nj_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_nj_prefix}/include")
endif()
CM
  done_step nlohmann-json
fi

# GoogleTest from the source the Linux package ships.
if step gtest; then
  b="$work/b-gtest"; rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" "${cross[@]}" -Dgtest_disable_pthreads=OFF >>"$log" 2>&1
  cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  cmake --install "$b" >>"$log" 2>&1
  done_step gtest
fi

if [ -n "${QUILLO_WIN64_ONLY:-}" ]; then echo "$prefix"; exit 0; fi
# Qt's own Chinese texts (the same files on both systems), for the tests.
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm \
   "$prefix/translations/"
printf '%s\n' "$key" > "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
