// SPDX-License-Identifier: GPL-3.0-or-later
// Importing any bytes, in both code pages: the pane holds what the literal
// rules make of the text up to its first zero byte, line for line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reference_pane.h"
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
    }
    return 0;
}
