#!/usr/bin/env bash
# Builds the Windows downloads on Debian 12: the libraries once into
# ~/.cache/quillo (scripts/windows-toolchain.sh), then quillo.exe with
# mingw-w64 into build-win/, the portable zip and the setup program:
#   build-win/Quillo-<version>-portable.zip
#   build-win/Quillo-<version>-setup.exe
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
prefix=$(scripts/windows-toolchain.sh | tail -n 1)
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DQUILLO_WIN64_PREFIX="$prefix" >/dev/null
cmake --build build-win -j "$(nproc)" --target windows_packages
ls -l build-win/Quillo-*-setup.exe build-win/Quillo-*-portable.zip
