#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the harvest's fixtures into a folder, each made by its format's
own rules (Python's email, zipfile, tarfile, gzip and codecs; the XML of
Word, Excel and OpenDocument files as those programs write it; a PDF with
its cross-reference table). Each holds addresses that only a reader of
that format finds.

  make_fixtures.py FOLDER
"""
import base64
import email.message
import email.policy
import email.utils
import gzip
import io
import mailbox
import os
import random
import sys
import tarfile
import zipfile
from email.header import Header

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_writer import pdf_bytes  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# Mail: an address only in an encoded word, one only in a base64 body, one
# in a quoted-printable HTML part, an attached message, an attached zip.
inner = email.message.EmailMessage()
inner["From"] = "attached@example.net"
inner["Subject"] = "inner"
inner.set_content("forwarded from inner.body@example.net\n")
msg = email.message.EmailMessage(policy=email.policy.SMTP)
msg["From"] = str(Header("张三 <zhangsan@qq.com>", "utf-8"))
msg["To"] = "list@lists.example.org"
msg["Subject"] = str(Header("联系 lisi@163.com", "utf-8"))
msg.set_content("正文 base64.only@sina.com 结束\n", charset="utf-8", cte="base64")
msg.add_alternative("<p>write to <b>qp.html</b>&#64;example.com =\n</p>\n", subtype="html", cte="quoted-printable")
msg.add_attachment(inner)
z = io.BytesIO()
with zipfile.ZipFile(z, "w") as zf:
    zf.writestr("notes.txt", "zipped.in.mail@example.org\n")
msg.add_attachment(z.getvalue(), maintype="application", subtype="zip", filename="notes.zip")
write("mail/message.eml", msg.as_bytes())

box = mailbox.mbox(os.path.join(out, "mail/archive.mbox"))
for i in range(2):
    m = email.message.EmailMessage()
    m["From"] = "mbox%d@example.org" % i
    m["Subject"] = "m%d" % i
    m.set_content("body of mbox.body%d@example.org\n" % i, cte="base64")
    box.add(m)
box.flush()
box.close()

# A web page: references, a percent-encoded mailto: link, an address that
# tags split.
write("page.html", (
    "<!DOCTYPE html><html><head><title>联系我们</title></head><body>"
    "<p>web&#64;example.com and web2&#x40;example.com</p>"
    "<a href=\"mailto:sales%40example.com?subject=hi\">写信</a>"
    "<p>li<span>si</span>@<b>sohu.com</b></p></body></html>").encode("utf-8"))

# Office documents whose text the program splits into runs and cells.
def docx():
    z = io.BytesIO()
    with zipfile.ZipFile(z, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("[Content_Types].xml",
                    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                    '<Default Extension="xml" ContentType="application/xml"/></Types>')
        zf.writestr("word/document.xml",
                    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
                    '<w:p><w:r><w:t>Contact: wang</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>.wu@</w:t></w:r>'
                    '<w:r><w:t>sina.com.cn</w:t></w:r></w:p><w:p><w:r><w:t>next paragraph</w:t></w:r></w:p>'
                    '</w:body></w:document>')
    return z.getvalue()


def xlsx():
    z = io.BytesIO()
    with zipfile.ZipFile(z, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("xl/sharedStrings.xml",
                    '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2">'
                    '<si><t>cell.one@126.com</t></si><si><r><t>cell.</t></r><r><t>two@126.com</t></r></si></sst>')
        zf.writestr("xl/worksheets/sheet1.xml",
                    '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                    '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>inline@126.com</t></is></c></row>'
                    '</sheetData></worksheet>')
    return z.getvalue()


def odt():
    z = io.BytesIO()
    with zipfile.ZipFile(z, "w") as zf:
        zf.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        zf.writestr("content.xml",
                    '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
                    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>'
                    '<text:p>odt.<text:span>user</text:span>@example.de</text:p></office:text></office:body></office:document-content>')
    return z.getvalue()


write("docs/letter.docx", docx())
write("docs/book.xlsx", xlsx())
write("docs/memo.odt", odt())


# A PDF of one page holding the line.
def pdf(line):
    return pdf_bytes(b"BT /F1 12 Tf 72 720 Td (" + line.encode("ascii") + b") Tj ET")


write("docs/report.pdf", pdf("Report by pdf.author@example.org"))

# Text in other encodings.
write("text/utf16le.txt", "\ufeff联系 utf16.le@example.com\r\n".encode("utf-16-le"))
write("text/utf16be-nomark.txt", "plain text from utf16.be@example.com in big endian\n".encode("utf-16-be"))
write("text/gb18030.txt", "请联系 王五：gb.user@163.com，谢谢。这是用GB18030保存的中文文本。\n".encode("gb18030"))
write("text/big5.txt", "請聯絡 big5.user@yahoo.com.tw 謝謝，這是繁體中文的文字檔案內容。\n".encode("big5"))

# Archives inside archives, a damaged zip, a decompression bomb.
t = io.BytesIO()
with tarfile.open(fileobj=t, mode="w:gz") as tf:
    data = b"deep.inside@example.org\n"
    info = tarfile.TarInfo("folder/deep.txt")
    info.size = len(data)
    tf.addfile(info, io.BytesIO(data))
z = io.BytesIO()
with zipfile.ZipFile(z, "w") as zf:
    zf.writestr("inner.tar.gz", t.getvalue())
    zf.writestr("top.txt", "top.level@example.org\n")
write("archives/nested.zip", z.getvalue())
write("archives/damaged.zip", z.getvalue()[: len(z.getvalue()) // 3])
write("archives/notes.txt.xz", __import__("lzma").compress(b"xz.user@example.org\n"))
write("archives/bomb.gz", gzip.compress(b"bomb@example.org " * (12 << 20), compresslevel=9))

# Anything else: an address in its bytes, in ASCII and in UTF-16.
rng = random.Random(19)
blob = bytes(rng.randrange(256) for _ in range(3000))
blob = blob[:1000] + b"\0\0ascii.in.binary@example.com\0" + blob[1000:2000] + \
    "utf16.in.binary@example.com".encode("utf-16-le") + blob[2000:]
write("other/blob.bin", blob)

# One mailbox twice in other spellings; an international domain the Chinese
# code page cannot write.
write("text/spellings.txt", "Bruce@Pixar.com then bruce@pixar.com and BRUCE@PIXAR.COM\n".encode("utf-8"))
write("text/thai.txt", "ติดต่อ info@ตัวอย่าง.ไทย\n".encode("utf-8"))

# PowerPoint and OpenDocument spreadsheet text in runs and cells.
z = io.BytesIO()
with zipfile.ZipFile(z, "w", zipfile.ZIP_DEFLATED) as zf:
    zf.writestr("ppt/slides/slide1.xml",
                '<?xml version="1.0"?><p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
                'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree><p:sp><p:txBody>'
                '<a:p><a:r><a:t>slide.</a:t></a:r><a:r><a:t>author@example.fr</a:t></a:r></a:p></p:txBody></p:sp>'
                '</p:spTree></p:cSld></p:sld>')
write("docs/talk.pptx", z.getvalue())
z = io.BytesIO()
with zipfile.ZipFile(z, "w") as zf:
    zf.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
    zf.writestr("content.xml",
                '<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
                '<table:table><table:table-row><table:table-cell><text:p>ods.cell@example.it</text:p></table:table-cell>'
                '<table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>'
                '</office:spreadsheet></office:body></office:document-content>')
write("docs/sheet.ods", z.getvalue())

# A zip whose member is encrypted (the flag that says so, in both headers),
# beside one that is not; archives nested deeper than the limit.
z = io.BytesIO()
with zipfile.ZipFile(z, "w") as zf:
    zf.writestr("secret.txt", "secret@example.org\n")
    zf.writestr("open.txt", "open.member@example.org\n")
data = bytearray(z.getvalue())
data[6] |= 1  # the local header's flags
central = data.find(b"PK\x01\x02")
data[central + 8] |= 1  # the central directory's
write("locked/encrypted.zip", bytes(data))
inner = b"too.deep@example.org\n"
for level in range(10):
    z = io.BytesIO()
    with zipfile.ZipFile(z, "w") as zf:
        zf.writestr("level%d" % level, inner)
    inner = z.getvalue()
write("locked/deep.zip", inner)
