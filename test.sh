#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Varn with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds it as users run it (Release) and runs every test there too, and runs varn-track's
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps test
tools/check-format

# Warnings are errors, and the benchmarks are built (not run) too, so that they cannot rot unseen.
cmake --preset sanitize
cmake --build --preset sanitize

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset sanitize --parallel "$(nproc)"

# The optimised build that users run: the same tests, the same expected bytes.
cmake --preset release-test
cmake --build --preset release-test
ctest --preset release-test --parallel "$(nproc)"

# varn-track's threads under ThreadSanitizer: its tests and its pool's (tests/tsan.supp says
# what is suppressed and why).
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan --parallel "$(nproc)"

if [ -x fuzz/smoke.sh ]; then
  fuzz/smoke.sh
fi
