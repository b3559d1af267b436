// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mail headers that hold identifiers, not mailboxes: Message-ID,
// References, In-Reply-To, Content-ID and their like. An "id@host" there
// names a message or a part, and no person can be written to at it; such
// a header, folded over several lines or not, gives no address.
#include <string_view>

namespace verdalix::text {

// Whether a header of this name (any letter case) holds identifiers.
bool isIdentifierHeaderName(std::string_view name);
// Whether the line begins a header of such a name: the name, blanks, ":".
bool isIdentifierHeaderLine(std::string_view line);
// Whether the line continues the header before it (a folded header line
// begins with a blank).
inline bool isFoldedHeaderLine(std::string_view line)
{
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// Lines fed in order: whether each belongs to an identifier header, its
// folded lines included.
class IdentifierHeaderLines {
public:
    bool see(std::string_view line)
    {
        if (!isFoldedHeaderLine(line))
            inside_ = isIdentifierHeaderLine(line);
        return inside_;
    }

private:
    bool inside_ = false;
};

}  // namespace verdalix::text
