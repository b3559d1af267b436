// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every limit a harvest keeps, in one place: each reader draws on these,
// and reaching one is a skip that names it while the rest is read. (The
// lengths an address may have are the address rules' own:
// text::withinAddressLengths.)
#include <cstdint>

namespace verdalix::harvest {

struct Limits {
    // Archives and mails inside each other.
    int maxDepth = 8;
    // Parts inside parts of one mail.
    int maxMailNesting = 64;
    // Bytes unpacked from one file, all its members and streams together.
    std::uint64_t maxExpanded = std::uint64_t(1) << 30;
    // Bytes unpacked per packed byte of an archive member or a PDF, and
    // the least that is always allowed.
    std::uint64_t maxRatio = 100;
    std::uint64_t alwaysAllowed = std::uint64_t(16) << 20;
    // Errors a PDF reader may tell of in one document before the rest of
    // it is given up.
    std::uint64_t mostPdfErrors = 100000;
    // A file larger is a skip.
    std::uint64_t largestFile = std::uint64_t(4) << 30;
    // A file or archive member larger is read from the disk as it goes
    // (mail, archives, markup, text) or from a temporary file, not held in
    // memory whole.
    std::uint64_t heldWhole = std::uint64_t(64) << 20;
    // The bytes of files held whole by all reading threads at once; a file
    // that must be held whole and is larger (a PDF, a compound file) is
    // held alone.
    std::uint64_t heldByAll = std::uint64_t(512) << 20;
};

}  // namespace verdalix::harvest
