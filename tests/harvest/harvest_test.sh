#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The harvest through the real command line, on a folder of fixtures in
# every format it reads (tests/harvest/make_fixtures.py): what it finds, in
# which order, what it skips and why, in both code pages; standard input,
# the mail list's own file, a link loop, and nothing readable at all.
#   harvest_test.sh VERDALIX_CLI
set -uo pipefail
cli="$(realpath "$1")"
here="$(dirname "$(realpath "$0")")"
source "$here/../support/check.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/make_fixtures.py" fx || { echo "FAIL: fixtures"; exit 1; }
lines() { tr -d '\r' | tr '\n' ' '; }

LC_ALL=C.UTF-8 "$cli" harvest fx print-left > out 2> err
check "harvest status" 0 $?
check "every format's addresses, in name order, each once, first spelling" \
  "deep.inside@example.org top.level@example.org xz.user@example.org cell.one@126.com cell.two@126.com inline@126.com \
wang.wu@sina.com.cn odt.user@example.de pdf.author@example.org ods.cell@example.it slide.author@example.fr \
open.member@example.org mbox0@example.org mbox.body0@example.org \
mbox1@example.org mbox.body1@example.org zhangsan@qq.com list@lists.example.org lisi@163.com base64.only@sina.com \
qp.html@example.com attached@example.net inner.body@example.net zipped.in.mail@example.org \
ascii.in.binary@example.com utf16.in.binary@example.com web@example.com web2@example.com sales@example.com \
lisi@sohu.com big5.user@yahoo.com.tw gb.user@163.com Bruce@pixar.com info@ตัวอย่าง.ไทย utf16.be@example.com \
utf16.le@example.com " "$(lines < out)"
check "the summary, then each skipped file and why" \
  "harvest: files=21 addresses=36 skipped=4
harvest: skipped fx/archives/bomb.gz: unpacks to more than 100 times its size: a decompression bomb?
harvest: skipped fx/archives/damaged.zip:inner.tar.gz: damaged: Truncated ZIP file data
harvest: skipped fx/locked/deep.zip:level9:level8:level7:level6:level5:level4:level3:level2:level1: nested more than 8 levels deep
harvest: skipped fx/locked/encrypted.zip:secret.txt: encrypted" "$(cat err)"

# In code page 936 the addresses are written in it; a domain it cannot
# write comes in its ASCII form.
LC_ALL=zh_CN.GBK "$cli" harvest fx/text print-left > out 2>/dev/null
check "code page 936" "big5.user@yahoo.com.tw gb.user@163.com Bruce@pixar.com info@xn--72c1a1bt4awk9o.xn--o3cw4h \
utf16.be@example.com utf16.le@example.com " "$(lines < out)"

# Standard input, and what follows the paths.
printf 'From: a@example.org\nTo: b@example.org\nSubject: x\n\nbody c@example.org\n' |
  LC_ALL=C.UTF-8 "$cli" harvest - print-left > out 2>/dev/null
check "standard input, a mail by its content" "a@example.org b@example.org c@example.org " "$(lines < out)"

# The mail list's own file is never opened; a link loop is read once.
mkdir -p loop/sub && echo "loop@example.org" > loop/sub/a.txt && ln -s .. loop/sub/up
"$cli" create-table
LC_ALL=C.UTF-8 "$cli" harvest . print-left > out 2> err
check "a link loop, read once" 1 "$(grep -c '^loop@example.org' out)"
grep -q "skipped ./maillist.db: the mail list's own file" err
check "the mail list is skipped" 0 $?

# A store after a harvest records where each address came from, inside an
# archive the archive and its member.
rm -f maillist.db && "$cli" create-table
LC_ALL=C.UTF-8 "$cli" harvest fx/archives fx/text/gb18030.txt left-to-right store harvested 2>/dev/null
check "harvest, then store" 0 $?
check "origin names the archive and its member" \
  "from $work/fx/archives/nested.zip:inner.tar.gz:folder/deep.txt" \
  "$("$cli" origin deep.inside@example.org | awk -F'\t' '{print $6}')"
check "origin names the file" "from $work/fx/text/gb18030.txt" \
  "$("$cli" origin gb.user@163.com | awk -F'\t' '{print $6}')"
check "and the pass the harvested paths" "$work/fx/archives; $work/fx/text/gb18030.txt" \
  "$("$cli" origin gb.user@163.com | awk -F'\t' '{print $5}')"
