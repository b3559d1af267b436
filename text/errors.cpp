// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"

namespace verdalix {

// Compares the last byte unsigned, so text ending in a non-ASCII UTF-8 character also gains the
// full stop.
std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

}  // namespace verdalix
