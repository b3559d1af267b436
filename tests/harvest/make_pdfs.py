# SPDX-License-Identifier: GPL-3.0-or-later
# Two one-page PDFs written by the format's rules (objects, a cross-reference
# table, a Flate content stream): bomb.pdf, whose content stream unpacks to
# 200 MB of blanks after its text, and fine.pdf.
import zlib
def pdf(content, name):
    stream = zlib.compress(content, 9)
    objs = []
    objs.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
    objs.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream")
    objs.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(name, "wb").write(out)
pdf(b"BT /F1 12 Tf 72 700 Td (bomb.text@pdf.example) Tj ET\n" + b" " * (200 << 20), "bomb.pdf")
pdf(b"BT /F1 12 Tf 72 700 Td (fine.text@pdf.example) Tj ET\n", "fine.pdf")