printf 'typed@example.org\r\n' | "$cli" import - left-to-right store typed 2>/dev/null
check "a line not harvested has no file of its own" 5 "$("$cli" origin typed@example.org | awk -F'\t' '{print NF}')"

# Plain text larger than the reading buffer is read in pieces, and a large
# one by several threads in parts: the same addresses as the whole text
# gives, in its order, each once in its first spelling; lines across the
# pieces' and parts' ends kept whole, and a line longer than the buffer
# (across a part's end) too.
python3 - <<'PY'
import random
rng = random.Random(4)
with open("big.txt", "w", newline="") as f:
    for i in range(260000):
        f.write("some words %d user%d@example.org more words\r\n" % (i, i) if i % 3 else "filler line %d\n" % i)
    f.write(" ".join("long%d@example.net" % i for i in range(600000)) + "\n")
    for i in range(400000):
        f.write("again USER%d@EXAMPLE.ORG and new%d@example.com\r\n" % (rng.randrange(260000), i))
PY
LC_ALL=C.UTF-8 "$cli" harvest big.txt print-left 2>/dev/null | tr -d '\r' > harvested
LC_ALL=C.UTF-8 "$cli" import big.txt clean-left print-left 2>/dev/null | tr -d '\r' | awk '!seen[tolower($0)]++' > cleaned
check "a large text harvested in pieces gives what its clean gives" "$(wc -l < cleaned)" "$(wc -l < harvested)"
cmp -s harvested cleaned
check "the same addresses" 0 $?

# Never an address that is none: identifiers of mail, text glued across
# a web page's blocks, a byte a decoder rejects read as "@", lengths no
# mail allows. Never one lost: text that only begins with "<", text after
# a part an XML parser cannot read, elements nested deeper than it goes.
harvested() { LC_ALL=C.UTF-8 "$cli" harvest "$@" print-left 2>/dev/null | lines; }
printf 'From x Mon Jan  1 00:00:00 2024\nFrom: first@mail.example\nMessage-ID: <1.2@mid.example>\n\nhi\n\n'\
'From y Mon Jan  1 00:00:00 2024\nFrom: second@mail.example\nIn-Reply-To: <1.2@mid.example>\n'\
'References: <0.1@mid.example>\n <1.2@mid.example>\nContent-Type: multipart/mixed; boundary=b\n\n--b\n'\
'Content-ID: <part@cid.example>\nContent-Type: text/plain\n\nbody@mail.example\n--b--\n' > ids.mbox
check "identifiers of mail give nothing" "first@mail.example second@mail.example body@mail.example " \
  "$(harvested ids.mbox)"
printf '<html><body><span>Sales</span><div>info@x.example</div>Call<p>bob@y.example</p>'\
'<table><tr><td>Tel</td><td>td@z.example</td></tr></table>Mail<br>br@w.example<li>li@v.example</body></html>' > blocks.html
check "a block is not glued to the text before it" \
  "info@x.example bob@y.example td@z.example br@w.example li@v.example " "$(harvested blocks.html)"
printf 'From: a@x.example\nContent-Type: text/plain; charset=big5\n\ninfo\x87\x40hkscs-example.com ok@big5.example\n' > big5.eml
printf 'From: a@x.example\nContent-Type: text/plain; charset=shift_jis\n\ninfo\x85\x40sjis-example.com\n' > sjis.eml
check "a rejected two-byte sequence is no @" "a@x.example ok@big5.example " "$(harvested big5.eml sjis.eml)"
python3 - <<'PY'
with open("long.html", "w") as f:
    f.write('<html><body><a href="mailto:' + 'x' * 100000 + '@x.example">a</a> ok@x.example '
            + 'y' * 65 + '@x.example z@' + 'l' * 64 + '.example w@' + 'l' * 63 + '.example</body></html>')
with open("entity.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<!DOCTYPE r [<!ENTITY e "%s">]>\n<r><a href="%s">t</a><p>after@x.example</p></r>\n'
            % ("x" * 130, "&e;" * 50000))
