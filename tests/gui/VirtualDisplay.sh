# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests that run the real program: start_virtual_display starts Xvfb on a
# display that Xvfb itself chooses and locks (-displayfd), so that tests run side by side never
# share one, adds its process to the caller's `pids` and exports DISPLAY. Needs `work`, the
# test's own directory, and `fail`. The server never resets (-noreset): by default it resets
# when its last client leaves, and a program that connects during that reset cannot start.
start_virtual_display() {
  local number=$work/display-number
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  [ -s "$number" ] || fail "Xvfb chose no display"
  export DISPLAY=:$(head -n 1 "$number")
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "Xvfb on $DISPLAY accepts no client"
}
