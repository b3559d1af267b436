// SPDX-License-Identifier: GPL-3.0-or-later
#include "office_text.h"

#include <cstdint>
#include <vector>

namespace verdalix::harvest {

namespace {

std::uint32_t le(std::string_view s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The File Information Block's fields (MS-DOC 2.5).
constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kFirstWord97Fib = 0x00C1;
constexpr std::size_t kFlags = 0x0A, kNFib = 0x02;
constexpr std::uint16_t kWhichTable = 0x0200, kEncrypted = 0x0100;
constexpr std::size_t kFcClx = 0x01A2, kLcbClx = 0x01A6;

// Word's marks in the text: paragraph and cell ends, breaks, field
// characters; the non-breaking hyphen is a hyphen, the optional one nothing.
void appendMarked(std::string_view utf8, std::string& out)
{
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1E)
            out += '-';
        else if (b == 0x1F)
            continue;
        else if (b < 0x20 && b != '\t')
            out += '\n';
        else
            out += c;
    }
}

}  // namespace

std::optional<std::string> wordTableStreamName(std::string_view doc)
{
    if (doc.size() < kLcbClx + 4 || le(doc, 0, 2) != kWordIdent || le(doc, kNFib, 2) < kFirstWord97Fib)
        return std::nullopt;
    return (le(doc, kFlags, 2) & kWhichTable) ? "1Table" : "0Table";
}

bool isEncryptedWordDocument(std::string_view doc)
{
    return doc.size() > kFlags + 2 && le(doc, 0, 2) == kWordIdent && (le(doc, kFlags, 2) & kEncrypted) != 0;
}

std::optional<std::string> wordDocumentText(std::string_view doc, std::string_view table, const ToUtf8& toUtf8)
{
    if (!wordTableStreamName(doc))
        return std::nullopt;
    const std::uint32_t fcClx = le(doc, kFcClx, 4), lcbClx = le(doc, kLcbClx, 4);
    if (fcClx > table.size() || lcbClx > table.size() - fcClx)
        return std::nullopt;
    std::string_view clx = table.substr(fcClx, lcbClx);
    // Formatting first (Prc: 0x01, a size, the properties), then the piece
    // table (Pcdt: 0x02, its size, the pieces).
    while (!clx.empty() && clx[0] == 0x01) {
        if (clx.size() < 3)
            return std::nullopt;
        const std::size_t size = 3 + le(clx, 1, 2);
        if (size > clx.size())
            return std::nullopt;
        clx.remove_prefix(size);
    }
    if (clx.size() < 5 || clx[0] != 0x02)
        return std::nullopt;
    const std::uint32_t lcb = le(clx, 1, 4);
    if (lcb > clx.size() - 5 || lcb < 4 || (lcb - 4) % 12 != 0)
        return std::nullopt;
    const std::string_view plc = clx.substr(5, lcb);
    const std::size_t pieces = (lcb - 4) / 12;
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::uint32_t cpStart = le(plc, 4 * i, 4), cpEnd = le(plc, 4 * (i + 1), 4);
        if (cpEnd <= cpStart)
            continue;
        const std::size_t pcd = 4 * (pieces + 1) + 8 * i;
        const std::uint32_t fc = le(plc, pcd + 2, 4);
        const bool compressed = (fc & 0x40000000u) != 0;
        const std::uint64_t count = cpEnd - cpStart;
        const std::uint64_t at = compressed ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu);
        const std::uint64_t bytes = compressed ? count : 2 * count;
        // Pieces join as the document's characters do, words running on from
        // one into the next. A piece past the stream's end is damage: what
        // stands of it is read, and ends its line.
        if (at >= doc.size())
            continue;
        const std::string_view piece = doc.substr(at, std::min<std::uint64_t>(bytes, doc.size() - at));
        appendMarked(toUtf8(piece, compressed ? "WINDOWS-1252" : "UTF-16LE"), out);
        if (piece.size() < bytes)
            out += '\n';
    }
    return out;
}

std::optional<std::string> presentationText(std::string_view stream, const ToUtf8& toUtf8)
{
    constexpr std::uint16_t kTextChars = 0x0FA0, kTextBytes = 0x0FA8, kCString = 0x0FBA;
    std::string out;
    std::size_t at = 0;
    bool any = false;
    while (at + 8 <= stream.size()) {
        const std::uint32_t versionAndInstance = le(stream, at, 2);
        const std::uint32_t type = le(stream, at + 2, 2);
        const std::uint32_t length = le(stream, at + 4, 4);
        // A container's records follow its header: read on into them.
        if ((versionAndInstance & 0x0F) == 0x0F) {
            at += 8;
            any = true;
            continue;
        }
        if (length > stream.size() - at - 8)
            break;
        const std::string_view data = stream.substr(at + 8, length);
        if (type == kTextChars || type == kCString)
            appendMarked(toUtf8(data, "UTF-16LE"), out);
        else if (type == kTextBytes)
            appendMarked(toUtf8(data, "ISO-8859-1"), out);
        if (type == kTextChars || type == kTextBytes || type == kCString)
            out += '\n';
        at += 8 + length;
    }
    if (!any)
        return std::nullopt;
    return out;
}

}  // namespace verdalix::harvest
