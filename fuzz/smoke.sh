#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzz smoke test: builds the libFuzzer targets (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/build and runs each for a few seconds from a copy
# of its seed corpus; fails on any finding. Skipped, with one line saying so, where clang or
# its fuzzer runtime is missing.
#
#   fuzz/smoke.sh [seconds per target]      (default 10)
#
# New inputs go to a temporary directory, never into fuzz/corpus. A finding is kept in
# build-fuzz/artifacts/ and its log printed.
set -euo pipefail

fuzzDir=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$fuzzDir/.." && pwd)
seconds=${1:-10}
targets=(TryParseFloat TryStrToInt FloatToFixed LoadStation StartTimeFromName CoordFile NumberStream
  OffsetsTable)

skip() {
  echo "fuzz smoke test skipped: $1"
  exit 0
}

compiler=
for candidate in clang++ clang++-14; do
  if command -v "$candidate" >/dev/null; then compiler=$(command -v "$candidate"); break; fi
done
[ -n "$compiler" ] || skip "clang++ not found (Debian: clang, libclang-rt-14-dev)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fuzzer runtime ships apart from the compiler (Debian: libclang-rt-14-dev).
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) { return 0; }' \
  >"$work/probe.cpp"
if ! "$compiler" -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" \
     >/dev/null 2>&1; then
  skip "clang's fuzzer runtime is missing (Debian: libclang-rt-14-dev)"
fi

# The fuzz preset (build-fuzz/build), with the compiler found above.
build="$root/build-fuzz/build"
# A build directory configured from fuzz/ alone (as before the preset) is started afresh.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
if ! { (cd "$root" && cmake --preset fuzz -DCMAKE_CXX_COMPILER="$compiler" &&
                      cmake --build --preset fuzz); } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "fuzz smoke test: the fuzz targets do not build" >&2
  exit 1
fi

artifacts="$root/build-fuzz/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The targets run side by side, at most one per core; each leaves its exit status in a file.
jobs=$(nproc 2>/dev/null || echo 2)
run() {
  local target=$1
  local corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  cp "$fuzzDir/corpus/$target/"* "$corpus/"
  local dict=()
  [ -f "$fuzzDir/dict/$target.dict" ] && dict=(-dict="$fuzzDir/dict/$target.dict")
  local status=0
  "$build/${target}_fuzz" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" >"$work/$target.log" 2>&1 ||
    status=$?
  echo "$status" >"$work/$target.status"
}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  run "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status" 2>/dev/null)" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "fuzz $target: ${runs:-?} runs, no finding"
  else
    failed=1
    echo "fuzz $target: FINDING (input kept in build-fuzz/artifacts/)" >&2
    tail -n 60 "$work/$target.log" >&2
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz smoke test failed" >&2
  exit 1
fi
echo "fuzz smoke test passed: ${#targets[@]} targets, ${seconds} s each"
