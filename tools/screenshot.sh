#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the two windows after a typical run, under Xvfb with a
# window manager, so they can be made again after any change of the look:
#   tools/screenshot.sh [OUT_DIR] [BUILD_DIR]
# Writes main-window.png, command-column.png and editor-window.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/screenshots}")"
build="$(realpath "${2:-$root/build}")"
mkdir -p "$out"
for tool in Xvfb openbox xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$root/tools/x_session.sh"
start_x_session

cd "$work"
"$build/cli/verdalix-cli" create-table
printf '%s\r\n' "收件人: 张三 <zhangsan@163.com>" "From: Li Si <lisi_2023@qq.com>" "会议纪要 第三季度" \
  "Email: wang.wu@sina.com.cn" "联系电话 010-12345678" "support@example.cn" "mailto:info@company.com.cn" \
  "谢谢！" "zhao.liu@163.com" "qian_qi@qq.com" > sample.txt
LC_ALL=C.UTF-8 "$build/app/verdalix" >/dev/null 2>&1 &
pids+=($!)
await "the main window" 30 sh -c "xdotool search --onlyvisible --name '^Verdalix--'"
main="$(xdotool search --onlyvisible --name '^Verdalix--' | head -1)"
click() {  # click WINDOW TOP-OF-A-BUTTON-IN-THE-COMMAND-COLUMN
  xdotool mousemove --window "$1" $((297 + 2 + 37)) $(($2 + 10)) click 1
  sleep 0.5
}

# <<从文件导入 through the real file dialog.
click "$main" 3
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Open' || xdotool search --onlyvisible --name '^打开'"
xdotool type --delay 5 "$work/sample.txt"
xdotool key Return
sleep 1
click "$main" 22    # 按字符过滤>>
click "$main" 201   # 存入数据库<<
click "$main" 274   # 读取数据库>>
import -window "$main" -frame "$out/main-window.png" 2>/dev/null || import -window "$main" "$out/main-window.png"
import -window "$main" -crop 78x412+297+0 "$out/command-column.png"
convert "$out/command-column.png" -scale 300% "$out/command-column.png"

click "$main" 293   # >修改数据库<
wait_for 30 sh -c "xdotool search --onlyvisible --name '^Form2\$'"
editor="$(xdotool search --onlyvisible --name '^Form2$' | head -1)"
sleep 0.5
import -window "$editor" -frame "$out/editor-window.png" 2>/dev/null || import -window "$editor" "$out/editor-window.png"
echo "screenshots in $out"
