#!/usr/bin/env bash
# The windows under a real X server and window manager, where a frame and a
# title bar exist: the captions as the window manager shows them, and the
# main window's frame centred on the screen.
#   window_manager_test.sh VERDALIX VERDALIX_CLI
set -euo pipefail
verdalix="$(realpath "$1")"
cli="$(realpath "$2")"
for tool in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

here="$(dirname "$(realpath "$0")")"
source "$here/../../tools/x_session.sh"
source "$here/../support/check.sh"
start_x_session $((200 + RANDOM % 500))

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown_title() { xprop -id "$1" _NET_WM_NAME | sed -e 's/^[^"]*"//' -e 's/"$//'; }

# A folder without a mail list: only the start-up error box, captioned exactly.
mkdir "$work/empty"
(cd "$work/empty" && exec "$verdalix") >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Application Error\$'"
box="$(window_named 'Application Error')"
check "start-up error box caption" "Application Error" "$(shown_title "$box")"
xdotool key --window "$box" Return >/dev/null 2>&1 || true

mkdir "$work/list"
(cd "$work/list" && "$cli" create-table && exec "$verdalix") >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Verdalix--'"
main="$(xdotool search --onlyvisible --name '^Verdalix--' | head -1)"
# The program runs with huge pages for what it allocates (started again once).
app_pid="$(xdotool getwindowpid "$main")"
tr '\0' '\n' < "/proc/$app_pid/environ" | grep -qx 'GLIBC_TUNABLES=.*glibc.malloc.hugetlb=1'
check "malloc asks for huge pages" 0 $?
check "main window caption" "Verdalix--邮件地址整理工具 support@verdalix.example" "$(shown_title "$main")"

read -r fl fr ft fb < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -e 's/.*= //' -e 's/,//g')
x=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print $4}')
y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ {print $4}')
outer_w=$((672 + fl + fr))
outer_h=$((412 + ft + fb))
[ "$ft" -gt 0 ] || { echo "FAIL: the window manager drew no title bar"; failures=$((failures + 1)); }
check "frame left (outer width $outer_w)" "$((512 - outer_w / 2))" "$((x - fl))"
check "frame top (outer height $outer_h)" "$((384 - outer_h / 2))" "$((y - ft))"

# ">修改数据库<" opens the editor window: its caption as given.
xdotool mousemove --window "$main" $((297 + 2 + 37)) $((293 + 10)) click 1
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Form2\$'"
check "editor window caption" "Form2" "$(shown_title "$(window_named Form2)")"

exit $((failures > 0))
