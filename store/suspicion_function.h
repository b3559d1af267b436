// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SQL function verdalix_suspicion(address) on a connection of ours: the
// reason text::suspicionOf gives, or NULL for an address that looks
// deliverable. It lets a view hold only the suspicious records, so that
// every reader of the view (the grid, the reading of the list) agrees.
#include "text/code_page.h"

namespace verdalix::store {

class Database;

void registerSuspicionFunction(Database& db, text::CodePage cp);

}  // namespace verdalix::store
