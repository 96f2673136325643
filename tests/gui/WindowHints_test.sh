#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The title-bar buttons of the real program under a window manager (openbox on a virtual
# display), as the window-manager hints tell them: the control panel can be minimised but not
# maximised; a message box and the tolerance dialog can be neither, and one that the window
# manager minimises all the same (openbox offers it for every dialog) comes back at once.
#
#   WindowHints_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
varn=$build/varn
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Everything the window manager and the program write stays in the test's directory.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

. "$(dirname "$0")/VirtualDisplay.sh"
start_virtual_display
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The id of the visible window whose title is $2, waiting up to $1 seconds.
window() {
  local seconds=$1 title=$2 id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
allowed() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS; }
# The functions of the Motif hints that the program sets: 8 minimise, 16 maximise.
functions() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= 0x[0-9a-f]*, \(0x[0-9a-f]*\),.*/\1/p'; }
# The window $1 (named $2) offers neither minimise nor maximise and comes back when minimised.
expect_dialog() {
  local id=$1 name=$2 f
  sleep 0.5  # until the window manager has set its actions
  ! allowed "$id" | grep -q MAXIMIZE || fail "$name: the window manager offers maximise"
  f=$(functions "$id")
  [ -n "$f" ] || fail "$name: no Motif hints"
  (( (f & 8) == 0 )) || fail "$name: the hints allow minimise ($f)"
  (( (f & 16) == 0 )) || fail "$name: the hints allow maximise ($f)"
  xdotool windowminimize "$id"
  sleep 1
  window 5 "$3" >/dev/null || fail "$name: minimised, it did not come back"
}

# A file without a start time: the message box at start-up.
cp "$source/samples/20050612-1030.CRD" "$work/run.CRD"
"$varn" "$work/run.CRD" >"$work/varn.log" 2>&1 &
pids+=($!)
box=$(window 60 'Varn\(АП-версия\)') || fail "no message box"
expect_dialog "$box" "the message box" 'Varn\(АП-версия\)'
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
for _ in $(seq 50); do window 1 'Varn\(АП-версия\)' >/dev/null || break; done

panel=$(window 30 'Varn - Панель управления') || fail "no control panel"
sleep 0.5
allowed "$panel" | grep -q MINIMIZE || fail "the control panel cannot be minimised"
! allowed "$panel" | grep -q MAXIMIZE || fail "the control panel can be maximised"
f=$(functions "$panel")
(( (f & 8) != 0 && (f & 16) == 0 )) || fail "the control panel's hints: $f"

# "Установки", "Масштабирование", "Допуски для подгонки..." from the keyboard.
xdotool windowactivate --sync "$panel" 2>/dev/null || true
for key in alt Right Down Down Right Up Return; do xdotool key "$key"; sleep 0.3; done
dialog=$(window 10 'Подгонка масштаба') || fail "no tolerance dialog"
expect_dialog "$dialog" "the tolerance dialog" 'Подгонка масштаба'
echo "window hints ok"
