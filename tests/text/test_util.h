// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the text tests: example texts written with the pilcrow for
// line breaks, and a pane read back as its lines.
#include <string>
#include <string_view>
#include <vector>

#include "text/pane.h"

namespace verdalix::testing {

// Example texts write a line break as the pilcrow.
inline std::string T(std::string_view s)
{
    std::string out;
    const std::string_view pilcrow = "\xc2\xb6";
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, 2) == pilcrow) {
            out += "\r\n";
            i += 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

inline std::vector<std::string> linesOf(const text::Pane& pane)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pane.count(); ++i)
        out.emplace_back(pane.read(static_cast<long long>(i)));
    return out;
}

}  // namespace verdalix::testing
