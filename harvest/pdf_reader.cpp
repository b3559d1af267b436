// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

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

// Appends a page's text, a line that ends in a hyphen right after a word
// joined to the next one: a page breaks its lines at hyphens, and an
// address with one in it ("name@some-\nhost.example") would be cut there.
void appendJoiningHyphens(std::string& text, std::string_view page)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    std::size_t from = 0;
    for (std::size_t at = page.find('\n'); at != std::string_view::npos; at = page.find('\n', at + 1)) {
        if (at >= 2 && page[at - 1] == '-' && !blank(page[at - 2]) && at + 1 < page.size() && !blank(page[at + 1])) {
            text.append(page.substr(from, at - from));
            from = at + 1;
        }
    }
    text.append(page.substr(from));
}

void counted(const std::string&, void*)
{
    if (errors.most > 0 && ++errors.told > errors.most)
        throw TooManyErrors();
}

}  // namespace

void readPdf(std::string_view bytes, PartReader& reader, const std::string& where)
{
    static const bool silenced = [] {
        poppler::set_debug_error_function(counted, nullptr);
        return true;
    }();
    (void)silenced;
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
    std::string text;
    try {
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
        if (!doc)
            throw Skip("a damaged PDF");
        if (doc->is_locked())
            throw Skip("an encrypted PDF");
        for (int i = 0; i < doc->pages(); ++i) {
            const std::unique_ptr<poppler::page> page(doc->create_page(i));
            if (!page)
                continue;
            // In the order the page shows its text: the layout a reader
            // sees is not needed to find addresses, and working it out
            // costs several times the rest on a page of many lines. Pieces
            // of one word shown one after another are still joined.
            const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
            appendJoiningHyphens(text, std::string_view(utf8.data(), utf8.size()));
            text += '\n';
        }
    } catch (const TooManyErrors&) {
        errors.most = 0;
        reader.skipped(where,
                       "more than " + std::to_string(limits.mostPdfErrors) +
                           " errors in it: the rest is not read (damaged, or made to stall a reader)");
    }
    errors.most = 0;
    reader.text(text, where);
}

}  // namespace verdalix::harvest
