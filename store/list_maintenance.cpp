// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_maintenance.h"

#include <string>
#include <vector>

#include "block_list.h"
#include "mail_table.h"
#include "sqlite_db.h"

namespace verdalix::store {

bool blockAddress(MailTable& table, std::string_view address)
{
    const std::string wanted(address);
    bool added = false;
    table.changeApart([&] {
        table.blockList().ensureTable();
        // An address already on the list gives false, yet its matching records are still removed
        // below.
        added = table.blockList().block(wanted);
        // Every record the entry matches goes, whatever its case and blanks.
        const std::string matched = blockKey(wanted, table.codePage());
        table.removeRecordsWhereKey([&](std::string_view k) { return blockKey(k, table.codePage()) == matched; });
    });
    return added;
}

bool unblockAddress(MailTable& table, std::string_view address)
{
    table.requireModifiable();
    // Only the block list changes here, no record, so a transaction of its own does without
    // changeApart.
    Transaction alone(table.database());
    const bool removed = table.blockList().unblock(address);
    alone.commit();
    return removed;
}

std::optional<UndoPlan> planUndoLastStore(MailTable& table)
{
    // Settled first, so that the plan counts an edit in progress as stored.
    table.settle();
    return table.history().planUndo(table.storedRecords());
}

long long undoLastStore(MailTable& table, const UndoPlan& plan)
{
    long long removed = 0;
    // The stored records are asked for again inside the change: one edited since the plan was made
    // stays and is not counted.
    table.changeApart([&] { removed = table.history().undo(plan, table.storedRecords()); });
    return removed;
}

}  // namespace verdalix::store
