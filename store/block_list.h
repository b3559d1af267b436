#pragma once
// Addresses that must never be stored again (their owners asked to be
// removed), kept in a table of their own, verdalix_blocked, beside
// `maillist`. A store pass leaves a blocked line in the pane as if it were
// stored already; with no blocked address the pass is the plain one.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace verdalix::store {

class Database;

class BlockList {
public:
    explicit BlockList(Database& db);

    bool present();
    void rolledBack() { present_.reset(); }
    // Inside a write transaction.
    void ensureTable();
    // True when the address was not blocked before.
    bool block(std::string_view address);
    // True when it was blocked.
    bool unblock(std::string_view address);
    // Every blocked address, in byte order.
    std::vector<std::string> all();
    // The same as a set, for a pass to look lines up in.
    std::unordered_set<std::string> forPass();

private:
    Database& db_;
    std::optional<bool> present_;
};

}  // namespace verdalix::store
