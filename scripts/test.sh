#!/usr/bin/env bash
# Builds Quillo and runs every test: the full build under ctest (unit,
# offscreen GUI and end-to-end tests on Xvfb), then the libraries without
# widgets (text, engine, store, numbers, files, parcels, interop) and their
# tests again under ASan+UBSan and under TSan, then every fuzz harness for a
# short time (several at once) with its seeds, so a harness that traps fails
# the run; last the Windows build (cross-built with mingw-w64 against
# libraries built once into ~/.cache/quillo) with its tests under wine on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== full build"
build_and_test build
echo "== libraries without widgets under ASan+UBSan"
build_and_test build-asan -DQUILLO_ENGINE_ONLY=ON -DQUILLO_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug
echo "== libraries without widgets under TSan"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp"
build_and_test build-tsan -DQUILLO_ENGINE_ONLY=ON -DQUILLO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
unset TSAN_OPTIONS
echo "== fuzz harnesses (clang, ASan+UBSan, each for 20 s)"
CXX=clang++ build_and_test build-fuzz -DQUILLO_BUILD_FUZZERS=ON -DQUILLO_SANITIZE=address \
  -DQUILLO_FUZZ_TEST_SECONDS=20 "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link"
echo "== Windows build (mingw-w64), tests under wine"
win_prefix=$(scripts/windows-toolchain.sh | tail -n 1)
# The end-to-end tests of quillo.exe (tests/windows) query the Linux
# build's demo service on loopback.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DQUILLO_WIN64_PREFIX="$win_prefix" -DQUILLO_DEMO_SERVICE="$PWD/build/tools/demo_service/quillo-demo-service" >/dev/null
cmake --build build-win -j "$jobs"
# Wine draws even offscreen windows through its X11 driver: one Xvfb for the leg.
(cd build-win && xvfb-run -a -n 300 -s "-screen 0 1280x1024x24" \
   ctest --output-on-failure -j "$jobs" --timeout 900)
