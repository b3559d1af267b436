// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a format's reader hands the parts and texts it finds to, and asks
// of the read it is part of. The readers of mail, archives and PDFs live in
// a module loaded on first use (format_readers.h): they reach the program
// only through this interface.
#include <cstdint>
#include <string>
#include <string_view>

#include "limits.h"

namespace verdalix::harvest {

class PartReader {
public:
    virtual ~PartReader() = default;
    // A part found inside the one being read.
    virtual void readPart(std::string_view bytes, const std::string& where, int depth) = 0;
    // The same of an open file of `size` bytes, too large to hold whole.
    virtual void readPartFile(int fd, std::uint64_t size, const std::string& where, int depth) = 0;
    virtual void text(std::string_view utf8, const std::string& where) = 0;
    virtual void markup(std::string_view utf8, bool html, const std::string& where) = 0;
    virtual void skipped(const std::string& where, const std::string& reason) = 0;
    // Counts the items (messages, contacts, calendar items) read from a
    // mail store.
    virtual void itemsRead(std::uint64_t n) = 0;
    // Counts bytes unpacked from the file; throws Skip past the limit.
    virtual void unpacked(std::uint64_t bytes) = 0;
    virtual const Limits& limits() const = 0;
    // Bytes in the named encoding (as iconv names it) as UTF-8.
    virtual std::string toUtf8(std::string_view bytes, const std::string& encoding) const = 0;
};

}  // namespace verdalix::harvest