with open("deep.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<r>' + '<d>' * 3000 + 'deep@x.example' + '</d>' * 3000 + '</r>\n')
PY
check "lengths mail allows" "ok@x.example w@$(printf 'l%.0s' $(seq 63)).example " "$(harvested long.html)"
printf '<first@x.example>\nsecond@x.example\n' > angle.txt
printf '<root><x>in@x.example</x></root>\nafter@root.example\n' > extra.xml
check "text that only begins with markup" "first@x.example second@x.example in@x.example after@root.example " \
  "$(harvested angle.txt extra.xml)"
check "an attribute of many entity references, and 3000 levels" "after@x.example deep@x.example " \
  "$(timeout 20 env LC_ALL=C.UTF-8 "$cli" harvest entity.xml deep.xml print-left 2>/dev/null | lines)"

# What looked like mail but is none is read as text; a bomb among an
# archive's members is skipped, and the members before and after it read.
printf '\tindented first line\nSubject: notes\nTo: tab.to@x.example\n\nbody tab.text@x.example\n' > tab.txt
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("bombs.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", "first@zip.example\n")
    z.writestr("bomb.txt", b"\0" * (50 << 20))
    z.writestr("c.txt", "after.bomb@zip.example\n")
PY
LC_ALL=C.UTF-8 "$cli" harvest tab.txt bombs.zip print-left > out 2> err
check "not mail after all, and a bomb among members: status" 0 $?
check "not mail after all, and a bomb among members" \
  "tab.to@x.example tab.text@x.example first@zip.example after.bomb@zip.example " \
  "$(lines < out)"
check "the bomb is skipped" "harvest: files=2 addresses=4 skipped=1
harvest: skipped bombs.zip:bomb.txt: unpacks to more than 100 times its size: a decompression bomb?" "$(cat err)"

# UTF-16 without a byte-order mark, mostly Chinese: its international
# addresses too. A Word document saved with a password (locked.docx, made
# by the npm package officecrypto-tool 0.0.19 from a document holding one
# address) is skipped as encrypted.
python3 - <<'PY'
t = "联系人：张三 邮箱 张三@例子.中国\n另一个：wang@qq.com 电话号码\n" * 20
open("cjk16le.txt", "wb").write(t.encode("utf-16-le"))
open("cjk16be.txt", "wb").write(t.encode("utf-16-be"))
PY
check "UTF-16 of Chinese text without a mark" "张三@例子.中国 wang@qq.com " "$(harvested cjk16le.txt cjk16be.txt)"
LC_ALL=C.UTF-8 "$cli" harvest "$here/locked.docx" print-left > out 2> err
check "an encrypted Office document" "harvest: files=0 addresses=0 skipped=1
harvest: skipped $here/locked.docx: encrypted" "$(head -2 err)"

# Outlook items saved by Outlook, as the npm packages of two .msg readers
# ship them for their tests (ISC licence): recipients.msg is msg-parser
# 1.0.10's "test/Top level email.msg", whose recipients' addresses lie in
# streams whose sectors stand side by side, so reading its text runs glues
# them ("else@gmail.cosomeone2@gmail.com"); html-body.msg is msgreader
# 1.0.1's data/test.msg, an HTML message with an attachment, its body in
# compressed RTF, its headers holding a Message-ID. Read stream by stream:
# the recipients' addresses, none glued, no Message-ID, no upper-case
# copy. A damaged item says which part of it could not be read.
LC_ALL=C.UTF-8 "$cli" harvest "$here/outlook/html-body.msg" "$here/outlook/recipients.msg" print-left > out 2> err
check "Outlook items" "christoph@freiraum.xyz ccsomeoneelse1@gmail.com ccsomeoneelse2@gmail.com someone1@gmail.com \
someone2@gmail.com ifedorov@intellective.com cc1@gmail.com receiver@gmail.com " "$(lines < out)"
check "Outlook items: nothing skipped" "harvest: files=2 addresses=8 skipped=0" "$(cat err)"
head -c 20000 "$here/outlook/recipients.msg" > cut.msg
head -c 1000 "$here/outlook/recipients.msg" > header-only.msg
LC_ALL=C.UTF-8 "$cli" harvest cut.msg header-only.msg print-left > out 2> err
check "damaged Outlook items: skips that say so" "harvest: files=2 addresses=0 skipped=2
harvest: skipped cut.msg: damaged: 6 of its streams cannot be read
harvest: skipped header-only.msg: a damaged compound file, read as text runs instead: " \
  "$(sed 's/instead: .*/instead: /' err)"

# Outlook stores: two OST files of pst-extractor 1.12.0's test data (MIT
# licence; an Exchange mailbox synchronised by Outlook), kept compressed
# with xz, which the harvest unpacks. Every folder's items: senders and
# recipients, calendar items and their invitations (.ics, folded lines
# unfolded: "CN=epfrom\r\n er@gmail.com" is no address), a PDF
# attachment; no Message-ID, Content-ID or event UID. origin names the
# folder, subject and day of the item an address came from.
rm -f maillist.db && "$cli" create-table
LC_ALL=C.UTF-8 "$cli" harvest "$here/outlook/calendar.ost.xz" "$here/outlook/pdf-attachment.ost.xz" print-left \
  left-to-right store outlook > out 2> err
check "Outlook stores" "pstextractortest@outlook.com epfromer@gmail.com calendar-notification@google.com \
email@mail.onedrive.com bounce-25_HTML-1813406656-441256-7231722-1211813@bounce.microsoftemails.com \
reply-fec910747466017b-25_HTML-1813406656-7231722-1211813@mail.onedrive.com csa-complaints@eco.de no-reply@microsoft.com \
fsi@forestry-suppliers.com 3h4cVYQgJEPogrhtqogtiockn.eqoruvgzvtcevqtvguvqwvnqqm.eqo@calendar-server.bounces.google.com \
pstextractortestpdf@outlook.com " "$(lines < out)"
check "Outlook stores: the summary, with the items they held" "harvest: files=2 messages=345 addresses=11 skipped=0" "$(head -1 err)"
check "origin names the item in the store" \
  "from $here/outlook/calendar.ost.xz:data: Root - Mailbox/IPM_SUBTREE/Inbox/\"pdf attachment\" (2021-08-12):attachment 1" \
  "$("$cli" origin fsi@forestry-suppliers.com | cut -f6)"

# A calendar and a card fold long lines; unfolded, a fold cuts no address.
printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:ev1@cal.example\r\nATTENDEE;CN=Long Person:mailto:long\r\n .person@x.example\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' > invite.ics
printf 'BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEMAIL;TYPE=work:ann.\n example@card.example\nEND:VCARD\n' > ann.vcf
check "calendars and cards, unfolded" "long.person@x.example ann.example@card.example " "$(harvested invite.ics ann.vcf)"
# vCard 2.1: quoted-printable values, whose "=" at a line's end goes on,
# in the character set the card names.
printf 'BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE:=C0=EE=CB=C4\r\nEMAIL;PREF;INTERNET;ENCODING=QUOTED-PRINTABLE:li.si=40qp.exam=\r\nple\r\nNOTE;CHARSET=GB2312;QUOTED-PRINTABLE:=D3=CA=CF=E4=A3=BAwang=40gb.example\r\nEMAIL;CHARSET=NO-SUCH-SET;ENCODING=QUOTED-PRINTABLE:odd=40set.example\r\nEND:VCARD\r\n' > old.vcf
check "vCard 2.1, quoted-printable in its character set" "li.si@qp.example wang@gb.example odd@set.example " "$(harvested old.vcf)"

# The old binary Office files, written by LibreOffice from the sources
# beside them (soffice --headless --convert-to doc:"MS Word 97" uni.html;
# --infilter="CSV:44,34,76" --convert-to xls:"MS Excel 97" uni.csv;
# --convert-to ppt:"MS PowerPoint 97" slides.fodp), with Chinese text
# beside the addresses: Excel's strings stand side by side in UTF-16, told
# apart by their lengths only, and are read by them (the text runs of the
# stream gave 7 glued strings of 67). Each file gives exactly the 60
# addresses LibreOffice's own export shows.
for f in uni.doc uni.xls slides.ppt.xz; do
  LC_ALL=C.UTF-8 "$cli" harvest "$here/office/$f" print-left 2> /dev/null | tr -d '\r' | tr A-Z a-z | sort > office.out
  check "$f gives the addresses its text holds, none glued" "$(cat "$here/office/addresses.txt")" "$(cat office.out)"
done

# LDIF: folded lines unfolded, base64 values ("mail::") decoded. Apple
# Mail's .emlx: a byte count, the message (its base64 body decoded), then a
# property list.
printf 'version: 1\n# people\ndn: cn=Li Si,ou=people\nmail:: %s\nmail: plain@ldif.example\ndescription: folded in an address wang\n .wu@ldif.example here\n' \
  "$(printf '李四@例子.中国' | base64)" > people.ldif
message=$'From: Ann <ann@emlx.example>\nTo: bob@emlx.example\nSubject: hi\nContent-Transfer-Encoding: base64\n\n'"$(printf 'write to hidden@emlx.example\n' | base64)"$'\n'
printf '%d\n%s<?xml version="1.0"?>\n<plist><dict><key>flags</key></dict></plist>\n' "${#message}" "$message" > 1.emlx
check "LDIF and .emlx" "李四@例子.中国 plain@ldif.example wang.wu@ldif.example ann@emlx.example bob@emlx.example hidden@emlx.example " \
  "$(harvested people.ldif 1.emlx)"

# An SQLite address book, made by sqlite3: every text cell of every table
# (one with a quote in its name), a vCard in a blob; read while another
# program holds it locked for writing, without waiting, without a lock or
# a journal of its own and without changing a byte; inside a zip too.
sqlite3 abook.sqlite "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);
INSERT INTO properties VALUES ('1', 'PrimaryEmail', 'li.si@abook.example'), ('1', 'DisplayName', 'Li Si'),
  ('2', 'PrimaryEmail', 'wang@abook.example');
CREATE TABLE \"odd \"\"name\" (v BLOB);
INSERT INTO \"odd \"\"name\" VALUES (CAST('BEGIN:VCARD' || char(10) || 'EMAIL:card.in.blob@abook.example' || char(10) ||
  'END:VCARD' AS BLOB));"
