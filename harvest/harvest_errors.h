// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file, or a part of one, that a harvest passes over, and why: damaged,
// encrypted, too deep, a decompression bomb. The rest of the harvest goes
// on.
#include <stdexcept>
#include <string>

namespace verdalix::harvest {

class Skip : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that looked like mail but hold no message: read as text instead.
class NotMail : public Skip {
public:
    using Skip::Skip;
};

// A compound file libgsf cannot open: its text runs are read instead.
class NotCompound : public Skip {
public:
    using Skip::Skip;
};

}  // namespace verdalix::harvest
