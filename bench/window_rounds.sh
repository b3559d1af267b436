#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window's buttons (bench/window_bench) on one text file, ROUNDS
# times: the median, lowest and highest time of each click, and of the peak
# memory against the text's size. Each round is a new process, as a user's
# session would be.
# Usage: bench/window_rounds.sh BUILD_DIR FILE [ROUNDS] [window_bench options]
set -euo pipefail
build="$(cd "${1:?BUILD_DIR}" && pwd)"
file="$(realpath "${2:?FILE}")"
rounds="${3:-5}"
shift $(($# < 3 ? $# : 3))
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

for ((r = 0; r < rounds; r++)); do
  "$build/bench/window_bench" "$file" "$@" 2>/dev/null | sed 's/ \{2,\}/\t/g' >>"$out"
done

# One line per click: label <TAB> "N ms" <TAB> ...; and the peak line.
python3 - "$out" <<'PY'
import re, statistics, sys
clicks, order, peaks = {}, [], []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"(.+?)\t([0-9.]+) ms\t", line)
    if m:
        label = m.group(1).strip()
        if label not in clicks:
            order.append(label)
        clicks.setdefault(label, []).append(float(m.group(2)))
    m = re.search(r"peak memory .*: ([0-9.]+)x", line)
    if m:
        peaks.append(float(m.group(1)))
for label in order:
    t = clicks[label]
    print("%s\tmedian %7.1f ms   (%.1f to %.1f, %d rounds)" % (label, statistics.median(t), min(t), max(t), len(t)))
if peaks:
    print("peak memory\tmedian %.2fx the text   (%.2f to %.2f)" % (statistics.median(peaks), min(peaks), max(peaks)))
PY
