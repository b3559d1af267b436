#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# verdalix-cli harvest side by side with Python's standard library doing the
# same job (email, html.parser, zipfile, tarfile, xml.etree and a regular
# expression) in one run, on a folder of MB megabytes of mixed files made
# from bench-data.py's text (fixed seed): mail with base64 and
# quoted-printable bodies, mbox files, web pages, Word and Excel documents,
# zip and tar.gz archives, and plain text in UTF-8 and UTF-16. Prints the
# median of ROUNDS runs of each, the ratio, and how many addresses each found.
# Usage: BENCH_DATA=path/to/bench-data.py bench/harvest_vs_python.sh BUILD_DIR [MB] [ROUNDS]
set -euo pipefail
mb="${2:-100}"
rounds="${3:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
data_tool="$(bench_data_tool)"

python3 "$data_tool" text text.txt "$mb"
python3 - "$mb" <<'PY'
import email.message, email.policy, io, mailbox, os, random, sys, tarfile, zipfile
mb = int(sys.argv[1])
rng = random.Random(11)
lines = open("text.txt", encoding="utf-8", newline="").read().split("\r\n")
pos = 0
def chunk(n):
    global pos
    out = lines[pos:pos + n]
    pos = (pos + n) % (len(lines) - n)
    return out
os.makedirs("mixed", exist_ok=True)
size, i = 0, 0
while size < mb << 20:
    kind = i % 8
    body = chunk(400)
    name = "mixed/%05d" % i
    if kind == 0:
        m = email.message.EmailMessage()
        m["From"] = "sender%d@example.org" % i
        m["Subject"] = "report %d" % i
        m.set_content("\n".join(body), cte="base64" if i % 16 == 0 else "quoted-printable")
        data = m.as_bytes(); name += ".eml"
    elif kind == 1:
        data = ("<html><body>" + "".join("<p>%s</p>" % l.replace("@", "&#64;") if j % 7 == 0 else "<p>%s</p>" % l
                                         for j, l in enumerate(body)) + "</body></html>").encode(); name += ".html"
    elif kind == 2:
        z = io.BytesIO()
        with zipfile.ZipFile(z, "w", zipfile.ZIP_DEFLATED) as zf:
            zf.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' +
                        "".join("<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % l.replace("&", "&amp;").replace("<", "&lt;") for l in body) + "</w:body></w:document>")
        data = z.getvalue(); name += ".docx"
    elif kind == 3:
        z = io.BytesIO()
        with zipfile.ZipFile(z, "w", zipfile.ZIP_DEFLATED) as zf:
            for k in range(4):
                zf.writestr("part%d.txt" % k, "\n".join(body[k * 100:(k + 1) * 100]))
        data = z.getvalue(); name += ".zip"
    elif kind == 4:
        t = io.BytesIO()
        with tarfile.open(fileobj=t, mode="w:gz") as tf:
            b = "\n".join(body).encode()
            info = tarfile.TarInfo("notes.txt"); info.size = len(b)
            tf.addfile(info, io.BytesIO(b))
        data = t.getvalue(); name += ".tar.gz"
    elif kind == 5:
        data = ("\ufeff" + "\r\n".join(body)).encode("utf-16-le"); name += ".txt"
    elif kind == 6:
        box = io.StringIO()
        for k in range(4):
            m = email.message.EmailMessage()
            m["From"] = "list%d.%d@example.org" % (i, k)
            m.set_content("\n".join(body[k * 100:(k + 1) * 100]))
            box.write("From MAILER-DAEMON Thu Jan  1 00:00:00 2026\n" + m.as_string() + "\n")
        data = box.getvalue().encode(); name += ".mbox"
    else:
        data = "\r\n".join(body).encode(); name += ".txt"
    open(name, "wb").write(data)
    size += len(data); i += 1
PY

cat > peer.py <<'PY'
import email, email.policy, html.parser, io, os, re, sys, tarfile, zipfile
import xml.etree.ElementTree as ET
pattern = re.compile(r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")
found, seen = [], set()
def take(text):
    for a in pattern.findall(text):
        if a.lower() not in seen:
            seen.add(a.lower()); found.append(a)
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True); self.parts = []
    def handle_data(self, d): self.parts.append(d)
    def handle_starttag(self, tag, attrs):
        for k, v in attrs:
            if k == "href" and v: self.parts.append("\n" + v + "\n")
def message(m):
    take("\n".join("%s: %s" % (k, v) for k, v in m.items()))
    for part in m.walk():
        if part.get_content_maintype() == "text":
            take(part.get_content())
def bytes_of(name, data):
    if data[:4] == b"PK\x03\x04":
        with zipfile.ZipFile(io.BytesIO(data)) as zf:
            for n in zf.namelist():
                member = zf.read(n)
                if n.endswith(".xml"):
                    take("".join(ET.fromstring(member).itertext()))
                else:
                    bytes_of(n, member)
    elif data[:2] == b"\x1f\x8b":
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as tf:
            for member in tf.getmembers():
                if member.isfile():
                    bytes_of(member.name, tf.extractfile(member).read())
    elif data.startswith(b"From "):
        text = data.decode("utf-8", "replace")
        for chunk in re.split(r"(?m)^From .*\n", text):
            if chunk.strip():
                message(email.message_from_string(chunk, policy=email.policy.default))
    elif data.startswith(b"From:") or data.startswith(b"Subject:"):
        message(email.message_from_bytes(data, policy=email.policy.default))
    elif data[:2] == b"\xff\xfe":
        take(data.decode("utf-16"))
    elif data.lstrip()[:6].lower() == b"<html>":
        p = Page(); p.feed(data.decode("utf-8", "replace")); take("".join(p.parts))
    else:
        take(data.decode("utf-8", "replace"))
for root, dirs, files in os.walk(sys.argv[1]):
    dirs.sort()
    for f in sorted(files):
        path = os.path.join(root, f)
        bytes_of(path, open(path, "rb").read())
sys.stdout.write("\n".join(found) + "\n")
PY

seconds() { /usr/bin/time -f "%e" -o "$work/time" "$@" >"$work/stdout" 2>/dev/null; cat "$work/time"; }
declare -a ours=() theirs=()
for ((r = 0; r < rounds; r++)); do
  ours+=("$(seconds "$cli" harvest mixed print-left)")
  tr -d '\r' < "$work/stdout" | sort -u > ours.out
  theirs+=("$(seconds python3 peer.py mixed)")
  sort -u "$work/stdout" > python.out
done
o="$(median "${ours[@]}")"; p="$(median "${theirs[@]}")"
printf 'harvest of %d files (%s MB, %d cores)   verdalix-cli %6.2f s   python3 stdlib %6.2f s   ratio %.2f (%.1fx faster)   addresses: %d ours, %d python\n' \
  "$(ls mixed | wc -l)" "$(du -sm mixed | cut -f1)" "$(nproc)" "$o" "$p" "$(echo "$o / $p" | bc -l)" \
  "$(echo "$p / $o" | bc -l)" "$(wc -l < ours.out)" "$(wc -l < python.out)"
