// SPDX-License-Identifier: GPL-3.0-or-later
// Importing any bytes, in both code pages: the pane holds what the literal
// rules make of the text up to its first zero byte, line for line; and the
// same text read in pieces (as the window reads a file into its editor),
// cut where the input's own bytes say, makes the same whole text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "reference_pane.h"
#include "text/line_breaks.h"
#include "text/pane.h"

using namespace verdalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, '\0', size);
    const std::size_t used = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size;
    const std::string text(bytes, used);
    for (const text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        text::BigArray<char> owned;
        owned.resize(used);
        if (used > 0)
            std::memcpy(owned.data(), text.data(), used);
        text::Pane pane;
        pane.adoptWholeText(std::move(owned), cp);
        text::reference::ReferencePane model;
        model.replaceWholeText(text, cp);
        if (pane.wholeText() != model.wholeText() || static_cast<long long>(pane.count()) != model.count())
            std::abort();
        for (long long i = 0; i < model.count(); ++i)
            if (pane.read(i) != model.read(i))
                std::abort();

        std::string pieces;
        text::LineBreakNormalizer normalizer(cp);
        const auto sink = [&](std::string_view piece) { pieces.append(piece); };
        for (std::size_t at = 0; at < used;) {
            const std::size_t n = std::min<std::size_t>(used - at, 1 + static_cast<unsigned char>(text[at]) % 7);
            normalizer.add(std::string_view(text).substr(at, n), sink);
            at += n;
        }
        normalizer.finish(sink);
        if (pieces != model.wholeText())
            std::abort();
    }
    return 0;
}
