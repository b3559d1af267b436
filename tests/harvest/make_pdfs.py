# SPDX-License-Identifier: GPL-3.0-or-later
# One-page PDFs with a Flate content stream: bomb.pdf, whose stream
# unpacks to 200 MB of blanks after its text; stall.pdf, whose page uses
# 2,000 times over a stream of 2,000 unknown operators; fine.pdf; and
# pieces.pdf, whose addresses are each shown by several text operators on
# one line, the ways producers write them: two strings in a row, a kerned
# array, a second text object placed where the first ends, and one placed
# a little into it; and one broken across two lines at a hyphen.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_writer import pdf_bytes  # noqa: E402

open("bomb.pdf", "wb").write(pdf_bytes(b"BT /F1 12 Tf 72 700 Td (bomb.text@pdf.example) Tj ET\n" + b" " * (200 << 20), True))
open("fine.pdf", "wb").write(pdf_bytes(b"BT /F1 12 Tf 72 700 Td (fine.text@pdf.example) Tj ET\n", True))
open("pieces.pdf", "wb").write(pdf_bytes(
    b"BT /F1 12 Tf 72 720 Td (one.name) Tj (@example.org) Tj ET\n"
    b"BT /F1 12 Tf 72 700 Td [(two.na) -20 (me@exa) 15 (mple.org)] TJ ET\n"
    b"BT /F1 12 Tf 72 680 Td (three.name) Tj ET BT /F1 12 Tf 132.696 680 Td (@example.org) Tj ET\n"
    b"BT /F1 12 Tf 72 660 Td (four.name) Tj 53.7 0 Td (@example.org) Tj ET\n"
    b"BT /F1 12 Tf 72 640 Td 1 Tc (five.name@example.org) Tj ET\n"
    b"BT /F1 12 Tf 72 620 Td 14 TL (Write to six.name@some-) Tj (host.example) ' (or to seven@x.example -) ' (next) ' ET\n"))
open("stall.pdf", "wb").write(pdf_bytes(b"e " * 2000, True, 2000))
