#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What verdalix-cli says is what happened, through the real binary: steps
# that write to a full disk fail, the start-up pane's empty line is stored,
# origin of an address another program deleted, a folder or a garbage name
# given as the list, and an undo while another process's store runs.
#   list_truth_test.sh VERDALIX_CLI
set -uo pipefail
source "$(dirname "$(realpath "$0")")/../support/cli_script.sh" "$1"

"$cli" create-table
crlf a@x.example b@x.example | "$cli" import - left-to-right store first 2>/dev/null
"$cli" block z@x.example

# The start-up left pane holds one empty line: stored as the empty address.
"$cli" left-to-right store X 2>err; check "the start-up pane's line: status" 0 $?
check "the start-up pane's line: summary" "store: stored=1 already-stored=0 repeated=0 empty-swept=0 blocked=0" "$(cat err)"
check "the empty address is stored" 1 "$(sqlite3 maillist.db "select count(*) from maillist where address = ''")"

# Every step that prints fails when its output cannot be written.
for steps in "print-left" "read print-right" "origin a@x.example" "check" "blocked" "left-to-right export -" \
             "export-table -" "left-to-right check-right"; do
  # shellcheck disable=SC2086
  "$cli" $steps > /dev/full 2>err
  check "$steps into a full disk: status" 1 $?
  check "$steps into a full disk: says so once" 1 "$(grep -c 'Stream write error' err)"
done

# Another program deletes a record: origin says so first.
sqlite3 maillist.db "delete from maillist where address = 'b@x.example'"
"$cli" origin b@x.example > out; check "origin of a deleted address: status" 0 $?
check "origin of a deleted address" "b@x.example	not in the mail list	pass 1	first" "$(cut -f1-3,5 out)"
"$cli" origin nobody@x.example > out
check "origin of an address never stored" "nobody@x.example	not in the mail list" "$(cat out)"

# A folder, or a name full of control bytes, given as the list.
mkdir folder
"$cli" --db folder read 2>err; check "a folder as the list: status" 1 $?
check "a folder as the list: says so" "Cannot open table $PWD/folder: it is a folder." "$(cat err)"
VERDALIX_DB=$'bad\e[31mname\a' "$cli" read 2>err; check "a garbage name: status" 1 $?
check "a garbage name is quoted" "Table does not exist: \"$PWD/bad\\x1b[31mname\\x07\"" "$(cat err)"

# An undo while another process's store runs refuses it; once the store has
# ended, the undo takes the whole pass.
mkdir two && cd two
"$cli" create-table
python3 -c 'import random
n = list(range(400000)); random.Random(5).shuffle(n)
open("big.txt", "w", newline="").write("".join("u%d@x.example\r\n" % k for k in n))'
"$cli" import big.txt left-to-right store running 2>store.err &
store=$!
for _ in $(seq 1 200); do
  [ "$(sqlite3 maillist.db 'select count(*) from maillist' 2>/dev/null || echo 0)" -gt 0 ] && break
  sleep 0.05
done
"$cli" --yes undo-store 2>undo.err; undo_status=$?
wait $store; check "the store ends well beside the undo" 0 $?
check "the store stored every line" "store: stored=400000 already-stored=0 repeated=0 empty-swept=0 blocked=0" \
  "$(cat store.err)"
if [ "$undo_status" -ne 0 ]; then
  grep -q 'is still running' undo.err; check "the undo refuses a running pass" 0 $?
  check "nothing was undone" 400000 "$(sqlite3 maillist.db 'select count(*) from maillist')"
else
  echo "note: the store had ended before the undo began"
fi
"$cli" --yes undo-store 2>undo.err; check "the undo of the ended pass: status" 0 $?
check "the undo takes the whole pass" "undo-store: removed=400000 kept-changed=0 pass=1" "$(cat undo.err)"
check "nothing is left" 0 "$(sqlite3 maillist.db 'select count(*) from maillist')"

exit $((failures > 0))
