// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_sniffing.h"

#include <array>
#include <cstdint>

#include "text/primitives.h"

namespace verdalix::harvest {

namespace {

// The name of a header line ("Name: value"), or empty.
std::string_view headerName(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    // A blank before the colon rules a line out: "Message-ID: x" gives "Message-ID", but "Dear
    // all: hello" gives nothing.
    for (char c : line.substr(0, colon))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return {};
    return line.substr(0, colon);
}

}  // namespace

bool looksLikeMail(std::string_view bytes)
{
    std::string_view head = bytes.substr(0, 8192);
    if (head.starts_with("From ")) {
        const std::size_t eol = head.find('\n');
        if (eol == std::string_view::npos)
            return false;
        // The envelope line has to go first: its blanks and the colons of its time would fail the
        // header test below.
        head.remove_prefix(eol + 1);
    }
    // A header block: "Name: value" lines (and their continuations) up to
    // an empty line, among them one that every message has.
    static constexpr std::array<std::string_view, 9> kMailHeaders = {
        "from", "to", "subject", "date", "message-id", "received", "return-path", "mime-version", "delivered-to"};
    int headers = 0;
    bool known = false;
    while (!head.empty()) {
        const std::size_t eol = head.find('\n');
        std::string_view line = head.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        // A line that begins with a blank or tab continues the header above, so it is neither
        // checked nor counted.
        if (line[0] != ' ' && line[0] != '\t') {
            const std::string_view name = headerName(line);
            // One line that is no header, before the empty line, settles that this is not mail.
            if (name.empty())
                return false;
            ++headers;
            for (std::string_view h : kMailHeaders)
                known = known || (name.size() == h.size() && text::startsWithNoCase(name, h));
        }
        if (eol == std::string_view::npos)
            break;
        head.remove_prefix(eol + 1);
    }
    // Two headers keep out a note that only starts with "Date: Monday"; the known name keeps out
    // lists such as "Name: x" and "City: y".
    return headers >= 2 && known;
}

std::string_view emlxMessage(std::string_view bytes)
{
    std::size_t digits = 0;
    std::uint64_t length = 0;
    // Twelve digits at most cannot overflow 64 bits. A thirteenth is left standing where the
    // line's end must be, and the bytes are refused below.
    while (digits < bytes.size() && digits < 12 && bytes[digits] >= '0' && bytes[digits] <= '9')
        length = length * 10 + static_cast<std::uint64_t>(bytes[digits++] - '0');
    std::size_t at = digits;
    while (at < bytes.size() && bytes[at] == ' ')
        ++at;
    if (digits == 0 || at >= bytes.size() || bytes[at] != '\n')
        return {};
    // substr stops at the end of the bytes, so a length larger than what is there gives the rest.
    // The result is a view into `bytes` and lives no longer than they do.
    const std::string_view message = bytes.substr(at + 1, static_cast<std::size_t>(length));
    return looksLikeMail(message) ? message : std::string_view();
}

}  // namespace verdalix::harvest
