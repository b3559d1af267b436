// SPDX-License-Identifier: GPL-3.0-or-later
#include "identifier_headers.h"

#include <array>

#include "primitives.h"

namespace verdalix::text {

bool isIdentifierHeaderName(std::string_view name)
{
    // "uid": an iCalendar event's or a vCard's identifier.
    static constexpr std::array<std::string_view, 7> kNames = {
        "message-id", "in-reply-to", "references", "content-id", "resent-message-id", "original-message-id", "uid"};
    for (std::string_view known : kNames)
        if (name.size() == known.size() && startsWithNoCase(name, known))
            return true;
    // X-Original-Message-ID, X-Google-Original-Message-ID and the like.
    constexpr std::string_view kMessageId = "-message-id";
    return name.size() > kMessageId.size() &&
        startsWithNoCase(name.substr(name.size() - kMessageId.size()), kMessageId);
}

bool isIdentifierHeaderLine(std::string_view line)
{
    // A header's name: printable ASCII but ":", then blanks (an older
    // form), then ":".
    std::size_t n = 0;
    while (n < line.size() && line[n] > ' ' && line[n] < 0x7F && line[n] != ':')
        ++n;
    std::size_t colon = n;
    while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t'))
        ++colon;
    return n > 0 && colon < line.size() && line[colon] == ':' && isIdentifierHeaderName(line.substr(0, n));
}

}  // namespace verdalix::text
