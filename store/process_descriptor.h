// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One read-only descriptor of a file for the whole process, opened on first
// use and never closed: closing any descriptor of a file drops every POSIX
// lock the process holds on it, the database engine's included, so the
// store reads the mail list file itself (its header, a snapshot) and keeps
// its own locks through this descriptor only.
#include <string>

namespace verdalix::store {

// -1 when the file cannot be opened for reading. A child made by fork()
// gets a descriptor of its own (a shared description would share locks).
int processDescriptor(const std::string& path);

}  // namespace verdalix::store
