#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keeping the list clean, through the real binary: bare addresses out of
# the panes, the check of stored records and pane lines, the block list,
# and CSV for mail tools.
#   clean_list_test.sh VERDALIX_CLI
set -uo pipefail
source "$(dirname "$(realpath "$0")")/../support/cli_script.sh" "$1"

"$cli" create-table
crlf 'From: "Li Si" <lisi_2023@163.com>' '联系人：王五 <Wang.Wu@Sina.COM.cn>。' 'nothing here' \
     '<a href="mailto:info@company.com.cn">' 'two: a@x.example, b@y.example;' > in.txt
"$cli" import in.txt clean-left print-left > out; check "clean-left status" 0 $?
check "clean-left keeps the bare addresses" \
  "$(crlf lisi_2023@163.com Wang.Wu@sina.com.cn info@company.com.cn a@x.example b@y.example)" "$(cat out)"
"$cli" import in.txt left-to-right clean-right export cleaned.txt
check "clean-right, then export" "$(cat out)" "$(cat cleaned.txt)"

# Store what a careless pass would, then check it.
crlf good@qq.com logo@2x.png '--------------------' user@localhost 'text <t@x.example>' \
  Bruce@pixar.com bruce@pixar.com zhangsan@qq.con jo..hn@gmail.com noreply@github.com > raw.txt
"$cli" import raw.txt left-to-right store note 2>/dev/null
"$cli" check > out; check "check status" 0 $?
check "check lists each suspicious record with its reason, and each spelling of one mailbox" \
  "--------------------	separator line
Bruce@pixar.com	same mailbox as bruce@pixar.com
bruce@pixar.com	same mailbox as Bruce@pixar.com
jo..hn@gmail.com	dot misplaced in the local part
logo@2x.png	file name, not a domain
noreply@github.com	no-reply address
text <t@x.example>	text around the address
user@localhost	domain without a dot
zhangsan@qq.con	probably meant qq.com" "$(cat out)"
"$cli" import raw.txt left-to-right check-right > out
check "check-right looks at pane lines" 9 "$(wc -l < out)"
# Real domains a letter away from a provider are no slips; role, automatic
# and no-reply names are whole words.
crlf x@cloud.com x@jive.com x@olive.com philinda@mail.rw noreplyguy@acme.com x@gmaill.com info@acme.com \
  reply+AB12@reply.github.com | "$cli" import - left-to-right check-right > out
check "check-right's reasons, without false alarms" "x@gmaill.com	probably meant gmail.com
info@acme.com	role account
reply+AB12@reply.github.com	automatic address" "$(cat out)"
crlf '2004, Thomas <thomas at apestaart dot org>' 'meet at home dot com' 'jdhedden AT cpan DOT org' \
  | "$cli" import - clean-left print-left > out
check "clean-left reads addresses written out in words" "$(crlf thomas@apestaart.org jdhedden@cpan.org)" "$(cat out)"

# The block list.
"$cli" block logo@2x.png; check "block status" 0 $?
check "block removes the record" 0 "$(sqlite3 maillist.db "select count(*) from maillist where address = 'logo@2x.png'")"
check "blocked lists it" "logo@2x.png" "$("$cli" blocked)"
crlf logo@2x.png new@x.example | "$cli" import - left-to-right store n print-right 2>err >out
check "a blocked line stays in the pane" "$(crlf logo@2x.png)" "$(cat out)"
check "and is counted" "store: stored=1 already-stored=0 repeated=0 empty-swept=0 blocked=1" "$(cat err)"
"$cli" unblock logo@2x.png; check "unblock status" 0 $?
check "the block list is empty again" "" "$("$cli" blocked)"

# CSV, to a file and to standard output, of the records the table shows.
"$cli" export-table list.csv; check "export-table status" 0 $?
check "the header row" "email,post_office,enabled,comment,stored_at" "$(head -1 list.csv | tr -d '\r')"
check "a row per record" "$(( $(sqlite3 maillist.db 'select count(*) from maillist') + 1 ))" "$(wc -l < list.csv)"
grep -q $'^good@qq.com,\'@qq.com,1,note,.*\r$' list.csv; check "a record's row, CR LF ended, no cell a formula" 0 $?
"$cli" --raw-csv export-table - | grep -q $'^good@qq.com,@qq.com,1,note,.*\r$'; check "--raw-csv writes cells as stored" 0 $?
"$cli" filter-table address 'good*' export-table - > shown.csv
check "only the records shown" 2 "$(wc -l < shown.csv)"
python3 -c 'import csv,sys; rows=list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8"))); assert rows[3]["email"]=="good@qq.com" and len(rows)==10, rows' list.csv
check "a CSV reader reads it" 0 $?

exit $((failures > 0))
