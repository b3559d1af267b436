#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures to set beside the benchmarks: the sqlite3 shell importing and
# printing the same million records, and grep beside verdalix-cli on a
# 100 MB text file. Usage: bench/compare_sqlite3.sh BUILD_DIR
set -euo pipefail
build="${1:-build}"
build="$(cd "$build" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
with open("records.csv", "w") as f:
    for i in range(1_000_000):
        f.write(f"user{i}@example{i % 97}.com,@example{i % 97}.com,1,note,12/15/26|04:07:31\n")
import random
random.seed(1)
words = ["lorem", "ipsum", "dolor", "mail", "contact", "hello", "the", "and"]
with open("big.txt", "w") as f:
    size = i = 0
    while size < 100 * 1024 * 1024:
        line = " ".join(random.choice(words) for _ in range(6))
        if i % 5 == 0:
            line += f" user{i}@example.com"
        line += "\n"
        f.write(line)
        size += len(line)
        i += 1
PY

schema="CREATE TABLE maillist(address TEXT NOT NULL PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, datetime TEXT) WITHOUT ROWID;"
# Output goes to a file: grep stops at its first match when it writes to /dev/null.
seconds() { local s e; s=$(date +%s.%N); "$@" >"$work/stdout"; e=$(date +%s.%N); echo "$e - $s" | bc; }

sqlite3 import.db "PRAGMA journal_mode=WAL;" "$schema" >/dev/null
echo "sqlite3 .import of 1,000,000 records:        $(seconds sqlite3 import.db ".mode csv" ".import records.csv maillist") s"
echo "sqlite3 select address of 1,000,000 records: $(seconds sqlite3 import.db "select address from maillist") s"
echo "grep -F @ on 100 MB:                          $(seconds grep -F @ big.txt) s"
echo "verdalix-cli import filter-char @ export:     $(seconds "$build/cli/verdalix-cli" import big.txt filter-char @ export out.txt) s"
"$build/bench/mail_list_bench" --benchmark_filter='StorePass|ReadAddresses'
