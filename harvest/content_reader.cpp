// SPDX-License-Identifier: GPL-3.0-or-later
#include "content_reader.h"

#include <limits>
#include <memory>
#include <optional>

#include "binary_strings.h"
#include "folded_lines.h"
#include "format_readers.h"
#include "harvest_errors.h"
#include "mail_sniffing.h"
#include "text/primitives.h"
#include "text_encodings.h"

namespace verdalix::harvest {

namespace {

bool isArchive(std::string_view b)
{
    return b.starts_with("PK\x03\x04") || b.starts_with("PK\x05\x06") || b.starts_with("\x1F\x8B") ||
        b.starts_with("BZh") ||
        b.starts_with("\xFD"
                      "7zXZ") ||
        b.starts_with("7z\xBC\xAF\x27\x1C") || (b.size() > 262 && b.substr(257, 5) == "ustar");
}

// A web page or an XML document: it begins with markup.
std::optional<bool> markupKind(std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || utf8[i] == '\t' || utf8[i] == '\r' || utf8[i] == '\n'))
        ++i;
    if (i >= utf8.size() || utf8[i] != '<')
        return std::nullopt;
    const std::string head = text::lowerCase(utf8.substr(i, 1024), text::CodePage::utf8());
    if (head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
        head.find("<body") != std::string::npos || head.find("<head") != std::string::npos)
        return true;
    if (head.starts_with("<?xml") || head.starts_with("<"))
        return false;
    return std::nullopt;
}

// An OLE2 compound file: Outlook's items, old Office documents.
bool isCompoundFile(std::string_view b)
{
    return b.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// An SQLite database file.
bool isSqlite(std::string_view b)
{
    return b.starts_with(std::string_view("SQLite format 3\0", 16));
}

// An Outlook store: "!BDN", a checksum, then "SM" (PST) or "SO" (OST).
bool isOutlookStore(std::string_view b)
{
    return b.starts_with("!BDN") && b.size() >= 10 && (b.substr(8, 2) == "SM" || b.substr(8, 2) == "SO");
}

// Pictures, sound and video: their compressed data holds short runs of
// printable bytes by chance ("d@p.lk"), their metadata (EXIF, XMP, tags)
// long ones.
bool isMedia(std::string_view b)
{
    return b.starts_with("\xFF\xD8\xFF") || b.starts_with("\x89PNG") || b.starts_with("GIF8") ||
        b.starts_with("II*\0") || b.starts_with("MM\0*") || b.starts_with("RIFF") || b.starts_with("ID3") ||
        b.starts_with("OggS") || b.starts_with("fLaC") || (b.size() > 8 && b.substr(4, 4) == "ftyp");
}
constexpr std::size_t kShortestMediaRun = 16;

// What a file's first bytes say it is, told in one order for bytes in
// memory and files read from the disk alike.
enum class Kind { Pdf, OutlookStore, Sqlite, Compound, Archive, Mail, Media, Other };

Kind kindOf(std::string_view head)
{
    if (head.starts_with("%PDF-"))
        return Kind::Pdf;
    if (isOutlookStore(head))
        return Kind::OutlookStore;
    if (isSqlite(head))
        return Kind::Sqlite;
    if (isCompoundFile(head))
        return Kind::Compound;
    if (isArchive(head))
        return Kind::Archive;
    if (looksLikeMail(head))
        return Kind::Mail;
    if (isMedia(head))
        return Kind::Media;
    return Kind::Other;
}

}  // namespace

ContentReader::ContentReader(TextSink text, SkipSink skipped, Limits limits, HeldBytes* held)
    : text_(std::move(text)), skipped_(std::move(skipped)), limits_(limits), held_(held)
{
}

void ContentReader::readOpenFile(RegularFile& file, const std::string& where)
{
    unpacked_ = 0;
    // An SQLite file is read where it stands, beside its write-ahead log.
    char head[16] = {};
    const std::size_t n = file.read(head, sizeof head);
    file.seek(0);
    const bool sqlite = kindOf(std::string_view(head, n)) == Kind::Sqlite;
    if (file.size() <= limits_.heldWhole && !sqlite)
        readHeld(file, where, 0);
    else
        readPartFile(file.fd(), file.size(), where, 0);
}

void ContentReader::readHeld(RegularFile& file, const std::string& where, int depth)
{
    const HeldBytes::Hold hold(held_, file.size());
    // In memory no one cleared first: reading fills it.
    std::unique_ptr<char[]> bytes(new char[file.size() + 1]);
    file.seek(0);
    const std::size_t n = file.read(bytes.get(), file.size());
    readPart(std::string_view(bytes.get(), n), where, depth);
}

