// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What is known of a domain name beyond its syntax: its ASCII form
// (IDNA2008 with the Unicode compatibility mapping, by libidn2), whether
// its suffix is one the Public Suffix List knows (Debian's publicsuffix
// data through libpsl), whether it is reserved for special use, and which
// big mail provider a near miss was probably meant to be.
#include <optional>
#include <string>
#include <string_view>

namespace verdalix::text {

// The lower-case ASCII form of a UTF-8 domain ("例子.中国" gives
// "xn--fsqu00a.xn--fiqs8s"), or nothing when IDNA forbids the name.
std::optional<std::string> asciiDomain(std::string_view utf8Domain);

// For an ASCII domain: its last label is a top-level domain the list knows.
bool hasKnownSuffix(std::string_view ascii);

// For an ASCII domain: the whole name is a public suffix (com.cn, co.uk),
// so no one's mailbox can be under it directly.
bool isPublicSuffix(std::string_view ascii);

// For an ASCII domain: a name reserved for tests, examples or local use
// (RFC 2606, 6761, 6762, 7686, 8375, 9476: localhost, .test, .invalid,
// .example, example.com, .local, .onion, home.arpa, .alt, .internal).
bool isSpecialUse(std::string_view ascii);

// For an ASCII domain one slip of the hand away from a big mail provider's
// (gmial.com, qq.con, 163.cm, gmaill.com): that provider's domain. Names one
// letter away that no hand makes by slipping (cloud.com, jive.com, mail.rw)
// are not slips.
std::optional<std::string> probableProvider(std::string_view ascii);

}  // namespace verdalix::text
