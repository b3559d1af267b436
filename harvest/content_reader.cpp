// SPDX-License-Identifier: GPL-3.0-or-later
#include "content_reader.h"

#include <optional>

#include "binary_strings.h"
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

}  // namespace

ContentReader::ContentReader(TextSink text, SkipSink skipped, Limits limits)
    : text_(std::move(text)), skipped_(std::move(skipped)), limits_(limits)
{
}

void ContentReader::readFile(std::string_view bytes, const std::string& where)
{
    unpacked_ = 0;
    readPart(bytes, where, 0);
}

bool ContentReader::isPlainUtf8Text(std::string_view head)
{
    if (head.starts_with("%PDF-") || isArchive(head) || looksLikeMail(head))
        return false;
    const std::optional<DecodedText> decoded = decodeText(head);
    return decoded && decoded->converted.empty() && !markupKind(decoded->utf8());
}

void ContentReader::unpacked(std::uint64_t bytes)
{
    unpacked_ += bytes;
    if (unpacked_ > limits_.maxExpanded)
        throw Skip("unpacks to more than " + std::to_string(limits_.maxExpanded >> 20) + " MiB: a decompression bomb?");
}

void ContentReader::markup(std::string_view utf8, bool html, const std::string& where)
{
    text(formatReaders().markupText(utf8, html), where);
}

std::string ContentReader::toUtf8(std::string_view bytes, const std::string& encoding) const
{
    return harvest::toUtf8(bytes, encoding);
}

void ContentReader::readPart(std::string_view bytes, const std::string& where, int depth)
{
    if (depth > limits_.maxDepth)
        throw Skip("nested more than " + std::to_string(limits_.maxDepth) + " levels deep");
    if (bytes.starts_with("%PDF-")) {
        formatReaders().readPdf(bytes, *this, where);
        return;
    }
    if (isCompoundFile(bytes)) {
        try {
            formatReaders().readCompoundFile(bytes, *this, where, depth);
        } catch (const NotCompound& damaged) {
            skipped(where, damaged.what());
            text(stringsOf(bytes), where);
        }
        return;
    }
    if (isArchive(bytes)) {
        formatReaders().readArchive(bytes, *this, where, depth);
        return;
    }
    if (looksLikeMail(bytes)) {
        try {
            formatReaders().readMail(bytes, *this, where, depth);
            return;
        } catch (const NotMail&) {
            // Not mail after all: read as the text it is.
        }
    }
    if (const std::optional<DecodedText> decoded = decodeText(bytes)) {
        if (const std::optional<bool> html = markupKind(decoded->utf8()))
            markup(decoded->utf8(), *html, where);
        else
            text(decoded->utf8(), where);
        return;
    }
    text(stringsOf(bytes), where);
}

}  // namespace verdalix::harvest
