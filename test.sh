#!/usr/bin/env bash
# Builds Varn with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps
tools/check-format

build=build-test
# Warnings are errors, and the benchmarks are built (not run) too, so that they cannot rot unseen.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARN_SANITIZE=ON -DVARN_WERROR=ON \
  -DVARN_BUILD_BENCH=ON
cmake --build "$build" --parallel

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

if [ -x fuzz/smoke.sh ]; then
  fuzz/smoke.sh
fi
