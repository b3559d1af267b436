// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The characters of an address (RFC 5322's atext, RFC 6531's UTF-8 for
// international ones) and an address's parts when a text is one address
// and nothing else.
#include <optional>
#include <string_view>

namespace verdalix::text {

inline bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character of an unquoted local part other than the dot.
inline bool isAtext(unsigned char c)
{
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '/':
    case '=':
    case '?':
    case '^':
    case '_':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~':
    case '-':
        return true;
    default:
        return isAsciiAlnum(c);
    }
}

struct AddressParts {
    std::string_view local;  // quotes included when it is quoted
    std::string_view domain;
    bool quoted = false;
};

// The parts of a UTF-8 text that is one address in form: a local part of
// atext, dots and letters of any script, or a quoted string; "@"; a domain
// of letters, digits, hyphens, underscores and dots that does not end in a
// dot. Whether the dots and labels stand where the rules allow is for the
// checks to say.
std::optional<AddressParts> addressParts(std::string_view utf8);

}  // namespace verdalix::text
