// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an entry of the mail list (or a pane line) is unlikely to be a
// deliverable address; nothing when it looks like one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "code_page.h"

namespace verdalix::text {

// The first reason that applies, in this order:
//  - for any entry: "longer than 254 bytes", "separator line", "no @",
//    "several @";
//  - for an entry that is not one address alone: "trailing punctuation"
//    (the address, then only punctuation), "domain without a dot" or "text
//    around the address";
//  - for an address: "local part longer than 64 bytes", "dot misplaced in
//    the local part", "domain without a dot", "bad domain label" (empty,
//    over 63 bytes, a hyphen at either end, a character other than letters,
//    digits and hyphens), "not a valid international domain", "file name,
//    not a domain" (a last label such as png, jpg, gif, css or js),
//    "special-use domain", "probably meant qq.com" (a slip of a big
//    provider's domain), "no known public suffix", "domain is a public
//    suffix", "no-reply address" (no-reply, donotreply... as whole words),
//    "role account" (RFC 2142's mailboxes, postmaster, admin, a list's
//    -request and owner- addresses), "automatic address" (the reply-by-mail
//    and notification addresses of big services).
// International addresses (RFC 6531 local parts, IDN domains) and quoted
// local parts are addresses like any other.
// Without `lookForSlips`, a domain one slip from a provider's is taken as
// it stands (DNS said it takes mail).
std::optional<std::string> suspicionOf(std::string_view entry, CodePage cp, bool lookForSlips = true);

// The lower-case ASCII domain of an entry that is one address alone, as
// DNS is asked for it; none for anything else.
std::optional<std::string> mailDomainOf(std::string_view entry, CodePage cp);

// Whether a UTF-8 address keeps within the lengths mail allows: at most 64
// bytes before its last "@", 254 in all, 63 in each label of an ASCII
// domain (and 63 characters in a label of an international one). Longer
// ones are not addresses a person could write to.
bool withinAddressLengths(std::string_view utf8Address);

// What makes two entries one mailbox for every real provider: the same
// address but for letter case, and a domain in Unicode or in its ASCII
// form.
std::string mailboxKey(std::string_view entry, CodePage cp);

// Entries that are one mailbox under different spellings, found in two
// passes over the same entries in the same order: `count` every entry,
// then `find` every entry again. Holds 8 bytes per entry and the spellings
// of the groups only.
class SameMailboxes {
public:
    explicit SameMailboxes(CodePage cp) : cp_(cp) {}

    void count(std::string_view entry);
    void find(std::string_view entry);

    // "same mailbox as X", X being another spelling of the entry's
    // mailbox (the first other one found), once both passes are done.
    std::optional<std::string> reasonFor(std::string_view entry) const;

private:
    CodePage cp_;
    std::vector<std::uint64_t> inOrder_;
    std::vector<std::uint64_t> repeated_;
    bool sorted_ = false;
    std::size_t found_ = 0;
    std::unordered_map<std::string, std::vector<std::string>> groups_;
};

}  // namespace verdalix::text
