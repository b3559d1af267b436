// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files this process must never open with a descriptor of its own. POSIX
// record locks belong to the process, not to a descriptor, and closing any
// descriptor of a file drops every lock the process holds on it; the mail
// list's database engine keeps its locks on the database file and its
// companions that way. So import, export and anything else that opens files
// by name first asks isGuardedFile(), which looks only at names and inodes
// (stat), never opening anything.
#include <string>

namespace verdalix::text {

// Guards `path` until the same number of unguardFile calls undo it. The
// file need not exist yet: a name that is created later is still guarded.
void guardFile(const std::string& path);
void unguardFile(const std::string& path);

// True when `path` names a guarded file: the same inode, or the same name in
// the same folder (for a file that does not exist yet).
bool isGuardedFile(const std::string& path);

}  // namespace verdalix::text