python3 -c "import zipfile; zipfile.ZipFile('abook.zip', 'w').write('abook.sqlite')"
sum_before="$(sha256sum abook.sqlite)"
python3 -c "
import sqlite3, sys, time
c = sqlite3.connect('abook.sqlite', isolation_level=None)
c.execute('BEGIN EXCLUSIVE')
c.execute(\"INSERT INTO properties VALUES ('3', 'PrimaryEmail', 'pending@abook.example')\")
print('locked', flush=True)
time.sleep(20)
" > lock.out &
locker=$!
for _ in $(seq 100); do grep -q locked lock.out && break; sleep 0.1; done
LC_ALL=C.UTF-8 timeout 10 "$cli" harvest abook.sqlite abook.zip print-left > out 2> err
check "an SQLite address book, locked by another program" \
  "li.si@abook.example wang@abook.example card.in.blob@abook.example " "$(lines < out)"
check "an SQLite address book: the summary" "harvest: files=2 addresses=3 skipped=0" "$(cat err)"
kill "$locker" 2> /dev/null; wait "$locker" 2> /dev/null
check "an SQLite address book is left as it was" "$sum_before" "$(sha256sum abook.sqlite)"

# In WAL mode, rows another program committed may stand in the log beside
# the file only: they are read too, while it holds the file open, and
# neither file changes.
python3 -c "
import sqlite3, time
c = sqlite3.connect('wal.sqlite', isolation_level=None)
c.execute('PRAGMA journal_mode=WAL')
c.execute('PRAGMA wal_autocheckpoint=0')
c.execute('CREATE TABLE people (mail TEXT)')
c.execute(\"INSERT INTO people VALUES ('in.log@wal.example')\")
print('written', flush=True)
time.sleep(20)
" > wal.out &
writer=$!
for _ in $(seq 100); do grep -q written wal.out && break; sleep 0.1; done
wal_before="$(sha256sum wal.sqlite wal.sqlite-wal)"
LC_ALL=C.UTF-8 timeout 10 "$cli" harvest wal.sqlite print-left > out 2> err
check "an SQLite file's write-ahead log is read" "in.log@wal.example " "$(lines < out)"
check "and neither file changes" "$wal_before" "$(sha256sum wal.sqlite wal.sqlite-wal)"
kill "$writer" 2> /dev/null; wait "$writer" 2> /dev/null
check "no copy is left behind" "" "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'verdalix-sqlite-*' -newer wal.out)"
# A file left in WAL mode with no log beside it, on the disk and in a zip.
sqlite3 closed.sqlite "PRAGMA journal_mode=WAL; CREATE TABLE t (m TEXT); INSERT INTO t VALUES ('closed@wal.example');" > /dev/null
python3 -c "import zipfile; zipfile.ZipFile('closed.zip', 'w').write('closed.sqlite')"
check "a file in WAL mode without its log, also in a zip" "closed@wal.example closed@wal.example " \
  "$(harvested closed.sqlite)$(harvested closed.zip)"

# A file half UTF-8, half GBK: each half in its own encoding.
python3 - <<'PY'
names = ["王五", "李四", "张三", "赵六", "钱七", "孙八"]
u = "".join("第%d行 联系人邮箱：%s@qq.com 谢谢\n" % (i, names[i % 3]) for i in range(30))
g = "".join("第%d行 联系人邮箱：%s@163.com 谢谢\n" % (i, names[3 + i % 3]) for i in range(30))
open("mixed.txt", "wb").write(u.encode("utf-8") + g.encode("gbk"))
PY
check "UTF-8 and GBK in one file" "王五@qq.com 李四@qq.com 张三@qq.com 赵六@163.com 钱七@163.com 孙八@163.com " \
  "$(harvested mixed.txt)"

# Parts nested deeper than any mail a person writes: a skip that says so.
python3 - <<'PY'
n = 200
body = "".join('--b%d\nContent-Type: multipart/mixed; boundary="b%d"\n\n' % (i, i + 1) for i in range(n))
body += "--b%d\nContent-Type: text/plain\n\ninnermost@x.example\n" % n + "".join("--b%d--\n" % i for i in range(n, -1, -1))
open("deepmp.eml", "w").write('From: deep.from@x.example\nMIME-Version: 1.0\n'
                              'Content-Type: multipart/mixed; boundary="b0"\n\n' + body)
PY
LC_ALL=C.UTF-8 "$cli" harvest deepmp.eml print-left > out 2> err
check "deep parts: what is above them" "deep.from@x.example " "$(lines < out)"
check "deep parts: a skip" "harvest: skipped deepmp.eml: parts nested more than 64 levels deep" "$(sed -n 2p err)"

# A PDF whose stream unpacks to a thousand times its size is skipped before
# it is read, as an archive would be; a PDF beside it is read.
python3 "$here/make_pdfs.py"
LC_ALL=C.UTF-8 "$cli" harvest bomb.pdf fine.pdf print-left > out 2> err
check "a PDF bomb: the other PDF" "fine.text@pdf.example " "$(lines < out)"
check "a PDF bomb: a skip" "harvest: files=1 addresses=1 skipped=1
harvest: skipped bomb.pdf: unpacks to more than 100 times its size: a decompression bomb?" "$(cat err)"
LC_ALL=C.UTF-8 "$cli" harvest pieces.pdf print-left > out 2> err
check "a PDF: addresses shown in pieces on one line" \
  "one.name@example.org two.name@example.org three.name@example.org four.name@example.org five.name@example.org six.name@some-host.example seven@x.example " \
  "$(lines < out)"
LC_ALL=C.UTF-8 timeout 60 "$cli" harvest stall.pdf fine.pdf print-left > out 2> err
check "a PDF made to stall a reader: the other PDF" "fine.text@pdf.example " "$(lines < out)"
check "a PDF made to stall a reader: a skip" "harvest: files=2 addresses=1 skipped=1
harvest: skipped stall.pdf: more than 100000 errors in it: the rest is not read (damaged, or made to stall a reader)" \
  "$(cat err)"

# A walk stays in the folder given: a link out of it (to /proc's view of
# the whole file system, to a device, to a file beside it) is not followed,
# a folder reached again is read once, and what is not a regular file is
# never opened; each says so.
mkdir -p tree/sub && echo "in@tree.example" > tree/sub/a.txt && echo "out@side.example" > outside.txt
ln -s /proc/self/root tree/procroot && ln -s ../outside.txt tree/out.txt && ln -s .. tree/sub/up
ln -s /dev/zero tree/zero && mkfifo tree/fifo
timeout 60 env LC_ALL=C.UTF-8 "$cli" harvest tree print-left > out 2> err
check "a walk that stays in its folder: status" 0 $?
check "a walk that stays in its folder" "in@tree.example " "$(lines < out)"
check "and says what it left" "harvest: files=1 addresses=1 skipped=5
harvest: skipped tree/out.txt: a link out of the folder given, to $work/outside.txt
harvest: skipped tree/procroot: a link out of the folder given, to /
harvest: skipped tree/sub/up: a folder read already (reached again through a link)
harvest: skipped tree/zero: a link out of the folder given, to /dev/zero
harvest: skipped tree/fifo: not a regular file" "$(cat err)"

# Nothing readable at all: exit 1.
LC_ALL=C.UTF-8 "$cli" harvest no-such-file > out 2> err
check "nothing read: exit 1" 1 $?
grep -q "harvest: skipped no-such-file: No such file or directory" err
check "and why" 0 $?
exit $((failures > 0))
