#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Per kind of file, how far verdalix-cli harvest agrees with a reference
# reader on real files: the reference decodes each file with Python's own
# readers (gzip, html.parser with link targets, email, zipfile + XML text,
# or `pffexport` for Outlook stores) and takes what a plain address pattern
# finds, lower-cased and stripped of leading punctuation. Prints for each
# kind the files, both counts, recall (the reference's addresses we find)
# and precision (ours the reference finds too: a floor, since the
# reference misses hidden and encoded forms), and a few disagreements.
# Usage: bench/harvest_agreement.py VERDALIX_CLI FILE_OR_FOLDER...
import collections, email, email.policy, gzip, html.parser, os, re, subprocess, sys, tempfile, zipfile

PATTERN = re.compile(rb"[A-Za-z0-9._%+'-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}")
IDENTIFIERS = re.compile(rb"^(message-id|in-reply-to|references|content-id|resent-message-id|uid)\s*:.*$",
                         re.I | re.M)


def addresses(data):
    data = IDENTIFIERS.sub(b"", data)
    return {m.lstrip(b"._%+'-=").lower().decode("utf-8", "replace") for m in PATTERN.findall(data)}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_starttag(self, tag, attrs):
        self.parts += ["\n" + (v or "") + "\n" for k, v in attrs if k in ("href", "content")]
        self.parts.append("\n")

    def handle_data(self, d):
        self.parts.append(d)


def reference(path, data):
    kind = kind_of(path, data)
    if kind == "gzip":
        data = gzip.decompress(data)
    elif kind == "html":
        p = Page()
        p.feed(data.decode("utf-8", "replace"))
        data = "".join(p.parts).encode()
    elif kind == "mail":
        m = email.message_from_bytes(data, policy=email.policy.compat32)
        out = [str(m.items()).encode()]
        for part in m.walk():
            body = part.get_payload(decode=True)
            if body:
                out.append(body)
        data = b"\n".join(out)
    elif kind == "office":
        with zipfile.ZipFile(path) as z:
            data = b"\n".join(re.sub(rb"<[^>]+>", b"", z.read(n)) for n in z.namelist() if n.endswith(".xml"))
    elif kind == "outlook":
        with tempfile.TemporaryDirectory() as d:
            subprocess.run(["pffexport", "-q", "-t", d + "/x", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            data = b""
            for root, _, files in os.walk(d):
                for f in files:
                    if f.endswith((".txt", ".html", ".ics", ".vcf")):
                        data += open(os.path.join(root, f), "rb").read().replace(b"\r\n ", b"") + b"\n"
    return addresses(data)


def kind_of(path, data):
    if data.startswith(b"\x1f\x8b"):
        return "gzip"
    if data.startswith(b"!BDN"):
        return "outlook"
    if data.startswith(b"PK\x03\x04"):
        return "office"
    head = data[:1024].lower()
    if b"<html" in head or b"<!doctype html" in head:
        return "html"
    if re.match(rb"(From |[A-Za-z-]+: )", data[:200]) and b"\nFrom: " in data[:4096] or data.startswith(b"From: "):
        return "mail"
    return "text"


def ours(cli, path):
    out = subprocess.run([cli, "harvest", path, "print-left"], capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return {a.strip().lower() for a in out.stdout.decode("utf-8", "replace").splitlines() if a.strip()}


def main():
    cli = sys.argv[1]
    paths = []
    for p in sys.argv[2:]:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                paths += [os.path.join(root, f) for f in sorted(files) if os.path.isfile(os.path.join(root, f))]
        else:
            paths.append(p)
    totals = collections.defaultdict(lambda: [0, 0, 0, 0, [], []])  # files, ref, ours, both, missed, extra
    for path in paths:
        try:
            data = open(path, "rb").read()
            ref = reference(path, data)
        except Exception:
            continue
        mine = ours(cli, path)
        t = totals[kind_of(path, data)]
        t[0] += 1
        t[1] += len(ref)
        t[2] += len(mine)
        t[3] += len(ref & mine)
        t[4] += sorted(ref - mine)[:3]
        t[5] += sorted(mine - ref)[:3]
    print("%-8s %6s %8s %8s %7s %9s" % ("kind", "files", "ref", "ours", "recall", "precision"))
    for kind, (files, ref, mine, both, missed, extra) in sorted(totals.items()):
        print("%-8s %6d %8d %8d %7.3f %9.3f" % (kind, files, ref, mine, both / max(ref, 1), both / max(mine, 1)))
        print("         missed e.g.: %s" % " ".join(missed[:6]))
        print("         extra e.g.:  %s" % " ".join(extra[:6]))


main()
