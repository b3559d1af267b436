#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The text path of verdalix-cli side by side with grep in one run, on a
# text of MB megabytes (CR LF lines of short words, some Chinese, about
# 30 % of lines holding an address at one of 7 domains). Prints the median
# of ROUNDS runs, the ratio, and the peak memory against the text's size.
# Usage: bench/text_vs_grep.sh BUILD_DIR [MB] [ROUNDS]
set -euo pipefail
mb="${2:-100}"
rounds="${3:-5}"
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"

python3 - "$mb" <<'PY'
import random, sys
mb = int(sys.argv[1])
rng = random.Random(5)
words = ["lorem", "ipsum", "mail", "contact", "中文", "联系", "the", "and", "report", "2026", "tel:", "--"]
doms = ["qq.com", "163.com", "126.com", "gmail.com", "sina.com.cn", "example.org", "corp.cn"]
with open("big.txt", "w", encoding="utf-8", newline="") as f:
    size, i = 0, 0
    while size < mb << 20:
        parts = [rng.choice(words) for _ in range(rng.randint(2, 12))]
        if rng.random() < 0.3:
            parts.insert(rng.randint(0, len(parts)), "user%d@%s" % (i, rng.choice(doms)))
        line = " ".join(parts) + "\r\n"
        f.write(line)
        size += len(line.encode("utf-8"))
        i += 1
PY
bytes=$(stat -c %s big.txt)

# Seconds and peak kilobytes of one run, its output going to a file.
# Each run starts with the disk quiet: the export flushes its file to the
# disk (a disk that fills up late must not pass for a done export), and
# what the run before wrote must not land in that flush.
measure() { sync; /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/stdout"; cat "$work/time"; }

declare -a of om gf oe ee ge
for ((r = 0; r < rounds; r++)); do
  read -r t m < <(measure "$cli" import big.txt filter-char @ export ours.txt); of+=("$t"); om+=("$m")
  # grep writes its file as the export does: opening (and so emptying) the
  # file from the round before is part of each one's time.
  read -r t m < <(measure sh -c 'exec grep -F @ big.txt >grep.txt'); gf+=("$t")
  read -r t m < <(measure "$cli" import big.txt filter-char @ clear-left extract-post-office qq.com print-left); oe+=("$t"); ee+=("$m")
  read -r t m < <(measure grep -oiE '[a-z0-9._-]+@qq\.com' big.txt); ge+=("$t")
done
cmp -s ours.txt grep.txt || { echo "filter output differs from grep's" >&2; exit 1; }

report() { printf '%-52s %6.2f s   %-10s %6.2f s   ratio %.2f\n' "$1" "$2" "$3" "$4" "$(echo "$2 / $4" | bc -l)"; }
report "import + filter-char @ + export ($mb MB):" "$(median "${of[@]}")" "grep -F @" "$(median "${gf[@]}")"
report "import + filter-char @ + extract qq.com ($mb MB):" "$(median "${oe[@]}")" "grep -oiE" "$(median "${ge[@]}")"
printf 'peak memory: filter %.2fx the text, extraction %.2fx\n' \
  "$(echo "$(median "${om[@]}") * 1024 / $bytes" | bc -l)" "$(echo "$(median "${ee[@]}") * 1024 / $bytes" | bc -l)"
