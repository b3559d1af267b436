#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every command example of the README (the indented lines that start
# with verdalix-cli or sqlite3, continuation lines joined) in order, in one
# fresh folder holding a sample big.txt, and checks that each succeeds and
# that the extraction example stores what the README says it stores.
#   readme_examples_test.sh README CLI_DIR
set -euo pipefail
readme="$(realpath "$1")"
export PATH="$(realpath "$2"):$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%s\r\n' "From: 张三 <zhangsan@qq.com>" "no address here" "a@qq.com, b@163.com" \
  "QQ: 12345@QQ.com" "x@qq.com.cn" "wang@163.com" > big.txt

mapfile -t examples < <(awk '
  /^    / { line = substr($0, 5); sub(/^ +/, "", line)
            if (pending != "") { pending = pending " " line } else { pending = line }
            if (pending ~ /\\$/) { sub(/\\$/, "", pending); next }
            if (pending ~ /^(verdalix-cli|sqlite3)( |$)/) print pending
            pending = ""; next }
  { pending = "" }' "$readme")
[ ${#examples[@]} -ge 3 ] || { echo "FAIL: found only ${#examples[@]} examples"; exit 1; }

failures=0
checked=0
for example in "${examples[@]}"; do
  echo "\$ $example"
  if ! output="$(eval "$example" 2>&1)"; then
    echo "FAIL: exit status $? from: $example"; echo "$output"; failures=$((failures + 1))
  fi
  echo "$output" | head -20
  case "$example" in
    *extract-post-office*store*)
      # The extraction example stores what the README says it stores.
      checked=1
      stored="$(sqlite3 maillist.db "select count(*) from maillist")"
      not_qq="$(sqlite3 maillist.db "select count(*) from maillist where lower(address) not like '%@qq.com'")"
      [ "$stored" -eq 4 ] || { echo "FAIL: stored $stored records, want the 4 qq.com lines"; failures=$((failures + 1)); }
      [ "$not_qq" -eq 0 ] || { echo "FAIL: $not_qq stored records are no qq.com address"; failures=$((failures + 1)); }
      ;;
    *undo-store*)
      left="$(sqlite3 maillist.db "select count(*) from maillist")"
      [ "$left" -eq 0 ] || { echo "FAIL: the undo left $left records"; failures=$((failures + 1)); }
      ;;
  esac
done
[ "$checked" -eq 1 ] || { echo "FAIL: the extraction example is gone"; failures=$((failures + 1)); }
exit $((failures > 0))
