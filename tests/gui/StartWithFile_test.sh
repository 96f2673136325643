#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program itself started with a file, under a virtual display: a file whose name
# carries no start time brings up the program's message box (the load ran at start-up, as
# from the open dialog); the sample run loads without any box; --help, --version and two
# files (a usage error) answer without a display.
#
#   StartWithFile_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
varn=$build/varn
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The command line is answered without a display, before the windowing system starts.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
status=0
"${nodisplay[@]}" "$varn" a.CRD b.CRD >"$work/usage.out" 2>"$work/usage.err" || status=$?
[ "$status" -eq 2 ] || fail "two files: exit status $status, not 2"
[ "$(cat "$work/usage.err")" = 'Usage: varn [FILE]' ] || fail "two files: $(cat "$work/usage.err")"
[ ! -s "$work/usage.out" ] || fail "two files: output on standard output"
status=0
"${nodisplay[@]}" "$varn" --help >"$work/help.out" 2>"$work/help.err" || status=$?
[ "$status" -eq 0 ] || fail "--help: exit status $status"
[ "$(head -1 "$work/help.out")" = 'Usage: varn [FILE]' ] || fail "--help: no usage line"
grep -q -- '--version' "$work/help.out" || fail "--help does not list --version"
[ ! -s "$work/help.err" ] || fail "--help: $(cat "$work/help.err")"
status=0
"${nodisplay[@]}" "$varn" --version >"$work/version.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "--version: exit status $status"
grep -qx 'varn [0-9][0-9A-Za-z.+~]*' "$work/version.out" || fail "--version: $(cat "$work/version.out")"

. "$(dirname "$0")/VirtualDisplay.sh"
start_virtual_display

# Waits up to $1 seconds for a visible window whose title matches $2.
window() {
  local seconds=$1 title=$2
  for _ in $(seq $((seconds * 10))); do
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
box='АП-версия'

cp "$source/samples/20050612-1030.CRD" "$work/20050612.CRD"
"$varn" "$work/20050612.CRD" >"$work/no-start.log" 2>&1 &
pids+=($!)
window 60 "$box" || { cat "$work/no-start.log" >&2; fail "no message box for a file without a start time"; }
kill "${pids[-1]}"

"$varn" "$source/samples/20050612-1030.CRD" >"$work/sample.log" 2>&1 &
pids+=($!)
window 60 'Varn - График' || { cat "$work/sample.log" >&2; fail "no plot window with the sample"; }
window 60 'Varn - Панель управления' || { cat "$work/sample.log" >&2; fail "no control panel with the sample"; }
sleep 3
! window 1 "$box" || fail "a box came up with the sample run"
kill -0 "${pids[-1]}" 2>/dev/null || { cat "$work/sample.log" >&2; fail "varn ended"; }
echo "start with a file ok"
