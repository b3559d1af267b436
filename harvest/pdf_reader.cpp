// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_reader.h"

#include <algorithm>
#include <memory>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "harvest_errors.h"
#include "part_reader.h"
#include "pdf_streams.h"

namespace verdalix::harvest {

namespace {

void quiet(const std::string&, void*) {}

}  // namespace

void readPdf(std::string_view bytes, PartReader& reader, const std::string& where)
{
    static const bool silenced = [] {
        poppler::set_debug_error_function(quiet, nullptr);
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
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc)
        throw Skip("a damaged PDF");
    if (doc->is_locked())
        throw Skip("an encrypted PDF");
    std::string text;
    for (int i = 0; i < doc->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += '\n';
    }
    reader.text(text, where);
}

}  // namespace verdalix::harvest
