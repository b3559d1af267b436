# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that need the windows on a real X server with a window
# manager (frames, title bars), with no display of their own: Xvfb at
# 1024x768 and openbox on a display number the server picks itself. Gives:
#   $work        a temporary folder, removed at the end
#   pids         processes to end at the end (add your own)
#   logs         files whose tails are shown when a wait fails (add your own)
#   wait_for SECONDS COMMAND...          until COMMAND succeeds, or fail
#   await WHAT SECONDS COMMAND...        the same, saying what did not come
#                                        and showing the logs when it fails
#   start_x_session   exits with $x_session_unavailable (after showing
#                     the logs) when the server or the window manager does
#                     not come up: the machine, not the program, failed
# Needs Xvfb, openbox and xprop.
work="$(mktemp -d)"
x_session_unavailable=77
pids=()
logs=()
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

show_logs() {
  local log
  for log in "${logs[@]}"; do
    echo "--- last lines of $(basename "$log")"
    tail -n 20 "$log" 2>/dev/null || true
  done
}

# await WHAT SECONDS COMMAND...: fails the script, saying what did not come.
await() {
  local what="$1"; shift
  echo "waiting for $what"
  wait_for "$@" && return 0
  echo "FAIL: $what did not come within $1 s"
  show_logs
  exit 1
}

# The same for the session itself: the script ends as not run.
await_session() {
  local what="$1"; shift
  echo "waiting for $what"
  wait_for "$@" && return 0
  echo "no X session: $what did not come within $1 s"
  show_logs
  exit "$x_session_unavailable"
}

start_x_session() {
  logs+=("$work/xvfb.log" "$work/openbox.log")
  # Xvfb writes the display number it took once it listens: no race with
  # another server choosing the same number. -noreset: an X server resets
  # when its last client leaves, and a client connecting during the reset
  # (the window manager, just after xprop left) is refused.
  Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  await_session "the X server to choose its display" 30 test -s "$work/display"
  export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb
  await_session "the X server on $DISPLAY" 30 xprop -root
  openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
  pids+=($!)
  await_session "the window manager" 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}
