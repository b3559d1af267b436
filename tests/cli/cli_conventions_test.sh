#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# verdalix-cli as scripts use it, through the real binary: --help,
# --version, usage errors, standard input and output in a pipeline byte for
# byte, --db and VERDALIX_DB, and the bash completion of step names.
#   cli_conventions_test.sh VERDALIX_CLI COMPLETION_SCRIPT
set -uo pipefail
cli="$(realpath "$1")"
completion="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$(dirname "$(realpath "$0")")/../support/check.sh"

"$cli" --help >out 2>err; check "--help status" 0 $?
check "--help on standard output" "usage: verdalix-cli [--db FILE] STEP [ARG...] [STEP [ARG...]]..." "$(head -1 out)"
check "--help says nothing on standard error" "" "$(cat err)"
"$cli" -h >out2 2>/dev/null; check "-h is --help" "$(cat out)" "$(cat out2)"
"$cli" --version >out 2>err; check "--version status" 0 $?
grep -Eq '^verdalix-cli [0-9]+\.[0-9]+' out; check "--version names the program and its version" 0 $?
"$cli" >out 2>err; check "no arguments: status" 64 $?
check "no arguments: nothing on standard output" "" "$(cat out)"
grep -q '^usage:' err; check "no arguments: usage on standard error" 0 $?
"$cli" --frobnicate >/dev/null 2>err; check "unknown option: status" 64 $?
"$cli" --db >/dev/null 2>&1; check "--db without a file: status" 64 $?

# A pipeline, byte for byte: CR LF, a lone LF, bytes of no code page, no
# final line break.
printf 'a@x.example\r\nplain\nb@y.example \xff\xfe\x81\r\nlast@z.example' > in.bin
cat in.bin | "$cli" import - left-to-right export - > piped.bin; check "pipeline status" 0 $?
cmp -s <(printf 'a@x.example\r\nplain\r\nb@y.example \xff\xfe\x81\r\nlast@z.example\r\n') piped.bin
check "import - | export - keeps every byte" 0 $?
"$cli" import - filter-char @ export - < in.bin > filtered.bin
cmp -s <(printf 'a@x.example\r\nb@y.example \xff\xfe\x81\r\nlast@z.example\r\n') filtered.bin
check "import - from a file, filter, export -" 0 $?
printf '' | "$cli" import - print-left > empty.out; check "empty standard input: status" 0 $?
check "empty standard input gives an empty pane" "" "$(cat empty.out)"

# --db and VERDALIX_DB name the mail list from any folder.
mkdir lists elsewhere
(cd elsewhere && "$cli" --db ../lists/one.db create-table); check "--db create-table" 0 $?
(cd elsewhere && printf 'p@q.example\r\n' | "$cli" --db=../lists/one.db import - left-to-right store c 2>/dev/null)
check "--db=FILE store" "p@q.example" "$(sqlite3 lists/one.db 'select address from maillist')"
(cd elsewhere && VERDALIX_DB=../lists/one.db "$cli" read print-right > ../read.out); check "VERDALIX_DB read" 0 $?
check "VERDALIX_DB reads the named list" "p@q.example" "$(head -1 read.out | tr -d '\r')"
(cd elsewhere && VERDALIX_DB=../lists/none.db "$cli" --db ../lists/one.db read >/dev/null); check "--db wins over VERDALIX_DB" 0 $?
check "no maillist.db made in the working folder" "" "$(ls elsewhere)"
"$cli" --db lists/one.db import lists/one.db >/dev/null 2>err; check "the named list is never imported as text" 1 $?

# What a store did, where an address came from, and the undo of a store.
mkdir history && cd history
"$cli" create-table
printf 'a@x.example\r\nb@x.example\r\na@x.example\r\n\r\n' > in.txt
"$cli" import in.txt left-to-right store "first" 2>err >/dev/null; check "store status" 0 $?
check "store summary on standard error" "store: stored=3 already-stored=0 repeated=1 empty-swept=0 blocked=0" "$(cat err)"
printf 'c@x.example\r\na@x.example\r\n' | "$cli" import - left-to-right store "second" 2>err >/dev/null
check "second store summary" "store: stored=1 already-stored=1 repeated=0 empty-swept=0 blocked=0" "$(cat err)"
"$cli" origin a@x.example > out; check "origin status" 0 $?
check "origin: pass and comment" "a@x.example	pass 1	first	$PWD/in.txt" "$(cut -f1,2,4,5 out)"
"$cli" origin c@x.example > out
check "origin of a piped line" "pass 2	second	-" "$(cut -f2,4,5 out)"
check "origin of an address never stored" "nobody@x.example	not in the mail list" "$("$cli" origin nobody@x.example)"
"$cli" undo-store < /dev/null 2>err; check "undo-store unconfirmed: status" 2 $?
check "undo-store unconfirmed removes nothing" 4 "$(sqlite3 maillist.db 'select count(*) from maillist')"
grep -q "remove 1, keep 0 changed since" err; check "the question says how many" 0 $?
sqlite3 maillist.db "update maillist set Enabled = '0' where address = 'b@x.example'"
"$cli" --yes undo-store 2>err; check "undo-store --yes: status" 0 $?
check "undo-store says what it did" "undo-store: removed=1 kept-changed=0 pass=2" "$(tail -1 err)"
"$cli" -y undo-store 2>err
check "the next undo takes the pass before, keeping the changed record" "undo-store: removed=2 kept-changed=1 pass=1" "$(tail -1 err)"
check "what is left" "b@x.example" "$(sqlite3 maillist.db 'select address from maillist where address <> ""')"
cd ..

# A mail list made before the history existed: it opens, gains the history
# with its first store, and its old records simply have none.
mkdir older && cd older
sqlite3 maillist.db "CREATE TABLE maillist (address TEXT NOT NULL PRIMARY KEY, PostOffice TEXT, Enabled TEXT,
  other TEXT, datetime TEXT) WITHOUT ROWID; INSERT INTO maillist VALUES ('old@x.example', '@x.example', '1', 'x', 'y');"
before="$(sqlite3 maillist.db 'select * from maillist')"
printf 'new@x.example\r\n' | "$cli" import - left-to-right store n 2>/dev/null; check "store into an older list" 0 $?
check "the old record has no history" "old@x.example	stored by no recorded pass" "$("$cli" origin old@x.example)"
check "the new one has" "pass 1" "$("$cli" origin new@x.example | cut -f2)"
check "maillist keeps the old row as it was" "$before" \
  "$(sqlite3 maillist.db "select * from maillist where address = 'old@x.example'")"
check "and has the new one" 2 "$(sqlite3 maillist.db 'select count(*) from maillist')"
cd ..

# Completion of step names and options.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _verdalix_cli; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
check "completes a step" "import" "$(complete_words "$cli" im)"
check "completes both pane steps" "clear-left clear-right" "$(complete_words "$cli" clear)"
check "completes an option" "--db" "$(complete_words "$cli" --db)"
check "completes the DNS options" "--dns --dns-server --dns-rate" "$(complete_words "$cli" --dn)"
check "every step is offered" "$("$cli" --help | awk '/^steps:/{s=1;next} /^[^ ]/{s=0} s&&/^  [a-z]/{print $1; if ($2=="|") print $3}' | sort | tr '\n' ' ')" \
  "$(complete_words "$cli" '' | tr ' ' '\n' | sort | tr '\n' ' ')"

exit $((failures > 0))
