// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disk that fills up, for the database engine: a VFS over the default one
// whose writes fail with SQLITE_FULL once a budget of bytes is spent, as a
// full disk refuses them. Installed as the default VFS, it serves every
// connection the process opens afterwards.
#include <optional>
#include <sqlite3.h>

namespace verdalix::testing {

class FullDiskVfs {
public:
    static void install();
    // Bytes that may still be written; nothing means no limit.
    static void setBudget(std::optional<long long> bytes);
    static long long writesRefused();
};

}  // namespace verdalix::testing
