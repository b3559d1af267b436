#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The windows under a real X server and window manager, where a frame and a
# title bar exist: the captions as the window manager shows them, and the
# frames of the main window and of the duplicate warning centred on the
# screen.
#   window_manager_test.sh VERDALIX VERDALIX_CLI SHOW_DUPLICATE_WARNING
set -euo pipefail
verdalix="$(realpath "$1")"
cli="$(realpath "$2")"
warning_box="$(realpath "$3")"
for tool in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

here="$(dirname "$(realpath "$0")")"
source "$here/../../tools/x_session.sh"
source "$here/../support/check.sh"
start_x_session

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# xprop writes the title's characters as they are only in a UTF-8 locale.
shown_title() { LC_ALL=C.UTF-8 xprop -id "$1" _NET_WM_NAME | sed -e 's/^[^"]*"//' -e 's/"$//'; }

# Checks that the frame of window $2 (named $1) stands centred on the 1024x768 screen.
check_centred() {
  local name="$1" id="$2" fl fr ft fb x y w h outer_w outer_h
  read -r fl fr ft fb < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -e 's/.*= //' -e 's/,//g')
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$id" | awk '/Height:/ {print $2}')
  outer_w=$((w + fl + fr))
  outer_h=$((h + ft + fb))
  [ "$ft" -gt 0 ] || { echo "FAIL: the window manager drew no title bar on $name"; failures=$((failures + 1)); }
  check "$name: frame left (outer width $outer_w)" "$((512 - outer_w / 2))" "$((x - fl))"
  check "$name: frame top (outer height $outer_h)" "$((384 - outer_h / 2))" "$((y - ft))"
}

# The duplicate warning: centred by its frame too, captioned "Warning".
logs+=("$work/warning.log")
"$warning_box" >"$work/warning.log" 2>&1 &
box_pid=$!
pids+=($box_pid)
await "the duplicate warning" 30 sh -c "xdotool search --onlyvisible --name '^Warning\$'"
box="$(window_named Warning)"
check "duplicate warning caption" "Warning" "$(shown_title "$box")"
check_centred "duplicate warning" "$box"
# Closed by its process's end: a key sent to a window that closes on it
# reaches the next window shown.
kill "$box_pid"

# A folder without a mail list: only the start-up error box, captioned exactly.
mkdir "$work/empty"
logs+=("$work/no-list.log")
(cd "$work/empty" && exec "$verdalix") >"$work/no-list.log" 2>&1 &
pids+=($!)
await "the start-up error box" 30 sh -c "xdotool search --onlyvisible --name '^Application Error\$'"
box="$(window_named 'Application Error')"
check "start-up error box caption" "Application Error" "$(shown_title "$box")"
xdotool key --window "$box" Return >/dev/null 2>&1 || true

mkdir "$work/list"
logs+=("$work/window.log")
(cd "$work/list" && "$cli" create-table && exec "$verdalix") >"$work/window.log" 2>&1 &
pids+=($!)
await "the main window" 30 sh -c "xdotool search --onlyvisible --name '^Verdalix--'"
main="$(xdotool search --onlyvisible --name '^Verdalix--' | head -1)"
# The program runs with huge pages for what it allocates (started again once).
app_pid="$(xdotool getwindowpid "$main")"
tunables="$(tr '\0' '\n' < "/proc/$app_pid/environ" | grep '^GLIBC_TUNABLES=' || true)"
check "malloc asks for huge pages" 1 "$(echo "$tunables" | grep -c 'glibc.malloc.hugetlb=1')"
check "main window caption" "Verdalix--邮件地址整理工具 support@verdalix.example" "$(shown_title "$main")"

check_centred "main window" "$main"

# What a store did shows at once, and the first click on the comment box
# after it reaches the box: the text typed there is the next store's comment.
type_into_right_pane() {
  xdotool mousemove --window "$main" $((375 + 100)) 100 click 1
  xdotool key --window "$main" ctrl+a
  xdotool type --window "$main" "$1"
}
click_store() { xdotool mousemove --window "$main" $((297 + 2 + 37)) $((201 + 10)) click 1; }
type_into_right_pane q@x.example
click_store
await "the first store" 30 sh -c "sqlite3 '$work/list/maillist.db' \"select 1 from maillist where address = 'q@x.example'\" | grep -q 1"
xdotool mousemove --window "$main" $((297 + 2 + 37)) $((221 + 26)) click 1
xdotool key --window "$main" ctrl+a
xdotool type --window "$main" zz
type_into_right_pane w@x.example
click_store
await "the second store" 30 sh -c "sqlite3 '$work/list/maillist.db' \"select 1 from maillist where address = 'w@x.example'\" | grep -q 1"
check "the comment typed right after a store" "zz" \
  "$(sqlite3 "$work/list/maillist.db" "select other from maillist where address = 'w@x.example'")"

# ">修改数据库<" opens the editor window: its caption as given.
xdotool mousemove --window "$main" $((297 + 2 + 37)) $((293 + 10)) click 1
await "the editor window" 30 sh -c "xdotool search --onlyvisible --name '^Form2\$'"
check "editor window caption" "Form2" "$(shown_title "$(window_named Form2)")"

exit $((failures > 0))
