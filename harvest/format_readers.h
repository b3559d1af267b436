// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readers that need the large format libraries (PDF, mail, archives,
// markup, compound files, Outlook stores, SQLite files), kept in a module of their own: a program that reads plain text
// never loads those libraries, and starts as fast as one that has none.
// The module is loaded the first time a file needs it.
#include <string>
#include <string_view>

#include "part_reader.h"

namespace verdalix::harvest {

struct FormatReaders {
    static constexpr int kVersion = 6;
    int version;
    void (*readPdf)(std::string_view bytes, PartReader& reader, const std::string& where);
    void (*readMail)(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
    void (*readArchive)(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
    void (*readMarkup)(std::string_view utf8, bool html, PartReader& reader, const std::string& where);
    void (*readCompoundFile)(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
    // The same of files too large to hold, read from the disk as they go.
    void (*readMailFile)(int fd, PartReader& reader, const std::string& where, int depth);
    void (*readArchiveFile)(int fd, std::uint64_t size, PartReader& reader, const std::string& where, int depth);
    bool (*readMarkupFile)(int fd, bool html, PartReader& reader, const std::string& where);
    void (*readStore)(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
    void (*readStoreFile)(int fd, PartReader& reader, const std::string& where, int depth);
    void (*readSqlite)(std::string_view bytes, PartReader& reader, const std::string& where, int depth);
    void (*readSqliteFile)(int fd, PartReader& reader, const std::string& where, int depth);
};

// The module's readers; throws Skip, naming the module and why, when it
// cannot be loaded.
const FormatReaders& formatReaders();

}  // namespace verdalix::harvest

// The module's one entry point.
#define VERDALIX_FORMAT_READERS_ENTRY "verdalix_format_readers"
