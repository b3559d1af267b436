// SPDX-License-Identifier: GPL-3.0-or-later
// The old Office formats read by their records: Word's piece table in the
// order of the document's characters, PowerPoint's text atoms, Excel's
// shared strings across the records that continue them. Damage ends what
// is read, never more.
#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <string_view>

#include "harvest/office_text.h"
#include "harvest/workbook_strings.h"

using namespace verdalix::harvest;

namespace {

std::string le(std::uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string utf16(std::string_view ascii)
{
    std::string out;
    for (const char c : ascii)
        out += std::string {c, '\0'};
    return out;
}

std::string converted(std::string_view bytes, const std::string& encoding)
{
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// A Word document whose second piece (UTF-16) stands before its first
// (8-bit) in the file: the text comes in the characters' order.
struct Word {
    std::string document, table;
};
Word twoPieces()
{
    const std::string first = "mail: li.si@x.example\r";  // 8-bit
    const std::string second = utf16("wang@y.example\x07");
    std::string doc(0x200, '\0');
    doc.replace(0, 2, le(0xA5EC, 2));
    doc.replace(2, 2, le(0x00C1, 2));
    doc.replace(0x0A, 2, le(0x0200, 2));  // the table is "1Table"
    const std::size_t secondAt = doc.size();
    doc += second;
    const std::size_t firstAt = doc.size();
    doc += first;
    const std::uint32_t cp1 = static_cast<std::uint32_t>(first.size());
    const std::uint32_t cp2 = cp1 + static_cast<std::uint32_t>(second.size() / 2);
    std::string plc = le(0, 4) + le(cp1, 4) + le(cp2, 4);
    plc += le(0, 2) + le(static_cast<std::uint32_t>(firstAt * 2) | 0x40000000u, 4) + le(0, 2);
    plc += le(0, 2) + le(static_cast<std::uint32_t>(secondAt), 4) + le(0, 2);
    std::string table = "junk";
    const std::size_t clxAt = table.size();
    table += std::string("\x01", 1) + le(2, 2) + "ab";  // formatting, passed over
    table += std::string("\x02", 1) + le(static_cast<std::uint32_t>(plc.size()), 4) + plc;
    doc.replace(0x01A2, 4, le(static_cast<std::uint32_t>(clxAt), 4));
    doc.replace(0x01A6, 4, le(static_cast<std::uint32_t>(table.size() - clxAt), 4));
    return {doc, table};
}

}  // namespace

TEST(WordDocument, PiecesInTheOrderOfTheCharactersMarksAsLineBreaks)
{
    const Word w = twoPieces();
    EXPECT_EQ(wordTableStreamName(w.document), "1Table");
    EXPECT_EQ(wordDocumentText(w.document, w.table, converted), "mail: li.si@x.example\nwang@y.example\n");
    // Damage: a piece table past its stream's end, a document of Word 95, a
    // stream no Word document: nothing, and the streams' text runs are read.
    Word cut = w;
    cut.table.resize(cut.table.size() - 3);
    EXPECT_EQ(wordDocumentText(cut.document, cut.table, converted), std::nullopt);
    Word old = w;
    old.document.replace(2, 2, le(0x0065, 2));
    EXPECT_EQ(wordTableStreamName(old.document), std::nullopt);
    EXPECT_EQ(wordDocumentText("not a document", w.table, converted), std::nullopt);
    // A piece past the document's end gives what stands of it.
    Word shortDoc = w;
    shortDoc.document.resize(shortDoc.document.size() - 4);
    EXPECT_EQ(wordDocumentText(shortDoc.document, shortDoc.table, converted), "mail: li.si@x.exam\nwang@y.example\n");
    Word encrypted = w;
    encrypted.document.replace(0x0A, 2, le(0x0300, 2));
    EXPECT_TRUE(isEncryptedWordDocument(encrypted.document));
    EXPECT_FALSE(isEncryptedWordDocument(w.document));
}

TEST(Presentation, TextAtomsOnePerLineAContainersRecordsReadInside)
{
    const auto record = [](std::uint16_t version, std::uint16_t type, const std::string& data) {
        return le(version, 2) + le(type, 2) + le(static_cast<std::uint32_t>(data.size()), 4) + data;
    };
    const std::string atoms = record(0, 0x0FA0, utf16("ann@p.example")) + record(0, 0x0FA8, "bob@p.example") +
        record(0, 0x0FBA, utf16("mailto:cy@p.example")) + record(0, 0x0FA9, "\x01\x02");
    const std::string stream = record(0x0F, 0x03E8, atoms);
    EXPECT_EQ(presentationText(stream, converted), "ann@p.example\nbob@p.example\nmailto:cy@p.example\n");
    // A record that runs past the stream ends what is read.
    const std::string cut = stream.substr(0, stream.size() - 25);
    EXPECT_EQ(presentationText(cut, converted), "ann@p.example\nbob@p.example\n");
}

TEST(Workbook, SharedStringsByTheirLengthsAcrossContinueRecords)
{
    const auto record = [](std::uint16_t type, const std::string& data) {
        return le(type, 2) + le(static_cast<std::uint32_t>(data.size()), 2) + data;
    };
    // Two strings side by side, the second UTF-16 and split between the
    // SST record and a CONTINUE record, whose first byte says it goes on
    // 8-bit.
    const std::string first = le(13, 2) + std::string("\x00", 1) + "li@x.example1";
    const std::string secondStart = le(14, 2) + std::string("\x01", 1) + utf16("wang@y");
    const std::string sst = le(2, 4) + le(2, 4) + first + secondStart;
    const std::string cont = std::string("\x00", 1) + ".example";
    const std::string stream = record(0x0809, le(0x0600, 2) + le(0x0005, 2)) + record(0x00FC, sst) +
        record(0x003C, cont) + record(0x0204, le(0, 6) + le(9, 2) + std::string("\x00", 1) + "z@z.examp") +
        record(0x000A, "");
    ASSERT_TRUE(isBiff8Workbook(stream));
    const WorkbookText text = workbookText(stream, converted);
    EXPECT_EQ(text.strings, "li@x.example1\nwang@y.example\nz@z.examp\n");
    // Cut inside the second string: the first stands, nothing is glued.
    const std::string cut = record(0x0809, le(0x0600, 2) + le(0x0005, 2)) + record(0x00FC, sst);
    EXPECT_EQ(workbookText(cut, converted).strings, "li@x.example1\n");
    EXPECT_FALSE(isBiff8Workbook(record(0x0809, le(0x0500, 2) + le(0x0005, 2))));
    // A FILEPASS record after BOF: its strings are encrypted.
    EXPECT_FALSE(isEncryptedWorkbook(stream));
    EXPECT_TRUE(isEncryptedWorkbook(record(0x0809, le(0x0600, 2) + le(0x0005, 2)) + record(0x002F, le(1, 6)) +
                                    record(0x00FC, sst)));
}
