// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, as a pane in either code page: the bare addresses never cut a
// character, come out the same whether the pane is one piece of text or
// read line by line, and are addresses again; every line can be checked.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/encoding.h"
#include "text/pane.h"
#include "text/unicode_text.h"

using namespace verdalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const text::CodePage cp = data[0] & 1 ? text::CodePage::cp936() : text::CodePage::utf8();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    text::Pane flat(bytes);
    text::Pane indexed;
    text::forEachLineOf(bytes, [&](std::string_view line) {
        indexed.append(line);
        (void)text::suspicionOf(line, cp);
    });
    text::cleanAddresses(flat, cp);
    text::cleanAddresses(indexed, cp);
    if (flat.wholeText() != indexed.wholeText())
        std::abort();
    for (std::size_t i = 0; i < flat.count(); ++i) {
        const std::string_view address = flat.read(static_cast<long long>(i));
        const std::string utf8 = cp.isDoubleByte() ? text::decodeToUtf8(address, cp) : std::string(address);
        if (!text::isWholeText(utf8))
            std::abort();
        const auto again = text::bareAddresses(address, cp);
        if (again.size() != 1 || again[0] != address)
            std::abort();
    }
    return 0;
}
