#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The store pass and reading the list, side by side with the sqlite3 shell
# in one run, on N addresses in random order with CR LF line breaks (the
# harvested case). Prints the median of ROUNDS runs of each and the ratio.
# Usage: bench/store_vs_sqlite3.sh BUILD_DIR [N] [ROUNDS]
set -euo pipefail
n="${2:-1000000}"
rounds="${3:-3}"
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"

# user%07d@example%d.com, the numbers permuted.
python3 - "$n" <<'PY'
import sys
n = int(sys.argv[1])
with open("addresses.txt", "w", newline="") as crlf, open("addresses.lf", "w", newline="") as lf:
    for i in range(n):
        line = "user%07d@example%d.com" % (i * 7919 % n, i % 97)
        crlf.write(line + "\r\n")
        lf.write(line + "\n")
PY

schema="CREATE TABLE maillist(address TEXT NOT NULL PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, datetime TEXT) WITHOUT ROWID;"
# Each run starts with the disk quiet: what the run before it wrote is
# flushed first, not into this run's commits.
seconds() { local s e; sync; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); echo "$e - $s" | bc; }

ours_store() { rm -f maillist.db*; "$cli" create-table; "$cli" import addresses.txt left-to-right store note >/dev/null; }
peer_store() {
  rm -f peer.db*
  sqlite3 peer.db "PRAGMA journal_mode=WAL;" "$schema" >/dev/null
  sqlite3 peer.db "PRAGMA synchronous=FULL;" "CREATE TEMP TABLE staging(a TEXT);" ".import addresses.lf staging" \
    "INSERT OR IGNORE INTO maillist SELECT a, lower(substr(a, instr(a, '@'))), '1', 'note', '2026-12-15|06:00:00' FROM staging ORDER BY a;"
}
ours_read() { "$cli" read export ours.txt; }
peer_read() { sqlite3 maillist.db "select address from maillist" > peer.txt; }

declare -a os ps or pr
for ((r = 0; r < rounds; r++)); do
  os+=("$(seconds ours_store)"); ps+=("$(seconds peer_store)")
  or+=("$(seconds ours_read)"); pr+=("$(seconds peer_read)")
done
[ "$(sqlite3 maillist.db 'select count(*) from maillist')" = "$n" ] || { echo "stored count differs" >&2; exit 1; }
cmp -s <(head -n "$n" ours.txt | tr -d '\r') peer.txt || { echo "read output differs" >&2; exit 1; }

report() { printf '%-44s %7.2f s   sqlite3 %7.2f s   ratio %.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }
report "store $n random-order addresses:" "$(median "${os[@]}")" "$(median "${ps[@]}")"
report "read $n addresses into a file:" "$(median "${or[@]}")" "$(median "${pr[@]}")"
