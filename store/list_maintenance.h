// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Changes of the mail list outside any store pass, each in one transaction
// of its own, all of it or nothing, after the table settled what was being
// edited; the table then stands where it stood, or on the nearest record
// after it.
#include <optional>
#include <string_view>

#include "store_history.h"

namespace verdalix::store {

class MailTable;

// Puts the address on the block list and removes every record it matches
// (BlockList). True when it was not blocked before.
bool blockAddress(MailTable& table, std::string_view address);
// Takes the address off the block list; true when it was on it.
bool unblockAddress(MailTable& table, std::string_view address);

// What undoing the last store pass that added records would do; none when
// there is no such pass.
std::optional<UndoPlan> planUndoLastStore(MailTable& table);
// Removes the records of the plan's pass that are still exactly as it
// stored them; returns how many.
long long undoLastStore(MailTable& table, const UndoPlan& plan);

}  // namespace verdalix::store
