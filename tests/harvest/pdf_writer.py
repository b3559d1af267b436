# SPDX-License-Identifier: GPL-3.0-or-later
# A one-page PDF by the format's rules: catalog, pages, page, content
# stream (used `uses` times over), font, and a cross-reference table with
# the objects' byte offsets.
import zlib


def pdf_bytes(content, flate=False, uses=1):
    stream = zlib.compress(content, 9) if flate else content
    filter_ = b" /Filter /FlateDecode" if flate else b""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [%s] "
        b"/Resources << /Font << /F1 5 0 R >> >> >>" % (b"4 0 R " * uses),
        b"<< /Length %d%s >>\nstream\n" % (len(stream), filter_) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    body = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        body += b"%010d 00000 n \n" % off
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return body
