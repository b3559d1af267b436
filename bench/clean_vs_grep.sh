#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clean-left (the bare addresses of a text) and harvest (the same, each
# address once, the file read by all cores) side by side with grep and a
# plain address pattern, in one run, on two texts of MB megabytes:
#  - real text: this machine's Debian changelogs, copyright files, Perl
#    documentation and manual pages, with a fifth of lines from
#    bench-data.py's text (Chinese words, addresses at 7 domains), lines in
#    random order (fixed seed), CR LF;
#  - bench-data.py's text alone.
# Prints the median of ROUNDS runs of each, the ratio, and how far the two
# outputs differ (the addresses only one of them gives).
# Usage: BENCH_DATA=path/to/bench-data.py bench/clean_vs_grep.sh BUILD_DIR [MB] [ROUNDS]
set -euo pipefail
mb="${2:-100}"
rounds="${3:-7}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
data_tool="$(bench_data_tool)"

python3 "$data_tool" text synthetic.txt "$mb"
python3 - "$mb" <<'PY'
import glob, gzip, random, sys
mb = int(sys.argv[1])
lines = []
def add(data):
    lines.extend(data.split(b"\n"))
for f in sorted(glob.glob("/usr/share/doc/*/changelog*.gz")) + sorted(glob.glob("/usr/share/man/man*/*.gz")):
    try:
        add(gzip.open(f).read())
    except OSError:
        pass
for f in sorted(glob.glob("/usr/share/doc/*/copyright")) + sorted(glob.glob("/usr/share/perl/*/pod/*.pod")):
    add(open(f, "rb").read())
synthetic = open("synthetic.txt", "rb").read().split(b"\r\n")
lines += synthetic[: len(lines) // 4]
random.Random(7).shuffle(lines)
out, size = [], 0
while size < mb << 20:
    for line in lines:
        line = line.rstrip(b"\r") + b"\r\n"
        out.append(line)
        size += len(line)
        if size >= mb << 20:
            break
open("real.txt", "wb").write(b"".join(out))
PY

pattern='[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'
seconds() { /usr/bin/time -f "%e" -o "$work/time" "$@" >"$work/stdout"; cat "$work/time"; }
for text in real synthetic; do
  declare -a ours=() theirs=() harvests=()
  for ((r = 0; r < rounds; r++)); do
    ours+=("$(seconds "$cli" import "$text.txt" clean-left print-left)")
    tr -d '\r' < "$work/stdout" | sort -u > ours.out
    harvests+=("$(seconds "$cli" harvest "$text.txt" print-left 2>/dev/null)")
    theirs+=("$(seconds env LC_ALL=C grep -aoE "$pattern" "$text.txt")")
    sort -u "$work/stdout" > grep.out
  done
  o="$(median "${ours[@]}")"; g="$(median "${theirs[@]}")"; h="$(median "${harvests[@]}")"
  printf '%-10s clean-left %6.2f s   grep -aoE %6.2f s   ratio %.2f   addresses: %d ours, %d grep, %d only ours, %d only grep\n' \
    "$text" "$o" "$g" "$(echo "$o / $g" | bc -l)" "$(wc -l < ours.out)" "$(wc -l < grep.out)" \
    "$(comm -23 ours.out grep.out | wc -l)" "$(comm -13 ours.out grep.out | wc -l)"
  printf '%-10s harvest    %6.2f s   grep -aoE %6.2f s   ratio %.2f   (%d cores)\n' "$text" "$h" "$g" "$(echo "$h / $g" | bc -l)" "$(nproc)"
done
