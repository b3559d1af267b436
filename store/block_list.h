// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses that must never be stored again (their owners asked to be
// removed), kept in a table of their own, verdalix_blocked, beside
// `maillist`. An address matches an entry whatever its surrounding blanks
// and letter case (the code page's own case rules): "Bad@X.com " is
// blocked by "bad@x.com". A store pass leaves a blocked line in the pane as
// if it were stored already; with no blocked address the pass is the plain
// one.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/code_page.h"

namespace verdalix::store {

class Database;

// What an address is matched by: trimmed and lower-cased.
std::string blockKey(std::string_view address, text::CodePage cp);

// The block list as a pass looks lines up in it.
class BlockedAddresses {
public:
    BlockedAddresses() = default;
    BlockedAddresses(const std::vector<std::string>& entries, text::CodePage cp);
    bool empty() const { return keys_.empty(); }
    bool contains(std::string_view line) const;

private:
    std::unordered_set<std::string> keys_;
    text::CodePage cp_;
};

class BlockList {
public:
    BlockList(Database& db, text::CodePage cp);

    bool present();
    void rolledBack()
    {
        present_.reset();
        readAt_.reset();
    }
    // Inside a write transaction.
    void ensureTable();
    // True when the address was not blocked before.
    bool block(std::string_view address);
    // Takes every entry that matches the address off; true when there was one.
    bool unblock(std::string_view address);
    // Every blocked address, in byte order.
    std::vector<std::string> all();
    // The same, for a pass to look lines up in.
    BlockedAddresses forPass();
    // forPass() again when another connection committed since the last call
    // (inside a write transaction, what it returns holds until the commit).
    const BlockedAddresses& current();

private:
    Database& db_;
    text::CodePage cp_;
    std::optional<bool> present_;
    std::optional<long long> readAt_;  // the data version current() was read at
    BlockedAddresses current_;
};

}  // namespace verdalix::store
