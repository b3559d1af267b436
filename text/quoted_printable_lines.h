// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Quoted-printable text as lines show it: the escapes ("=40"), their
// decoding, and where a mail's quoted-printable body begins and ends.
#include <string>
#include <string_view>

namespace verdalix::text {

// An escape "=XX" (two upper-case hexadecimal digits) stands in s.
bool hasQuotedPrintableEscape(std::string_view s);

// s with the escapes of printable ASCII characters decoded; escapes of
// other bytes stay, since the mail's character set need not be the pane's.
std::string decodedAsciiEscapes(std::string_view s);

// Where a mail's quoted-printable body begins and ends, as far as lines
// tell: its header says so; a new message ("From " in an mbox file) or
// another encoding ends it. See every line in order.
class QuotedPrintableBody {
public:
    void see(std::string_view line);
    bool inside() const { return inside_; }
    // The line is one seeing may change the body by.
    static bool changesBody(std::string_view line);

private:
    bool inside_ = false;
};

}  // namespace verdalix::text
