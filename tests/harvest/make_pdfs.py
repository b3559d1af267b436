# SPDX-License-Identifier: GPL-3.0-or-later
# One-page PDFs with a Flate content stream: bomb.pdf, whose stream
# unpacks to 200 MB of blanks after its text; stall.pdf, whose page uses
# 2,000 times over a stream of 2,000 unknown operators; and fine.pdf.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_writer import pdf_bytes  # noqa: E402

open("bomb.pdf", "wb").write(pdf_bytes(b"BT /F1 12 Tf 72 700 Td (bomb.text@pdf.example) Tj ET\n" + b" " * (200 << 20), True))
open("fine.pdf", "wb").write(pdf_bytes(b"BT /F1 12 Tf 72 700 Td (fine.text@pdf.example) Tj ET\n", True))
open("stall.pdf", "wb").write(pdf_bytes(b"e " * 2000, True, 2000))