void ContentReader::readPartFile(int fd, std::uint64_t size, const std::string& where, int depth)
{
    if (depth > limits_.maxDepth)
        throw Skip("nested more than " + std::to_string(limits_.maxDepth) + " levels deep");
    RegularFile file(fd, size);
    std::string head(std::min<std::uint64_t>(size, kPiece), '\0');
    head.resize(file.read(head.data(), head.size()));
    switch (kindOf(head)) {
    case Kind::Pdf:
    case Kind::Compound:
        readHeld(file, where, depth);  // read at random places: held whole
        return;
    case Kind::OutlookStore:
        formatReaders().readStoreFile(fd, *this, where, depth);
        return;
    case Kind::Sqlite:
        formatReaders().readSqliteFile(fd, *this, where, depth);
        return;
    case Kind::Archive:
        formatReaders().readArchiveFile(fd, size, *this, where, depth);
        return;
    case Kind::Mail:
        try {
            formatReaders().readMailFile(fd, *this, where, depth);
            return;
        } catch (const NotMail&) {
            break;  // not mail after all: read as the text it is
        }
    case Kind::Media:
        forEachPiece(file, false, [&](std::string_view piece) { text(stringsOf(piece, kShortestMediaRun), where); });
        return;
    case Kind::Other:
        break;
    }
    const std::optional<DecodedText> decoded = decodeText(head);
    if (decoded && decoded->converted.empty()) {
        const std::optional<bool> html = markupKind(decoded->utf8());
        if (!html || !formatReaders().readMarkupFile(fd, *html, *this, where))
            forEachLinePiece(file, 0, std::numeric_limits<std::uint64_t>::max(),
                             [&](std::string_view lines) { text(lines, where); });
        return;
    }
    // Text in another encoding, each piece decoded on its own; or the text
    // runs of anything else.
    const bool utf16 = decoded && decoded->encoding.starts_with("UTF-16");
    forEachPiece(file, utf16, [&](std::string_view piece) {
        if (!decoded) {
            text(stringsOf(piece), where);
        } else if (const std::optional<DecodedText> part = decodeText(piece)) {
            text(part->utf8(), where);
        } else {
            text(stringsOf(piece), where);
        }
    });
}

void ContentReader::readFile(std::string_view bytes, const std::string& where)
{
    unpacked_ = 0;
    readPart(bytes, where, 0);
}

bool ContentReader::isPlainUtf8Text(std::string_view head)
{
    if (kindOf(head) != Kind::Other)
        return false;
    const std::optional<DecodedText> decoded = decodeText(head);
    return decoded && decoded->converted.empty() && !markupKind(decoded->utf8());
}

void ContentReader::unpacked(std::uint64_t bytes)
{
    unpacked_ += bytes;
    if (unpacked_ > limits_.maxExpanded)
        throw Skip("unpacks to more than " + sizeText(limits_.maxExpanded) + ": a decompression bomb?");
}

void ContentReader::markup(std::string_view utf8, bool html, const std::string& where)
{
    formatReaders().readMarkup(utf8, html, *this, where);
}

std::string ContentReader::toUtf8(std::string_view bytes, const std::string& encoding) const
{
    return harvest::toUtf8(bytes, encoding);
}

void ContentReader::readPart(std::string_view bytes, const std::string& where, int depth)
{
    if (depth > limits_.maxDepth)
        throw Skip("nested more than " + std::to_string(limits_.maxDepth) + " levels deep");
    switch (kindOf(bytes)) {
    case Kind::Pdf:
        formatReaders().readPdf(bytes, *this, where);
        return;
    case Kind::OutlookStore:
        formatReaders().readStore(bytes, *this, where, depth);
        return;
    case Kind::Sqlite:
        formatReaders().readSqlite(bytes, *this, where, depth);
        return;
    case Kind::Compound:
        try {
            formatReaders().readCompoundFile(bytes, *this, where, depth);
        } catch (const NotCompound& damaged) {
            skipped(where, damaged.what());
            text(stringsOf(bytes), where);
        }
        return;
    case Kind::Archive:
        formatReaders().readArchive(bytes, *this, where, depth);
        return;
    case Kind::Mail:
        try {
            formatReaders().readMail(bytes, *this, where, depth);
            return;
        } catch (const NotMail&) {
            break;  // not mail after all: read as the text it is
        }
    case Kind::Media:
        text(stringsOf(bytes, kShortestMediaRun), where);
        return;
    case Kind::Other:
        if (const std::string_view message = emlxMessage(bytes); !message.empty()) {
            try {
                formatReaders().readMail(message, *this, where, depth);
                return;
            } catch (const NotMail&) {
            }
        }
        break;
    }
    if (const std::optional<DecodedText> decoded = decodeText(bytes)) {
        if (const std::optional<bool> html = markupKind(decoded->utf8()))
            markup(decoded->utf8(), *html, where);
        else if (isCalendarOrCard(decoded->utf8()))
            text(cardText(decoded->utf8()), where);
        else if (isLdif(decoded->utf8()))
            text(ldifText(decoded->utf8()), where);
        else
            text(decoded->utf8(), where);
        return;
    }
    text(stringsOf(bytes), where);
}

}  // namespace verdalix::harvest
