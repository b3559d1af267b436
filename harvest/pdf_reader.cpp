// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_reader.h"

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "harvest_errors.h"
#include "part_reader.h"
#include "pdf_streams.h"

namespace verdalix::harvest {

namespace {

// The errors poppler has told of in the document this thread reads, and
// how many it may tell before the document is given up. A few references
// to one damaged stream make poppler read it, and tell of each error in it,
// over and over: without a bound a small file takes minutes.
struct ErrorCount {
    std::uint64_t told = 0;
    std::uint64_t most = 0;
};
thread_local ErrorCount errors;

struct TooManyErrors {};

// Where the device writes the text it found, as it ends each page.
void appendShown(void* stream, const char* text, int length)
{
    static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
}

// Joins a line that ends in a hyphen right after a word to the next one,
// in place: a page breaks its lines at hyphens, and an address with one in
// it ("name@some-\nhost.example") would be cut there.
void joinHyphenatedLines(std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // What is kept so far ends where the line does; what follows is
        // still as the pages showed it.
        const bool joins = text[at] == '\n' && kept >= 2 && text[kept - 1] == '-' && !blank(text[kept - 2]) &&
            at + 1 < text.size() && !blank(text[at + 1]);
        if (!joins)
            text[kept++] = text[at];
    }
    text.resize(kept);
}

void counted(ErrorCategory, Goffset, const char*)
{
    if (errors.most > 0 && ++errors.told > errors.most)
        throw TooManyErrors();
}

}  // namespace

void readPdf(std::string_view bytes, PartReader& reader, const std::string& where)
{
    // Counted against the limits archives have: a bomb is told before the
    // reader unpacks it.
    const Limits& limits = reader.limits();
    const std::uint64_t allowed = std::min<std::uint64_t>(
        limits.maxExpanded, std::max<std::uint64_t>(bytes.size() * limits.maxRatio, limits.alwaysAllowed));
    const std::uint64_t unpacked = pdfUnpackedSize(bytes, allowed);
    if (unpacked > allowed)
        throw Skip("unpacks to more than " + std::to_string(limits.maxRatio) +
                   " times its size: a decompression bomb?");
    reader.unpacked(unpacked);
    errors = ErrorCount {0, limits.mostPdfErrors};
    std::string shown;
    try {
        // The document reads the bytes where they are; it owns the stream.
        PDFDoc doc(new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)));
        if (!doc.isOk())
            throw Skip(doc.getErrorCode() == errEncrypted ? "an encrypted PDF" : "a damaged PDF");
        // One device for every page, in the order the pages show their text:
        // the layout a reader sees is not needed to find addresses, and
        // working it out costs several times the rest on a page of many
        // lines. Pieces of one word shown one after another are still
        // joined. The device keeps what it learnt of the document's colour
        // spaces from page to page, where a device per page built them
        // anew for each.
        TextOutputDev device(appendShown, &shown, false, 0, true);
        if (!device.isOk())
            throw Skip("a PDF whose text could not be read");
        if (doc.getNumPages() > 0)
            doc.displayPages(&device, 1, doc.getNumPages(), 72, 72, 0, false, true, false);
    } catch (const TooManyErrors&) {
        errors.most = 0;
        reader.skipped(where,
                       "more than " + std::to_string(limits.mostPdfErrors) +
                           " errors in it: the rest is not read (damaged, or made to stall a reader)");
    } catch (...) {
        errors.most = 0;
        throw;
    }
    errors.most = 0;
    joinHyphenatedLines(shown);
    reader.text(shown, where);
}

void setUpPdfReading()
{
    globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(counted);
}

}  // namespace verdalix::harvest
