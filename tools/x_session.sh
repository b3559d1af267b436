# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that need the windows on a real X server with a window
# manager (frames, title bars), with no display of their own: Xvfb at
# 1024x768 and openbox on a free display number. Gives:
#   $work        a temporary folder, removed at the end
#   pids         processes to end at the end (add your own)
#   wait_for SECONDS COMMAND...   until COMMAND succeeds, or fail
#   start_x_session FIRST_DISPLAY_NUMBER
# Needs Xvfb, openbox and xprop.
work="$(mktemp -d)"
pids=()
x_session_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap x_session_cleanup EXIT

wait_for() {
  local until=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}

start_x_session() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  wait_for 30 xprop -root
  openbox --config-file /dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}
