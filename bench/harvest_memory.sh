#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The peak memory of verdalix-cli harvest on the worst input of each kind it
# reads, MB megabytes each (made here, fixed seed): a plain UTF-8 text, a
# UTF-16 text, an XML document, a web page, an mbox, a zip holding one large
# member, a gzip file, a binary file, and three decompression bombs read by
# two threads side by side. Prints, for each, the input's size, the peak
# resident memory, the time and what the harvest said.
# Usage: bench/harvest_memory.sh BUILD_DIR [MB]
set -euo pipefail
mb="${2:-300}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"

python3 - "$mb" <<'PY'
import os, random, sys, zipfile
mb = int(sys.argv[1]) << 20
rng = random.Random(5)
def line(i):
    return "Line %d: write to user%d@example.org about the %s report\n" % (i, i % 100000, rng.choice(["weekly", "yearly"]))
def fill(path, make, encoding="utf-8"):
    with open(path, "w", encoding=encoding, newline="") as f:
        i = 0
        size = 0
        while size < mb:
            s = make(i)
            f.write(s)
            size += len(s.encode(encoding))
            i += 1
fill("text.txt", line)
fill("utf16.txt", line, "utf-16")
with open("doc.xml", "w") as f:
    f.write('<?xml version="1.0"?>\n<w:document xmlns:w="urn:w">\n')
    i = 0
    while f.tell() < mb:
        f.write("<w:p><w:r><w:t>%s</w:t></w:r></w:p>\n" % line(i).strip())
        i += 1
    f.write("</w:document>\n")
with open("page.html", "w") as f:
    f.write("<html><body>\n")
    i = 0
    while f.tell() < mb:
        f.write("<div><span>%s</span></div>\n" % line(i).strip())
        i += 1
    f.write("</body></html>\n")
with open("mail.mbox", "w") as f:
    i = 0
    while f.tell() < mb:
        f.write("From sender%d@example.org Mon Jan  1 00:00:00 2024\nFrom: sender%d@example.org\n"
                "To: to%d@example.net\nSubject: note %d\n\n" % (i % 50000, i % 50000, i % 70000, i))
        for k in range(20):
            f.write(line(i * 20 + k))
        f.write("\n")
        i += 1
with zipfile.ZipFile("member.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write("text.txt", "inside/text.txt")
with open("blob.bin", "wb") as f:
    while f.tell() < mb:
        f.write(rng.randbytes(4000) + ("\0%s\0" % line(f.tell())).encode())
os.makedirs("bombs", exist_ok=True)
for n in range(3):
    with zipfile.ZipFile("bombs/bomb%d.zip" % n, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open("zeros.txt", "w", force_zip64=True) as m:
            block = b"\0" * (1 << 20)
            for _ in range(2048):
                m.write(block)
PY
gzip -k -1 text.txt

printf '%-12s %10s %12s %8s  %s\n' input MB peak-MB seconds "what the harvest said"
for input in text.txt utf16.txt doc.xml page.html mail.mbox member.zip text.txt.gz blob.bin bombs; do
  size=$(du -sm "$input" | cut -f1)
  /usr/bin/time -f '%M %e' -o usage "$cli" harvest "$input" > /dev/null 2> said || true
  read -r kb seconds < <(tail -1 usage)
  printf '%-12s %10s %12s %8s  %s\n' "$input" "$size" "$((kb / 1024))" "$seconds" \
    "$(grep -m1 '^harvest: files' said)"
done
