#!/usr/bin/env bash
# Builds Quillo and runs every test: the full build under ctest (unit,
# offscreen GUI and end-to-end tests on Xvfb), then the libraries without
# widgets (text, engine, store, numbers, files, parcels, interop) and their
# tests again under ASan+UBSan and under TSan, then every fuzz harness for a
# short time (several at once) with its seeds, so a harness that traps fails
# the run.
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
